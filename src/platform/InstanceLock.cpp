/*
 * Takes the single-instance lock through a QLockFile in the runtime folder. acquire() creates the
 * QLockFile when it is needed and tells whether this process or another holds the lock. unlock()
 * drops the QLockFile, so the next acquire() starts afresh.
 */
#include "platform/InstanceLock.h"

#include "platform/MessageTransport.h"
#include "platform/Paths.h"

#include <QDir>
#include <QLockFile>

namespace lumidrop {

InstanceLock::InstanceLock(const QString& name) : name_(name) {}

InstanceLock::~InstanceLock() = default;

InstanceLock::State InstanceLock::acquire() {
    // A holder that calls acquire() again keeps its lock and does not try a second time.
    if (isLocked())
        return State::First;
    error_.clear();
    try {
        file_ = std::make_unique<QLockFile>(
            QDir::cleanPath(runtimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".lock")));
    } catch (const TransportError& e) {
        // A TransportError from runtimeFolder() turns into Failed, with its message kept as the
        // error.
        error_ = QString::fromStdString(e.what());
        return State::Failed;
    }
    // An instance may run for weeks: only a dead owner makes the lock stale, never its age.
    file_->setStaleLockTime(0);
    // A timeout of 0 tries once and returns at once.
    if (file_->tryLock(0))
        return State::First;
    switch (file_->error()) {
        case QLockFile::LockFailedError:
            // LockFailedError means a live process holds the lock.
            return State::Second;
        case QLockFile::PermissionError:
            error_ = QStringLiteral("no permission to create the lock file");
            break;
        default:
            error_ = QStringLiteral("the lock file cannot be created");
            break;
    }
    return State::Failed;
}

void InstanceLock::unlock() {
    if (file_)
        file_->unlock();
    file_.reset();
}

bool InstanceLock::isLocked() const {
    return file_ && file_->isLocked();
}

}  // namespace lumidrop
