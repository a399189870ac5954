#pragma once

// The event loop of test programs whose main() belongs to gtest_main.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <functional>

namespace lumidrop::test {

// Makes the application object when there is none yet, named after the real program so that
// applicationDirPath() is right.
inline void ensureApplication() {
    static QByteArray program = QFile::encodeName(QFile::symLinkTarget("/proc/self/exe"));
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Runs the event loop until done() holds; false when it did not within the timeout.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 30'000) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;  // wakes the wait for conditions that post no event
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Runs the event loop for a while, so that anything still due can happen.
inline void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

}  // namespace lumidrop::test
