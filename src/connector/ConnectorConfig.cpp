#include "connector/ConnectorConfig.h"

#include "connector/FolderDeviceSource.h"
#include "connector/UsbDeviceSource.h"

#include <QDir>
#include <QSettings>

namespace lumidrop {

DeviceChoice chooseDevice(const QString& programFolder) {
    const QString fromEnvironment = qEnvironmentVariable("LUMIDROP_DEVICE");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment, QDir::currentPath()};
    const QSettings ini(QDir(programFolder).filePath(QStringLiteral("orvellpx.ini")),
                        QSettings::IniFormat);
    const QString fromIni = ini.value(QStringLiteral("Device")).toString().trimmed();
    if (!fromIni.isEmpty())
        return {fromIni, programFolder};
    return {QStringLiteral("usb"), programFolder};
}

std::unique_ptr<DeviceSource> makeDeviceSource(const DeviceChoice& choice) {
    if (choice.setting.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0)
        return std::make_unique<UsbDeviceSource>();
    return std::make_unique<FolderDeviceSource>(QDir(choice.baseFolder).filePath(choice.setting));
}

}  // namespace lumidrop
