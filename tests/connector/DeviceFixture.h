/*
 * Builds on-disk device folders for connector tests. writeSqlite makes a real SQLite file whose
 * tables each have one Z_PK integer column. writeSmallDevice uses it, along with writeFile and
 * patternBytes, to lay out a fixed tree under a root: library files, thumbnail files and two DCIM
 * folders.
 */
#pragma once

#include "common/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>

#include <initializer_list>
#include <string>

namespace lumidrop::test {

// A real SQLite database holding the named (empty) tables.
inline void writeSqlite(const QString& path, std::initializer_list<const char*> tables) {
    // The parent folder is created first so sqlite3_open can make the file there, and any earlier
    // file is removed so the database holds only the tables named in this call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // Each name goes into the statement unquoted, so it must be a plain SQL identifier.
    for (const char* table : tables)
        sqlite3_exec(db, (std::string("CREATE TABLE ") + table + " (Z_PK INTEGER)").c_str(),
                     nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A small device folder: every library file, a DCIM tree and an older "Photo" database.
inline void writeSmallDevice(const QString& root) {
    writeSqlite(root + "/PhotoData/Photos.sqlite", {"Photo"});
    writeFile(root + "/PhotoData/Thumbnails/158x158.ithmb", patternBytes(3000, 1));
    writeFile(root + "/PhotoData/Thumbnails/120x120.ithmb", patternBytes(2000, 2));
    writeFile(root + "/Photos/Photo Database", patternBytes(1500, 3));
    writeFile(root + "/Photos/Thumbs/F3009_1.ithmb", patternBytes(4000, 4));
    writeFile(root + "/Photos/Thumbs/F3004_1.ithmb", patternBytes(1000, 5));
    writeFile(root + "/Photos/Thumbs/F3008_1.ithmb", patternBytes(70000, 6));
    writeFile(root + "/DCIM/100APPLE/IMG_0001.JPG", patternBytes(5000, 7));
    writeFile(root + "/DCIM/100APPLE/IMG_0001.THM", patternBytes(500, 8));
    writeFile(root + "/DCIM/100APPLE/IMG_0002.JPG", patternBytes(6000, 9));
    writeFile(root + "/DCIM/101APPLE/IMG_0100.THM", patternBytes(400, 10));
    // A text file and a lowercase .jpg sit beside the photo files, so one folder offers a
    // non-photo name and a second extension case.
    writeFile(root + "/DCIM/101APPLE/notes.txt", "not a photo");
    writeFile(root + "/DCIM/101APPLE/IMG_0101.jpg", patternBytes(300, 11));
}

}  // namespace lumidrop::test
