#include "connector/Connector.h"
#include "connector/ConnectorConfig.h"
#include "platform/Paths.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace lumidrop;
    QCoreApplication app(argc, argv);
    if (app.arguments().mid(1) != QStringList{QStringLiteral("ShellExecute")}) {
        std::fprintf(stderr,
                     "orvellpx is started by Orvell Lumidrop with the argument "
                     "\"ShellExecute\".\n");
        return 2;
    }
    const QString dataFolder = installationFolder();
    ConnectorLog log(dataFolder + QStringLiteral("orvellpx.log"));
    const DeviceChoice choice = chooseDevice(executableFolder());
    Connector connector(makeDeviceSource(choice), dataFolder, log);
    QObject::connect(&connector, &Connector::finished, &app, &QCoreApplication::quit);
    try {
        connector.start();
    } catch (const TransportError& error) {
        log.write(QStringLiteral("cannot open the connector window: %1")
                      .arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }
    app.exec();
    if (!connector.shutdown(5000)) {
        // A reply the application never takes must not keep the process alive.
        log.write(QStringLiteral("the worker did not stop in time; ending anyway"));
        std::_Exit(0);
    }
    return 0;
}
