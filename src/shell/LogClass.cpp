#include "shell/LogClass.h"

#include "platform/Paths.h"
#include "platform/ProfileWriter.h"

#include <QLocale>

namespace lumidrop {

QString TLogClass::LogFilePath(const QString& Dir) {
    return withTrailingSeparator(Dir) + QLatin1String(kLogFileName);
}

QString TLogClass::EntryKey(const QDateTime& When) {
    const QDateTime local = When.toLocalTime();
    const QLocale locale = QLocale::system();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::LongFormat);
}

void TLogClass::CreateErrorLog(const QString& Dir, const QString& Err) noexcept {
    CreateErrorLog(Dir, Err, QDateTime::currentDateTime());
}

void TLogClass::CreateErrorLog(const QString& Dir, const QString& Err,
                               const QDateTime& When) noexcept {
    // An empty folder would put the log at the file-system root.
    if (Dir.isEmpty())
        return;
    try {
        // Entries of one second get numbered keys rather than replacing each other.
        AddPrivateProfileEntry(QLatin1String(kSection), EntryKey(When), Err, LogFilePath(Dir),
                               kFileMode);
    } catch (...) {
        // Logging is best effort; a failure here must never take down the handler that logs.
    }
}

}  // namespace lumidrop
