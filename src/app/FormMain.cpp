#include "app/FormMain.h"

#include "app/NoticePanel.h"
#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "controls/Artwork.h"
#include "controls/Button2.h"
#include "controls/ColumnMenu.h"
#include "controls/ControlPainter.h"
#include "controls/IPTButton.h"
#include "controls/IPTButtonSmall.h"
#include "controls/SunPanel.h"
#include "controls/WindowMove.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"
#include "export/CopyAvailability.h"
#include "export/CopyJob.h"
#include "export/FrmReport.h"
#include "iPhonecomponent/TiPhone.h"
#include "platform/Paths.h"
#include "platform/SupportSoftware.h"
#include "session/ConnectorSession.h"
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

// What the copy job asks of the window: the selection and choices, the device, and the user.
class TFormMain::CopyHost : public CopyJobHost, public CopyDialogs {
public:
    explicit CopyHost(TFormMain& form) : f_(form) {}

    CopyStart copyStart() const override {
        CopyStart start;
        start.items = f_.FBrowser->selectedItems();
        start.options.resolution = f_.FSettings.FResolution;
        start.options.fileFormat = f_.FSettings.FFileFormat;
        start.options.dataFolder = f_.InstalledPath();
        return start;
    }
    bool deviceConnected() const override { return f_.FSession->connected(); }
    LocateResult locate(qint64 imageId, int mode) override {
        return f_.iPhone().ReadImageDetailByIDAndMode(imageId, mode);
    }
    void sendRequest(const CopyRequest& request) override { f_.FSession->sendRequest(request); }
    bool connectorRuns() const override { return f_.FSession->connectorRuns(); }
    void connectorNotAnswering() override { f_.FSession->connectorNotAnswering(); }

    std::optional<QString> chooseFolder(const QString& preselected) override {
        return f_.FPlaces.interaction->chooseFolder(&f_, QStringLiteral("Select Folder"),
                                                    preselected);
    }
    void message(const QString& text) override { f_.FPlaces.interaction->message(&f_, text); }
    bool askStopCopy() override {
        return f_.FPlaces.interaction->question(&f_, CopyJob::kStopQuestion.toString());
    }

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
        f_.PanelInfo->showUpdateOffer(text, address);
    }
    void showRequiredUpdate(const QString& message) override {
        f_.FPlaces.interaction->message(&f_, message);
    }
    void CheckForUpdate(bool automatic) override { f_.CheckForUpdate(automatic); }
    void closeWindow() override {
        // A required update waits for a running copy to end.
        if (f_.isCopying())
            f_.FCloseAfterCopy = true;
        else
            f_.close();
    }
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
    setObjectName(QString(protocol::kMainWindowClass));
    // Task bars and window switchers show the application's title; the transport window keeps
    // the class and title the connector and a second start look for.
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setWindowIcon(Artwork::applicationIcon());
    setFixedSize(kWidth, kHeight);
    FSession = new ConnectorSession(
        {FSettings.FInstalledPath, FPlaces.programFolder, FPlaces.connectorIni}, this);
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

    PanelInfo = new TNoticePanel(FLanguageStrings, this);
    connect(PanelInfo, &TNoticePanel::okClicked, this, &TFormMain::ButtonInfoOKClick);

    // Clicks and drags on these reach the window's handlers (menus, dragging).
    for (QWidget* watched : std::initializer_list<QWidget*>{
             FBackground, Image19, Image18, PanelSelect, RightPanel, Label3, Label2})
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
        .iPhone = FSession->iPhone(),
        .flags = FSession->flags(),
        .iPodConnected = FSession->connected(),
        .Copying = Copying,
        .texts = FLanguageStrings,
        .dataFolder = InstalledPath(),
    };
    applyViewLook(viewLook(true));  // the looks the window has as designed
    FBrowser = new PhotoBrowser(*ImagesBox, std::move(host), this);
    FBrowser->setObjectName(QStringLiteral("PhotoBrowser"));
    connect(FBrowser, &PhotoBrowser::statusTextChanged, this, &TFormMain::SetStatusText);
    connect(FBrowser, &PhotoBrowser::albumListChanged, this,
            [this](const QStringList& lines, int selectedRow) {
                AlbumsListBox->clear();
                AlbumsListBox->addItems(lines);
                if (selectedRow >= 0 && selectedRow < AlbumsListBox->count())
                    AlbumsListBox->setCurrentRow(selectedRow);
            });
    connect(FBrowser, &PhotoBrowser::viewLookChanged, this, applyViewLook);
    connect(FBrowser, &PhotoBrowser::copyFocusRequested, this, [this] { ButtonCopy->setFocus(); });
    connect(FBrowser, &PhotoBrowser::loadFinished, this, [this](const LoadOutcome& outcome) {
        for (const QString& line : outcome.logLines()) log(line);
    });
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
    // Qt scales the whole window on screens above 96 dots per inch; the artwork has 2x pictures.
    setMask(roundedWindowRegion(size()));
    PanelInfo->move(ImagesBox->x() + (ImagesBox->width() - PanelInfo->width()) / 2, PanelInfo->y());

    buildBrowser();
    FCopyHost = std::make_unique<CopyHost>(*this);
    FCopyJob = std::make_unique<CopyJob>(*FCopyHost, *FCopyHost, &FLanguageStrings);
    FCopyJob->setSavePath(FSettings.FSavePath);
    FCopyJob->setReplySilenceLimit(FPlaces.replySilenceLimit);
    connectCopyJob();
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
    // Copies a job of an earlier run left half-written (the program or its connector was killed).
    CopyJob::removeLeftovers(FSettings.FSavePath);

    connectSession();
    // The transport window exists from here on, so the connector and a second start find us.
    QString error;
    if (!FSession->openWindow(&error))
        log(QStringLiteral("FormCreate:") + error);
    startConnector();
}

void TFormMain::connectSession() {
    ConnectorSession* s = FSession;
    connect(s, &ConnectorSession::deviceReached, this,
            [this] { SetStatusText(GetLangText(kTextConnectedReading)); });
    connect(s, &ConnectorSession::requestReply, FCopyJob.get(), &CopyJob::onReply);
    connect(s, &ConnectorSession::requestEnded, FCopyJob.get(), &CopyJob::WorkerEnded);
    connect(s, &ConnectorSession::connectionLost, this, &TFormMain::connectionLost);
    connect(s, &ConnectorSession::connectorEnded, this, &TFormMain::connectorEnded);
    connect(s, &ConnectorSession::notAuthorized, PanelInfo, [this] {
        PanelInfo->showNotAuthorized();
        SetStatusText(QStringLiteral("iPhone is not authorized"));
    });
    connect(s, &ConnectorSession::viewsDue, this, &TFormMain::TimerLoadDataTimer);
    connect(s, &ConnectorSession::fileListRead, this, &TFormMain::applyCopyControls);
    connect(s, &ConnectorSession::showRequested, this, &TFormMain::WMShowInstance);
}

void TFormMain::connectCopyJob() {
    CopyJob* job = FCopyJob.get();
    connect(job, &CopyJob::statusText, this, &TFormMain::SetStatusText);
    connect(job, &CopyJob::progressMax, Notifier, &TSunPanel::setMax);
    connect(job, &CopyJob::progressPosition, Notifier, &TSunPanel::setPosition);
    connect(job, &CopyJob::progressCleared, Notifier, &TSunPanel::ClearProgress);
    connect(job, &CopyJob::savePathChanged, this,
            [this](const QString& folder) { FSettings.FSavePath = folder; });
    connect(job, &CopyJob::logEntry, this, &TFormMain::log);
    connect(job, &CopyJob::controlsChanged, this, [this](const CopyControls& controls) {
        Copying = controls.stopEnabled;
        // The job copies the grid as it stands: a load still running stops here.
        if (Copying)
            FBrowser->cancelLoad();
        applyCopyControls();
    });
    // The report waits its turn like a reply, so it never opens inside another handler.
    connect(job, &CopyJob::finished, this, [this](const CopySummary& summary) {
        FSession->queue().post([this, summary] { showReport(summary); });
    });
    connect(FBrowser, &PhotoBrowser::selectionChanged, this, &TFormMain::applyCopyControls);
    applyCopyControls();
}

void TFormMain::applyCopyControls() {
    const CopyControls controls = FCopyJob->controls();
    const CopyAvailability copy = copyAvailability(
        FSession->connected(), FBrowser->PhotoImagesSelectList().size(), FLanguageStrings);
    const bool copyEnabled = controls.copyEnabled && copy.available;
    ButtonCopy->setCaption(controls.buttonCaption);
    // While copying the button is Stop; otherwise it is Copy, offered only when there is a copy to
    // make, with the reason as its hint when there is none.
    ButtonCopy->setEnabled(controls.stopEnabled || copyEnabled);
    ButtonCopy->setToolTip(controls.stopEnabled ? QString() : copy.reason);
    for (QAction* action : {CopyOutPhoto, MenuItem1}) {
        action->setEnabled(copyEnabled);
        action->setToolTip(copy.reason);
    }
    StopCopyPhoto->setEnabled(controls.stopEnabled);
    MenuItem2->setEnabled(controls.stopEnabled);
}

void TFormMain::startConnector() {
    const SupportSoftwareCheck support = FSession->start();
    FlpDirectory = support.connectorWorkingFolder;
    if (!support.installed) {
        // No way to reach a phone: say what is missing, show the guide, start no connector.
        FPlaces.interaction->message(this, QString::fromLatin1(kSupportSoftwareMissingText));
        FPlaces.interaction->openLocal(realDeviceGuide());
    }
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
    const HandlerScope scope(FSession->queue());
    if (FUpdateThread)
        FUpdateThread->cancel();
    FBrowser->cancelLoad();
    // Dialogs still open (the report, a message, the folder picker: the session ends, or the
    // desktop closed us) go with the window, so their handlers return.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible())
            dialog->reject();
    // A copy still running ends as a stop does; the photo in flight is placed whole by the
    // connector or not at all, and the outcome goes to the log.
    FCopyJob->abandon();
    FSettings.WriteRegistry();
    FSession->stop();
    // What the stopped connector left half-written in the output folder.
    CopyJob::removeLeftovers(FCopyJob->savePath());
}

void TFormMain::log(const QString& entry) const {
    TLogClass::CreateErrorLog(InstalledPath(), entry);
}

bool TFormMain::isCopying() const {
    return FCopyJob && FCopyJob->copying();
}

void TFormMain::SetStatusText(const QString& text) {
    Notifier->setCaption(statusLineText(text));
    Q_EMIT statusTextChanged(Notifier->Caption());
}

QString TFormMain::statusText() const {
    return Notifier->Caption();
}

void TFormMain::connectionLost() {
    FCopyJob->setShowCopySizeProgress(false);
    FBrowser->ConnectionLost();
    SetStatusText(GetLangText(kTextConnectionLost));
    FCopyJob->ConnectionLost();
    applyCopyControls();
}

void TFormMain::connectorEnded(bool restarting) {
    FCopyJob->ConnectorEnded();
    SetStatusText(restarting ? GetLangText(kTextConnectorRestarting)
                             : GetLangText(kTextConnectorFailed));
}

void TFormMain::TimerLoadDataTimer() {
    if (FClosing)
        return;
    const HandlerScope scope(FSession->queue());
    FBrowser->TimerLoadDataTimer();
}

void TFormMain::showReport(const CopySummary& summary) {
    if (FClosing)
        return;
    FFormReport->Directory = summary.folder;
    FFormReport->setSummary(summary.reportText);
    FFormReport->setStopped(summary.terminated);
    FPlaces.interaction->runModal(*FFormReport);
    if (FCloseAfterCopy)
        close();
}

// --- notice panel, update check and web links ---------------------------------------------

void TFormMain::ButtonInfoOKClick() {
    const HandlerScope scope(FSession->queue());
    if (PanelInfo->kind() == NoticeKind::NotAuthorized)
        FSession->tryAgain();
    else if (PanelInfo->kind() == NoticeKind::UpdateOffer) {
        FPlaces.interaction->openAddress(PanelInfo->address());
        close();
    }
    PanelInfo->hide();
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
            FSession->queue().post([this, text] { WMUpdateReply(text); });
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
    const HandlerScope scope(FSession->queue());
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
    const HandlerScope scope(FSession->queue());
    if (isCopying()) {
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
            if (watched == FBackground || watched == Image19 || watched == Image18 ||
                watched == Label2) {
                startDrag(*mouse);
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- views, selection and the copy job ---------------------------------------------------

void TFormMain::ButtonlibraryClick() {
    const HandlerScope scope(FSession->queue());
    FBrowser->ButtonlibraryClick(QStringLiteral("Buttonlibrary"));
}

void TFormMain::ButtoncameraClick() {
    const HandlerScope scope(FSession->queue());
    FBrowser->ButtonlibraryClick(QStringLiteral("Buttoncamera"));
}

void TFormMain::AlbumsListBoxClick() {
    const HandlerScope scope(FSession->queue());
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
    const HandlerScope scope(FSession->queue());
    FCopyJob->ButtonCopyClick();
}

void TFormMain::CopyOutPhotoClick() {
    const HandlerScope scope(FSession->queue());
    FCopyJob->CopyOutPhotoClick();
}

void TFormMain::StopCopyPhotoClick() {
    const HandlerScope scope(FSession->queue());
    FCopyJob->StopCopyPhotoClick();
}

}  // namespace lumidrop
