#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QObject;
class QWidget;

namespace lumidrop {

class LanguageTable;
struct TextId;

// What the windows ask of the user and hand to the desktop. The application shows real dialogs and
// opens real browsers; tests answer instead, so no handler ever waits for a person.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    // The texts to speak to the user in, once the language file is read.
    virtual void useTexts(const LanguageTable& texts) { static_cast<void>(texts); }
    // A message box with one OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // The folder picker with `initial` pre-selected; nothing when cancelled, an empty folder when
    // the choice is no folder on this computer.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& caption,
                                                const QString& initial) = 0;
    // A web address in the browser (only http and https are opened). When the desktop has no
    // browser to start, the user is told so and shown the address.
    virtual void openAddress(const QString& address) = 0;
    // A local document or folder in the desktop's viewer or file manager; false when it is not
    // there or nothing opened it, in which case the user has been shown where it lies.
    virtual bool openLocal(const QString& path) = 0;
    // Shows a window of the program modally and returns when it has closed.
    virtual void runModal(QDialog& dialog) = 0;
    // Why usbmuxd was not started, and the command that starts it in a terminal.
    struct ServiceNotStarted {
        QString reason;
        QString byHand;
    };
    // Starts usbmuxd, the service that reaches phones on USB (the desktop asks for the password),
    // and returns at once. When it cannot be started, notStarted says why, later and only while
    // context lives; once it runs the connector notices it.
    virtual void startDeviceService(QObject* context,
                                    std::function<void(const ServiceNotStarted&)> notStarted) = 0;
};

// The real dialogs and the desktop.
class DesktopInteraction : public UserInteraction {
public:
    void useTexts(const LanguageTable& texts) override { FTexts = &texts; }
    void message(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption,
                                        const QString& initial) override;
    void openAddress(const QString& address) override;
    bool openLocal(const QString& path) override;
    void runModal(QDialog& dialog) override;
    void startDeviceService(QObject* context,
                            std::function<void(const ServiceNotStarted&)> notStarted) override;

private:
    // Says what the desktop could not open and where it is, to open or copy by hand.
    void tellUnopened(const TextId& text, const QString& where);

    const LanguageTable* FTexts = nullptr;
};

}  // namespace lumidrop
