#include "connector/Connector.h"
#include "connector/ConnectorConfig.h"
#include "connector/TransportReplySink.h"
#include "devicelink/ConnectorProtocol.h"
#include "platform/Paths.h"
#include "platform/ProcessWatch.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <sys/prctl.h>
#include <csignal>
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
    // Ends with the application that started it: a connector left behind would go on copying
    // the phone's library with no window to show it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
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
    Connector connector(
        makeDeviceSource(choice), dataFolder, log, std::make_unique<TransportReplySink>(log),
        ThumbnailSettings::standard(executableFolder() + QStringLiteral("orvellpx.ini")));
    QObject::connect(&connector, &Connector::finished, &app, &QCoreApplication::quit);
    // Ended by the session or by hand: the same orderly shutdown as on WM_DESTROY.
    TerminationSignals signals;
    QObject::connect(&signals, &TerminationSignals::terminationRequested, &app,
                     &QCoreApplication::quit);
    // The parent-death signal is set after the parent may already have gone, and covers only a
    // parent: the application named as owner is watched itself (one already gone ends us at once).
    const qint64 owner = qEnvironmentVariable(protocol::kOwnerEnvironment).toLongLong();
    if (owner > 0) {
        auto* watch = new ProcessWatch(owner, &app);
        QObject::connect(watch, &ProcessWatch::ended, &app, [&] {
            log->write(QStringLiteral("the application %1 has ended; ending too").arg(owner));
            QCoreApplication::quit();
        });
    }
    connector.setTilesWanted(qEnvironmentVariable(protocol::kNoTilesEnvironment) !=
                             QLatin1String("1"));
    std::optional<QString> preferredPhone;
    if (qEnvironmentVariableIsSet(protocol::kWatchStatesEnvironment))
        preferredPhone = qEnvironmentVariable(protocol::kWatchStatesEnvironment);
    try {
        connector.start(preferredPhone);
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
