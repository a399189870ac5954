#pragma once

// A main window stand-in for the copy job: it records everything the job asks of it and lets a
// test answer the picker, the stop question and the locator, and play the connector's part.

#include "export/CopyJob.h"
#include "export/CopyJobHost.h"
#include "export/SunPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <functional>
#include <optional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace lumidrop::test {

// A grid tile as the selection names it: the device path (camera files) and the image ID
// (library pictures).
struct CopyTile {
    QString PathIniPhone;
    qint64 ImageID = 0;
};

struct FakeHost : CopyJobHost, CopyDialogs {
    // The window's state.
    bool connected = true;
    struct Start {
        QList<int> selection;      // grid indexes of selected tiles
        bool cameraRoute = false;  // the tiles are camera files (else library pictures)
        int resolution = 1;
        int fileFormat = 2;
        QString dataFolder;
    } start;
    QMap<int, CopyTile> tiles;
    std::function<LocateResult(qint64, int)> locator;
    QString save = QStringLiteral("/nonexistent-save-folder");
    std::optional<QString> choice;  // the picker's answer; nothing = Cancel
    bool stopAnswer = true;
    bool connectorAlive = true;
    int notAnswering = 0;
    std::function<void(const CopyRequest&)> onSend;  // runs inside sendRequest when set

    // What the job did.
    QStringList preselected;
    QList<CopyRequest> requests;
    QStringList statuses;
    QString caption;
    QList<qint64> maxes;
    QList<qint64> positions;
    int clears = 0;
    QList<CopyControls> controlChanges;
    int stopQuestions = 0;
    QStringList messages;
    struct Report {
        QString directory;
        CopySummary summary;
    };
    QList<Report> reports;
    QStringList logs;
    QList<std::pair<qint64, int>> locates;

    // Hears what the job reports, as the window does.
    void attach(CopyJob& job) {
        job.setSavePath(save);
        QObject::connect(&job, &CopyJob::statusText, [this](const QString& text) {
            statuses.append(text);
            caption = statusLineText(text);
        });
        QObject::connect(&job, &CopyJob::progressMax, [this](qint64 max) { maxes.append(max); });
        QObject::connect(&job, &CopyJob::progressPosition,
                         [this](qint64 position) { positions.append(position); });
        QObject::connect(&job, &CopyJob::progressCleared, [this] { ++clears; });
        QObject::connect(&job, &CopyJob::controlsChanged,
                         [this](const CopyControls& c) { controlChanges.append(c); });
        QObject::connect(&job, &CopyJob::savePathChanged,
                         [this](const QString& folder) { save = folder; });
        QObject::connect(&job, &CopyJob::finished, [this](const CopySummary& summary) {
            reports.append({summary.folder, summary});
        });
        QObject::connect(&job, &CopyJob::logEntry,
                         [this](const QString& entry) { logs.append(entry); });
    }

    CopyStart copyStart() const override {
        CopyStart s;
        for (int index : start.selection) {
            const CopyTile tile = tiles.value(index);
            s.items.append(
                {index, tile.PathIniPhone, tile.ImageID,
                 start.cameraRoute ? PhotoItem::Kind::CameraFile : PhotoItem::Kind::LibraryPhoto});
        }
        s.options = {start.resolution, start.fileFormat, start.dataFolder};
        return s;
    }
    bool deviceConnected() const override { return connected; }
    LocateResult locate(qint64 imageId, int mode) override {
        locates.append({imageId, mode});
        if (locator)
            return locator(imageId, mode);
        PhotoLocation at;
        at.path = QStringLiteral("/Photos/Thumbs/F3008_1.ithmb");
        at.offset = imageId * 614400;
        at.size = 614400;
        return {at, {}};
    }
    void sendRequest(const CopyRequest& request) override {
        requests.append(request);
        if (onSend)
            onSend(request);
    }
    bool connectorRuns() const override { return connectorAlive; }
    void connectorNotAnswering() override { ++notAnswering; }

    std::optional<QString> chooseFolder(const QString& pre) override {
        preselected.append(pre);
        return choice;
    }
    void message(const QString& text) override { messages.append(text); }
    bool askStopCopy() override {
        ++stopQuestions;
        return stopAnswer;
    }

    // A selection of grid indexes, each a camera tile DCIM/100APPLE/IMG_<index>.JPG and a
    // library tile with image ID 100 + index.
    void select(const QList<int>& indexes) {
        start.selection = indexes;
        for (int i : indexes)
            if (!tiles.contains(i))
                tiles.insert(i, {QStringLiteral("DCIM/100APPLE/IMG_%1.JPG").arg(i), 100 + i});
    }
};

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Plays the connector for the request in flight: the file it would write, the progress replies
// and the reply "2"; the worker's end is a separate step, so tests choose the order.
struct FakeConnector {
    CopyJob& job;
    FakeHost& host;

    const CopyRequest& last() const { return host.requests.constLast(); }

    // Camera request: the file arrives at its target (a taken name is left alone, as the
    // connector's placement would) and the progress says so.
    void copyFile(const QByteArray& bytes = QByteArray("photo bytes")) {
        if (!QFileInfo::exists(last().outputPath))
            writeBytes(last().outputPath, bytes);
        job.ProgressTotal(bytes.size());
        job.ProgressPosition(bytes.size());
    }
    // Library request: exactly these bytes become "Pdbb.ant".
    void fetch(const QByteArray& bytes) {
        writeBytes(last().outputPath, bytes);
        job.ProgressTotal(bytes.size());
        job.ProgressPosition(bytes.size());
    }
    void reply() { job.CopyCompletion(); }
    void workerEnds(bool delivered = true) { job.WorkerEnded(last().number, delivered); }
    // The usual order: the worker ends first (the connector took the request), then the reply.
    void serveCamera(const QByteArray& bytes = QByteArray("photo bytes")) {
        workerEnds();
        copyFile(bytes);
        reply();
    }
};

}  // namespace lumidrop::test
