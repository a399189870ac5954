/*
 * Watches one process id and emits ended() a single time once the process stops running. Where the
 * kernel call exists, a pidfd with a read notifier does the watching; otherwise a timer looks at
 * /proc every 200 ms. Both paths end in report(), which sets the ended flag, disables whichever
 * watcher is active and emits the signal.
 */
#include "platform/ProcessWatch.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

namespace lumidrop {

namespace {

constexpr int kPollMilliseconds = 200;

int openProcessDescriptor(qint64 pid) {
#ifdef SYS_pidfd_open
    // When SYS_pidfd_open is not defined at build time, the result is -1.
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

}  // namespace

bool ProcessWatch::isRunning(qint64 pid) {
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state letter follows the last ") ", because the command name in parentheses may itself
    // contain ") ". A text without that mark counts as running.
    const qsizetype end = text.lastIndexOf(") ");
    return end < 0 || text.mid(end + 2, 1) != "Z";
}

ProcessWatch::ProcessWatch(qint64 pid, QObject* parent) : QObject(parent), pid_(pid) {
    if (pid_ > 0)
        pidfd_.reset(openProcessDescriptor(pid_));
    if (pidfd_) {
        notifier_ = new QSocketNotifier(pidfd_.get(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ProcessWatch::report);
    } else {
        poll_ = new QTimer(this);
        poll_->setInterval(kPollMilliseconds);
        connect(poll_, &QTimer::timeout, this, &ProcessWatch::check);
        poll_->start();
    }
    // One that has ended already is reported once the caller has connected to us.
    if (!isRunning(pid_))
        QTimer::singleShot(0, this, &ProcessWatch::report);
}

ProcessWatch::~ProcessWatch() = default;

void ProcessWatch::check() {
    if (!isRunning(pid_))
        report();
}

void ProcessWatch::report() {
    // This prevents a second signal, for example when the queued report and a poll or notifier
    // event both arrive.
    if (ended_)
        return;
    ended_ = true;
    if (notifier_)
        notifier_->setEnabled(false);
    if (poll_)
        poll_->stop();
    Q_EMIT ended();
}

}  // namespace lumidrop
