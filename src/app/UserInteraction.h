#pragma once

#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace lumidrop {

// What the windows ask of the user and hand to the desktop. The application shows real dialogs and
// opens real browsers; tests answer instead, so no handler ever waits for a person.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    // A message box with one OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // The folder picker with `initial` pre-selected; nothing when cancelled, an empty folder when
    // the choice is no folder on this computer.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& caption,
                                                const QString& initial) = 0;
    // A web address in the browser (only http and https are opened).
    virtual void openAddress(const QString& address) = 0;
    // A local document or folder in the desktop's viewer or file manager.
    virtual bool openLocal(const QString& path) = 0;
    // Shows a window of the program modally and returns when it has closed.
    virtual void runModal(QDialog& dialog) = 0;
    // Starts usbmuxd, the service that reaches phones on USB (the desktop asks for the password).
    virtual void startDeviceService() = 0;
};

// The real dialogs and the desktop.
class DesktopInteraction : public UserInteraction {
public:
    void message(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption,
                                        const QString& initial) override;
    void openAddress(const QString& address) override;
    bool openLocal(const QString& path) override;
    void runModal(QDialog& dialog) override;
    void startDeviceService() override;
};

}  // namespace lumidrop
