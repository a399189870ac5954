#include "app/FirstPaint.h"
#include "app/FormMain.h"
#include "platform/InstanceLock.h"
#include "platform/MessageTransport.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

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
    // For the start-up benchmark: "shown" once the window is on the screen and painted, then it
    // closes the way a user would.
    if (qEnvironmentVariableIsSet("LUMIDROP_EXIT_WHEN_SHOWN")) {
        new FirstPaint(form, [&form] {
            std::printf("shown\n");
            std::fflush(stdout);
            form.close();
        });
    }
    form.show();
    return app.exec();
}
