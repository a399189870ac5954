#include "app/FormMain.h"
#include "platform/InstanceLock.h"
#include "platform/MessageTransport.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// For the start-up benchmark: prints "shown" once the window is on the screen and painted, then
// closes it the way a user would.
class ShownReporter : public QObject {
public:
    explicit ShownReporter(QWidget& window) : QObject(&window), window_(window) {
        window_.winId();  // the platform window exists from here, before it is shown
        window_.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && !reported_ && window_.windowHandle()->isExposed()) {
            reported_ = true;
            // After this expose has been handled, which paints the window.
            QTimer::singleShot(0, &window_, [this] {
                std::printf("shown\n");
                std::fflush(stdout);
                window_.close();
            });
        }
        return false;
    }

private:
    QWidget& window_;
    bool reported_ = false;
};

}  // namespace

// One running instance per user: a second start brings the first to the front and ends.
int main(int argc, char** argv) {
    using namespace lumidrop;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvell-lumidrop"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(TFormMain::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("com.orvell.Lumidrop"));

    InstanceLock lock;
    switch (lock.acquire()) {
        case InstanceLock::State::First:
            break;
        case InstanceLock::State::Second: {
            const WindowHandle running = FindWindow(QString(protocol::kMainWindowClass),
                                                    QString(protocol::kMainWindowTitle));
            Message show;
            show.msg = WM_SHOW_INSTANCE;
            SendMessage(running, show);
            return 0;
        }
        case InstanceLock::State::Failed:
            std::fprintf(stderr, "Orvell Lumidrop cannot start: %s\n",
                         qPrintable(lock.errorString()));
            return 1;
    }

    // Taken before the window's start-up work, so that SIGTERM or SIGINT never ends the process
    // mid-way: the window closes the ordinary way (settings written, connector stopped). One that
    // arrives during the start-up (a message of it may be open) ends the start-up there.
    TerminationSignals signals;
    TFormMain* window = nullptr;
    bool terminated = false;
    QObject::connect(&signals, &TerminationSignals::terminationRequested, [&] {
        terminated = true;
        if (window)
            window->close();
        else if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    TFormMain form;
    if (terminated)
        return 0;  // the window's destructor closes it
    window = &form;
    if (qEnvironmentVariableIsSet("LUMIDROP_EXIT_WHEN_SHOWN"))
        new ShownReporter(form);
    form.show();
    return app.exec();
}
