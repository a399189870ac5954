#pragma once

#include "devicelink/PhotoItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace lumidrop {

// One tile of a phone's Camera Roll, as the connector lists it.
struct CameraAsset {
    enum class Kind { Photo, Video, LivePhoto };

    QString devicePath;     // "DCIM/100APPLE/IMG_0001.HEIC"
    QString companionPath;  // a Live Photo's video ("DCIM/100APPLE/IMG_0001.MOV"); else empty
    Kind kind = Kind::Photo;
    std::int64_t size = -1;                  // of the original; -1 when it is not on the phone
    std::int64_t modifiedMs = 0;             // the original's modification time, ms since 1970 UTC
    std::optional<std::int64_t> capturedMs;  // when the database says it was taken
    // The offset from UTC of the local time where it was taken (the database's time zone, else
    // the file's EXIF), in seconds; names by date use it. Nothing when neither says.
    std::optional<int> captureOffsetSeconds;
    double durationSeconds = 0;
    QString uuid;
    int width = 0;  // the sides as the photo is seen (its orientation applied); 0 when unknown
    int height = 0;
    int orientation = 0;  // EXIF value the database keeps; 0 when unknown
    // In the database, but the file is not on the phone (iCloud keeps the original).
    bool originalMissing = false;
    // Edited on the phone: its rendered result under PhotoData/Mutations (a Live Photo's edited
    // video beside it); empty when the phone keeps none.
    QString editedPath;
    std::int64_t editedSize = -1;
    std::int64_t editedModifiedMs = 0;
    QString editedCompanionPath;
    // The frame a burst's tile shows (the one picked, else the first) carries the other frames.
    QList<BurstFrame> burstFrames;
    bool burstPicked = false;

    bool isBurst() const { return !burstFrames.isEmpty(); }

    friend bool operator==(const CameraAsset&, const CameraAsset&) = default;
};

using CameraAssets = QList<CameraAsset>;

// One of the phone's own albums: its title and the indexes of its assets in the Camera Roll list.
struct PhoneAlbum {
    QString title;
    QList<int> items;
    // One of the Photos app's own collections ("favorites", "videos", ...); empty for the user's.
    QString collection;
    friend bool operator==(const PhoneAlbum&, const PhoneAlbum&) = default;
};

// The Camera Roll list the connector writes into the data folder ("Pdas.ant", announced by the
// file-list code "10"): the assets in display order and, for each, the name of its tile in the
// thumbnail folder. A tile's file appears there complete, when a thumbnail reply names its index.
struct CameraRollList {
    static constexpr int kVersion = 1;
    // A capture's offset from UTC is at most this (time zones lie within 14 hours of it).
    static constexpr int kMaxOffsetSeconds = 14 * 3600;

    QString thumbnailFolder;  // absolute, ending in "/"
    CameraAssets assets;
    QStringList thumbnailNames;  // one per asset
    // The Photos app's own collections that are not empty (Favorites, Videos, ...), then the
    // user's albums in title order.
    QList<PhoneAlbum> albums;
    // What the connector refused or read otherwise than written while listing (a view where a
    // table should be, a row cap reached), a line each, for the user to hear of.
    QStringList notes;

    QByteArray toJson() const;
    // Nothing when the text is not such a list; entries whose path is empty are dropped.
    static std::optional<CameraRollList> fromJson(QByteArrayView json);
};

// The grid's photo for an asset of the list, at its index (the list's, or an album's place) and
// chosen in that album (empty for none): what the window selects and the command line imports.
PhotoItem photoItemOf(const CameraAsset& asset, int index, const QString& album = {});

// The index ranges of a thumbnail reply: "0-59,61-61" (a single index is written as a range too,
// so the text never reads as one of the one-character replies).
struct IndexRange {
    int first = 0;
    int last = 0;
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};
QString indexRangesText(const QList<IndexRange>& ranges);
// Nothing for a text that is not such a list.
std::optional<QList<IndexRange>> parseIndexRanges(const QString& text);
// The sorted indices joined into ranges.
QList<IndexRange> rangesOf(QList<int> indices);

}  // namespace lumidrop
