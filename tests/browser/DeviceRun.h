#pragma once

// A data folder filled by the real connector `orvellpx` from a demo device, and the browser of a
// stand-in main window reading it.

#include "BrowserFixture.h"
#include "common/TestFiles.h"
#include "connector/ConnectorProcess.h"
#include "demo/DemoDevice.h"
#include "demo/PhotoDatabaseWriter.h"
#include "devicelink/ConnectorReply.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

namespace lumidrop::test {

struct DeviceRun {
    explicit DeviceRun(DemoOptions options = {}) : device(options) {}

    // Writes the demo device, lets `edit` change its folder, and runs the connector until its file
    // list: the copied flags are set from the codes and the Photo Database is read for code "3".
    void connect(const std::function<void(const QString& deviceFolder)>& edit = {}) {
        QString error;
        ASSERT_TRUE(device.write(harness.deviceFolder, &error)) << error.toStdString();
        if (edit)
            edit(harness.deviceFolder);
        harness.start();
        ASSERT_TRUE(harness.waitUntil([&] { return !harness.lastFileList().isEmpty(); }))
            << "the connector sent no file list";
        codes = fileListCodes(harness.lastFileList());
        side.iPhone.setProcessInstalledPath(harness.dataFolder);
        for (const QString& code : codes)
            if (HandleFileListCode(side.flags, code) == FileListAction::ReadPhotoDatabase)
                side.iPhone.read_photodatabase();
        side.iPodConnected = true;
        window = std::make_unique<BrowserWindow>(side, harness.dataFolder);
    }

    QString cameraFolder() const { return harness.dataFolder + "camera/"; }
    // Waits for the running load's end; the last load's outcome.
    LoadOutcome settle() const { return window->settle(); }
    // Waits until no stopped load can hand the grid anything more: the watcher of its results,
    // the one way its batches reach the grid, is gone. False after the time-out.
    bool stoppedLoadsGone() const {
        return QTest::qWaitFor(
            [&] { return browser().findChildren<QFutureWatcherBase*>().isEmpty(); }, 10000);
    }
    TSunScrollBox& box() const { return *window->box; }
    PhotoBrowser& browser() const { return *window->browser; }
    QStringList tileNames() const {
        QStringList names;
        for (const TSunImage* t : box().tiles()) names << t->objectName();
        return names;
    }
    QStringList tilePaths() const {
        QStringList paths;
        for (const TSunImage* t : box().tiles()) paths << t->PathIniPhone;
        return paths;
    }

    DemoDevice device;
    ConnectorHarness harness;
    WindowSide side;
    std::unique_ptr<BrowserWindow> window;
    QStringList codes;
};

// Runs SQL on a database file (changing the connector's copy of the device database).
inline void runSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Mean difference per colour channel between a tile's picture and what a source picture looks
// like at tile size.
inline double pictureDistance(const QImage& tile, const QImage& source) {
    const QImage expected =
        source.scaled(tile.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x) {
            const QRgb a = tile.pixel(x, y), b = expected.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * tile.width() * tile.height());
}

// The 160 x 120 picture of a library photo as stored, paddings (black) included.
inline QImage storedF3009(const DemoLayout& layout, std::uint32_t id) {
    for (const DemoImage& image : layout.images) {
        if (image.id != id)
            continue;
        for (const DemoPicture& p : image.containers) {
            if (p.formatId != 3009)
                continue;
            QImage stored(160, 120, QImage::Format_RGB32);
            stored.fill(Qt::black);
            QPainter painter(&stored);
            painter.drawImage(p.horizontalPadding, p.verticalPadding, p.content);
            return stored;
        }
    }
    return {};
}

}  // namespace lumidrop::test
