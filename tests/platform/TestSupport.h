#pragma once

#include "common/EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace lumidrop::test {

// The test programs are built into the same folder as the programs they start.
inline QString binFolder() {
    const QString configured = qEnvironmentVariable("LUMIDROP_BIN_DIR");
    if (!configured.isEmpty())
        return configured;
    ensureApplication();
    return QCoreApplication::applicationDirPath();
}
inline QString peerProgram() {
    return binFolder() + QStringLiteral("/transport_peer");
}

// Every test gets a runtime folder of its own.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(runtime_.isValid());
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        saved_ = qgetenv("LUMIDROP_RUNTIME_DIR");
        qputenv("LUMIDROP_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void TearDown() override {
        if (saved_.isNull())
            qunsetenv("LUMIDROP_RUNTIME_DIR");
        else
            qputenv("LUMIDROP_RUNTIME_DIR", saved_);
    }
    QString runtimePath(const QString& name) const { return runtime_.filePath(name); }

    QTemporaryDir runtime_;
    QByteArray saved_;
};

// The peer process; killed when the test ends.
class Peer {
public:
    // Starts transport_peer with args and waits for its first line of output.
    QString start(const QStringList& args) {
        process_.setProgram(peerProgram());
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(30'000)) {
            ADD_FAILURE() << "cannot start " << process_.program().toStdString() << ": "
                          << process_.errorString().toStdString();
            return {};
        }
        return nextLine();
    }
    QString nextLine() {
        QDeadlineTimer deadline(30'000);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running) {
                ADD_FAILURE() << "no line from the peer: " << process_.errorString().toStdString();
                return {};
            }
            process_.waitForReadyRead(100);
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Ends it the hard way: nothing it made is cleaned up.
    void kill() {
        process_.kill();
        process_.waitForFinished(30'000);
    }
    bool waitForExit() { return process_.waitForFinished(30'000); }
    QProcess& process() { return process_; }
    ~Peer() {
        if (process_.state() != QProcess::NotRunning)
            kill();
    }

private:
    QProcess process_;
};

}  // namespace lumidrop::test
