#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace lumidrop::test {

// The test peer simulated-iphone: serves a device folder (and, with "--also", more of them) as
// phones on USB cables behind a usbmuxd socket of its own, and takes the tests' commands (plug,
// unplug, trust, "on SERIAL unplug", ...; see the head of its main.cpp).
class SimulatedIphone {
public:
    SimulatedIphone(const QString& folder, const QString& socketPath,
                    const QStringList& options = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The phone ends with the test's process, even one that dies, through its closed input.
        const QStringList arguments = QStringList(options) << "--quit-on-eof"
                                                           << "--socket" << socketPath << folder;
        process_.start(binDir() + "/simulated-iphone", arguments);
        ready_ = readLine() == "ready";
    }
    ~SimulatedIphone() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000))
                process_.kill();
            process_.waitForFinished(10000);
        }
    }
    bool isReady() const { return ready_; }
    // Sends one command and waits until its effect shows to clients.
    bool command(const QString& line) {
        process_.write((line + "\n").toUtf8());
        return readLine() == "ok";
    }
    // The folder of the programs the tests start (orvellpx, simulated-iphone, lumidrop).
    static QString binDir() {
        const QString bin = qEnvironmentVariable("LUMIDROP_BIN_DIR");
        return bin.isEmpty() ? QCoreApplication::applicationDirPath() : bin;
    }
    // A command that answers a value ("ok VALUE"); empty on an error.
    QString query(const QString& line) {
        process_.write((line + "\n").toUtf8());
        const QString answer = readLine();
        return answer.startsWith("ok ") ? answer.mid(3) : QString();
    }

private:
    QString readLine() {
        QDeadlineTimer deadline(30000);
        while (!process_.canReadLine() && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning)
            process_.waitForReadyRead(100);
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    bool ready_ = false;
};

}  // namespace lumidrop::test
