#pragma once

#include "app/FormMainUi.h"
#include "app/NoticePanel.h"
#include "app/UserInteraction.h"
#include "devicelink/ConnectorProtocol.h"
#include "devicelink/CopiedFlags.h"
#include "session/ConnectionStatus.h"
#include "session/ConnectorSession.h"
#include "shell/ConnectionSettings.h"
#include "shell/LanguageText.h"
#include "shell/Settings.h"
#include "update/UpdateSettings.h"
#include "update/WebLinks.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QMouseEvent;
class QMenu;
class QTimer;

namespace lumidrop {

class CopyJob;
class HelpPage;
class ImportMemory;
class PhotoBrowser;
class PhotoPreview;
class PreviewWindow;
class TPhoneChooser;
class TButton2;
class TFormReport;
class TIPTButton;
struct CopySummary;
class TIPTButtonSmall;
class TSunPanel;
class TSunScrollBox;
class TUpdateThread;
class TXP_ButtonSmall;
class TXP_GroupBox;
class TXP_RadioBox;
class TiPhone;

// Where the main window finds what lies outside it; tests point these at temporary folders and
// answer its dialogs.
struct MainWindowPlaces {
    SettingsPlaces settings = SettingsPlaces::fromPlatform();
    // The folder of the programs: orvellpx is started from there, and the update check lists the
    // product's programs found there.
    QString programFolder;
    // The connector's ini file, for the support check (a folder device needs no USB stack).
    QString connectorIni;
    std::shared_ptr<UserInteraction> interaction = std::make_shared<DesktopInteraction>();
    // How long the connector may stay silent while a photo is in flight.
    std::chrono::milliseconds replySilenceLimit{15000};
    // The waits before the phone's connection is named (no phone, getting ready, stuck); none:
    // the defaults, with the limit the settings give. Tests scale them down.
    std::optional<ConnectionStatus::Timing> connectionTiming;

    static MainWindowPlaces fromPlatform();
};

// The main window: start-up and shutdown, and the handlers of its controls, over the services that
// signal it (ConnectorSession for the device, PhotoBrowser for the grid, CopyJob for the copy, the
// update check). The handlers stay thin: the rules live in those classes.
class TFormMain : public QWidget {
    Q_OBJECT
public:
    // The transport window's class and title, by which the connector and a second start find it.
    static constexpr const char* kApplicationTitle = "Orvell Lumidrop";

    explicit TFormMain(MainWindowPlaces places = MainWindowPlaces::fromPlatform());
    ~TFormMain() override;

    const QString& InstalledPath() const { return FSettings.FInstalledPath; }
    const LanguageTable& languageTable() const { return FLanguageStrings; }
    QString GetLangText(TextId text) const { return FLanguageStrings.GetLangText(text); }

    // The status line: texts longer than 46 characters are cut and end in "...".
    void SetStatusText(const QString& text);
    QString statusText() const;

    // State the tests and the subsystems read.
    bool isDeviceConnected() const { return FSession->connected(); }
    bool isCopying() const;
    const CopiedFlags& copiedFlags() const { return FSession->flags(); }
    TiPhone& iPhone() const { return FSession->iPhone(); }
    ConnectorSession& session() const { return *FSession; }
    ConnectionStatus& connectionStatus() const { return *FConnectionStatus; }
    PhotoBrowser& browser() const { return *FBrowser; }
    CopyJob& copyJob() const { return *FCopyJob; }
    const RegistrySettings& settings() const { return FSettings; }
    int panelInfoType() const { return int(ui.PanelInfo->kind()); }
    const WebLinks& webLinks() const { return FWebLinks; }
    // Whether the connector was started (false when the device stack is missing).
    bool connectorStarted() const { return FSession->connectorStarted(); }
    // Whether the start's work that waits for the window's first paint (the connector's start)
    // has run.
    bool startedUp() const { return FStartedUp; }
    // Connector replies, worker ends and update replies waiting for the window to be free.
    qsizetype pendingEvents() const { return FSession->queue().pending(); }

    // The update check: automatic (in the background, its reply handled by the window) or manual
    // (the address opens in the browser).
    void CheckForUpdate(bool automatic);
    // The update server's reply, as message 0x500 brings it.
    void WMUpdateReply(const QString& text);

public Q_SLOTS:
    void XP_ButtonSmall1Click();
    void XP_ButtonSmall2Click();
    void XP_ButtonSmall3Click();
    void ButtonInfoOKClick();
    void ButtonlibraryClick();
    void ButtoncameraClick();
    void AlbumsListBoxClick();
    void AlbumsListBoxKeyMove();
    void ButtonCopyClick();
    void CopyOutPhotoClick();
    void StopCopyPhotoClick();
    void SelectAllClick();
    void InvertSelectClick();
    void ClearSelectClick();
    // Selects exactly the photos of the grid never copied from this device before.
    void SelectNewClick();
    void CheckUpdate1Click();
    void OptionsClick();
    void Help1Click();
    void Label3Click();
    void PanelSelectClick();
    void RadioResolutionClick();
    void RadioFileFormatClick();
    // Brings the window to the front (a second start asked for it).
    void WMShowInstance();

Q_SIGNALS:
    // The status line's text after each change (the cut text), for observers such as tests.
    void statusTextChanged(const QString& text);
    // A second start asked this window to come to the front, and it did.
    void instanceShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Coming back to the window (the user may have deleted copies meanwhile): the copied marks
    // are looked at again.
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CopyHost;
    class UpdateTarget;
    using HandlerScope = ReplyQueue::Busy;

    void connectControls();
    void buildBrowser();
    void connectSession();
    void connectConnectionStatus();
    // The preview: Enter on a tile, arrows, Space and Escape in its window.
    void connectPreview();
    void connectCopyJob();
    void FormCreate();
    void FormShow();
    void FormClose();
    void ApplyCaptions();
    void LoadLanguageFile();
    void startConnector();

    // The Copy and Stop controls from the job's state, the connection and the selection.
    void applyCopyControls();
    void connectionLost();
    void connectorEnded(bool restarting);
    void TimerLoadDataTimer();
    void showReport(const CopySummary& summary);
    // The grid's photos with what the camera folder knows of them.
    PhotoItems withFacts(PhotoItems items) const;
    // The copied marks of the grid's tiles, as the memory of copies has them now.
    void showCopiedMarks();
    void startDrag(const QMouseEvent& press);
    void log(const QString& entry) const;
    // "Start the iPhone service" did not start it: the notice says why, and how by hand.
    void serviceNotStarted(const UserInteraction::ServiceNotStarted& why);

    MainWindowPlaces FPlaces;
    RegistrySettings FSettings;
    LanguageTable FLanguageStrings;
    UpdateSettings FUpdateSettings;
    WebLinks FWebLinks;
    QString FlpDirectory;
    bool FClosing = false;
    bool FStartUpAsked = false;
    bool FStartedUp = false;
    bool Copying = false;          // mirrors the job's controls for the browser
    bool FCloseAfterCopy = false;  // a required update closes the window once the copy has ended

    ConnectorSession* FSession = nullptr;
    ConnectionSettings FConnectionSettings;
    ConnectionStatus* FConnectionStatus = nullptr;
    std::unique_ptr<ImportMemory> FMemory;  // before the job, which records into it
    std::unique_ptr<CopyHost> FCopyHost;
    std::unique_ptr<CopyJob> FCopyJob;
    std::unique_ptr<UpdateTarget> FUpdateTarget;
    QPointer<TUpdateThread> FUpdateThread;

    PhotoBrowser* FBrowser = nullptr;
    PhotoPreview* FPreview = nullptr;
    QPointer<PreviewWindow> FPreviewWindow;
    TFormReport* FFormReport = nullptr;
    HelpPage* FHelp = nullptr;

    // Controls, named as the layout names them.
    FormMainUi ui;
};

}  // namespace lumidrop
