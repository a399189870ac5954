#pragma once

#include "shell/ShellTestSupport.h"
#include "update/UpdateSettings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

#include <functional>
#include <ostream>

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace lumidrop::test {

// gtest_main owns main(), so the application object (needed by Qt Network) is made here.
inline void ensureApplication() {
    static QByteArray program = QFile::encodeName(QFile::symLinkTarget("/proc/self/exe"));
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Runs the event loop until done() holds; false when it did not within the timeout.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20'000) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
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

// The query back from its scrambled form: what the server does with the same key.
inline QString unscrambleHex(const QString& hex, const UpdateKey& key) {
    QString text;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const auto byte = static_cast<quint8>(hex.mid(i, 2).toUInt(nullptr, 16));
        text += QChar(byte ^ key[static_cast<std::size_t>((i / 2) % 8)]);
    }
    return text;
}

}  // namespace lumidrop::test
