#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace lumidrop {

// The per-user single-instance lock: a lock file named after the instance in the runtime
// folder. It is held until unlock() or destruction; a lock left by a process that has
// ended is taken over.
class InstanceLock {
public:
    enum class State { First, Second, Failed };

    explicit InstanceLock(const QString& name = QStringLiteral("Orvell Lumidrop"));
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // First when this process now holds the lock, Second when a running process holds it,
    // Failed when the lock cannot be taken at all (unsafe runtime folder, unwritable file).
    State acquire();
    // True for First.
    bool tryLock() { return acquire() == State::First; }
    void unlock();
    bool isLocked() const;
    // Why the last acquire() failed.
    QString errorString() const { return error_; }

private:
    QString name_;
    std::unique_ptr<QLockFile> file_;
    QString error_;
};

}  // namespace lumidrop
