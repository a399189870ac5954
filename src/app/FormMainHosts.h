#pragma once

// The window's side of the interfaces its services call back through: the copy job's host and
// dialogs, and the update reply's target. Only FormMain.cpp includes this.

#include "app/FormMain.h"
#include "app/NoticePanel.h"
#include "browser/PhotoBrowser.h"
#include "devicelink/CameraFolderNames.h"
#include "export/CopyJob.h"
#include "iPhonecomponent/TiPhone.h"
#include "imports/ImportOptions.h"
#include "session/ConnectorSession.h"
#include "update/UpdateReply.h"

#include <QLabel>

namespace lumidrop {

// What the copy job asks of the window: the selection and choices, the device, and the user.
class TFormMain::CopyHost : public CopyJobHost, public CopyDialogs {
public:
    explicit CopyHost(TFormMain& form) : f_(form) {}

    CopyStart copyStart() const override {
        CopyStart start;
        start.items = f_.withFacts(f_.FBrowser->selectedItems());
        // The import's choices as the Options dialog last kept them.
        start.options = ImportSettings::read(f_.FPlaces.settings.storeFile);
        start.choice = OutputChoice::fromSettings(
            f_.FSettings.FResolution, f_.FSettings.FFileFormat, start.options.convertHeicToJpeg);
        start.dataFolder = f_.InstalledPath();
        start.deviceId = f_.FSession->deviceId();
        start.phone = f_.FSession->servedPhone();
        return start;
    }
    bool deviceConnected() const override { return f_.FSession->connected(); }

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
    bool panelInfoVisible() const override { return f_.ui.PanelInfo->isVisible(); }
    void setLink(const QString& caption, const QString& address) override {
        f_.ui.Label3->setText(caption);
        f_.ui.Label3->adjustSize();
        f_.ui.Label3->setToolTip(address);
    }
    void showUpdateOffer(const QString& text, const QString& address) override {
        f_.ui.PanelInfo->showUpdateOffer(text, address);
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

}  // namespace lumidrop
