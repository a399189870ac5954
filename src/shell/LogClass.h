#pragma once

#include <QDateTime>
#include <QString>

namespace lumidrop {

// The error and access log: "Bpcesp.cnt" in the given folder, section "Access Log", one entry per
// failure keyed by the local date and time; a second entry within the same second is keyed by the
// time and a counter ("... (2)"), so no entry is ever lost. Holds no state; never instantiated.
class TLogClass {
public:
    TLogClass() = delete;

    // Writes Err under the current local date and time. Never throws; a missing or read-only
    // folder (or an empty Dir) logs nothing.
    static void CreateErrorLog(const QString& Dir, const QString& Err) noexcept;
    // The same with the moment given, so entries of one second can be made on purpose.
    static void CreateErrorLog(const QString& Dir, const QString& Err,
                               const QDateTime& When) noexcept;

    // The file the log of Dir goes to.
    static QString LogFilePath(const QString& Dir);
    // The key an entry made at When gets: short date, a blank, long time, in the user's locale.
    static QString EntryKey(const QDateTime& When);

    static constexpr const char* kLogFileName = "Bpcesp.cnt";
    static constexpr const char* kSection = "Access Log";
    // The entries name the user's photos and folders: the file is for the user alone.
    static constexpr unsigned kFileMode = 0600;
};

}  // namespace lumidrop
