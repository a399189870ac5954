/*
 * Reads and writes the phone connection's two settings in the per-user store opened through
 * RegistryStore, and logs every failure through TLogClass with a "ReadRegistry:" or
 * "WriteRegistry:" prefix instead of passing it to the caller. Reading gives the defaults for
 * anything missing, unreadable or out of range.
 */
#include "shell/ConnectionSettings.h"

#include "platform/RegistryStore.h"
#include "shell/LogClass.h"

namespace lumidrop {

namespace {

void logProblem(const SettingsPlaces& places, const QString& reason) {
    TLogClass::CreateErrorLog(places.installedPath, QStringLiteral("ReadRegistry:") + reason);
}

}  // namespace

ConnectionSettings ReadConnectionSettings(const SettingsPlaces& places) {
    ConnectionSettings settings;
    RegistryStore key(places.storeFile);
    // A store that cannot be opened for reading is not logged; the caller simply gets the
    // defaults.
    if (!key.open(false))
        return settings;
    const QString waitName = QLatin1String(ConnectionSettings::kWaitLimitName);
    const QString phoneName = QLatin1String(ConnectionSettings::kChosenPhoneName);
    // Each value stands alone: one broken value never costs the other.
    try {
        if (key.valueExists(waitName)) {
            const qint32 seconds = key.readInteger(waitName);
            // Both bounds are inclusive: 1 and 3600 are kept, while 0 or 3601 leaves the default
            // of 90 and is logged.
            if (seconds >= 1 && seconds <= ConnectionSettings::kLongestWaitLimit)
                settings.waitLimit = std::chrono::seconds(seconds);
            else
                logProblem(places, QStringLiteral("'%1' out of range (1 to %2 seconds)")
                                       .arg(waitName)
                                       .arg(ConnectionSettings::kLongestWaitLimit));
        }
    } catch (const RegistryError& error) {
        logProblem(places, error.message());
    }
    try {
        if (key.valueExists(phoneName))
            settings.chosenPhone = key.readString(phoneName);
    } catch (const RegistryError& error) {
        logProblem(places, error.message());
    }
    key.close();
    return settings;
}

void WriteChosenPhone(const SettingsPlaces& places, const QString& serial) {
    try {
        RegistryStore key(places.storeFile);
        if (!key.open(true))
            throw RegistryError(key.problem().isEmpty()
                                    ? QStringLiteral("Failed to open key ") + key.fileName()
                                    : key.problem());
        key.writeString(QLatin1String(ConnectionSettings::kChosenPhoneName), serial);
        key.close();
    } catch (const RegistryError& error) {
        TLogClass::CreateErrorLog(places.installedPath,
                                  QStringLiteral("WriteRegistry:") + error.message());
    }
}

}  // namespace lumidrop
