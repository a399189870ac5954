#pragma once

// Seed corpora made by code: a fuzz target started with LUMIDROP_FUZZ_WRITE_SEEDS=FOLDER writes
// its seeds there and ends, before any fuzzing.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <cstdlib>

namespace lumidrop::fuzz {

inline void writeSeedsIfAsked(const QList<QByteArray>& seeds) {
    const QString folder = qEnvironmentVariable("LUMIDROP_FUZZ_WRITE_SEEDS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        QFile file(QDir(folder).filePath(QStringLiteral("seed-%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(seeds[i]) != seeds[i].size())
            std::exit(1);
    }
    std::exit(0);
}

// UTF-16LE with one NUL, as the application sends its request text.
inline QByteArray utf16WithNul(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes.append(2, '\0');
}

}  // namespace lumidrop::fuzz
