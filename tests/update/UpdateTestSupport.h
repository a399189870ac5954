#pragma once

#include "common/EventLoop.h"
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
