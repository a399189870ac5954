#pragma once

#include "shell/Settings.h"

#include <QString>

#include <array>
#include <optional>

namespace lumidrop {

// The 8 bytes that the update request is scrambled with; the server holds the same ones.
using UpdateKey = std::array<quint8, 8>;

// The update check's own settings, kept in the same per-user store as the window's choices.
// Absent values take the built-in defaults; so do values of the wrong type or form, which are
// logged like every other settings failure ("ReadRegistry:" and the reason).
struct UpdateSettings {
    // Names in the settings store.
    static constexpr const char* kHostName = "UpdateHost";
    static constexpr const char* kKeyName = "UpdateKey";
    static constexpr const char* kAutomaticName = "AutoUpdateCheck";

    // A reserved name that resolves nowhere: until a packager sets the maker's real host, the
    // automatic check fails quietly and the web links lead nowhere harmful.
    static constexpr const char* kDefaultHost = "orvell-lumidrop.example";
    static constexpr UpdateKey kDefaultKey{0x5A, 0x3C, 0x96, 0xE1, 0x27, 0x8B, 0xD4, 0x4F};

    QString host = QString::fromLatin1(kDefaultHost);  // the maker's web host
    UpdateKey key = kDefaultKey;
    bool automaticCheck = true;  // check once at start-up; the menu's check always works
};

// Reads the update settings from places.storeFile without creating anything; failures are
// logged to places.installedPath. A store that is absent or unreadable gives the defaults (the
// window's own settings reading reports an unreadable store already).
UpdateSettings ReadUpdateSettings(const SettingsPlaces& places);

// The key as stored: 16 hexadecimal digits, either case. Empty when the text is not that.
std::optional<UpdateKey> ParseUpdateKey(const QString& text);
// 16 upper-case hexadecimal digits.
QString FormatUpdateKey(const UpdateKey& key);

// A host name we are willing to put into an address: dot-separated labels of letters, digits and
// "-" (not at a label's ends), at most 253 characters. Nothing that could end the host early.
bool IsPlainHostName(const QString& host);

}  // namespace lumidrop
