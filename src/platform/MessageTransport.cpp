/*
 * Free functions that find and address windows by their socket file names. FindWindow lists the
 * runtime folder for files named class.title.digits.sock and probes each by connecting. It takes
 * the first in name order that answers and removes files nobody listens on. windowOwnerPid reads
 * the id back from the name, and SendMessage and trySendMessage send without serving any window
 * while they wait.
 */
#include "platform/MessageTransport.h"

#include "platform/Paths.h"
#include "platform/TransportSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace lumidrop {

using namespace transport;

// Invalid names or an unusable runtime folder give a null handle instead of an exception.
WindowHandle FindWindow(const QString& cls, const QString& title) {
    if (!validNamePart(cls) || !validNamePart(title))
        return {};
    QString folder;
    try {
        folder = runtimeFolder();
    } catch (const TransportError& e) {
        qCWarning(lcTransport) << e.what();
        return {};
    }
    const QString prefix = cls + QLatin1Char('.') + title + QLatin1Char('.');
    const QString suffix = QStringLiteral(".sock");
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    WindowHandle found;
    for (const QString& name : names) {
        // The size test leaves room for a non-empty middle part: for prefix "viewer.main.", the
        // name "viewer.main.4711.sock" yields "4711".
        if (!name.startsWith(prefix) || !name.endsWith(suffix) ||
            name.size() <= prefix.size() + suffix.size())
            continue;
        const QStringView pid =
            QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (pid.isEmpty() ||
            !std::all_of(pid.begin(), pid.end(), [](QChar ch) { return ch.isDigit(); }))
            continue;
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
        const QByteArray native = QFile::encodeName(path);
        // The identity taken before probing is compared after a refusal, so only the very file
        // that refused is unlinked.
        struct stat probed {};
        if (::lstat(native.constData(), &probed) != 0)
            continue;
        UniqueFd probe;
        switch (connectTo(path, probe)) {
            case ConnectStatus::Connected:
            case ConnectStatus::Busy:
                // Probing goes on after the first live window so every stale file gets removed;
                // the first live one in name order is kept.
                if (found.isNull())
                    found.socketPath = path;
                break;
            case ConnectStatus::Refused: {
                // Nobody listens: its owner ended without removing it. Only that very file goes;
                // a window that took the name meanwhile keeps it.
                struct stat now {};
                if (::lstat(native.constData(), &now) == 0 && now.st_dev == probed.st_dev &&
                    now.st_ino == probed.st_ino)
                    ::unlink(native.constData());
                break;
            }
            case ConnectStatus::Missing:
            case ConnectStatus::Failed:
                break;
        }
    }
    return found;
}

qint64 windowOwnerPid(const WindowHandle& window) {
    // Sockets are named CLASS.TITLE.PID.sock (see socketFileName).
    const QString name = QFileInfo(window.socketPath).completeBaseName();
    // completeBaseName drops ".sock" and the text after the last '.' is taken, so dots in class or
    // title do no harm: "a.b.c.123.sock" gives 123. A null handle yields an empty string, which
    // converts to 0.
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLongLong();
}

std::optional<std::int64_t> SendMessage(const WindowHandle& to, const Message& message,
                                        std::chrono::milliseconds timeout) {
    // No WaitHooks are passed, so no window is served while this waits.
    return resultOf(send(to, message, nullptr, timeout));
}

SendOutcome trySendMessage(const WindowHandle& to, const Message& message,
                           std::chrono::milliseconds timeout) {
    return send(to, message, nullptr, timeout);
}

}  // namespace lumidrop
