#pragma once

#include "browser/LoaderRules.h"

#include <QFont>
#include <QString>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QWidget;

namespace lumidrop {

class LanguageTable;
class TColumnMenu;
class TIPTButton;
class TIPTButtonSmall;
class TNoticePanel;
class TSunPanel;
class TSunScrollBox;
class TXP_ButtonSmall;
class TXP_GroupBox;
class TXP_RadioBox;

// The main window's controls as the layout places them, named as it names them: built once on the
// window (which owns them), with no behaviour of their own. TFormMain connects them to its
// handlers.
struct FormMainUi {
    static constexpr int kWidth = 836;
    static constexpr int kHeight = 570;

    // The frame, the title, the status line, the grid, the right panel, Copy, the link, the
    // notice panel.
    void setupLayout(QWidget* form, const LanguageTable& texts, const QString& helpAddress);
    // The File menu, the grid's menu and the keys.
    void setupMenus(QWidget* form);
    // The looks of the view buttons and the enabling of the radio boxes, in the window's font.
    void applyViewLook(const ViewLook& look, const QFont& font);
    // The captions of the controls and menus from the language file.
    void applyCaptions(const LanguageTable& texts);

    QLabel* FBackground = nullptr;
    QLabel* Label2 = nullptr;
    TSunPanel* Notifier = nullptr;
    TIPTButtonSmall* XP_ButtonSmall1 = nullptr;
    TIPTButtonSmall* XP_ButtonSmall2 = nullptr;
    TIPTButtonSmall* XP_ButtonSmall3 = nullptr;
    TSunPanel* PanelSelect = nullptr;
    TSunScrollBox* ImagesBox = nullptr;
    TSunPanel* RightPanel = nullptr;
    TXP_GroupBox* GroupAlbum = nullptr;
    QListWidget* AlbumsListBox = nullptr;
    TXP_ButtonSmall* Buttonlibrary = nullptr;
    TXP_ButtonSmall* Buttoncamera = nullptr;
    TXP_GroupBox* GroupBoxRes = nullptr;
    TXP_RadioBox* RadioHigh = nullptr;
    TXP_RadioBox* RadioMid = nullptr;
    TXP_RadioBox* RadioLow = nullptr;
    TXP_RadioBox* RadioLowest = nullptr;
    TXP_GroupBox* GroupBoxFF = nullptr;
    TXP_RadioBox* RadioJpeg = nullptr;
    TXP_RadioBox* RadioBMP = nullptr;
    TIPTButton* ButtonCopy = nullptr;
    QLabel* Image19 = nullptr;
    QLabel* Image18 = nullptr;
    QLabel* Label3 = nullptr;
    TNoticePanel* PanelInfo = nullptr;

    TColumnMenu* PopupMenu = nullptr;
    QMenu* InnerPopupMenu = nullptr;
    QAction* CopyOutPhoto = nullptr;
    QAction* StopCopyPhoto = nullptr;
    QAction* SelectAll = nullptr;
    QAction* InvertSelect = nullptr;
    QAction* ClearSelect = nullptr;
    QAction* CheckUpdate1 = nullptr;
    QAction* Options1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* SelectNew = nullptr;
    QAction* ChoosePhone = nullptr;  // while two phones or more are plugged in
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* MenuItem3 = nullptr;
    QAction* MenuItem4 = nullptr;
    QAction* MenuItem5 = nullptr;
};

}  // namespace lumidrop
