#include "app/FormMain.h"

#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "controls/Artwork.h"
#include "controls/Button2.h"
#include "controls/ColumnMenu.h"
#include "controls/ControlPainter.h"
#include "controls/IPTButton.h"
#include "controls/IPTButtonSmall.h"
#include "controls/WindowMove.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"
#include "devicelink/CameraFolder.h"
#include "devicelink/LocalNames.h"
#include "export/CopyJob.h"
#include "export/FrmReport.h"
#include "export/SunPanel.h"
#include "iPhonecomponent/TiPhone.h"
#include "platform/Paths.h"
#include "platform/SupportSoftware.h"
#include "shell/LogClass.h"
#include "shell/TextIds.h"
#include "update/HelpPage.h"
#include "update/UpdateCheck.h"
#include "update/UpdateReply.h"
#include "update/UpdateThread.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace lumidrop {

namespace {

constexpr int kWidth = 836;
constexpr int kHeight = 570;

// The rounded shape of the borderless window.
QLabel* picture(QWidget* parent, const char* artwork, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(Artwork::pixmap(QString::fromLatin1(artwork)));
    label->resize(label->pixmap().deviceIndependentSize().toSize());
    return label;
}

// The font, made smaller a pixel at a time (down to 8 pixels), in which text fits the width.
QFont fittingFont(QFont font, const QString& text, int width) {
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > 8 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(--pixels);
    return font;
}

RegistrySettings readSettings(const SettingsPlaces& places) {
    RegistrySettings settings(places);
    settings.ReadRegistry();
    return settings;
}

}  // namespace

MainWindowPlaces MainWindowPlaces::fromPlatform() {
    MainWindowPlaces places;
    places.programFolder = executableFolder();
    places.connectorIni = places.programFolder + QStringLiteral("orvellpx.ini");
    return places;
}

// Every handler that can wait (a dialog, a send, a long load) runs inside one; what arrives
// meanwhile is handled once the outermost one has returned.
class TFormMain::HandlerScope {
public:
    explicit HandlerScope(TFormMain& form) : form_(form) { ++form_.FHandlerDepth; }
    ~HandlerScope() {
        if (--form_.FHandlerDepth != 0)
            return;
        if (!form_.FEvents.empty())
            form_.scheduleEvents();
        if (form_.FLoadDataPending)
            QMetaObject::invokeMethod(&form_, &TFormMain::TimerLoadDataTimer, Qt::QueuedConnection);
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    TFormMain& form_;
};

// What the copy job asks of the window.
class TFormMain::CopyHost : public CopyJobHost {
public:
    explicit CopyHost(TFormMain& form) : f_(form) {}

    bool deviceConnected() const override { return f_.iPodConnected; }
    CopyStart copyStart() const override {
        CopyStart start;
        start.selection = f_.FiPhone->PhotoImagesSelectList;
        start.cameraRoute =
            !f_.FBrowser->FIsShowlibrary() || f_.FBrowser->FisLibraryThumbWithCamera();
        start.resolution = f_.FSettings.FResolution;
        start.fileFormat = f_.FSettings.FFileFormat;
        start.dataFolder = f_.InstalledPath();
        return start;
    }
    std::optional<CopyTile> tile(int gridIndex) const override {
        const TSunImage* tile = f_.ImagesBox->tile(gridIndex);
        if (!tile)
            return std::nullopt;
        return CopyTile{tile->PathIniPhone, tile->ImageID};
    }
    LocateResult locate(qint64 imageId, int mode) override {
        return f_.FiPhone->ReadImageDetailByIDAndMode(imageId, mode);
    }
    QString savePath() const override { return f_.FSettings.FSavePath; }
    void setSavePath(const QString& folder) override { f_.FSettings.FSavePath = folder; }
    std::optional<QString> browseForFolder(const QString& preselected) override {
        return f_.FPlaces.interaction->chooseFolder(&f_, QStringLiteral("Select Folder"),
                                                    preselected);
    }
    void sendRequest(const CopyRequest& request) override {
        f_.sendCopyRequest(request.id, request.command, request.inputPath, request.outputPath);
    }
    void setStatusText(const QString& text) override { f_.SetStatusText(text); }
    QString statusCaption() const override { return f_.statusText(); }
    void setProgressMax(qint64 max) override { f_.Notifier->setMax(max); }
    void setProgressPosition(qint64 position) override { f_.Notifier->setPosition(position); }
    void clearProgress() override { f_.Notifier->ClearProgress(); }
    void setCopyControls(const CopyControls& controls) override {
        f_.ButtonCopy->setCaption(controls.buttonCaption);
        f_.CopyOutPhoto->setEnabled(controls.copyEnabled);
        f_.MenuItem1->setEnabled(controls.copyEnabled);
        f_.StopCopyPhoto->setEnabled(controls.stopEnabled);
        f_.MenuItem2->setEnabled(controls.stopEnabled);
        f_.Copying = controls.stopEnabled;
    }
    bool askStopCopy() override {
        return f_.FPlaces.interaction->question(&f_, CopyJob::kStopQuestion.toString());
    }
    void showMessage(const QString& text) override { f_.FPlaces.interaction->message(&f_, text); }
    void showReport(const QString& directory, const CopySummary& summary) override {
        f_.syncCopying();
        f_.FFormReport->Directory = directory;
        f_.FFormReport->setSummary(summary.reportText);
        f_.FPlaces.interaction->runModal(*f_.FFormReport);
    }
    void log(const QString& entry) override { f_.log(entry); }
    QString text(TextId id) const override { return f_.GetLangText(id); }

private:
    TFormMain& f_;
};

// What the update reply asks of the window.
class TFormMain::UpdateTarget : public UpdateReplyTarget {
public:
    explicit UpdateTarget(TFormMain& form) : f_(form) {}
    bool panelInfoVisible() const override { return f_.PanelInfo->isVisible(); }
    void setLink(const QString& caption, const QString& address) override {
        f_.Label3->setText(caption);
        f_.Label3->adjustSize();
        f_.Label3->setToolTip(address);
    }
    void showUpdateOffer(const QString& text, const QString& address) override {
        f_.showUpdateOffer(text, address);
    }
    void showRequiredUpdate(const QString& message) override {
        f_.FPlaces.interaction->message(&f_, message);
    }
    void CheckForUpdate(bool automatic) override { f_.CheckForUpdate(automatic); }
    void closeWindow() override { f_.close(); }
    void logProblem(const QString& line) override { f_.log(line); }

private:
    TFormMain& f_;
};

TFormMain::TFormMain(MainWindowPlaces places)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      FPlaces(std::move(places)),
      FSettings(readSettings(FPlaces.settings)),
      FUpdateSettings(ReadUpdateSettings(FPlaces.settings)),
      FWebLinks(WebLinks::fromEnvironment(FSettings.FLanguage, FUpdateSettings.host)) {
    setObjectName(QString::fromLatin1(kWindowClass));
    // Task bars and window switchers show the application's title; the transport window keeps
    // the class and title the connector and a second start look for.
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setWindowIcon(Artwork::applicationIcon());
    setFixedSize(kWidth, kHeight);
    FiPhone = new TiPhone(this);
    FiPhone->setObjectName(QStringLiteral("iPhone"));
    TimerLoadData = new QTimer(this);
    TimerLoadData->setObjectName(QStringLiteral("TimerLoadData"));
    TimerLoadData->setInterval(1000);
    TimerLoadData->setSingleShot(true);
    connect(TimerLoadData, &QTimer::timeout, this, &TFormMain::TimerLoadDataTimer);
    buildLayout();
    buildMenus();
    FormCreate();
    // Placed before it is first shown, so that a window manager frames it there at once.
    centreOnScreen(*this);
}

TFormMain::~TFormMain() {
    if (!FClosing)
        FormClose();
}

void TFormMain::buildLayout() {
    FBackground = picture(this, Artwork::MainFrame, QStringLiteral("ImageB1"));
    FBackground->setGeometry(0, 0, kWidth, kHeight);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 14);
    Label2->setStyleSheet(QStringLiteral("color: #E3E9F2; font-weight: bold;"));

    Notifier = new TSunPanel(this);
    Notifier->setObjectName(QStringLiteral("Notifier"));
    Notifier->setGeometry(250, 2, 345, 24);
    Notifier->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::Notifier)));
    QPalette light = Notifier->palette();
    light.setColor(QPalette::WindowText, QColor(0xE3, 0xE9, 0xF2));
    Notifier->setPalette(light);

    const struct {
        TIPTButtonSmall** button;
        const char* name;
        int left;
        const char* icon;
        void (TFormMain::*click)();
    } titleButtons[] = {
        {&XP_ButtonSmall1, "XP_ButtonSmall1", 754, Artwork::TitleMinimize,
         &TFormMain::XP_ButtonSmall1Click},
        {&XP_ButtonSmall2, "XP_ButtonSmall2", 778, Artwork::TitleHelp,
         &TFormMain::XP_ButtonSmall2Click},
        {&XP_ButtonSmall3, "XP_ButtonSmall3", 802, Artwork::TitleClose,
         &TFormMain::XP_ButtonSmall3Click},
    };
    for (const auto& b : titleButtons) {
        auto* button = TIPTButtonSmall::titleButton(this, b.name, b.left, 8, b.icon);
        connect(button, &TIPTButtonSmall::clicked, this, b.click);
        *b.button = button;
    }
    XP_ButtonSmall1->setToolTip(QStringLiteral("Minimize"));
    XP_ButtonSmall2->setToolTip(FWebLinks.Website(TWebSiteOpen::woSupport));
    XP_ButtonSmall3->setToolTip(QStringLiteral("Close"));

    PanelSelect = new TSunPanel(this);
    PanelSelect->setObjectName(QStringLiteral("PanelSelect"));
    PanelSelect->setGeometry(5, 37, 91, 21);
    PanelSelect->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::PanelSelect)));
    PanelSelect->setCursor(Qt::PointingHandCursor);
    PanelSelect->setPalette(light);

    ImagesBox = new TSunScrollBox(this);
    ImagesBox->setObjectName(QStringLiteral("ImagesBox"));
    ImagesBox->setGeometry(4, 58, 635, 477);
    ImagesBox->setOverlays({Artwork::image(QString::fromLatin1(Artwork::MaskBack), 1),
                            Artwork::image(QString::fromLatin1(Artwork::Mask), 1)});

    RightPanel = new TSunPanel(this);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->setGeometry(642, 48, 189, 436);
    RightPanel->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::RightPanel)));

    GroupAlbum = new TXP_GroupBox(RightPanel);
    GroupAlbum->setObjectName(QStringLiteral("GroupAlbum"));
    GroupAlbum->setGeometry(2, 2, 185, 262);
    Buttonlibrary = new TXP_ButtonSmall(GroupAlbum);
    Buttonlibrary->setObjectName(QStringLiteral("Buttonlibrary"));
    Buttonlibrary->setGeometry(6, 19, 86, 20);
    connect(Buttonlibrary, &TXP_ButtonSmall::clicked, this, &TFormMain::ButtonlibraryClick);
    Buttoncamera = new TXP_ButtonSmall(GroupAlbum);
    Buttoncamera->setObjectName(QStringLiteral("Buttoncamera"));
    Buttoncamera->setGeometry(93, 20, 86, 19);
    connect(Buttoncamera, &TXP_ButtonSmall::clicked, this, &TFormMain::ButtoncameraClick);
    AlbumsListBox = new QListWidget(GroupAlbum);
    AlbumsListBox->setObjectName(QStringLiteral("AlbumsListBox"));
    AlbumsListBox->setGeometry(6, 43, 173, 212);
    AlbumsListBox->setFrameShape(QFrame::NoFrame);
    AlbumsListBox->setStyleSheet(QStringLiteral(
        "QListWidget { background: #FFFFFF; border: 1px solid #D0D0BF; border-radius: 4px;"
        " color: #1F2A37; padding: 2px; }"
        "QListWidget::item { padding: 2px 4px; border-radius: 3px; }"
        "QListWidget::item:selected { background: #0246CF; color: #FFFFFF; }"));
    connect(AlbumsListBox, &QListWidget::itemClicked, this, &TFormMain::AlbumsListBoxClick);

    GroupBoxRes = new TXP_GroupBox(RightPanel);
    GroupBoxRes->setObjectName(QStringLiteral("GroupBoxRes"));
    GroupBoxRes->setGeometry(2, 270, 185, 100);
    GroupBoxFF = new TXP_GroupBox(RightPanel);
    GroupBoxFF->setObjectName(QStringLiteral("GroupBoxFF"));
    GroupBoxFF->setGeometry(2, 376, 185, 58);
    const struct {
        TXP_RadioBox** box;
        TXP_GroupBox* group;
        const char* name;
        const char* caption;
        int top;
        void (TFormMain::*click)();
    } radios[] = {
        {&RadioHigh, GroupBoxRes, "RadioHigh", "Full Resolution", 20,
         &TFormMain::RadioResolutionClick},
        {&RadioMid, GroupBoxRes, "RadioMid", "120*160", 39, &TFormMain::RadioResolutionClick},
        {&RadioLow, GroupBoxRes, "RadioLow", "76*76", 58, &TFormMain::RadioResolutionClick},
        {&RadioLowest, GroupBoxRes, "RadioLowest", "55*55", 77, &TFormMain::RadioResolutionClick},
        {&RadioJpeg, GroupBoxFF, "RadioJpeg", "Jpeg", 18, &TFormMain::RadioFileFormatClick},
        {&RadioBMP, GroupBoxFF, "RadioBMP", "BMP", 35, &TFormMain::RadioFileFormatClick},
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
    for (const auto& r : radios) connect(*r.box, &TXP_RadioBox::clicked, this, r.click);

    ButtonCopy = new TIPTButton(this);
    ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
    ButtonCopy->setGeometry(730, 504, 76, 29);
    QFont copyFont = ButtonCopy->font();
    copyFont.setBold(true);
    ButtonCopy->setFont(copyFont);
    ButtonCopy->setFontColor(QColor(245, 255, 91));
    connect(ButtonCopy, &TIPTButton::clicked, this, &TFormMain::ButtonCopyClick);
    Image19 = picture(this, Artwork::CopyCapLeft, QStringLiteral("Image19"));
    Image19->move(ButtonCopy->x() - Image19->width(), 504);
    Image18 = picture(this, Artwork::CopyCapRight, QStringLiteral("Image18"));
    Image18->move(ButtonCopy->x() + ButtonCopy->width(), 504);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(8, 539);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setTextFormat(Qt::PlainText);  // a reply's words are shown, never interpreted
    Label3->setStyleSheet(QStringLiteral("color: rgb(245, 255, 91);"));

    PanelInfo = new TSunPanel(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    PanelInfo->setGeometry(0, 180, 393, 137);
    PanelInfo->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::PanelInfo)));
    PanelInfo->hide();
    PanelInfoTitle = new QLabel(PanelInfo);
    PanelInfoTitle->setObjectName(QStringLiteral("PanelInfoTitle"));
    PanelInfoTitle->setGeometry(33, 22, 352, 59);
    PanelInfoTitle->setAlignment(Qt::AlignCenter);
    PanelInfoTitle->setWordWrap(true);
    PanelInfoTitle->setTextFormat(Qt::PlainText);
    PanelInfoTitle->setCursor(Qt::PointingHandCursor);
    PanelInfoTitle->setStyleSheet(QStringLiteral("color: #E3E9F2;"));
    sPanel1 = new TSunPanel(PanelInfo);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setGeometry(0, 101, 393, 36);
    sPanel1->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::PanelInfoStrip)));

    // Clicks and drags on these reach the window's handlers (menus, dragging).
    for (QWidget* watched :
         std::initializer_list<QWidget*>{FBackground, Image19, Image18, PanelSelect, RightPanel,
                                         Label3, PanelInfo, PanelInfoTitle, Label2})
        watched->installEventFilter(this);
}

void TFormMain::buildMenus() {
    PopupMenu = new TColumnMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    InnerPopupMenu = new QMenu(this);
    InnerPopupMenu->setObjectName(QStringLiteral("InnerPopupMenu"));
    const auto item = [this](QMenu* menu, QAction*& action, const char* name,
                             void (TFormMain::*handler)()) {
        if (menu == PopupMenu) {
            action = new QAction(menu);
            // "Help" starts the File menu's second column.
            static_cast<TColumnMenu*>(menu)->addItem(action, &action == &Help1);
        } else {
            action = menu->addAction(QString());
        }
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    item(PopupMenu, CopyOutPhoto, "CopyOutPhoto", &TFormMain::CopyOutPhotoClick);
    item(PopupMenu, StopCopyPhoto, "StopCopyPhoto", &TFormMain::StopCopyPhotoClick);
    item(PopupMenu, SelectAll, "SelectAll", &TFormMain::SelectAllClick);
    item(PopupMenu, InvertSelect, "InvertSelect", &TFormMain::InvertSelectClick);
    item(PopupMenu, ClearSelect, "ClearSelect", &TFormMain::ClearSelectClick);
    item(PopupMenu, CheckUpdate1, "CheckUpdate1", &TFormMain::CheckUpdate1Click);
    item(PopupMenu, Help1, "Help1", &TFormMain::Help1Click);
    item(InnerPopupMenu, MenuItem1, "MenuItem1", &TFormMain::CopyOutPhotoClick);
    item(InnerPopupMenu, MenuItem2, "MenuItem2", &TFormMain::StopCopyPhotoClick);
    item(InnerPopupMenu, MenuItem3, "MenuItem3", &TFormMain::SelectAllClick);
    item(InnerPopupMenu, MenuItem4, "MenuItem4", &TFormMain::InvertSelectClick);
    item(InnerPopupMenu, MenuItem5, "MenuItem5", &TFormMain::ClearSelectClick);
    StopCopyPhoto->setEnabled(false);
    MenuItem2->setEnabled(false);

    // The keys users of a photo grid expect; they act as the File menu's items do.
    const struct {
        QKeySequence keys;
        QAction* action;
    } shortcuts[] = {{QKeySequence::SelectAll, SelectAll},
                     {QKeySequence(Qt::CTRL | Qt::Key_I), InvertSelect},
                     {QKeySequence(Qt::Key_Escape), ClearSelect},
                     {QKeySequence::Copy, CopyOutPhoto},
                     {QKeySequence::HelpContents, Help1}};
    for (const auto& s : shortcuts) {
        s.action->setShortcut(s.keys);
        s.action->setShortcutContext(Qt::WindowShortcut);
        addAction(s.action);
    }
    const struct {
        Qt::Key key;
        void (TSunScrollBox::*scroll)();
    } scrolls[] = {{Qt::Key_Home, &TSunScrollBox::scrollToTop},
                   {Qt::Key_End, &TSunScrollBox::scrollToBottom}};
    for (const auto& s : scrolls)
        connect(new QShortcut(QKeySequence(s.key), this), &QShortcut::activated, ImagesBox,
                s.scroll);
    connect(new QShortcut(QKeySequence(Qt::Key_PageUp), this), &QShortcut::activated, ImagesBox,
            [this] { ImagesBox->scrollPages(-1); });
    connect(new QShortcut(QKeySequence(Qt::Key_PageDown), this), &QShortcut::activated, ImagesBox,
            [this] { ImagesBox->scrollPages(1); });
}

void TFormMain::buildBrowser() {
    const auto applyViewLook = [this](const ViewLook& look) {
        const auto apply = [this](TXP_ButtonSmall* button, const ViewButtonLook& l) {
            button->setGeometry(button->x(), l.top, button->width(), l.height);
            QFont font = this->font();
            font.setBold(l.bold);
            // The current view's bold caption (or a longer translation) must not be cut.
            button->setFont(fittingFont(font, button->caption(), button->width() - 6));
            // The view not shown reads in the dark shadow tone, the current one in black.
            button->setFontColor(l.darkShadowColour ? QColor(0x4A, 0x55, 0x68) : QColor(Qt::black));
        };
        apply(Buttonlibrary, look.Buttonlibrary);
        apply(Buttoncamera, look.Buttoncamera);
        for (TXP_RadioBox* box : {RadioBMP, RadioJpeg, RadioHigh, RadioMid, RadioLow, RadioLowest})
            box->setEnabled(look.radiosEnabled);
    };
    BrowserHost host{
        .iPhone = *FiPhone,
        .flags = FFlags,
        .iPodConnected = iPodConnected,
        .Copying = Copying,
        .texts = FLanguageStrings,
        .dataFolder = InstalledPath(),
        .setStatusText = [this](const QString& text) { SetStatusText(text); },
        .showAlbumList =
            [this](const QStringList& lines, int selectedRow) {
                AlbumsListBox->clear();
                AlbumsListBox->addItems(lines);
                if (selectedRow >= 0 && selectedRow < AlbumsListBox->count())
                    AlbumsListBox->setCurrentRow(selectedRow);
            },
        .applyViewLook = applyViewLook,
        .deliverOneWaitingMessage = [this] { deliverOneWaitingMessage(); },
        .focusCopyButton = [this] { ButtonCopy->setFocus(); },
        .logError = [this](const QString& line) { log(line); },
    };
    applyViewLook(viewLook(true));  // the looks the window has as designed
    FBrowser = new PhotoBrowser(*ImagesBox, std::move(host), this);
    FBrowser->setObjectName(QStringLiteral("PhotoBrowser"));
    connect(ImagesBox, &TSunScrollBox::contextMenuRequested, this,
            [this](QPoint global, TSunImage* tile) {
                QMenu* menu = tile && tile->PopupMenu == TSunImage::Menu::PopupMenu
                                  ? PopupMenu
                                  : InnerPopupMenu;
                menu->popup(global);
            });
}

void TFormMain::LoadLanguageFile() {
    // The data folder first (a translation the user dropped there), then the shipped texts.
    for (const QString& folder : {InstalledPath(), resourceFolder()}) {
        const QString path = LanguageTable::LanguageFilePath(folder, FSettings.FLanguage);
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            FLanguageStrings.LoadLanguageFile(path);
            return;
        }
    }
}

void TFormMain::ApplyCaptions() {
    PanelSelect->setCaption(GetLangText(kTextFile));
    ButtonCopy->setCaption(GetLangText(kTextCopy));
    Notifier->setCaption(GetLangText(kTextWaitingForIPhone));
    GroupAlbum->setCaption(GetLangText(kTextSelectAlbums));
    Buttonlibrary->setCaption(GetLangText(kTextPhotoLibrary));
    Buttoncamera->setCaption(GetLangText(kTextCameraRoll));
    GroupBoxRes->setCaption(GetLangText(kTextBackupResolution));
    GroupBoxFF->setCaption(GetLangText(kTextBackupFormat));
    MenuItem1->setText(GetLangText(kTextCopy));
    MenuItem2->setText(GetLangText(kTextStop));
    MenuItem3->setText(GetLangText(kTextSelectAll));
    MenuItem4->setText(GetLangText(kTextInvertSelect));
    MenuItem5->setText(GetLangText(kTextClearSelect));
    CopyOutPhoto->setText(GetLangText(kTextCopy));
    StopCopyPhoto->setText(GetLangText(kTextStop));
    SelectAll->setText(GetLangText(kTextSelectAll));
    InvertSelect->setText(GetLangText(kTextInvertSelect));
    ClearSelect->setText(GetLangText(kTextClearSelect));
    CheckUpdate1->setText(GetLangText(kTextCheckUpdate));
    Help1->setText(GetLangText(kTextHelp));
}

void TFormMain::FormCreate() {
    LoadLanguageFile();
    ApplyCaptions();
    FFlags.clear();
    FiPhone->setProcessInstalledPath(InstalledPath());
    // Qt scales the whole window on screens above 96 dots per inch; the artwork has 2x pictures.
    setMask(roundedWindowRegion(size()));
    PanelInfo->move(ImagesBox->x() + (ImagesBox->width() - PanelInfo->width()) / 2, PanelInfo->y());

    ButtonInfoOK = new TButton2(PanelInfo);
    ButtonInfoOK->setObjectName(QStringLiteral("ButtonInfoOK"));
    ButtonInfoOK->setCaption(GetLangText(kTextOk));
    ButtonInfoOK->setGeometry(98, sPanel1->y() + 6, 75, 24);
    connect(ButtonInfoOK, &TButton2::clicked, this, &TFormMain::ButtonInfoOKClick);
    ButtonInfoCancel = new TButton2(PanelInfo);
    ButtonInfoCancel->setObjectName(QStringLiteral("ButtonInfoCancel"));
    ButtonInfoCancel->setCaption(GetLangText(kTextRemindMeLater));
    ButtonInfoCancel->setGeometry(190, sPanel1->y() + 6, 118, 24);
    connect(ButtonInfoCancel, &TButton2::clicked, this, &TFormMain::ButtonInfoCancelClick);

    buildBrowser();
    FCopyHost = std::make_unique<CopyHost>(*this);
    FCopyJob = std::make_unique<CopyJob>(*FCopyHost);
    FCopyHost->setCopyControls(FCopyJob->controls());
    FUpdateTarget = std::make_unique<UpdateTarget>(*this);
    TFormReport::Actions reportActions;
    reportActions.openFolder = [this](const QString& folder) {
        return FPlaces.interaction->openLocal(folder);
    };
    FHelp = new HelpPage(FWebLinks.Website(TWebSiteOpen::woSupport), helpPage(), this);
    connect(FHelp, &HelpPage::openWebPage, this,
            [this](const QString& address) { FPlaces.interaction->openAddress(address); });
    connect(FHelp, &HelpPage::openLocalPage, this,
            [this](const QString& path) { FPlaces.interaction->openLocal(path); });
    reportActions.openHelp = [this] { Help1Click(); };
    reportActions.helpAddress = XP_ButtonSmall2->toolTip();
    reportActions.log = [this](const QString& entry) { log(entry); };
    FFormReport = new TFormReport(FLanguageStrings, std::move(reportActions), this);

    // The transport window exists from here on, so the connector and a second start find us.
    FDispatcher = std::make_unique<MessageDispatcher>();
    try {
        FWindow = FDispatcher->createWindow(
            QString::fromLatin1(kWindowClass), QString::fromLatin1(kWindowTitle),
            [this](const Message& m) { return onWindowMessage(m); });
    } catch (const TransportError& e) {
        log(QStringLiteral("FormCreate:") + QString::fromUtf8(e.what()));
    }
    startConnector();
}

void TFormMain::startConnector() {
    const SupportSoftwareCheck support = checkSupportSoftware(FPlaces.connectorIni);
    FlpDirectory = support.connectorWorkingFolder;
    if (!support.installed) {
        // No way to reach a phone: say what is missing, show the guide, start no connector.
        FPlaces.interaction->message(this, QString::fromLatin1(kSupportSoftwareMissingText));
        FPlaces.interaction->openLocal(realDeviceGuide());
        return;
    }
    FSavePathCamera = InstalledPath() + localnames::kCameraFolder;
    QDir().mkpath(FSavePathCamera);
    QFile::setPermissions(FSavePathCamera, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(InstalledPath() + localnames::kPhotoDatabase);
    FConnector = std::make_unique<ConnectorLink>(*FDispatcher, FPlaces.programFolder, FlpDirectory);
    HandlerScope scope(*this);
    FConnector->StopConnector();
    FConnector->GetConnectorWindow();
    FiPhone->setProcessInstalledPath(InstalledPath());
}

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;  // restored from the task bar, not shown anew
    FormShow();
}

void TFormMain::FormShow() {
    try {
        centreOnScreen(*this);
        Label2->setText(QString::fromLatin1(kApplicationTitle));
        Label2->adjustSize();
        Label3->setText(FWebLinks.baseAddress());
        Label3->adjustSize();
        // The job uses what the radio boxes show, whatever number the settings file held.
        FSettings.FResolution = ShownResolution(FSettings.FResolution);
        FSettings.FFileFormat = ShownFileFormat(FSettings.FFileFormat);
        switch (FSettings.FResolution) {
            case 1:
                RadioHigh->setChecked(true);
                break;
            case 2:
                RadioMid->setChecked(true);
                break;
            case 3:
                RadioLow->setChecked(true);
                break;
            case 4:
                RadioLowest->setChecked(true);
                break;
            default:
                break;
        }
        if (FSettings.FFileFormat == 1)
            RadioBMP->setChecked(true);
        else if (FSettings.FFileFormat == 2)
            RadioJpeg->setChecked(true);
        Image19->move(ButtonCopy->x() - Image19->width(), Image19->y());
        CheckForUpdate(true);
    } catch (const std::exception& e) {
        log(QStringLiteral("FormShow:") + QString::fromUtf8(e.what()));
    }
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!FClosing)
        FormClose();
    event->accept();
}

void TFormMain::FormClose() {
    FClosing = true;
    HandlerScope scope(*this);
    if (FUpdateThread)
        FUpdateThread->cancel();
    TimerLoadData->stop();
    FLoadDataPending = false;
    // Dialogs still open (the report, a message, the folder picker: the session ends, or the
    // desktop closed us) go with the window, so their handlers return.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible())
            dialog->reject();
    FSettings.WriteRegistry();
    if (FConnector)
        FConnector->StopConnector();
    ClearCameraFolder();
    if (FDispatcher && FWindow)
        FDispatcher->destroyWindow(FWindow);
    FWindow = {};
    FEvents.clear();
    waitForRequestWorkers();
}

void TFormMain::waitForRequestWorkers() {
    // A request's worker may still be in its send; the connector is gone, so it ends soon. One that
    // does not is let go rather than destroyed while it runs.
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    for (TMessageThread* worker : findChildren<TMessageThread*>(Qt::FindDirectChildrenOnly)) {
        if (worker->wait(deadline))
            continue;
        worker->setParent(nullptr);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    }
}

void TFormMain::log(const QString& entry) const {
    TLogClass::CreateErrorLog(InstalledPath(), entry);
}

// --- the connector's replies -------------------------------------------------------------

std::int64_t TFormMain::onWindowMessage(const Message& message) {
    switch (message.msg) {
        case WM_COPYDATA:
            // Taken at once, so the connector never waits on a busy window; handled in order.
            post({.kind = WindowEvent::Kind::Reply,
                  .reply = decodeConnectorReply(message.dwData, message.data)});
            return 0;
        case WM_SHOW_INSTANCE:
            QMetaObject::invokeMethod(this, &TFormMain::WMShowInstance, Qt::QueuedConnection);
            return 0;
        default:
            return 0;
    }
}

void TFormMain::post(WindowEvent event) {
    if (FClosing)
        return;
    FEvents.push_back(std::move(event));
    scheduleEvents();
}

void TFormMain::scheduleEvents() {
    if (FEventsScheduled)
        return;
    FEventsScheduled = true;
    QMetaObject::invokeMethod(this, &TFormMain::ProcessEvents, Qt::QueuedConnection);
}

void TFormMain::ProcessEvents() {
    FEventsScheduled = false;
    // Inside another handler (a dialog's own event loop, a send): its scope reschedules us.
    while (FHandlerDepth == 0 && !FEvents.empty() && !FClosing) {
        const WindowEvent event = std::move(FEvents.front());
        FEvents.pop_front();
        HandlerScope scope(*this);
        handle(event);
    }
}

void TFormMain::handle(const WindowEvent& event) {
    switch (event.kind) {
        case WindowEvent::Kind::Reply:
            WMCopyData(event.reply);
            break;
        case WindowEvent::Kind::WorkerEnded:
            FCopyJob->WorkerEnded(event.requestId, event.delivered);
            break;
        case WindowEvent::Kind::UpdateReply:
            WMUpdateReply(event.text);
            break;
    }
    syncCopying();
}

void TFormMain::deliverOneWaitingMessage() {
    // The load holds the event loop; let the transport take what the connector sends meanwhile.
    if (FDispatcher)
        FDispatcher->servePending();
    if (FEvents.empty() || FEvents.front().kind != WindowEvent::Kind::Reply)
        return;
    using Kind = ConnectorReply::Kind;
    const Kind kind = FEvents.front().reply.kind;
    // A lost device or a new file list changes the grid: handled when the load has ended.
    if (kind == Kind::ConnectionLost || kind == Kind::FileList)
        return;
    const WindowEvent event = std::move(FEvents.front());
    FEvents.pop_front();
    handle(event);
}

void TFormMain::SetStatusText(const QString& text) {
    Notifier->setCaption(statusLineText(text));
    Q_EMIT statusTextChanged(Notifier->Caption());
}

QString TFormMain::statusText() const {
    return Notifier->Caption();
}

void TFormMain::WMCopyData(const ConnectorReply& reply) {
    using Kind = ConnectorReply::Kind;
    switch (reply.kind) {
        case Kind::ProgressTotal:
            FCopyJob->ProgressTotal(reply.value);
            break;
        case Kind::ProgressPosition:
            FCopyJob->ProgressPosition(reply.value);
            break;
        case Kind::Connected:
            SetStatusText(GetLangText(kTextConnectedReading));
            break;
        case Kind::PhotoDone:
            if (iPodConnected)
                FCopyJob->CopyCompletion();
            break;
        case Kind::ConnectionLost:
            connectionLost();
            break;
        case Kind::NotAuthorized:
            notAuthorized();
            break;
        case Kind::FileList:
            fileList(reply.codes);
            break;
        case Kind::Ignored:
            break;
    }
}

void TFormMain::connectionLost() {
    iPodConnected = false;
    FFlags.clear();
    FCopyJob->setShowCopySizeProgress(false);
    ClearCameraFolder();
    FiPhone->clear();
    FBrowser->ConnectionLost();
    SetStatusText(GetLangText(kTextConnectionLost));
    FCopyJob->ConnectionLost();
}

void TFormMain::notAuthorized() {
    PanelInfoType = 3;
    ButtonInfoOK->setCaption(QStringLiteral("Try Again"));
    ButtonInfoCancel->setCaption(QStringLiteral("Close"));
    ButtonInfoOK->setGeometry(88, ButtonInfoOK->y(), 118, ButtonInfoOK->height());
    ButtonInfoCancel->setGeometry(220, ButtonInfoCancel->y(), 75, ButtonInfoCancel->height());
    PanelInfoTitle->setText(
        QStringLiteral("Your iPhone is not authorized by iTunes,") + QString(12, QLatin1Char(' ')) +
        QStringLiteral("\r\n") + QStringLiteral("Please open iTunes and authorize iPhone,") +
        QString(8, QLatin1Char(' ')) + QStringLiteral("\r\n") +
        QStringLiteral("then click 'Try Again'") + QString(42, QLatin1Char(' ')));
    PanelInfoTitle->setToolTip(QString());
    PanelInfo->show();
    PanelInfo->raise();
    SetStatusText(QStringLiteral("iPhone is not authorized"));
}

void TFormMain::fileList(const QStringList& codes) {
    iPodConnected = true;
    for (const QString& code : codes) {
        if (HandleFileListCode(FFlags, code) != FileListAction::ReadPhotoDatabase)
            continue;
        QString error;
        if (!FiPhone->read_photodatabase(&error))
            log(QStringLiteral("read_photodatabase:") + error);
    }
    TimerLoadData->start();
}

void TFormMain::ClearCameraFolder() {
    if (FSavePathCamera.isEmpty())
        return;
    removeCameraCopies(FSavePathCamera);
}

void TFormMain::TimerLoadDataTimer() {
    TimerLoadData->stop();
    if (FClosing)
        return;
    // A reply is being handled (or a dialog waits): the view loads when that handler has returned.
    FLoadDataPending = FHandlerDepth > 0;
    if (FLoadDataPending)
        return;
    HandlerScope scope(*this);
    FBrowser->TimerLoadDataTimer();
}

// --- notice panel, update check and web links ---------------------------------------------

void TFormMain::ButtonInfoOKClick() {
    HandlerScope scope(*this);
    if (PanelInfoType == 3 && FConnector) {
        FConnector->StopConnector();
        FConnector->GetConnectorWindow();
    } else if (PanelInfoType == UpdateReplyDecision::kPanelInfoType) {
        FPlaces.interaction->openAddress(PanelInfoTitle->toolTip());
        close();
    }
    PanelInfo->hide();
}

void TFormMain::ButtonInfoCancelClick() {
    PanelInfo->hide();
}

void TFormMain::showUpdateOffer(const QString& text, const QString& address) {
    PanelInfoType = UpdateReplyDecision::kPanelInfoType;
    ButtonInfoOK->setCaption(QString::fromLatin1(UpdateReplyDecision::kOkText));
    ButtonInfoOK->resize(UpdateReplyDecision::kOkWidth, ButtonInfoOK->height());
    ButtonInfoCancel->setCaption(QString::fromLatin1(UpdateReplyDecision::kCancelText));
    ButtonInfoCancel->resize(UpdateReplyDecision::kCancelWidth, ButtonInfoCancel->height());
    PanelInfoTitle->setText(text);
    PanelInfoTitle->setToolTip(address);
    PanelInfo->show();
    PanelInfo->raise();
}

void TFormMain::CheckForUpdate(bool automatic) {
    try {
        const UpdateCheck check(FWebLinks, FUpdateSettings.key, FPlaces.programFolder,
                                FSettings.FLanguage);
        if (!automatic) {
            if (const auto address = check.address(false))
                FPlaces.interaction->openAddress(*address);
            return;
        }
        if (!FUpdateSettings.automaticCheck || FClosing)
            return;
        auto* thread = new TUpdateThread(this);
        thread->setFreeOnTerminate(true);
        connect(thread, &TUpdateThread::replyReceived, this, [this](const QString& text) {
            post({.kind = WindowEvent::Kind::UpdateReply, .text = text});
        });
        FUpdateThread = thread;
        thread->Execute(check);
    } catch (...) {
        // The check is a courtesy; nothing of it may disturb the program.
    }
}

void TFormMain::WMUpdateReply(const QString& text) {
    HandleUpdateReply(text, *FUpdateTarget);
}

void TFormMain::CheckUpdate1Click() {
    HandlerScope scope(*this);
    CheckForUpdate(false);
}

void TFormMain::Help1Click() {
    FHelp->open();
}

void TFormMain::Label3Click() {
    // Before an update reply gives it an address, the label opens nothing.
    if (!Label3->toolTip().isEmpty())
        FPlaces.interaction->openAddress(Label3->toolTip());
}

// --- title bar and window --------------------------------------------------------------

void TFormMain::XP_ButtonSmall1Click() {
    showMinimized();
}

void TFormMain::XP_ButtonSmall2Click() {
    Help1Click();
}

void TFormMain::XP_ButtonSmall3Click() {
    HandlerScope scope(*this);
    if (Copying) {
        FPlaces.interaction->message(this, QStringLiteral("Please Stop the copy process at first"));
        return;
    }
    close();
}

void TFormMain::WMShowInstance() {
    // Restoring from the task bar is left to the desktop, as the raised window's place is.
    show();
    raise();
    activateWindow();
    if (QWindow* window = windowHandle())
        window->requestActivate();
    Q_EMIT instanceShown();
}

void TFormMain::startDrag(const QMouseEvent& press) {
    startWindowMove(*this, press);
}

void TFormMain::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        startDrag(*event);
    QWidget::mousePressEvent(event);
}

void TFormMain::wheelEvent(QWheelEvent* event) {
    // Every wheel event that reaches the window scrolls the grid by one line.
    FBrowser->FormMouseWheel(event->angleDelta().y());
    event->ignore();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton)
                break;
            if (watched == PanelSelect || watched == RightPanel) {
                PanelSelectClick();
                return true;
            }
            if (watched == Label3) {
                Label3Click();
                return true;
            }
            if (watched == PanelInfoTitle) {
                ButtonInfoOKClick();
                return true;
            }
            if (watched == PanelInfo) {
                FPanelDrag = mouse->position().toPoint();
                return true;
            }
            if (watched == FBackground || watched == Image19 || watched == Image18 ||
                watched == Label2) {
                startDrag(*mouse);
                return true;
            }
            break;
        case QEvent::MouseMove:
            // The notice panel moves with the pointer inside the window while it is held.
            if (watched == PanelInfo && FPanelDrag && (mouse->buttons() & Qt::LeftButton)) {
                PanelInfo->move(PanelInfo->mapToParent(mouse->position().toPoint()) - *FPanelDrag);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched == PanelInfo)
                FPanelDrag.reset();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- views, selection and the copy job ---------------------------------------------------

void TFormMain::ButtonlibraryClick() {
    HandlerScope scope(*this);
    FBrowser->ButtonlibraryClick(QStringLiteral("Buttonlibrary"));
}

void TFormMain::ButtoncameraClick() {
    HandlerScope scope(*this);
    FBrowser->ButtonlibraryClick(QStringLiteral("Buttoncamera"));
}

void TFormMain::AlbumsListBoxClick() {
    HandlerScope scope(*this);
    FBrowser->AlbumsListBoxClick(AlbumsListBox->currentRow());
}

void TFormMain::PanelSelectClick() {
    PopupMenu->popup(
        mapToGlobal(QPoint(PanelSelect->x(), PanelSelect->y() + PanelSelect->height())));
}

void TFormMain::SelectAllClick() {
    FBrowser->SelectAllClick();
}

void TFormMain::InvertSelectClick() {
    FBrowser->InvertSelectClick();
}

void TFormMain::ClearSelectClick() {
    FBrowser->ClearSelectClick();
}

void TFormMain::RadioResolutionClick() {
    const TXP_RadioBox* boxes[] = {RadioHigh, RadioMid, RadioLow, RadioLowest};
    for (int i = 0; i < 4; ++i)
        if (boxes[i]->isChecked())
            FSettings.FResolution = i + 1;
}

void TFormMain::RadioFileFormatClick() {
    if (RadioBMP->isChecked())
        FSettings.FFileFormat = 1;
    if (RadioJpeg->isChecked())
        FSettings.FFileFormat = 2;
}

void TFormMain::ButtonCopyClick() {
    HandlerScope scope(*this);
    FCopyJob->ButtonCopyClick();
    syncCopying();
}

void TFormMain::CopyOutPhotoClick() {
    HandlerScope scope(*this);
    FCopyJob->CopyOutPhotoClick();
    syncCopying();
}

void TFormMain::StopCopyPhotoClick() {
    HandlerScope scope(*this);
    FCopyJob->StopCopyPhotoClick();
    syncCopying();
}

void TFormMain::syncCopying() {
    Copying = FCopyJob->copying();
}

void TFormMain::sendCopyRequest(std::uint64_t id, int command, const QString& input,
                                const QString& output) {
    auto* thread = new TMessageThread(this);
    thread->AMessage = command;
    thread->InputPath = input;
    thread->OutputPath = output;
    thread->iPhoneinterfaceHandle = FConnector ? FConnector->GetConnectorWindow() : WindowHandle{};
    connect(thread, &QThread::finished, this, [this, thread, id] {
        post({.kind = WindowEvent::Kind::WorkerEnded,
              .requestId = id,
              .delivered = thread->delivered()});
        thread->deleteLater();
    });
    thread->start();
}

}  // namespace lumidrop
