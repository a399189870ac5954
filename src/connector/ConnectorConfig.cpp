#include "connector/ConnectorConfig.h"

#include "connector/FolderDeviceSource.h"
#include "connector/UsbDeviceSource.h"
#include "platform/DeviceSetting.h"

#include <QDir>

namespace lumidrop {

DeviceChoice chooseDevice(const QString& programFolder) {
    const DeviceSetting setting =
        readDeviceSetting(QDir(programFolder).filePath(QStringLiteral("orvellpx.ini")));
    if (setting.value.isEmpty())
        return {QStringLiteral("usb"), programFolder};
    // A relative folder counts from where it was given.
    return {setting.value, setting.fromEnvironment ? QDir::currentPath() : programFolder};
}

std::unique_ptr<DeviceSource> makeDeviceSource(const DeviceChoice& choice) {
    if (isUsbSetting(choice.setting))
        return std::make_unique<UsbDeviceSource>();
    return std::make_unique<FolderDeviceSource>(QDir(choice.baseFolder).filePath(choice.setting));
}

}  // namespace lumidrop
