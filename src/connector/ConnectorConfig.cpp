/*
 * Turns the device setting into a device source. chooseDevice finds the setting and the folder it
 * counts from, and makeDeviceSource builds a USB source for a USB setting, otherwise a folder
 * source.
 */
#include "connector/ConnectorConfig.h"

#include "connector/FolderDeviceSource.h"
#include "connector/UsbDeviceSource.h"
#include "platform/DeviceSetting.h"

#include <QDir>

namespace lumidrop {

DeviceChoice chooseDevice(const QString& programFolder) {
    const DeviceSetting setting =
        readDeviceSetting(QDir(programFolder).filePath(QStringLiteral("orvellpx.ini")));
    // No setting at all means USB, counted from the program folder.
    if (setting.value.isEmpty())
        return {QStringLiteral("usb"), programFolder};
    // A relative folder counts from where it was given.
    return {setting.value, setting.fromEnvironment ? QDir::currentPath() : programFolder};
}

std::unique_ptr<DeviceSource> makeDeviceSource(const DeviceChoice& choice) {
    if (isUsbSetting(choice.setting)) {
        bool set = false;
        // A positive test variable replaces the USB answer wait; if it is unset, zero or negative,
        // kLockdownAnswer is kept.
        const qint64 answerMs =
            qEnvironmentVariableIntValue(UsbDeviceSource::kTestAnswerVariable, &set);
        return std::make_unique<UsbDeviceSource>(set && answerMs > 0
                                                     ? std::chrono::milliseconds(answerMs)
                                                     : UsbDeviceSource::kLockdownAnswer);
    }
    return std::make_unique<FolderDeviceSource>(QDir(choice.baseFolder).filePath(choice.setting));
}

}  // namespace lumidrop
