#pragma once

#include "platform/UniqueFd.h"

#include <QObject>

class QSocketNotifier;
class QTimer;

namespace lumidrop {

// Tells when a process ends, whether or not it is our child: a process descriptor (pidfd) that
// becomes readable when the process has ended, or, where the kernel has none, a look at /proc a few
// times a second. A process that has already ended (or never existed) is reported at once, from
// the event loop. An ended process not yet reaped (a zombie) counts as ended.
class ProcessWatch : public QObject {
    Q_OBJECT
public:
    explicit ProcessWatch(qint64 pid, QObject* parent = nullptr);
    ~ProcessWatch() override;

    qint64 pid() const { return pid_; }
    bool hasEnded() const { return ended_; }

    // Whether a process runs now (exists and is not a zombie).
    static bool isRunning(qint64 pid);

Q_SIGNALS:
    void ended();

private:
    void check();
    void report();

    qint64 pid_ = 0;
    bool ended_ = false;
    UniqueFd pidfd_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* poll_ = nullptr;
};

}  // namespace lumidrop
