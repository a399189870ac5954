/*
 * Builds the main window's controls on the window and fills in their looks and texts. setupLayout
 * creates the background, title, status line, title buttons, grid, right panel, Copy button, link
 * and notice panel. setupMenus builds the File menu and the grid's menu and binds the keyboard
 * shortcuts; its scrolling keys act on ImagesBox, so it must run after setupLayout. applyCaptions
 * takes every caption from a language table and touches controls from both setups, so it comes
 * after them. applyViewLook restyles the two view buttons, enables or disables the radio boxes
 * together and renames the grid for a given ViewLook.
 */
#include "app/FormMainUi.h"

#include "app/NoticePanel.h"
#include "browser/SunScrollBox.h"
#include "controls/Artwork.h"
#include "controls/ColumnMenu.h"
#include "controls/IPTButton.h"
#include "controls/IPTButtonSmall.h"
#include "controls/SunPanel.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"
#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QAction>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>

namespace lumidrop {

namespace {

// The pixmap is set first and the label is then sized to its device-independent size, so a
// high-resolution pixmap does not enlarge the label on scaled screens.
QLabel* picture(QWidget* parent, const char* artwork, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(Artwork::pixmap(QString::fromLatin1(artwork)));
    label->resize(label->pixmap().deviceIndependentSize().toSize());
    return label;
}

// The font, made smaller a pixel at a time (down to 8 pixels), in which text fits the width.
QFont fittingFont(QFont font, const QString& text, int width) {
    // QFontInfo resolves the real pixel size even when the font is given in points. For example,
    // if the text measures 90 pixels at 13 pixels and the width is 80, the loop tries 12, then 11,
    // and so on. It stops at the first size that fits, or at 8 pixels even if the text still
    // overflows.
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > 8 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(--pixels);
    return font;
}

}  // namespace

void FormMainUi::applyViewLook(const ViewLook& look, const QFont& windowFont) {
    // Only the top and height come from the look: the button keeps its x and width. Each call
    // starts from the window's font, not the button's current one, so a font shrunk for one
    // caption grows back when a shorter caption or a non-bold look comes.
    const auto apply = [&](TXP_ButtonSmall* button, const ViewButtonLook& l) {
        button->setGeometry(button->x(), l.top, button->width(), l.height);
        QFont font = windowFont;
        font.setBold(l.bold);
        // The current view's bold caption (or a longer translation) must not be cut.
        button->setFont(fittingFont(font, button->caption(), button->width() - 6));
        // The view not shown reads in the dark shadow tone, the current one in black.
        button->setFontColor(l.darkShadowColour ? QColor(0x4A, 0x55, 0x68) : QColor(Qt::black));
    };
    apply(Buttonlibrary, look.Buttonlibrary);
    apply(Buttoncamera, look.Buttoncamera);
    // All six radio boxes follow the one flag, so resolution and format can only be chosen
    // together.
    for (TXP_RadioBox* box : {RadioBMP, RadioJpeg, RadioHigh, RadioMid, RadioLow, RadioLowest})
        box->setEnabled(look.radiosEnabled);
    // Screen readers name the grid after the view it shows.
    ImagesBox->setAccessibleName(look.libraryCurrent ? Buttonlibrary->caption()
                                                     : Buttoncamera->caption());
}

void FormMainUi::setupLayout(QWidget* form, const LanguageTable& texts,
                             const QString& helpAddress) {
    // Qt stacks sibling widgets in creation order, later ones on top, so the background is created
    // first to lie behind every other control.
    FBackground = picture(form, Artwork::MainFrame, QStringLiteral("ImageB1"));
    FBackground->setGeometry(0, 0, kWidth, kHeight);

    Label2 = new QLabel(form);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 14);
    Label2->setStyleSheet(QStringLiteral("color: #E3E9F2; font-weight: bold;"));

    Notifier = new TSunPanel(form);
    Notifier->setObjectName(QStringLiteral("Notifier"));
    Notifier->setGeometry(250, 2, 345, 24);
    Notifier->setFitsCaption(true);
    Notifier->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::Notifier)));
    QPalette light = Notifier->palette();
    light.setColor(QPalette::WindowText, QColor(0xE3, 0xE9, 0xF2));
    Notifier->setPalette(light);

    // Each row gives the member to fill, its object name, its left edge and its icon; all three
    // buttons share the top of 8.
    const struct {
        TIPTButtonSmall** button;
        const char* name;
        int left;
        const char* icon;
    } titleButtons[] = {
        {&XP_ButtonSmall1, "XP_ButtonSmall1", 754, Artwork::TitleMinimize},
        {&XP_ButtonSmall2, "XP_ButtonSmall2", 778, Artwork::TitleHelp},
        {&XP_ButtonSmall3, "XP_ButtonSmall3", 802, Artwork::TitleClose},
    };
    // The window has no frame of its own: for the keyboard these are its only minimise, help and
    // close, so Tab reaches them (after the link at the bottom, before the File menu).
    for (const auto& b : titleButtons) {
        *b.button = TIPTButtonSmall::titleButton(form, b.name, b.left, 8, b.icon);
        (*b.button)->setTabStop(true);
    }
    XP_ButtonSmall1->setToolTip(QStringLiteral("Minimize"));
    // The help button's tooltip shows the help address itself rather than a caption.
    XP_ButtonSmall2->setToolTip(helpAddress);
    XP_ButtonSmall3->setToolTip(QStringLiteral("Close"));

    PanelSelect = new TSunPanel(form);
    PanelSelect->setObjectName(QStringLiteral("PanelSelect"));
    PanelSelect->setGeometry(5, 37, 91, 21);
    PanelSelect->setFitsCaption(true);
    PanelSelect->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::PanelSelect)));
    PanelSelect->setCursor(Qt::PointingHandCursor);
    PanelSelect->setPalette(light);
    // The File menu from the keyboard: Tab reaches it, Space, Enter or Down opens it.
    PanelSelect->setFocusPolicy(Qt::StrongFocus);

    ImagesBox = new TSunScrollBox(form);
    ImagesBox->setObjectName(QStringLiteral("ImagesBox"));
    ImagesBox->setGeometry(4, 58, 635, 477);
    // The two mask images are laid over the grid by the scroll box.
    ImagesBox->setOverlays({Artwork::image(QString::fromLatin1(Artwork::MaskBack), 1),
                            Artwork::image(QString::fromLatin1(Artwork::Mask), 1)});

    RightPanel = new TSunPanel(form);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->setGeometry(642, 48, 189, 436);
    RightPanel->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::RightPanel)));

    GroupAlbum = new TXP_GroupBox(RightPanel);
    GroupAlbum->setObjectName(QStringLiteral("GroupAlbum"));
    GroupAlbum->setGeometry(2, 2, 185, 262);
    Buttonlibrary = new TXP_ButtonSmall(GroupAlbum);
    Buttonlibrary->setObjectName(QStringLiteral("Buttonlibrary"));
    Buttonlibrary->setGeometry(6, 19, 86, 20);
    Buttoncamera = new TXP_ButtonSmall(GroupAlbum);
    Buttoncamera->setObjectName(QStringLiteral("Buttoncamera"));
    Buttoncamera->setGeometry(93, 20, 86, 19);
    AlbumsListBox = new QListWidget(GroupAlbum);
    AlbumsListBox->setObjectName(QStringLiteral("AlbumsListBox"));
    AlbumsListBox->setGeometry(6, 43, 173, 212);
    AlbumsListBox->setFrameShape(QFrame::NoFrame);
    // A line longer than the list (a translated hint, a long album name) wraps instead of being
    // cut.
    AlbumsListBox->setWordWrap(true);
    AlbumsListBox->setStyleSheet(QStringLiteral(
        "QListWidget { background: #FFFFFF; border: 1px solid #D0D0BF; border-radius: 4px;"
        " color: #1F2A37; padding: 2px; }"
        "QListWidget::item { padding: 2px 4px; border-radius: 3px; }"
        "QListWidget::item:selected { background: #0246CF; color: #FFFFFF; }"));

    GroupBoxRes = new TXP_GroupBox(RightPanel);
    GroupBoxRes->setObjectName(QStringLiteral("GroupBoxRes"));
    GroupBoxRes->setGeometry(2, 270, 185, 100);
    GroupBoxFF = new TXP_GroupBox(RightPanel);
    GroupBoxFF->setObjectName(QStringLiteral("GroupBoxFF"));
    GroupBoxFF->setGeometry(2, 376, 185, 58);
    // Each radio box is created inside its group box and written back through its member pointer;
    // all share a left of 12, a width of 121 and a height of 17.
    const struct {
        TXP_RadioBox** box;
        TXP_GroupBox* group;
        const char* name;
        const char* caption;
        int top;
    } radios[] = {
        {&RadioHigh, GroupBoxRes, "RadioHigh", "Full Resolution", 20},
        {&RadioMid, GroupBoxRes, "RadioMid", "120*160", 39},
        {&RadioLow, GroupBoxRes, "RadioLow", "76*76", 58},
        {&RadioLowest, GroupBoxRes, "RadioLowest", "55*55", 77},
        {&RadioJpeg, GroupBoxFF, "RadioJpeg", "Jpeg", 18},
        {&RadioBMP, GroupBoxFF, "RadioBMP", "BMP", 35},
    };
    for (const auto& r : radios) {
        auto* box = new TXP_RadioBox(r.group);
        box->setObjectName(QString::fromLatin1(r.name));
        box->setCaption(QString::fromLatin1(r.caption));
        box->setGeometry(12, r.top, 121, 17);
        *r.box = box;
    }
    // The layout's own choices, kept when the settings hold a number outside the range.
    RadioHigh->setChecked(true);
    RadioJpeg->setChecked(true);

    // Copy's caption is drawn bold in the same yellow as the link at the bottom.
    ButtonCopy = new TIPTButton(form);
    ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
    ButtonCopy->setGeometry(730, 504, 76, 29);
    QFont copyFont = ButtonCopy->font();
    copyFont.setBold(true);
    ButtonCopy->setFont(copyFont);
    ButtonCopy->setFontColor(QColor(245, 255, 91));
    // The caps are placed from Copy's geometry: the left cap ends at x 730, and the right cap
    // starts at 730 + 76 = 806, both at Copy's top of 504. Moving or resizing Copy therefore needs
    // these lines to follow it.
    Image19 = picture(form, Artwork::CopyCapLeft, QStringLiteral("Image19"));
    Image19->move(ButtonCopy->x() - Image19->width(), 504);
    Image18 = picture(form, Artwork::CopyCapRight, QStringLiteral("Image18"));
    Image18->move(ButtonCopy->x() + ButtonCopy->width(), 504);

    Label3 = new QLabel(form);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(8, 539);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setTextFormat(Qt::PlainText);  // a reply's words are shown, never interpreted
    // A link: Tab reaches it (underlined while focused), Space or Enter opens it.
    Label3->setFocusPolicy(Qt::StrongFocus);
    Label3->setStyleSheet(
        QStringLiteral("QLabel { color: rgb(245, 255, 91); }"
                       " QLabel:focus { text-decoration: underline; }"));

    // The notice panel is created after every other control of the window, so it stacks above them
    // when shown. It gets the language table so it can caption its own parts.
    PanelInfo = new TNoticePanel(texts, form);
    // The keyboard starts on the grid, where the arrow keys and Space act, not on the first stop
    // of the Tab chain (the title bar's Minimize).
    ImagesBox->setFocus();
}

void FormMainUi::setupMenus(QWidget* form) {
    PopupMenu = new TColumnMenu(form);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    InnerPopupMenu = new QMenu(form);
    InnerPopupMenu->setObjectName(QStringLiteral("InnerPopupMenu"));
    // File menu items go through TColumnMenu::addItem. Only Help1 passes true, because the test
    // compares the address of the member being filled with &Help1, so Help begins the second
    // column. Grid menu items are added with empty text, and applyCaptions names them later. The
    // call order below is the menu order.
    const auto item = [this](QMenu* menu, QAction*& action, const char* name) {
        if (menu == PopupMenu) {
            action = new QAction(menu);
            // "Help" starts the File menu's second column.
            static_cast<TColumnMenu*>(menu)->addItem(action, &action == &Help1);
        } else {
            action = menu->addAction(QString());
        }
        action->setObjectName(QString::fromLatin1(name));
    };
    item(PopupMenu, CopyOutPhoto, "CopyOutPhoto");
    item(PopupMenu, StopCopyPhoto, "StopCopyPhoto");
    item(PopupMenu, SelectAll, "SelectAll");
    item(PopupMenu, InvertSelect, "InvertSelect");
    item(PopupMenu, ClearSelect, "ClearSelect");
    item(PopupMenu, CheckUpdate1, "CheckUpdate1");
    item(PopupMenu, Options1, "Options1");
    item(PopupMenu, Help1, "Help1");
    item(PopupMenu, SelectNew, "SelectNew");
    item(PopupMenu, ChoosePhone, "ChoosePhone");
    item(InnerPopupMenu, MenuItem1, "MenuItem1");
    item(InnerPopupMenu, MenuItem2, "MenuItem2");
    item(InnerPopupMenu, MenuItem3, "MenuItem3");
    item(InnerPopupMenu, MenuItem4, "MenuItem4");
    item(InnerPopupMenu, MenuItem5, "MenuItem5");
    // Stop in both menus and Choose phone start disabled; the layout does not enable them itself.
    StopCopyPhoto->setEnabled(false);
    ChoosePhone->setEnabled(false);
    MenuItem2->setEnabled(false);

    // The keys users of a photo grid expect; they act as the File menu's items do.
    const struct {
        QKeySequence keys;
        QAction* action;
    } shortcuts[] = {{QKeySequence::SelectAll, SelectAll},
                     {QKeySequence(Qt::CTRL | Qt::Key_I), InvertSelect},
                     {QKeySequence(Qt::CTRL | Qt::Key_N), SelectNew},
                     {QKeySequence(Qt::Key_Escape), ClearSelect},
                     {QKeySequence::Copy, CopyOutPhoto},
                     {QKeySequence::HelpContents, Help1}};
    // Adding each action to the window makes its shortcut work while the menu is closed. The
    // window context makes it fire from any control in this window, so Escape clears the selection
    // wherever the focus is.
    for (const auto& s : shortcuts) {
        s.action->setShortcut(s.keys);
        s.action->setShortcutContext(Qt::WindowShortcut);
        form->addAction(s.action);
    }
    const struct {
        Qt::Key key;
        void (TSunScrollBox::*scroll)();
    } scrolls[] = {{Qt::Key_Home, &TSunScrollBox::scrollToTop},
                   {Qt::Key_End, &TSunScrollBox::scrollToBottom}};
    // The box is the context object of each connection, so the connection ends when the grid is
    // destroyed. Home and End call the box's own scroll functions directly.
    for (const auto& s : scrolls)
        QObject::connect(new QShortcut(QKeySequence(s.key), form), &QShortcut::activated, ImagesBox,
                         s.scroll);
    // Page Up and Page Down scroll the grid by one page, backwards and forwards respectively,
    // through lambdas because scrollPages takes a step count.
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_PageUp), form), &QShortcut::activated,
                     ImagesBox, [this] { ImagesBox->scrollPages(-1); });
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_PageDown), form), &QShortcut::activated,
                     ImagesBox, [this] { ImagesBox->scrollPages(1); });
}

// Copy, Stop, Select all, Invert and Clear use the same text ids in both menus, so the two menus
// read alike in every language.
void FormMainUi::applyCaptions(const LanguageTable& texts) {
    PanelInfo->applyCaptions(texts);
    PanelSelect->setCaption(texts.GetLangText(kTextFile));
    ButtonCopy->setCaption(texts.GetLangText(kTextCopy));
    Notifier->setCaption(texts.GetLangText(kTextWaitingForIPhone));
    GroupAlbum->setCaption(texts.GetLangText(kTextSelectAlbums));
    Buttonlibrary->setCaption(texts.GetLangText(kTextPhotoLibrary));
    Buttoncamera->setCaption(texts.GetLangText(kTextCameraRoll));
    GroupBoxRes->setCaption(texts.GetLangText(kTextBackupResolution));
    GroupBoxFF->setCaption(texts.GetLangText(kTextBackupFormat));
    // Names for screen readers where no caption says it: the album list is the group's, the
    // title bar's "?" is Help.
    AlbumsListBox->setAccessibleName(GroupAlbum->caption());
    XP_ButtonSmall2->setAccessibleName(texts.GetLangText(kTextHelp));
    MenuItem1->setText(texts.GetLangText(kTextCopy));
    MenuItem2->setText(texts.GetLangText(kTextStop));
    MenuItem3->setText(texts.GetLangText(kTextSelectAll));
    MenuItem4->setText(texts.GetLangText(kTextInvertSelect));
    MenuItem5->setText(texts.GetLangText(kTextClearSelect));
    CopyOutPhoto->setText(texts.GetLangText(kTextCopy));
    StopCopyPhoto->setText(texts.GetLangText(kTextStop));
    SelectAll->setText(texts.GetLangText(kTextSelectAll));
    InvertSelect->setText(texts.GetLangText(kTextInvertSelect));
    ClearSelect->setText(texts.GetLangText(kTextClearSelect));
    CheckUpdate1->setText(texts.GetLangText(kTextCheckUpdate));
    Options1->setText(texts.GetLangText(kTextOptionsMenu));
    Help1->setText(texts.GetLangText(kTextHelp));
    SelectNew->setText(texts.GetLangText(kTextSelectNew));
    ChoosePhone->setText(texts.GetLangText(kTextChoosePhoneMenu));
}

}  // namespace lumidrop
