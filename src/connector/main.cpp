#include "connector/Connector.h"
#include "connector/ConnectorConfig.h"
#include "connector/TransportReplySink.h"
#include "platform/Paths.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Exit statuses: 0 a clean shutdown, 1 the window could not be made, 2 a wrong start, 3 the
// worker did not stop in time.
constexpr int kWindowFailed = 1;
constexpr int kWrongStart = 2;
constexpr int kWorkerStuck = 3;

}  // namespace

int main(int argc, char** argv) {
    using namespace lumidrop;
    QCoreApplication app(argc, argv);
    if (app.arguments().mid(1) != QStringList{QStringLiteral("ShellExecute")}) {
        std::fprintf(stderr,
                     "orvellpx is started by Orvell Lumidrop with the argument "
                     "\"ShellExecute\".\n");
        return kWrongStart;
    }
    const QString dataFolder = installationFolder();
    auto log = std::make_shared<ConnectorLog>(dataFolder + QStringLiteral("orvellpx.log"));
    const DeviceChoice choice = chooseDevice(executableFolder());
    Connector connector(makeDeviceSource(choice), dataFolder, log,
                        std::make_unique<TransportReplySink>(log));
    QObject::connect(&connector, &Connector::finished, &app, &QCoreApplication::quit);
    // Ended by the session or by hand: the same orderly shutdown as on WM_DESTROY.
    TerminationSignals signals;
    QObject::connect(&signals, &TerminationSignals::terminationRequested, &app,
                     &QCoreApplication::quit);
    try {
        connector.start();
    } catch (const TransportError& error) {
        log->write(QStringLiteral("cannot open the connector window: %1")
                       .arg(QString::fromLocal8Bit(error.what())));
        return kWindowFailed;
    }
    app.exec();
    if (!connector.shutdown(std::chrono::seconds(5))) {
        // The worker is still inside a device call and keeps what it uses; the process ends
        // without running the program's destructors beside it.
        log->write(QStringLiteral("the worker did not stop in time; ending anyway"));
        std::fflush(nullptr);
        std::_Exit(kWorkerStuck);
    }
    return 0;
}
