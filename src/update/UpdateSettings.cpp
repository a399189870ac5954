/*
 * Reads the update check's three settings from the per-user store and checks their form.
 * ParseUpdateKey and FormatUpdateKey convert between the stored 16-digit hexadecimal text and the
 * 8-byte key. IsPlainHostName limits the host to plain dot-separated labels. ReadUpdateSettings
 * reads each value in its own try block. A failure is logged with the "ReadRegistry:" prefix, and
 * that field keeps its default.
 */
#include "update/UpdateSettings.h"

#include "platform/RegistryStore.h"
#include "shell/LogClass.h"

#include <QRegularExpression>

namespace lumidrop {
namespace {

void logProblem(const SettingsPlaces& places, const QString& reason) {
    TLogClass::CreateErrorLog(places.installedPath, QStringLiteral("ReadRegistry:") + reason);
}

}  // namespace

std::optional<UpdateKey> ParseUpdateKey(const QString& text) {
    // The pattern is compiled once. anchoredPattern makes it match the whole text, so 15 or 17
    // digits, or surrounding spaces, fail.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{16}")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    UpdateKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] =
            static_cast<quint8>(text.mid(static_cast<qsizetype>(2 * i), 2).toUInt(nullptr, 16));
    return key;
}

QString FormatUpdateKey(const UpdateKey& key) {
    QString text;
    for (const quint8 byte : key)
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

bool IsPlainHostName(const QString& host) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*")));
    return host.size() <= 253 && form.match(host).hasMatch();
}

UpdateSettings ReadUpdateSettings(const SettingsPlaces& places) {
    UpdateSettings settings;
    RegistryStore key(places.storeFile);
    // A store that cannot be opened keeps every default and logs nothing here.
    if (!key.open(false))
        return settings;

    const QString hostName = QLatin1String(UpdateSettings::kHostName);
    const QString keyName = QLatin1String(UpdateSettings::kKeyName);
    const QString automaticName = QLatin1String(UpdateSettings::kAutomaticName);

    // Each value stands alone: one broken value never costs the others.
    try {
        // An absent value keeps its default silently; only a value that is present but bad is
        // logged.
        if (key.valueExists(hostName)) {
            const QString host = key.readString(hostName);
            if (IsPlainHostName(host))
                settings.host = host;
            else
                logProblem(places, QStringLiteral("Invalid host name in '%1'").arg(hostName));
        }
    } catch (const RegistryError& error) {
        logProblem(places, error.message());
    }
    try {
        if (key.valueExists(keyName)) {
            if (const auto parsed = ParseUpdateKey(key.readString(keyName)))
                settings.key = *parsed;
            else
                logProblem(places,
                           QStringLiteral("Invalid update key in '%1' (16 hexadecimal digits)")
                               .arg(keyName));
        }
    } catch (const RegistryError& error) {
        logProblem(places, error.message());
    }
    try {
        // Any non-zero integer turns the automatic check on, and zero turns it off.
        if (key.valueExists(automaticName))
            settings.automaticCheck = key.readInteger(automaticName) != 0;
    } catch (const RegistryError& error) {
        logProblem(places, error.message());
    }
    key.close();
    return settings;
}

}  // namespace lumidrop
