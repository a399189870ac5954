#pragma once

// Device folders made to hurt the reader: a "Photos.sqlite" whose asset table is a view over an
// endless query, pipes where files belong, folders linked back into themselves, links out of the
// device, pictures that decode to gigabytes, thousands of Live Photos in one folder.

#include "common/TestFiles.h"
#include "demo/HeicWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace lumidrop::test {

inline void execSql(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error("sqlite: " + why + " in " + sql);
    }
}

// Runs sql on a new database file at path (its folder made, an older file replaced).
inline void writeDatabase(const QString& path, const std::string& sql) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    try {
        execSql(db, sql);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// The columns the Camera Roll reads, as a phone's ZASSET has them.
inline const char* const kAssetColumns =
    "Z_PK INTEGER PRIMARY KEY, ZDIRECTORY VARCHAR, ZFILENAME VARCHAR, ZUUID VARCHAR, "
    "ZKIND INTEGER, ZKINDSUBTYPE INTEGER, ZTRASHEDSTATE INTEGER, ZHIDDEN INTEGER, "
    "ZWIDTH INTEGER, ZHEIGHT INTEGER, ZORIENTATION INTEGER, ZDURATION FLOAT, "
    "ZDATECREATED TIMESTAMP";

// "PhotoData/Photos.sqlite" whose ZASSET is a view over a recursive query: endless when rows is 0,
// else that many rows, all naming one photo that is there.
inline void writeViewAssetDevice(const QString& root, qint64 rows) {
    writeFile(root + "/DCIM/100APPLE/IMG_0001.JPG", patternBytes(100, 1));
    const std::string limit = rows > 0 ? " WHERE n < " + std::to_string(rows) : "";
    writeDatabase(root + "/PhotoData/Photos.sqlite",
                  "CREATE VIEW ZASSET AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                  "FROM r" +
                      limit +
                      ") SELECT n AS Z_PK, 'DCIM/100APPLE' AS ZDIRECTORY, 'IMG_0001.JPG' AS "
                      "ZFILENAME, printf('%08d', n) AS ZUUID, 0 AS ZKIND, 0 AS ZKINDSUBTYPE, 0 AS "
                      "ZTRASHEDSTATE, 0 AS ZHIDDEN, 1 AS ZWIDTH, 1 AS ZHEIGHT, 1 AS ZORIENTATION, "
                      "0 AS ZDURATION, n AS ZDATECREATED FROM r;");
}

// A real ZASSET table; each row of values is "(Z_PK, 'DIR', 'FILE', ...)" in kAssetColumns order.
inline void writeAssetTable(const QString& root, const std::string& rows) {
    // Joined as a QByteArray: GCC 12 wrongly warns of the inlined std::string concatenation.
    QByteArray sql = QByteArray("CREATE TABLE ZASSET (") + kAssetColumns + ");";
    if (!rows.empty())
        sql += "INSERT INTO ZASSET VALUES " + QByteArray::fromStdString(rows) + ";";
    writeDatabase(root + "/PhotoData/Photos.sqlite", sql.toStdString());
}

inline void makeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("cannot make a pipe at " + path.toStdString());
}

inline void makeLink(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).absolutePath());
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
        throw std::runtime_error("cannot link " + link.toStdString());
}

// A flat picture of side x side pixels: a few kilobytes that decode to side * side pixels.
inline QImage flatPicture(int side, QRgb colour = qRgb(90, 140, 200)) {
    QImage picture(side, side, QImage::Format_RGB888);
    picture.fill(colour);
    return picture;
}

// A HEIC of side x side without a thumbnail item; empty when libheif cannot encode.
inline QByteArray bombHeic(int side) {
    HeicWriter::Options options;
    options.thumbnailSide = 0;
    options.quality = 10;
    return HeicWriter::encode(flatPicture(side), options);
}

// A progressive JPEG of side x side: decoding it holds all its coefficients at once.
inline QByteArray progressiveJpeg(int side) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(20);
    if (!writer.write(flatPicture(side)))
        throw std::runtime_error("cannot write a progressive JPEG");
    return bytes;
}

}  // namespace lumidrop::test
