// Hostile devices against the real connector and the real command-line tool, measured from
// outside: how long until the connector's file list, the connector's peak resident memory
// (VmHWM) once its tiles are made, and the time and peak memory of `lumidrop list` and
// `lumidrop import --convert-jpeg`. The programs are taken from LUMIDROP_BIN_DIR (else beside
// this one), so two builds can be measured on the same devices.
//
//   bench_hostile view | view-rows N | links N | heic-bombs | jpeg-bombs | live N | normal DIR
//
// Every wait has a cap; what did not happen within it is said so.

#include "ConnectorProcess.h"
#include "common/HostileDevice.h"
#include "devicelink/CameraRollList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr int kCapMs = 120'000;

qint64 peakKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int tilesReady(const ConnectorHarness& app) {
    QSet<int> ready;
    for (const Reply& r : app.replies)
        if (r.kind == 3)
            for (const IndexRange& range : parseIndexRanges(r.text).value_or(QList<IndexRange>()))
                for (int i = range.first; i <= range.last; ++i) ready.insert(i);
    return int(ready.size());
}

// Starts the connector on the device folder and reports the file list's time, then waits for
// tiles tiles and reports its peak memory.
void runConnector(ConnectorHarness& app, int tiles) {
    app.environment.insert("XDG_CACHE_HOME", app.work.path() + "/cache");
    QElapsedTimer clock;
    clock.start();
    QProcess& process = app.start();
    const qint64 pid = process.processId();
    if (app.waitUntil([&] { return !app.lastFileList().isEmpty(); }, kCapMs))
        std::printf("connector: file list after %.2f s\n", clock.elapsed() / 1000.0);
    else
        std::printf("connector: no file list within %d s (CPU still busy: %s)\n", kCapMs / 1000,
                    process.state() == QProcess::Running ? "running" : "ended");
    if (tiles > 0) {
        if (app.waitUntil([&] { return tilesReady(app) >= tiles; }, kCapMs))
            std::printf("connector: %d tiles after %.2f s\n", tiles, clock.elapsed() / 1000.0);
        else
            std::printf("connector: %d of %d tiles within %d s\n", tilesReady(app), tiles,
                        kCapMs / 1000);
    }
    std::printf("connector: peak resident %.1f MB\n", peakKb(pid) / 1024.0);
    const QString list = app.dataFolder + "Pdas.ant";
    if (QFileInfo::exists(list))
        std::printf("connector: Camera Roll list %.1f MB\n", QFileInfo(list).size() / 1048576.0);
    process.kill();
    process.waitForFinished(10000);
}

// Runs the command-line tool with the cap, following its peak memory while it runs; prints its
// time and that peak.
void runCli(const QStringList& arguments) {
    QProcess cli;
    cli.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    cli.start(SimulatedIphone::binDir() + "/lumidrop", arguments);
    cli.waitForStarted(30000);
    const qint64 pid = cli.processId();
    qint64 peak = 0;
    while (!cli.waitForFinished(100) && clock.elapsed() < kCapMs)
        peak = std::max(peak, peakKb(pid));
    const QByteArray command = arguments.value(0).toUtf8();
    if (cli.state() != QProcess::NotRunning) {
        std::printf("lumidrop %s: not ended within %d s, peak resident %.1f MB so far\n",
                    command.constData(), kCapMs / 1000, peak / 1024.0);
        cli.kill();
        cli.waitForFinished(10000);
        return;
    }
    std::printf("lumidrop %s: exit %d after %.2f s, peak resident at least %.1f MB\n",
                command.constData(), cli.exitCode(), clock.elapsed() / 1000.0, peak / 1024.0);
    const QList<QByteArray> out = cli.readAllStandardOutput().trimmed().split('\n');
    std::printf("  last line: %s\n", out.last().left(160).constData());
    const QByteArray err = cli.readAllStandardError().trimmed();
    if (!err.isEmpty())
        std::printf("  stderr: %s\n", err.left(400).constData());
}

void writeBombs(const QString& root, const QByteArray& picture, const char* extension) {
    if (picture.isEmpty()) {
        std::fprintf(stderr, "cannot encode the picture\n");
        std::exit(1);
    }
    for (int i = 1; i <= 8; ++i)
        writeFile(root + QStringLiteral("/DCIM/100APPLE/IMG_%1.%2")
                             .arg(i, 4, 10, QLatin1Char('0'))
                             .arg(extension),
                  picture);
    std::printf("device: 8 pictures of 8192 x 8192, %lld bytes each\n", qint64(picture.size()));
}

void writeLivePhotos(const QString& root, int count) {
    std::string rows;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("IMG_%1").arg(i, 5, 10, QLatin1Char('0'));
        writeFile(root + "/DCIM/100APPLE/" + name + ".HEIC", QByteArray());
        writeFile(root + "/DCIM/100APPLE/" + name + ".MOV", QByteArray());
        rows += std::string(i > 1 ? ",(" : "(") + std::to_string(i) + ",'DCIM/100APPLE','" +
                name.toStdString() + ".HEIC','u" + std::to_string(i) + "',0,2,0,0,4032,3024,1,0," +
                std::to_string(700000000 + i) + ")";
    }
    writeAssetTable(root, rows);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    const QString what = args.value(0);
    const int n = args.value(1).toInt();
    ConnectorHarness app;
    const QString device = app.deviceFolder;
    int tiles = 0;
    QStringList cli = {"list", device};
    if (what == "view") {
        writeViewAssetDevice(device, 0);
    } else if (what == "view-rows") {
        writeViewAssetDevice(device, n);
    } else if (what == "links") {
        for (int i = 1; i <= 4; ++i)
            writeFile(
                device +
                    QStringLiteral("/DCIM/100APPLE/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')),
                patternBytes(100, i));
        for (int i = 0; i < n; ++i) makeLink(".", device + QStringLiteral("/DCIM/loop%1").arg(i));
    } else if (what == "heic-bombs") {
        writeBombs(device, bombHeic(8192), "HEIC");
        tiles = 8;
        cli = {"import", device, "--out", app.work.path() + "/out", "--convert-jpeg"};
    } else if (what == "jpeg-bombs") {
        writeBombs(device, progressiveJpeg(8192), "JPG");
        tiles = 8;
    } else if (what == "live") {
        writeLivePhotos(device, n);
    } else if (what == "normal") {
        app.deviceSetting = args.value(1);
        tiles = 5000;
        cli = {"list", args.value(1)};
    } else {
        std::fprintf(stderr, "bench_hostile: no such case \"%s\"\n", qPrintable(what));
        return 2;
    }
    runConnector(app, tiles);
    runCli(cli);
    return 0;
}
