/*
 * Starts the program under a per-user instance lock. The first instance builds the main window and
 * runs the event loop. A second instance sends WM_SHOW_INSTANCE to the running window and exits
 * with 0. A failed lock prints the reason and exits with 1. With LUMIDROP_EXIT_WHEN_SHOWN set, the
 * window prints "shown" and then closes itself.
 */
#include "platform/InstanceLock.h"
#include "platform/MessageTransport.h"
#include "platform/TerminationSignals.h"
#include "shell/FormMain.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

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
            // The running window is looked up by TFormMain's class and title constants.
            const WindowHandle running = FindWindow(QString::fromLatin1(TFormMain::kWindowClass),
                                                    QString::fromLatin1(TFormMain::kWindowTitle));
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

    TFormMain form;
    TerminationSignals signals;
    // A termination request closes the form the same way the user would, instead of quitting the
    // application directly.
    QObject::connect(&signals, &TerminationSignals::terminationRequested, &form, &QWidget::close);
    form.show();
    // For the start-up benchmark: say when the window is up, then close as a user would.
    if (qEnvironmentVariableIsSet("LUMIDROP_EXIT_WHEN_SHOWN")) {
        // A zero delay fires only once app.exec() is running, so it comes after show() has been
        // processed.
        QTimer::singleShot(0, &form, [&form] {
            std::printf("shown\n");
            // Flushed so that a reader on a pipe sees the line before the process ends.
            std::fflush(stdout);
            form.close();
        });
    }
    return app.exec();
}
