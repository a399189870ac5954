#pragma once

// A main window stand-in for the copy job: it records everything the job asks of it and lets a
// test answer the picker, the stop question and the locator, and play the connector's part (it is
// the job's gateway: each request gets a handle the test answers).

#include "controls/SunPanel.h"
#include "devicelink/RequestGateway.h"
#include "export/CopyJob.h"
#include "export/CopyJobHost.h"
#include "platform/ContentDigest.h"

#include <QCoreApplication>
#include <QPointer>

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

struct FakeHost : CopyJobHost, CopyDialogs, RequestGateway {
    // The window's state.
    bool connected = true;
    struct Start {
        QList<int> selection;      // grid indexes of selected tiles
        bool cameraRoute = false;  // the tiles are camera files (else library pictures)
        int resolution = 1;
        int fileFormat = 2;
        bool heicAsJpeg = false;
        QString dataFolder;
        ImportOptions options;
        QString deviceId;
    } start;
    QMap<int, CopyTile> tiles;
    std::function<LocateResult(qint64, int)> locator;
    QString save = QStringLiteral("/nonexistent-save-folder");
    std::optional<QString> choice;  // the picker's answer; nothing = Cancel
    bool stopAnswer = true;
    QString phone = QStringLiteral("PHONE-1");             // the phone served
    std::function<void(const protocol::Request&)> onSend;  // runs inside submit when set

    // What the job did.
    QStringList preselected;
    QList<protocol::Request> requests;
    QList<QPointer<RequestHandle>> handles;
    QObject handleOwner;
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

    // Hears what the job reports, as the window does. One photo at a time, so the tests choose
    // the order of every event.
    void attach(CopyJob& job) {
        job.engine().setMaxInFlight(1);
        job.setLocator([this](qint64 imageId, int mode) { return locate(imageId, mode); });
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
            PhotoItem item;
            item.gridIndex = index;
            item.devicePath = tile.PathIniPhone;
            item.imageId = tile.ImageID;
            item.kind =
                start.cameraRoute ? PhotoItem::Kind::CameraFile : PhotoItem::Kind::LibraryPhoto;
            s.items.append(item);
        }
        s.choice = OutputChoice::fromSettings(start.resolution, start.fileFormat, start.heicAsJpeg);
        s.options = start.options;
        s.dataFolder = start.dataFolder;
        s.deviceId = start.deviceId;
        s.phone = servedPhone();
        return s;
    }
    bool deviceConnected() const override { return connected; }
    LocateResult locate(qint64 imageId, int mode) {
        locates.append({imageId, mode});
        if (locator)
            return locator(imageId, mode);
        PhotoLocation at;
        at.path = QStringLiteral("/Photos/Thumbs/F3008_1.ithmb");
        at.offset = imageId * 614400;
        at.size = 614400;
        return {at, {}};
    }
    ~FakeHost() override = default;
    RequestHandle* submit(protocol::Request request) override {
        request.number = quint64(requests.size() + 1);
        auto* handle = new RequestHandle(request, &handleOwner);
        requests.append(request);
        handles.append(handle);
        if (onSend)
            onSend(request);
        return handle;
    }
    QString servedPhone() const override { return phone; }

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

// Plays the connector for the request in flight: the file it would write, the progress replies,
// the check of the copy and the reply "2"; the end of the send is a separate step, so tests choose
// the order.
struct FakeConnector {
    CopyJob& job;
    FakeHost& host;

    const protocol::Request& last() const { return host.requests.constLast(); }
    RequestHandle* handle() const { return host.handles.constLast().data(); }

    static ConnectorReply reply(ConnectorReply::Kind kind, qint64 value = 0) {
        ConnectorReply r;
        r.kind = kind;
        r.value = value;
        return r;
    }
    void take(const ConnectorReply& r) {
        if (RequestHandle* h = handle())
            h->take(r);
    }
    void progress(qint64 total, qint64 position) {
        take(reply(ConnectorReply::Kind::ProgressTotal, total));
        take(reply(ConnectorReply::Kind::ProgressPosition, position));
    }
    void check(const QString& path, const QByteArray& bytes,
               protocol::CopyOutcome outcome = protocol::CopyOutcome::Placed) {
        ConnectorReply r = reply(ConnectorReply::Kind::CopyChecked);
        r.check = {outcome, bytes.size(), ContentDigest::of(bytes), path};
        take(r);
    }
    // Camera request: the file arrives at its target (a taken name is left alone, as the
    // connector's placement would) and the progress and the check say so.
    void copyFile(const QByteArray& bytes = QByteArray("photo bytes")) {
        const bool found = QFileInfo::exists(last().outputPath);
        if (!found)
            writeBytes(last().outputPath, bytes);
        progress(bytes.size(), bytes.size());
        check(last().outputPath, bytes,
              found ? protocol::CopyOutcome::Found : protocol::CopyOutcome::Placed);
    }
    // Library request: exactly these bytes become "Pdbb.ant".
    void fetch(const QByteArray& bytes) {
        writeBytes(last().outputPath, bytes);
        progress(bytes.size(), bytes.size());
    }
    void reply() { take(reply(ConnectorReply::Kind::PhotoDone)); }
    void refuse(const QString& why) {
        ConnectorReply r = reply(ConnectorReply::Kind::Refused);
        r.text = why;
        take(r);
        reply();
    }
    void workerEnds(bool delivered = true) {
        if (RequestHandle* h = handle())
            h->delivered(delivered);
    }
    // The usual order: the send ends first (the connector took the request), then the reply.
    void serveCamera(const QByteArray& bytes = QByteArray("photo bytes")) {
        workerEnds();
        copyFile(bytes);
        reply();
        settle();
    }
    // What the job posted for later (its start, the library pictures' writes) has run.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace lumidrop::test
