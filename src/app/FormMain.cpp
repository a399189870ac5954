/*
 * Builds and runs the frameless main window: the constructor reads the settings, creates the
 * connector session and the layout, wires the controls and calls FormCreate, which loads the
 * language texts and builds the photo browser, the copy job, the import memory, the report and the
 * session's signal wiring. Session signals go to ConnectionStatus, the browser and the copy job,
 * and their changes come back through applyCopyControls, SetStatusText and the notice panel. Most
 * user handlers hold a HandlerScope on the session's queue, and update replies and the copy report
 * are posted to that queue instead of running at once. The first non-spontaneous show fills the
 * radio boxes, starts the update check and arranges for the connector to start after the first
 * paint. FormClose runs once, from closeEvent or the destructor, guarded by FClosing.
 */
#include "app/FormMain.h"

#include "app/FirstPaint.h"
#include "app/FormMainHosts.h"
#include "app/NoticePanel.h"
#include "app/PhoneChooser.h"
#include "app/PhotoPreview.h"
#include "app/PreviewWindow.h"
#include "browser/GridAccessibility.h"
#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "controls/Artwork.h"
#include "controls/Button2.h"
#include "controls/ColumnMenu.h"
#include "controls/ControlAccessibility.h"
#include "controls/ControlPainter.h"
#include "controls/IPTButton.h"
#include "controls/IPTButtonSmall.h"
#include "controls/SunPanel.h"
#include "controls/WindowMove.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"
#include "devicelink/CameraFolderNames.h"
#include "export/CopyAvailability.h"
#include "export/CopyJob.h"
#include "export/FrmReport.h"
#include "export/OptionsDialog.h"
#include "iPhonecomponent/TiPhone.h"
#include "imports/ImportMemory.h"
#include "imports/PhotoAssets.h"
#include "platform/DeviceSetting.h"
#include "platform/Paths.h"
#include "platform/SupportSoftware.h"
#include "session/ConnectionStatus.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace lumidrop {

namespace {

// The window's fixed size comes from the layout's constants, so setFixedSize and the mask made in
// FormCreate match the layout.
constexpr int kWidth = FormMainUi::kWidth;
constexpr int kHeight = FormMainUi::kHeight;

// Returns a store that is already filled, so that the constructor's initializer list can read
// FSettings.FLanguage for FWebLinks straight away.
RegistrySettings readSettings(const SettingsPlaces& places) {
    RegistrySettings settings(places);
    settings.ReadRegistry();
    return settings;
}

}  // namespace

// The ini path is the folder string with the file name appended directly; no separator is added
// here.
MainWindowPlaces MainWindowPlaces::fromPlatform() {
    MainWindowPlaces places;
    places.programFolder = executableFolder();
    places.connectorIni = places.programFolder + QStringLiteral("orvellpx.ini");
    return places;
}

// The order matters: the session exists before setupLayout, setupLayout and setupMenus create the
// ui widgets that connectControls wires, and FormCreate needs both the widgets and the session.
TFormMain::TFormMain(MainWindowPlaces places)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      FPlaces(std::move(places)),
      FSettings(readSettings(FPlaces.settings)),
      FUpdateSettings(ReadUpdateSettings(FPlaces.settings)),
      FWebLinks(WebLinks::fromEnvironment(FSettings.FLanguage, FUpdateSettings.host)) {
    setObjectName(QString(protocol::kMainWindowClass));
    // Screen readers see the skinned controls and the grid's tiles for what they are.
    installControlAccessibility();
    installGridAccessibility();
    // Task bars and window switchers show the application's title; the transport window keeps
    // the class and title the connector and a second start look for.
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setWindowIcon(Artwork::applicationIcon());
    // A fixed size lets FormCreate compute the rounded window mask once, from size().
    setFixedSize(kWidth, kHeight);
    // The session is parented to the window, so Qt deletes it with the window.
    FSession = new ConnectorSession(
        {FSettings.FInstalledPath, FPlaces.programFolder, FPlaces.connectorIni}, this);
    // The chosen phone goes to the session here and to ConnectionStatus later, in
    // connectConnectionStatus.
    FConnectionSettings = ReadConnectionSettings(FPlaces.settings);
    FSession->setPreferredPhone(FConnectionSettings.chosenPhone);
    // The language file is loaded only later, in FormCreate, which then sets the captions again
    // through ApplyCaptions.
    ui.setupLayout(this, FLanguageStrings, FWebLinks.Website(TWebSiteOpen::woSupport));
    ui.setupMenus(this);
    connectControls();
    FormCreate();
    // Placed before it is first shown, so that a window manager frames it there at once.
    centreOnScreen(*this);
}

// Closing the window runs FormClose through closeEvent and sets FClosing, so destroying a window
// that was already closed does not run the close steps a second time.
TFormMain::~TFormMain() {
    if (!FClosing)
        FormClose();
}

// Member-function pointers in small tables let one loop connect each control to its handler.
void TFormMain::connectControls() {
    const struct {
        TIPTButtonSmall* button;
        void (TFormMain::*click)();
    } titleButtons[] = {{ui.XP_ButtonSmall1, &TFormMain::XP_ButtonSmall1Click},
                        {ui.XP_ButtonSmall2, &TFormMain::XP_ButtonSmall2Click},
                        {ui.XP_ButtonSmall3, &TFormMain::XP_ButtonSmall3Click}};
    // The three title buttons connect to the minimise, help and close handlers in that order.
    for (const auto& b : titleButtons) connect(b.button, &TIPTButtonSmall::clicked, this, b.click);
    connect(ui.Buttonlibrary, &TXP_ButtonSmall::clicked, this, &TFormMain::ButtonlibraryClick);
    connect(ui.Buttoncamera, &TXP_ButtonSmall::clicked, this, &TFormMain::ButtoncameraClick);
    connect(ui.AlbumsListBox, &QListWidget::itemClicked, this, &TFormMain::AlbumsListBoxClick);
    // Key presses on the album list go to eventFilter, so moving the line with the keyboard loads
    // that album just as a click would.
    ui.AlbumsListBox->installEventFilter(this);
    // All four resolution boxes share one handler, which reads every box's checked state and
    // ignores which box sent the signal.
    for (TXP_RadioBox* box : {ui.RadioHigh, ui.RadioMid, ui.RadioLow, ui.RadioLowest})
        connect(box, &TXP_RadioBox::clicked, this, &TFormMain::RadioResolutionClick);
    for (TXP_RadioBox* box : {ui.RadioJpeg, ui.RadioBMP})
        connect(box, &TXP_RadioBox::clicked, this, &TFormMain::RadioFileFormatClick);
    connect(ui.ButtonCopy, &TIPTButton::clicked, this, &TFormMain::ButtonCopyClick);
    connect(ui.PanelInfo, &TNoticePanel::okClicked, this, &TFormMain::ButtonInfoOKClick);
    // Two menus offer the same commands: MenuItem1 to MenuItem5 run the same handlers as
    // CopyOutPhoto to ClearSelect, and applyCopyControls enables the copy and stop pairs together.
    const struct {
        QAction* action;
        void (TFormMain::*handler)();
    } items[] = {{ui.CopyOutPhoto, &TFormMain::CopyOutPhotoClick},
                 {ui.StopCopyPhoto, &TFormMain::StopCopyPhotoClick},
                 {ui.SelectAll, &TFormMain::SelectAllClick},
                 {ui.InvertSelect, &TFormMain::InvertSelectClick},
                 {ui.ClearSelect, &TFormMain::ClearSelectClick},
                 {ui.CheckUpdate1, &TFormMain::CheckUpdate1Click},
                 {ui.Options1, &TFormMain::OptionsClick},
                 {ui.Help1, &TFormMain::Help1Click},
                 {ui.SelectNew, &TFormMain::SelectNewClick},
                 {ui.MenuItem1, &TFormMain::CopyOutPhotoClick},
                 {ui.MenuItem2, &TFormMain::StopCopyPhotoClick},
                 {ui.MenuItem3, &TFormMain::SelectAllClick},
                 {ui.MenuItem4, &TFormMain::InvertSelectClick},
                 {ui.MenuItem5, &TFormMain::ClearSelectClick}};
    for (const auto& i : items) connect(i.action, &QAction::triggered, this, i.handler);
    // Clicks and drags on these reach the window's handlers (menus, dragging).
    for (QWidget* watched :
         {static_cast<QWidget*>(ui.FBackground), static_cast<QWidget*>(ui.Image19),
          static_cast<QWidget*>(ui.Image18), static_cast<QWidget*>(ui.PanelSelect),
          static_cast<QWidget*>(ui.RightPanel), static_cast<QWidget*>(ui.Label3),
          static_cast<QWidget*>(ui.Label2)})
        watched->installEventFilter(this);
}

// Runs from FormCreate after the session exists and before the copy job, because connectCopyJob
// and connectSession both connect to FBrowser.
void TFormMain::buildBrowser() {
    BrowserHost host{
        .iPhone = FSession->iPhone(),
        .flags = FSession->flags(),
        .iPodConnected = FSession->connected(),
        .Copying = Copying,
        .texts = FLanguageStrings,
        .dataFolder = InstalledPath(),
    };
    // The designed look is applied before the browser exists, so the grid starts with it;
    // viewLookChanged applies later looks.
    ui.applyViewLook(viewLook(true), font());  // the looks the window has as designed
    FBrowser = new PhotoBrowser(*ui.ImagesBox, std::move(host), this);
    FBrowser->setObjectName(QStringLiteral("PhotoBrowser"));
    connect(FBrowser, &PhotoBrowser::statusTextChanged, this, &TFormMain::SetStatusText);
    connect(FBrowser, &PhotoBrowser::albumListChanged, this,
            [this](const QStringList& lines, int selectedRow) {
                // The list is rebuilt on every change, and a selectedRow outside it (for example
                // -1, or 3 when 3 lines were added) leaves no line current.
                ui.AlbumsListBox->clear();
                ui.AlbumsListBox->addItems(lines);
                if (selectedRow >= 0 && selectedRow < ui.AlbumsListBox->count())
                    ui.AlbumsListBox->setCurrentRow(selectedRow);
            });
    connect(FBrowser, &PhotoBrowser::viewLookChanged, this,
            [this](const ViewLook& look) { ui.applyViewLook(look, font()); });
    connect(FBrowser, &PhotoBrowser::copyFocusRequested, this,
            [this] { ui.ButtonCopy->setFocus(); });
    // connectPreview reads FBrowser, so it must run after the browser has been created.
    connectPreview();
    // Once a load ends, its log lines are written and the copied marks are refreshed, so tiles
    // that have just loaded show their marks.
    connect(FBrowser, &PhotoBrowser::loadFinished, this, [this](const LoadOutcome& outcome) {
        for (const QString& line : outcome.logLines()) log(line);
        showCopiedMarks();
    });
    connect(ui.ImagesBox, &TSunScrollBox::contextMenuRequested, this,
            [this](QPoint global, TSunImage* tile) {
                // A tile that asks for the PopupMenu gets it; any other tile, or a click on empty
                // space (null tile), gets InnerPopupMenu.
                QMenu* menu = tile && tile->PopupMenu == TSunImage::Menu::PopupMenu
                                  ? ui.PopupMenu
                                  : ui.InnerPopupMenu;
                menu->popup(global);
            });
}

// The first existing file wins; an empty path is skipped, and if neither folder has the file,
// FLanguageStrings keeps whatever it already held.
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
    ui.applyCaptions(FLanguageStrings);
}

// The texts come first, because the interaction object, the captions, the browser, the copy job
// and the report all receive FLanguageStrings.
void TFormMain::FormCreate() {
    LoadLanguageFile();
    FPlaces.interaction->useTexts(FLanguageStrings);
    ApplyCaptions();
    // Qt scales the whole window on screens above 96 dots per inch; the artwork has 2x pictures.
    keepCornersClear(*this);
    // The mask is computed from the fixed size set in the constructor.
    setMask(roundedWindowRegion(size()));
    // This centres the panel horizontally over the grid; for example, with a grid at x 10 and 600
    // wide and a panel 300 wide, x is 10 + 150 = 160.
    ui.PanelInfo->move(ui.ImagesBox->x() + (ui.ImagesBox->width() - ui.PanelInfo->width()) / 2,
                       ui.PanelInfo->y());

    buildBrowser();
    // The copy host is made before the job, which takes it by reference twice, together with the
    // session and the texts.
    FCopyHost = std::make_unique<CopyHost>(*this);
    FCopyJob = std::make_unique<CopyJob>(*FCopyHost, *FCopyHost, *FSession, &FLanguageStrings);
    // The job looks up an image's details on the phone by its id and a mode whenever it needs
    // them.
    FCopyJob->setLocator([this](qint64 imageId, int mode) {
        return iPhone().ReadImageDetailByIDAndMode(imageId, mode);
    });
    FMemory = std::make_unique<ImportMemory>(
        ImportMemory::defaultFile(),
        [this](const QString& line) { log(QStringLiteral("ImportMemory:") + line); });
    // The job records copied photos in the memory, which showCopiedMarks and SelectNewClick read
    // back per device.
    FCopyJob->setMemory(FMemory.get());
    FCopyJob->setSavePath(FSettings.FSavePath);
    FSession->setSilenceLimit(FPlaces.replySilenceLimit);
    // connectCopyJob connects FBrowser's selectionChanged, so the browser and the job must both
    // exist by this point.
    connectCopyJob();
    FUpdateTarget = std::make_unique<UpdateTarget>(*this);
    TFormReport::Actions reportActions;
    reportActions.openFolder = [this](const QString& folder) {
        return FPlaces.interaction->openLocal(folder);
    };
    FHelp = new HelpPage(FWebLinks.Website(TWebSiteOpen::woSupport), helpPage(FSettings.FLanguage),
                         this);
    connect(FHelp, &HelpPage::openWebPage, this,
            [this](const QString& address) { FPlaces.interaction->openAddress(address); });
    connect(FHelp, &HelpPage::openLocalPage, this,
            [this](const QString& path) { FPlaces.interaction->openLocal(path); });
    reportActions.openHelp = [this] { Help1Click(); };
    // The report's help address is taken from the help title button's tooltip, as set by the
    // layout.
    reportActions.helpAddress = ui.XP_ButtonSmall2->toolTip();
    reportActions.log = [this](const QString& entry) { log(entry); };
    FFormReport = new TFormReport(FLanguageStrings, std::move(reportActions), this);
    // Copies a job of an earlier run left half-written (the program or its connector was killed).
    CopyJob::removeLeftovers(FSettings.FSavePath);

    // connectSession follows the browser and the copy job, because its slots reach FBrowser,
    // FCopyJob and the ui.PanelInfo panel.
    connectSession();
    // The transport window exists from here on, so the connector and a second start find us.
    QString error;
    if (!FSession->openWindow(&error))
        log(QStringLiteral("FormCreate:") + error);
    // The connector starts once the window is on the screen (FormShow): its start, loading its
    // libraries, would otherwise compete with the window's first paint for the processor.
}

// Both fileListRead connections run in the order they were made, so applyCopyControls runs before
// the browser's FileListRead.
void TFormMain::connectSession() {
    ConnectorSession* s = FSession;
    // This lambda reads FConnectionStatus only when the signal fires; connectConnectionStatus
    // creates it at the end of this method.
    connect(s, &ConnectorSession::deviceReached, this,
            [this] { SetStatusText(FConnectionStatus->reachedText()); });
    connect(s, &ConnectorSession::connectionLost, this, &TFormMain::connectionLost);
    connect(s, &ConnectorSession::connectorEnded, this, &TFormMain::connectorEnded);
    connect(s, &ConnectorSession::viewsDue, this, &TFormMain::TimerLoadDataTimer);
    connect(s, &ConnectorSession::fileListRead, this, &TFormMain::applyCopyControls);
    // The Camera Roll of a phone of today: its tiles' pictures as the connector makes them.
    connect(s, &ConnectorSession::fileListRead, FBrowser, &PhotoBrowser::FileListRead);
    connect(s, &ConnectorSession::thumbnailsReady, FBrowser, &PhotoBrowser::ThumbnailsReady);
    connect(s, &ConnectorSession::showRequested, this, &TFormMain::WMShowInstance);
    connectConnectionStatus();
}

void TFormMain::connectConnectionStatus() {
    ConnectorSession* s = FSession;
    ConnectionStatus::Timing timing;
    // The settings give the default wait limit; a timing in the places replaces the whole struct,
    // its limit included.
    timing.limit = FConnectionSettings.waitLimit;
    if (FPlaces.connectionTiming)
        timing = *FPlaces.connectionTiming;
    auto* c = FConnectionStatus = new ConnectionStatus(FLanguageStrings, timing, this);
    c->setChosenPhone(FConnectionSettings.chosenPhone);
    // ConnectionStatus asks for the copy state through this callback; isCopying reads false until
    // the copy job exists.
    c->setBusy([this] { return isCopying(); });
    connect(s, &ConnectorSession::notAuthorized, c, &ConnectionStatus::onNotAuthorized);
    connect(s, &ConnectorSession::connectionStateChanged, c, &ConnectionStatus::onState);
    connect(s, &ConnectorSession::phonesChanged, c, &ConnectionStatus::onPhones);
    connect(c, &ConnectionStatus::statusText, this, &TFormMain::SetStatusText);
    connect(c, &ConnectionStatus::noticeShown, ui.PanelInfo, &TNoticePanel::showConnectionNotice);
    // Only a connection notice is hidden here; a panel that shows any other kind of notice stays
    // as it is.
    connect(c, &ConnectionStatus::noticeHidden, ui.PanelInfo, [this] {
        if (ui.PanelInfo->showsConnection())
            ui.PanelInfo->hide();
    });
    new PhoneChooserPresenter(*c, FLanguageStrings, this);  // owned by the window
    // ConnectionStatus decides which device to serve and the session serves it; the ChoosePhone
    // action is enabled only while a choice is available.
    connect(c, &ConnectionStatus::serveWanted, s, &ConnectorSession::serveDevice);
    connect(c, &ConnectionStatus::choiceAvailable, ui.ChoosePhone, &QAction::setEnabled);
    connect(ui.ChoosePhone, &QAction::triggered, c, &ConnectionStatus::offerChoice);
    // The window says which phone it shows.
    connect(s, &ConnectorSession::servedPhoneChanged, this,
            [this](const QString& serial, const QString& name) {
                const QString title = QString::fromLatin1(kApplicationTitle);
                // An empty serial or name leaves the bare title; otherwise the phone's name
                // follows an em dash, for example "Title — Anna's phone".
                const QString shown = serial.isEmpty() || name.isEmpty()
                                          ? title
                                          : title + QStringLiteral(" \u2014 ") + name;
                setWindowTitle(shown);
                ui.Label2->setText(shown);
                ui.Label2->adjustSize();
            });
    // The choice is saved to the settings before the session is told, so a later start prefers the
    // same phone.
    connect(c, &ConnectionStatus::phoneChosen, this, [this](const QString& serial) {
        WriteChosenPhone(FPlaces.settings, serial);
        FSession->setPreferredPhone(serial);
    });
}

void TFormMain::connectCopyJob() {
    // Each job signal updates the status line, the progress on the Notifier, the saved folder, the
    // log or the controls.
    CopyJob* job = FCopyJob.get();
    connect(job, &CopyJob::statusText, this, &TFormMain::SetStatusText);
    connect(job, &CopyJob::progressMax, ui.Notifier, &TSunPanel::setMax);
    connect(job, &CopyJob::progressPosition, ui.Notifier, &TSunPanel::setPosition);
    connect(job, &CopyJob::progressCleared, ui.Notifier, &TSunPanel::ClearProgress);
    connect(job, &CopyJob::savePathChanged, this,
            [this](const QString& folder) { FSettings.FSavePath = folder; });
    connect(job, &CopyJob::logEntry, this, &TFormMain::log);
    connect(job, &CopyJob::controlsChanged, this, [this](const CopyControls& controls) {
        // Copying mirrors whether Stop is offered, and the copy and stop controls are refreshed
        // from the job on every change.
        Copying = controls.stopEnabled;
        // The job copies the grid as it stands: a load still running stops here.
        if (Copying)
            FBrowser->cancelLoad();
        applyCopyControls();
    });
    // The report waits its turn like a reply, so it never opens inside another handler.
    connect(job, &CopyJob::finished, this, [this](const CopySummary& summary) {
        // Marks are refreshed at once; only the report is posted to the queue, so it opens after
        // the current handler returns.
        showCopiedMarks();
        FSession->queue().post([this, summary] { showReport(summary); });
    });
    // A change in selection can change whether Copy is offered, so the controls are recomputed on
    // each one; the call after this sets their first state.
    connect(FBrowser, &PhotoBrowser::selectionChanged, this, &TFormMain::applyCopyControls);
    applyCopyControls();
}

void TFormMain::connectPreview() {
    // The preview asks the browser for a tile's selection each time it needs it, so it always sees
    // the live selection.
    FPreview = new PhotoPreview(
        *FSession, FLanguageStrings, [this](int index) { return FBrowser->isTileSelected(index); },
        this);
    connect(FPreview, &PhotoPreview::selectionToggleWanted, FBrowser,
            &PhotoBrowser::toggleTileSelection);
    connect(FBrowser, &PhotoBrowser::previewWanted, this, [this](int index) {
        // With no screen the size defaults to 1920x1080; the longer side is passed to open, so
        // 1920x1080 gives 1920.
        const QSize screen = this->screen() ? this->screen()->size() : QSize(1920, 1080);
        // The window first: it hears of the photo the preview opens on.
        if (!FPreviewWindow) {
            // The preview window is created on first use and parented to the main window;
            // WA_DeleteOnClose deletes it when it closes.
            FPreviewWindow = new PreviewWindow(*FPreview, FLanguageStrings, this);
            FPreviewWindow->setAttribute(Qt::WA_DeleteOnClose);
        }
        // If the preview cannot open on this tile, the window stays hidden.
        if (!FPreview->open(FBrowser->allItems(), index, std::max(screen.width(), screen.height())))
            return;
        FPreviewWindow->show();
        FPreviewWindow->raise();
        FPreviewWindow->activateWindow();
    });
    // Enter in the grid opens the preview of the focused tile (or the one selected last).
    auto* open = new QAction(ui.ImagesBox);
    open->setObjectName(QStringLiteral("OpenPreview"));
    // Both Return and keypad Enter open the preview.
    open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The shortcut fires only while the grid or one of its children has focus.
    open->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(open, &QAction::triggered, FBrowser,
            [this] { FBrowser->openPreview(FBrowser->previewStartTile()); });
    ui.ImagesBox->addAction(open);
    // A grid that never takes focus would never trigger the shortcut, so it is given click focus
    // when it has none.
    if (ui.ImagesBox->focusPolicy() == Qt::NoFocus)
        ui.ImagesBox->setFocusPolicy(Qt::ClickFocus);
}

// Called from the job's signals, from selection changes, on a new file list and after a lost
// connection; it reads the job's state and the session's state afresh each time.
void TFormMain::applyCopyControls() {
    const CopyControls controls = FCopyJob->controls();
    const CopyAvailability copy = copyAvailability(
        FSession->connected(), FBrowser->PhotoImagesSelectList().size(), FLanguageStrings);
    const bool copyEnabled = controls.copyEnabled && copy.available;
    ui.ButtonCopy->setCaption(controls.buttonCaption);
    // While copying the button is Stop; otherwise it is Copy, offered only when there is a copy to
    // make, with the reason as its hint when there is none.
    ui.ButtonCopy->setEnabled(controls.stopEnabled || copyEnabled);
    // While the job runs, Stop shows no hint; otherwise the hint says why Copy is unavailable.
    ui.ButtonCopy->setToolTip(controls.stopEnabled ? QString() : copy.reason);
    for (QAction* action : {ui.CopyOutPhoto, ui.MenuItem1}) {
        action->setEnabled(copyEnabled);
        action->setToolTip(copy.reason);
    }
    // Both Stop entries follow the job's stopEnabled state, whatever the selection.
    ui.StopCopyPhoto->setEnabled(controls.stopEnabled);
    ui.MenuItem2->setEnabled(controls.stopEnabled);
}

// Runs once, from the FirstPaint callback in FormShow; FlpDirectory takes the connector's working
// folder before the installed check, so it is set even when the connector does not start.
void TFormMain::startConnector() {
    const SupportSoftwareCheck support = FSession->start();
    FlpDirectory = support.connectorWorkingFolder;
    if (!support.installed) {
        // No way to reach a phone: say what is missing, show the guide, start no connector.
        FPlaces.interaction->message(this, QString::fromLatin1(kSupportSoftwareMissingText));
        FPlaces.interaction->openLocal(realDeviceGuide());
        return;
    }
    // A device folder that is not there (a disk not mounted yet) is waited for: said and logged.
    const DeviceSetting device = readDeviceSetting(FPlaces.connectorIni);
    // Only a device setting that names a folder is checked, and a missing folder only produces a
    // log line and a status text; the start goes on.
    if (device.isFolder() && !QFileInfo(device.value).isDir()) {
        const QString folder = folderDeviceId(device.value);
        log(QStringLiteral("Connector:the device folder %1 does not exist; waiting for it")
                .arg(folder));
        SetStatusText(GetLangText(kTextDeviceFolderMissing).arg(folder));
    }
}

// Only spontaneous shows come from the window system (such as a restore), so any show the program
// itself asks for runs FormShow.
void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;  // restored from the task bar, not shown anew
    FormShow();
}

void TFormMain::FormShow() {
    try {
        // The window is centred again here as well as in the constructor, which only placed it
        // before the first show.
        centreOnScreen(*this);
        ui.Label2->setText(QString::fromLatin1(kApplicationTitle));
        ui.Label2->adjustSize();
        ui.Label3->setText(FWebLinks.baseAddress());
        ui.Label3->adjustSize();
        // The job uses what the radio boxes show, whatever number the settings file held.
        FSettings.FResolution = ShownResolution(FSettings.FResolution);
        FSettings.FFileFormat = ShownFileFormat(FSettings.FFileFormat);
        // 1 to 4 check High, Mid, Low and Lowest, the same numbering RadioResolutionClick writes
        // back as i + 1.
        switch (FSettings.FResolution) {
            case 1:
                ui.RadioHigh->setChecked(true);
                break;
            case 2:
                ui.RadioMid->setChecked(true);
                break;
            case 3:
                ui.RadioLow->setChecked(true);
                break;
            case 4:
                ui.RadioLowest->setChecked(true);
                break;
            default:
                break;
        }
        // File format 1 is BMP and 2 is JPEG, the same numbers that RadioFileFormatClick writes.
        if (FSettings.FFileFormat == 1)
            ui.RadioBMP->setChecked(true);
        else if (FSettings.FFileFormat == 2)
            ui.RadioJpeg->setChecked(true);
        // The picture ends at the Copy button's left edge; with the button at x 500 and the
        // picture 40 wide, its x is 460.
        ui.Image19->move(ui.ButtonCopy->x() - ui.Image19->width(), ui.Image19->y());
        CheckForUpdate(true);
        // FStartUpAsked makes sure the connector is started only once, even though any later
        // non-spontaneous show runs FormShow again.
        if (!FStartUpAsked) {
            FStartUpAsked = true;
            // FirstPaint is parented to the window and deletes itself after calling back, so
            // nothing here needs to free it.
            new FirstPaint(*this, [this] {
                startConnector();
                FStartedUp = true;
            });
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("FormShow:") + QString::fromUtf8(e.what()));
    }
}

// The close is always accepted; closing is refused only in XP_ButtonSmall3Click, before close() is
// called.
void TFormMain::closeEvent(QCloseEvent* event) {
    if (!FClosing)
        FormClose();
    event->accept();
}

void TFormMain::FormClose() {
    // FClosing is set first, so TimerLoadDataTimer, showReport, changeEvent, CheckForUpdate and
    // serviceNotStarted stop acting from here on.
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
    // Settings are written before the session stops, so a copy folder changed through
    // savePathChanged is saved.
    FSettings.WriteRegistry();
    FSession->stop();
    // What the stopped connector left half-written in the output folder.
    CopyJob::removeLeftovers(FCopyJob->savePath());
}

void TFormMain::log(const QString& entry) const {
    // Every entry goes to the error log kept in the installed data folder.
    TLogClass::CreateErrorLog(InstalledPath(), entry);
}

bool TFormMain::isCopying() const {
    // False before FormCreate has made the copy job, which ConnectionStatus's busy callback relies
    // on.
    return FCopyJob && FCopyJob->copying();
}

void TFormMain::SetStatusText(const QString& text) {
    // The Notifier gets the line form from statusLineText along with the full text, and the signal
    // carries the caption as the Notifier then holds it.
    ui.Notifier->setCaption(statusLineText(text), text);
    Q_EMIT statusTextChanged(ui.Notifier->Caption());
}

QString TFormMain::statusText() const {
    return ui.Notifier->Caption();
}

void TFormMain::connectionLost() {
    // Progress by size is switched off before the browser and the job are told, and the controls
    // are recomputed last, from the new connection state.
    FCopyJob->setShowCopySizeProgress(false);
    FBrowser->ConnectionLost();
    SetStatusText(GetLangText(kTextConnectionLost));
    FCopyJob->ConnectionLost();
    applyCopyControls();
}

void TFormMain::connectorEnded(bool restarting) {
    // The job hears first; the status then tells a restarting connector apart from one that
    // failed.
    FCopyJob->ConnectorEnded();
    SetStatusText(restarting ? GetLangText(kTextConnectorRestarting)
                             : GetLangText(kTextConnectorFailed));
}

void TFormMain::TimerLoadDataTimer() {
    // Timer ticks that are still queued after closing are dropped.
    if (FClosing)
        return;
    const HandlerScope scope(FSession->queue());
    FBrowser->TimerLoadDataTimer();
}

void TFormMain::showReport(const CopySummary& summary) {
    // The report is posted to the queue, so the window can be closing by the time it runs.
    if (FClosing)
        return;
    FFormReport->Directory = summary.folder;
    FFormReport->setSummary(summary.reportText);
    FFormReport->setTotals(summary.totalsText);
    FFormReport->setStopped(summary.terminated);
    // The report runs modally; when FCloseAfterCopy is set, the window closes once the report
    // returns.
    FPlaces.interaction->runModal(*FFormReport);
    if (FCloseAfterCopy)
        close();
}

// --- notice panel, update check and web links ---------------------------------------------

void TFormMain::ButtonInfoOKClick() {
    // Each notice kind has its own action; StartService returns with the notice still shown, and
    // every other kind, including one not named here, hides the panel.
    const HandlerScope scope(FSession->queue());
    if (ui.PanelInfo->kind() == NoticeKind::NotAuthorized)
        FSession->tryAgain();
    else if (ui.PanelInfo->kind() == NoticeKind::StartService) {
        // The notice stays until the service runs, or says why it could not be started.
        FPlaces.interaction->startDeviceService(
            this,
            [this](const UserInteraction::ServiceNotStarted& why) { serviceNotStarted(why); });
        return;
    } else if (ui.PanelInfo->kind() == NoticeKind::TryAgain) {
        // The status wait is restarted before the session tries the device again, so the new try
        // gets a full wait.
        FConnectionStatus->restartWait();
        FSession->tryAgainDevice(ui.PanelInfo->serial());
    } else if (ui.PanelInfo->kind() == NoticeKind::PairAgain)
        FSession->pairAgainDevice(ui.PanelInfo->serial());
    else if (ui.PanelInfo->kind() == NoticeKind::UpdateOffer) {
        FPlaces.interaction->openAddress(ui.PanelInfo->address());
        // Accepting an update offer opens its address and then closes the program.
        close();
    }
    ui.PanelInfo->hide();
}

void TFormMain::serviceNotStarted(const UserInteraction::ServiceNotStarted& why) {
    // The reason is always logged; the notice is replaced only while the StartService notice is
    // still showing.
    log(QStringLiteral("Connector:the iPhone service could not be started: %1").arg(why.reason));
    if (FClosing || ui.PanelInfo->kind() != NoticeKind::StartService || !ui.PanelInfo->isVisible())
        return;  // the service runs by now, or the notice was closed
    ConnectionNotice notice;
    notice.action = ConnectionNotice::Action::StartService;
    // The new notice keeps the StartService action, so pressing OK tries to start the service
    // again.
    notice.text = GetLangText(kTextServiceNotStarted).arg(why.reason, why.byHand);
    notice.button = GetLangText(kTextStartService);
    ui.PanelInfo->showConnectionNotice(notice);
}

void TFormMain::CheckForUpdate(bool automatic) {
    try {
        const UpdateCheck check(FWebLinks, FUpdateSettings.key, FPlaces.programFolder,
                                FSettings.FLanguage);
        // A manual check opens the address the check gives, if any, and starts no thread.
        if (!automatic) {
            if (const auto address = check.address(false))
                FPlaces.interaction->openAddress(*address);
            return;
        }
        // An automatic check stays off when the settings disable it or while the window is
        // closing.
        if (!FUpdateSettings.automaticCheck || FClosing)
            return;
        auto* thread = new TUpdateThread(this);
        // The thread frees itself when it ends; FUpdateThread lets FormClose cancel a check that
        // is still running.
        thread->setFreeOnTerminate(true);
        connect(thread, &TUpdateThread::replyReceived, this, [this](const QString& text) {
            // The reply arrives from the thread and is posted to the queue, so HandleUpdateReply
            // runs like any other reply.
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

void TFormMain::OptionsClick() {
    // The options dialog edits the settings file itself, not the FSettings copy held here.
    TOptionsDialog::editSettings(this, FLanguageStrings, FPlaces.settings.storeFile,
                                 [this](const QString& entry) { log(entry); });
}

void TFormMain::Help1Click() {
    FHelp->open();
}

void TFormMain::Label3Click() {
    // Before an update reply gives it an address, the label opens nothing.
    if (!ui.Label3->toolTip().isEmpty())
        FPlaces.interaction->openAddress(ui.Label3->toolTip());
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
    // Closing is refused while a copy is running; FormClose would otherwise abandon it.
    if (isCopying()) {
        FPlaces.interaction->message(this, QStringLiteral("Please Stop the copy process at first"));
        return;
    }
    close();
}

void TFormMain::WMShowInstance() {
    // A minimised window comes back as it was before (maximised or not); where it goes is left
    // to the desktop. A Wayland compositor activates no window at a client's request.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    if (!compositorPlacesWindows()) {
        activateWindow();
        if (QWindow* window = windowHandle())
            window->requestActivate();
    }
    // Listeners learn that a second start has brought this window forward.
    Q_EMIT instanceShown();
}

void TFormMain::startDrag(const QMouseEvent& press) {
    startWindowMove(*this, press);
}

void TFormMain::mousePressEvent(QMouseEvent* event) {
    // A left press anywhere on the window's own surface starts moving the frameless window.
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
    // The cast is used only in the MouseButtonPress case, where the event is a mouse event.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Only the left button acts; other buttons fall through to the default filter.
            if (mouse->button() != Qt::LeftButton)
                break;
            if (watched == ui.PanelSelect || watched == ui.RightPanel) {
                PanelSelectClick();
                return true;
            }
            if (watched == ui.Label3) {
                Label3Click();
                return true;
            }
            // These widgets sit over the title area, so a press on them drags the window like a
            // press on the window itself.
            if (watched == ui.FBackground || watched == ui.Image19 || watched == ui.Image18 ||
                watched == ui.Label2) {
                startDrag(*mouse);
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (watched == ui.PanelSelect || watched == ui.Label3) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                // Space, Return and Enter open either control; Down opens only the select menu,
                // which drops below its panel.
                const bool opens = key == Qt::Key_Space || key == Qt::Key_Return ||
                                   key == Qt::Key_Enter ||
                                   (key == Qt::Key_Down && watched == ui.PanelSelect);
                if (opens) {
                    if (watched == ui.PanelSelect)
                        PanelSelectClick();
                    else
                        Label3Click();
                    return true;
                }
                break;
            }
            if (watched == ui.AlbumsListBox) {
                // The list moves its line first; a line reached by the keyboard loads as a click.
                const int before = ui.AlbumsListBox->currentRow();
                // The list gets the key directly and the filter returns true, so it sees the key
                // once; comparing the rows ignores keys that move nothing, such as Up on the first
                // line.
                static_cast<QObject*>(ui.AlbumsListBox)->event(event);
                if (ui.AlbumsListBox->currentRow() != before)
                    AlbumsListBoxKeyMove();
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
    // Both buttons call the same browser method and are told apart only by the button name passed.
    const HandlerScope scope(FSession->queue());
    FBrowser->ButtonlibraryClick(QStringLiteral("Buttonlibrary"));
}

void TFormMain::ButtoncameraClick() {
    const HandlerScope scope(FSession->queue());
    FBrowser->ButtonlibraryClick(QStringLiteral("Buttoncamera"));
}

void TFormMain::AlbumsListBoxClick() {
    const HandlerScope scope(FSession->queue());
    FBrowser->AlbumsListBoxClick(ui.AlbumsListBox->currentRow());
}

void TFormMain::AlbumsListBoxKeyMove() {
    const HandlerScope scope(FSession->queue());
    FBrowser->AlbumsListBoxKeyMove(ui.AlbumsListBox->currentRow());
}

void TFormMain::PanelSelectClick() {
    // The menu opens below the panel's bottom-left corner, mapped to screen coordinates.
    ui.PopupMenu->popup(
        mapToGlobal(QPoint(ui.PanelSelect->x(), ui.PanelSelect->y() + ui.PanelSelect->height())));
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

void TFormMain::SelectNewClick() {
    // With no device id the memory is not asked and the copied set is empty.
    const QString device = FSession->deviceId();
    const CopiedPhotos copied(device.isEmpty() ? QSet<QString>() : FMemory->copiedKeys(device),
                              ImportSettings::read(FPlaces.settings.storeFile).versions);
    const PhotoItems items = withFacts(FBrowser->allItems());
    // The marks as the memory has them now: a copy deleted meanwhile is no longer marked.
    FBrowser->setCopied(copied.copied(items));
    const QList<int> fresh = copied.fresh(items);
    FBrowser->SelectOnlyClick(fresh);
    // "Nothing new" shows only when there are photos but none of them is fresh; an empty grid
    // stays silent.
    if (fresh.isEmpty() && !items.isEmpty())
        SetStatusText(GetLangText(kTextNothingNew));
}

void TFormMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Marks are refreshed whenever the window becomes active; FBrowser is checked because change
    // events can come before buildBrowser has run.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FBrowser && !FClosing)
        showCopiedMarks();
}

PhotoItems TFormMain::withFacts(PhotoItems items) const {
    // The oldest phones' camera tiles: their times as the connector kept them.
    for (PhotoItem& item : items) addCameraFolderFacts(item, FSession->cameraFolder());
    return items;
}

void TFormMain::showCopiedMarks() {
    const QString device = FSession->deviceId();
    // With no device id every mark is cleared through an empty list.
    FBrowser->setCopied(
        device.isEmpty() ? QList<int>()
                         : CopiedPhotos(FMemory->copiedKeys(device),
                                        ImportSettings::read(FPlaces.settings.storeFile).versions)
                               .copied(withFacts(FBrowser->allItems())));
}

void TFormMain::RadioResolutionClick() {
    const TXP_RadioBox* boxes[] = {ui.RadioHigh, ui.RadioMid, ui.RadioLow, ui.RadioLowest};
    // The last checked box wins, at position i + 1; if none is checked, FResolution keeps its
    // value.
    for (int i = 0; i < 4; ++i)
        if (boxes[i]->isChecked())
            FSettings.FResolution = i + 1;
}

void TFormMain::RadioFileFormatClick() {
    // BMP is stored as 1 and JPEG as 2, the numbers FormShow reads back.
    if (ui.RadioBMP->isChecked())
        FSettings.FFileFormat = 1;
    if (ui.RadioJpeg->isChecked())
        FSettings.FFileFormat = 2;
}

void TFormMain::ButtonCopyClick() {
    const HandlerScope scope(FSession->queue());
    // The job decides whether the button starts a copy or stops one from its own state.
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
