#pragma once

#include <QString>

namespace lumidrop {

// Whether a device setting means a device on USB: "usb" in any case, or nothing configured.
inline bool isUsbSetting(const QString& value) {
    return value.isEmpty() || value.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0;
}

// Which device the connector is to serve: "usb" or the path of a device folder.
struct DeviceSetting {
    QString value;  // empty when nothing is configured (the connector then uses "usb")
    bool fromEnvironment = false;

    bool isFolder() const { return !isUsbSetting(value); }
};

// The environment variable LUMIDROP_DEVICE, else the key Device of the connector's ini file.
DeviceSetting readDeviceSetting(const QString& connectorIni);

// A device folder as the memory of copies knows it: its canonical path (the absolute path while it
// does not exist), so that the same folder reached by other paths is the same device.
QString folderDeviceId(const QString& folder);

}  // namespace lumidrop
