#pragma once

#include "shell/Settings.h"

#include <QString>

#include <chrono>

namespace lumidrop {

// The phone connection's settings, kept in the same per-user store as the window's choices.
// Absent values take the defaults; so do values of the wrong type or out of range, which are logged
// like every other settings failure ("ReadRegistry:" and the reason).
struct ConnectionSettings {
    // Names in the settings store.
    static constexpr const char* kWaitLimitName = "PhoneWaitLimit";  // seconds, an integer
    static constexpr const char* kChosenPhoneName = "ChosenPhone";   // a serial number
    static constexpr int kDefaultWaitLimit = 90;
    static constexpr int kLongestWaitLimit = 3600;

    // How long a phone that usbmuxd reports may take to answer before the window says it is
    // stuck (it goes on waiting).
    std::chrono::seconds waitLimit{kDefaultWaitLimit};
    // The phone the user chose when several were plugged in; empty when none was chosen.
    QString chosenPhone;
};

ConnectionSettings ReadConnectionSettings(const SettingsPlaces& places);
// Keeps the user's choice at once: it outlives a program that does not close cleanly.
void WriteChosenPhone(const SettingsPlaces& places, const QString& serial);

}  // namespace lumidrop
