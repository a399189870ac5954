#pragma once

#include <QString>
#include <QStringList>

namespace lumidrop {

// The message shown when the USB device stack is missing; the guide to a real device opens with it.
inline constexpr char kSupportSoftwareMissingText[] =
    "iPhone support (usbmuxd and libimobiledevice) is required, please install it";

struct SupportSoftwareCheck {
    // False when the connector has no way to reach a device: show the message above.
    bool installed = false;
    // The connector's working folder (FlpDirectory): empty when the usbmuxd daemon is
    // installed or a folder device is configured, else the folder of libimobiledevice.
    QString connectorWorkingFolder;
};

// Looks for what the connector needs to reach a device.
//
// A folder device needs nothing: when the environment variable LUMIDROP_DEVICE, or else the
// key Device of connectorIni (top level or [General]), names anything other than "usb", the
// check passes with an empty working folder. Otherwise it looks for the usbmuxd daemon
// (usr/sbin, usr/bin, sbin, bin, usr/local/sbin, usr/local/bin) and for libimobiledevice's
// shared library (libimobiledevice*.so* in usr/lib, usr/lib64, lib, usr/local/lib and their
// multiarch subfolders). The library alone is enough to pass.
//
// The environment variable LUMIDROP_SUPPORT_ROOT names a folder under which those paths are
// looked up instead of under "/", so tests can build an installed or a bare system without root.
SupportSoftwareCheck checkSupportSoftware(const QString& connectorIni = {});

// How usbmuxd is started from the window, and how by hand.
struct DeviceServiceStart {
    // systemctl on a system run by systemd (polkit asks for the password); empty where the window
    // cannot start it, and reason says why.
    QString program;
    QStringList arguments;
    QString reason;
    // The command that starts it in a terminal: "sudo systemctl start usbmuxd" under systemd,
    // else "sudo usbmuxd".
    QString byHand;
};

// Looks for systemd (its folder /run/systemd/system, under LUMIDROP_SUPPORT_ROOT as above) and
// for systemctl on the PATH.
DeviceServiceStart deviceServiceStart();

}  // namespace lumidrop
