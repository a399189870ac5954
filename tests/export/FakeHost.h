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

struct FakeHost : CopyJobHost {
    // The window's state.
    bool connected = true;
    CopyStart start;
    QMap<int, CopyTile> tiles;
    std::function<LocateResult(qint64, int)> locator;
    QString save = QStringLiteral("/nonexistent-save-folder");
    std::optional<QString> choice;  // the picker's answer; nothing = Cancel
    bool stopAnswer = true;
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

    bool deviceConnected() const override { return connected; }
    CopyStart copyStart() const override { return start; }
    std::optional<CopyTile> tile(int gridIndex) const override {
        if (!tiles.contains(gridIndex))
            return std::nullopt;
        return tiles.value(gridIndex);
    }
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
    QString savePath() const override { return save; }
    void setSavePath(const QString& folder) override { save = folder; }
    std::optional<QString> browseForFolder(const QString& pre) override {
        preselected.append(pre);
        return choice;
    }
    void sendRequest(const CopyRequest& request) override {
        requests.append(request);
        if (onSend)
            onSend(request);
    }
    void setStatusText(const QString& text) override {
        statuses.append(text);
        caption = statusLineText(text);
    }
    QString statusCaption() const override { return caption; }
    void setProgressMax(qint64 max) override { maxes.append(max); }
    void setProgressPosition(qint64 position) override { positions.append(position); }
    void clearProgress() override { ++clears; }
    void setCopyControls(const CopyControls& c) override { controlChanges.append(c); }
    bool askStopCopy() override {
        ++stopQuestions;
        return stopAnswer;
    }
    void showMessage(const QString& text) override { messages.append(text); }
    void showReport(const QString& directory, const CopySummary& summary) override {
        reports.append({directory, summary});
    }
    void log(const QString& entry) override { logs.append(entry); }
    QString text(TextId id) const override { return id.def.toString(); }

    // A selection of grid indexes, each a camera tile DCIM/100APPLE/IMG_<index>.JPG and a
    // library tile with image ID 100 + index.
    void select(const QList<int>& indexes) {
        start.selection.clear();
        for (int i : indexes) {
            start.selection.append(QString::number(i));
            if (!tiles.contains(i))
                tiles.insert(i, {QStringLiteral("DCIM/100APPLE/IMG_%1.JPG").arg(i), 100 + i});
        }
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
    void workerEnds(bool delivered = true) { job.WorkerEnded(last().id, delivered); }
    // The usual order: the worker ends first (the connector took the request), then the reply.
    void serveCamera(const QByteArray& bytes = QByteArray("photo bytes")) {
        workerEnds();
        copyFile(bytes);
        reply();
    }
};

}  // namespace lumidrop::test
