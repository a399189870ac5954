#pragma once

// A folder made read-only for whoever writes into it, the super-user included, for as long as the
// object lives.

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

namespace lumidrop::test {

class ReadOnlyFolder {
public:
    // Takes the write permission away; where that does not stop the writer (the super-user
    // writes anyway), the folder is also made immutable (chattr +i, ext4 and the like).
    explicit ReadOnlyFolder(QString folder) : folder_(std::move(folder)) {
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
        if (writable())
            immutable_ = chattr(QStringLiteral("+i")) && !writable();
    }
    ~ReadOnlyFolder() {
        if (immutable_)
            chattr(QStringLiteral("-i"));
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False where neither way takes effect (then the test has nothing to show).
    bool holds() const { return !writable(); }

private:
    bool writable() const { return ::access(QFile::encodeName(folder_).constData(), W_OK) == 0; }
    bool chattr(const QString& flag) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("chattr"), {flag, folder_});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    QString folder_;
    bool immutable_ = false;
};

}  // namespace lumidrop::test
