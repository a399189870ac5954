#pragma once

#include "connector/DeviceSource.h"

#include <QString>

#include <memory>

namespace lumidrop {

// Which device the connector serves: "usb" or the path of a device folder. Relative folder paths
// count from baseFolder.
struct DeviceChoice {
    QString setting;
    QString baseFolder;
};

// The environment variable LUMIDROP_DEVICE, else key Device of orvellpx.ini in programFolder,
// else "usb".
DeviceChoice chooseDevice(const QString& programFolder);

std::unique_ptr<DeviceSource> makeDeviceSource(const DeviceChoice& choice);

}  // namespace lumidrop
