#pragma once

#include "platform/AtomicFileWriter.h"

#include <QString>

namespace lumidrop {

// Writes one "key=value" entry into one section of an INI file, as WritePrivateProfileString does.
// Hand-written because QSettings reads "/" in keys as groups and rewrites the whole file.
//
// Section and key names match case-insensitively; an existing key is replaced in place, a new key
// goes to the end of its section, a new section to the end of the file. Every other line is kept
// byte for byte. The file is created on the first write but its folder never is, and it is
// replaced atomically. Line breaks inside the key or value become blanks so that one entry stays
// one line. With a mode the file gets exactly those permissions, also when it existed with
// others. Returns false when the file could not be read or written; never throws.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName, FileMode mode = std::nullopt);

// The same, but an entry never replaces another: when the section has the key already, the entry
// goes under the first free "KEY (2)", "KEY (3)"..., so a log keyed by the time keeps every entry.
bool AddPrivateProfileEntry(const QString& section, const QString& key, const QString& value,
                            const QString& fileName, FileMode mode = std::nullopt);

}  // namespace lumidrop
