/*
 * Converts the connector's Camera Roll list between its in-memory form and compact JSON, builds
 * grid photo items from its assets, and writes, parses and builds the index ranges of thumbnail
 * replies. toJson writes each asset as an object in list order and omits optional keys that are
 * unset. Albums refer to assets by their position in that array. fromJson reads the same keys
 * back, keeping assets and thumbnail names in step and dropping values it cannot use. Burst frames
 * go through frameJson and frameOf, and kindName and kindFromName map an asset's kind to its
 * stored word.
 */
#include "devicelink/CameraRollList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace lumidrop {

// Copies the asset field by field and marks the item as phone-named, which also makes
// addCameraFolderFacts leave it alone.
PhotoItem photoItemOf(const CameraAsset& asset, int index, const QString& album) {
    PhotoItem item;
    item.album = album;
    item.gridIndex = index;
    item.kind = PhotoItem::Kind::CameraFile;
    item.devicePath = asset.devicePath;
    item.companionPath = asset.companionPath;
    item.originalMissing = asset.originalMissing;
    item.video = asset.kind == CameraAsset::Kind::Video;
    // The connector decodes the photos of a phone of today (never its videos) at other sizes.
    item.renderable = !item.video;
    item.size = asset.size;
    // An asset with no capture time gets 0 here.
    item.capturedMs = asset.capturedMs.value_or(0);
    item.captureOffsetSeconds = asset.captureOffsetSeconds;
    item.modifiedMs = asset.modifiedMs;
    item.uuid = asset.uuid;
    // The database keeps the sides as the photo is seen (its orientation applied).
    item.width = asset.width;
    item.height = asset.height;
    item.phoneNamed = true;
    item.editedPath = asset.editedPath;
    item.editedCompanionPath = asset.editedCompanionPath;
    item.editedSize = asset.editedSize;
    item.burstFrames = asset.burstFrames;
    item.burstPicked = asset.burstPicked;
    return item;
}

namespace {

const char* kindName(CameraAsset::Kind kind) {
    switch (kind) {
        case CameraAsset::Kind::Video:
            return "video";
        case CameraAsset::Kind::LivePhoto:
            return "live";
        case CameraAsset::Kind::Photo:
            break;
    }
    return "photo";
}

// Any word other than "video" or "live", including a missing or empty one, reads as a plain photo.
CameraAsset::Kind kindFromName(const QString& name) {
    if (name == QLatin1String("video"))
        return CameraAsset::Kind::Video;
    if (name == QLatin1String("live"))
        return CameraAsset::Kind::LivePhoto;
    return CameraAsset::Kind::Photo;
}

// Optional keys are written only when set: "captured" when there is a capture time, "uuid" when it
// is not empty, "picked" only when true.
QJsonObject frameJson(const BurstFrame& f) {
    QJsonObject frame{{QStringLiteral("path"), f.devicePath},
                      {QStringLiteral("size"), double(f.size)},
                      {QStringLiteral("mtime"), double(f.modifiedMs)}};
    if (f.capturedMs)
        frame.insert(QStringLiteral("captured"), double(*f.capturedMs));
    if (!f.uuid.isEmpty())
        frame.insert(QStringLiteral("uuid"), f.uuid);
    if (f.picked)
        frame.insert(QStringLiteral("picked"), true);
    return frame;
}

// A frame without a path is rejected. A missing "size" reads as -1, the same as an asset's unknown
// size, and a missing "mtime" reads as 0.
std::optional<BurstFrame> frameOf(const QJsonObject& object) {
    BurstFrame f;
    f.devicePath = object.value(QStringLiteral("path")).toString();
    if (f.devicePath.isEmpty())
        return std::nullopt;
    f.size = std::int64_t(object.value(QStringLiteral("size")).toDouble(-1));
    f.modifiedMs = std::int64_t(object.value(QStringLiteral("mtime")).toDouble());
    if (object.contains(QStringLiteral("captured")))
        f.capturedMs = std::int64_t(object.value(QStringLiteral("captured")).toDouble());
    f.uuid = object.value(QStringLiteral("uuid")).toString();
    f.picked = object.value(QStringLiteral("picked")).toBool();
    return f;
}

// A burst lists a bounded number of frames: a phone takes at most a few hundred at once.
constexpr int kMaxBurstFrames = 10'000;

}  // namespace

QByteArray CameraRollList::toJson() const {
    QJsonArray items;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        const CameraAsset& a = assets[i];
        QJsonObject item{
            {QStringLiteral("path"), a.devicePath},
            {QStringLiteral("kind"), QLatin1String(kindName(a.kind))},
            {QStringLiteral("size"), double(a.size)},
            {QStringLiteral("mtime"), double(a.modifiedMs)},
        };
        // value(i) returns an empty string when thumbnailNames is shorter than assets, so such an
        // asset gets no "thumb" key.
        if (!thumbnailNames.value(i).isEmpty())
            item.insert(QStringLiteral("thumb"), thumbnailNames.value(i));
        if (!a.companionPath.isEmpty())
            item.insert(QStringLiteral("companion"), a.companionPath);
        if (a.capturedMs)
            item.insert(QStringLiteral("captured"), double(*a.capturedMs));
        // The optional is tested for presence, not value, so an offset of 0 (UTC) is still
        // written.
        if (a.captureOffsetSeconds)
            item.insert(QStringLiteral("offset"), *a.captureOffsetSeconds);
        if (a.durationSeconds > 0)
            item.insert(QStringLiteral("duration"), a.durationSeconds);
        if (!a.uuid.isEmpty())
            item.insert(QStringLiteral("uuid"), a.uuid);
        // Sides are written only as a pair and only when both are known.
        if (a.width > 0 && a.height > 0) {
            item.insert(QStringLiteral("width"), a.width);
            item.insert(QStringLiteral("height"), a.height);
        }
        if (a.orientation > 0)
            item.insert(QStringLiteral("orientation"), a.orientation);
        if (a.originalMissing)
            item.insert(QStringLiteral("missing"), true);
        // The edited size, time and companion are written only with an edited path, and fromJson
        // reads them only in that case.
        if (!a.editedPath.isEmpty()) {
            item.insert(QStringLiteral("edited"), a.editedPath);
            item.insert(QStringLiteral("editedSize"), double(a.editedSize));
            item.insert(QStringLiteral("editedMtime"), double(a.editedModifiedMs));
            if (!a.editedCompanionPath.isEmpty())
                item.insert(QStringLiteral("editedCompanion"), a.editedCompanionPath);
        }
        // "burstPicked" is written only for a burst and only when true.
        if (a.isBurst()) {
            QJsonArray frames;
            for (const BurstFrame& f : a.burstFrames) frames.append(frameJson(f));
            item.insert(QStringLiteral("burst"), frames);
            if (a.burstPicked)
                item.insert(QStringLiteral("burstPicked"), true);
        }
        items.append(item);
    }
    QJsonArray albumArray;
    for (const PhoneAlbum& album : albums) {
        QJsonArray indexes;
        for (int index : album.items) indexes.append(index);
        QJsonObject object{{QStringLiteral("title"), album.title},
                           {QStringLiteral("items"), indexes}};
        if (!album.collection.isEmpty())
            object.insert(QStringLiteral("collection"), album.collection);
        albumArray.append(object);
    }
    QJsonObject root{{QStringLiteral("version"), kVersion},
                     {QStringLiteral("albums"), albumArray},
                     {QStringLiteral("thumbnails"), thumbnailFolder},
                     {QStringLiteral("assets"), items}};
    if (!notes.isEmpty())
        root.insert(QStringLiteral("notes"), QJsonArray::fromStringList(notes));
    // Compact output without indentation.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<CameraRollList> CameraRollList::fromJson(QByteArrayView json) {
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray());
    // A text that is not a JSON object, or whose version is missing or differs from kVersion,
    // gives nothing.
    if (!document.isObject() ||
        document.object().value(QStringLiteral("version")).toInt() != kVersion)
        return std::nullopt;
    const QJsonObject root = document.object();
    CameraRollList list;
    list.thumbnailFolder = root.value(QStringLiteral("thumbnails")).toString();
    // A missing or non-array "assets" reads as an empty list.
    for (const QJsonValue& value : root.value(QStringLiteral("assets")).toArray()) {
        const QJsonObject item = value.toObject();
        CameraAsset a;
        a.devicePath = item.value(QStringLiteral("path")).toString();
        // Skipping here also skips the thumbnail name appended at the end of the loop, so assets
        // and thumbnailNames stay the same length.
        if (a.devicePath.isEmpty())
            continue;
        a.companionPath = item.value(QStringLiteral("companion")).toString();
        a.kind = kindFromName(item.value(QStringLiteral("kind")).toString());
        a.size = std::int64_t(item.value(QStringLiteral("size")).toDouble(-1));
        a.modifiedMs = std::int64_t(item.value(QStringLiteral("mtime")).toDouble());
        if (item.contains(QStringLiteral("captured")))
            a.capturedMs = std::int64_t(item.value(QStringLiteral("captured")).toDouble());
        // A time zone is at most 14 hours from UTC; anything else is no offset.
        if (const QJsonValue offset = item.value(QStringLiteral("offset"));
            offset.isDouble() && std::abs(offset.toDouble()) <= kMaxOffsetSeconds)
            a.captureOffsetSeconds = offset.toInt();
        a.durationSeconds = item.value(QStringLiteral("duration")).toDouble();
        a.uuid = item.value(QStringLiteral("uuid")).toString();
        a.width = item.value(QStringLiteral("width")).toInt();
        a.height = item.value(QStringLiteral("height")).toInt();
        a.orientation = item.value(QStringLiteral("orientation")).toInt();
        a.originalMissing = item.value(QStringLiteral("missing")).toBool();
        a.editedPath = item.value(QStringLiteral("edited")).toString();
        if (!a.editedPath.isEmpty()) {
            a.editedSize = std::int64_t(item.value(QStringLiteral("editedSize")).toDouble(-1));
            a.editedModifiedMs = std::int64_t(item.value(QStringLiteral("editedMtime")).toDouble());
            a.editedCompanionPath = item.value(QStringLiteral("editedCompanion")).toString();
        }
        for (const QJsonValue& frame : item.value(QStringLiteral("burst")).toArray()) {
            // The cap bounds the memory a damaged or oversized file can claim. Frames past 10,000
            // are dropped, and rejected frames do not count toward it.
            if (a.burstFrames.size() >= kMaxBurstFrames)
                break;
            if (const auto f = frameOf(frame.toObject()))
                a.burstFrames.append(*f);
        }
        a.burstPicked = item.value(QStringLiteral("burstPicked")).toBool();
        list.assets.append(a);
        list.thumbnailNames.append(item.value(QStringLiteral("thumb")).toString());
    }
    for (const QJsonValue& value : root.value(QStringLiteral("albums")).toArray()) {
        const QJsonObject object = value.toObject();
        PhoneAlbum album;
        album.title = object.value(QStringLiteral("title")).toString();
        album.collection = object.value(QStringLiteral("collection")).toString();
        for (const QJsonValue& index : object.value(QStringLiteral("items")).toArray()) {
            // toInt(-1) turns a non-integer entry into -1, which the bounds check then rejects.
            const int i = index.toInt(-1);
            // Only indexes of the list: a damaged file never names an asset that is not there.
            if (i >= 0 && i < list.assets.size())
                album.items.append(i);
        }
        list.albums.append(album);
    }
    // Entries that are not strings are skipped.
    for (const QJsonValue& note : root.value(QStringLiteral("notes")).toArray())
        if (note.isString())
            list.notes.append(note.toString());
    return list;
}

// For example, {0,59} and {61,61} give "0-59,61-61". An empty list gives an empty string.
QString indexRangesText(const QList<IndexRange>& ranges) {
    QStringList parts;
    for (const IndexRange& r : ranges) parts << QStringLiteral("%1-%2").arg(r.first).arg(r.last);
    return parts.join(QLatin1Char(','));
}

// An empty text splits into one empty part, which has no "-" and so gives nothing. Ranges that
// overlap or are out of order are accepted as they stand.
std::optional<QList<IndexRange>> parseIndexRanges(const QString& text) {
    QList<IndexRange> ranges;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        // Exactly one "-" is required, so "-1-3" (three pieces) is rejected along with a lone "7".
        if (ends.size() != 2)
            return std::nullopt;
        const IndexRange r{ends[0].toInt(&firstOk), ends[1].toInt(&lastOk)};
        // "5-3" is rejected because last is below first, and "a-3" because it does not parse.
        if (!firstOk || !lastOk || r.first < 0 || r.last < r.first)
            return std::nullopt;
        ranges.append(r);
    }
    return ranges;
}

// The list is taken by value so it can be sorted in place. For [5,3,4,7,7], the sort gives
// [3,4,5,7,7] and the result is {3,5},{7,7}.
QList<IndexRange> rangesOf(QList<int> indices) {
    std::sort(indices.begin(), indices.end());
    QList<IndexRange> ranges;
    for (const int i : indices) {
        // last + 1 >= i joins an index that is next to the current range or already inside it, so
        // duplicates are absorbed. std::max keeps the range's end when a duplicate lies below it.
        if (!ranges.isEmpty() && ranges.last().last + 1 >= i)
            ranges.last().last = std::max(ranges.last().last, i);
        else
            ranges.append({i, i});
    }
    return ranges;
}

}  // namespace lumidrop
