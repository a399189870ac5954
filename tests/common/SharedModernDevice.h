#pragma once

// The modern demo device for the tests of phones of today. Encoding its HEIC files takes seconds,
// so it is written once per build of a test program, beside the programs, and shared by that
// program's tests: they read it, or copy it where they change it.

#include "demo/ModernDemo.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace lumidrop::test {

inline const ModernDemoDevice& modernDemo() {
    static const ModernDemoDevice demo;
    return demo;
}

// The shared folder; throws when the device cannot be written.
inline const QString& sharedModernDevice() {
    static const QString folder = [] {
        const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        const QString prefix = QStringLiteral("modern-") + self.fileName() + QLatin1Char('-');
        const QDir fixtures(self.absolutePath() + QStringLiteral("/../test-fixtures"));
        const QString name = prefix + QString::number(self.lastModified().toMSecsSinceEpoch());
        fixtures.mkpath(QStringLiteral("."));
        const QString path = fixtures.absoluteFilePath(name);
        if (!QFileInfo::exists(path)) {
            // Earlier builds' copies go; another process of this build may write it at the same
            // time: whichever renames its folder first wins, and both use that one.
            for (const QString& old : fixtures.entryList({prefix + QLatin1Char('*')}, QDir::Dirs))
                QDir(fixtures.absoluteFilePath(old)).removeRecursively();
            QString error;
            if (!modernDemo().write(path, &error) && !QFileInfo::exists(path))
                throw std::runtime_error("cannot write the modern demo device: " +
                                         error.toStdString());
        }
        return path;
    }();
    return folder;
}

// A copy of every file below from at the same place below root.
inline void copyFolder(const QString& from, const QString& root) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString to = root + file.mid(from.size());
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!QFile::copy(file, to))
            throw std::runtime_error("cannot copy " + file.toStdString());
    }
}

// A copy of the shared device at root, for a test that changes it.
inline void copyModernDevice(const QString& root) {
    copyFolder(sharedModernDevice(), root);
}

}  // namespace lumidrop::test
