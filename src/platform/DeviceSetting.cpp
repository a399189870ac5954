/*
 * Reads which device the connector serves, and gives a device folder an id that stays the same
 * whatever path reaches it.
 */
#include "platform/DeviceSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace lumidrop {

DeviceSetting readDeviceSetting(const QString& connectorIni) {
    const QString fromEnvironment = qEnvironmentVariable("LUMIDROP_DEVICE");
    // The environment wins over the ini file, even when it says "usb".
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment, true};
    if (connectorIni.isEmpty() || !QFileInfo::exists(connectorIni))
        return {};
    const QSettings ini(connectorIni, QSettings::IniFormat);
    return {ini.value(QStringLiteral("Device")).toString().trimmed(), false};
}

QString folderDeviceId(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist has no canonical path, so its absolute path is used.
    return canonical.isEmpty() ? QDir(folder).absolutePath() : canonical;
}

}  // namespace lumidrop
