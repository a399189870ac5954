#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace lumidrop {

// One frame of a burst beside the frame its tile shows: copied as a photo of its own.
struct BurstFrame {
    QString devicePath;
    qint64 size = -1;  // -1 when the file is not on the phone
    qint64 modifiedMs = 0;
    std::optional<qint64> capturedMs;
    QString uuid;
    bool picked = false;  // kept by the user (or by the phone) among the burst's frames

    friend bool operator==(const BurstFrame&, const BurstFrame&) = default;
};

// One photo of the device as the grid shows it and the copy job takes it: the browser hands the
// selection over as a list of these, so nothing downstream reads the grid or parses text.
struct PhotoItem {
    // How the photo reaches the computer: a synchronised library picture is fetched as a byte
    // range of a thumbnail file and rendered here; a camera file is copied whole from the device.
    enum class Kind { LibraryPhoto, CameraFile };

    // Every field has its default, so an item may be written with its first fields alone.
    int gridIndex = -1;    // the tile's index in the grid (library output names use it)
    QString devicePath{};  // the device file (camera files); empty for library pictures
    qint64 imageId = 0;    // the Photo Database image ID (library pictures)
    Kind kind = Kind::CameraFile;

    // Camera files of a phone of today (its Camera Roll list); empty or zero otherwise.
    QString companionPath{};       // a Live Photo's video, copied beside its photo
    bool originalMissing = false;  // only in iCloud: nothing on the phone to copy
    bool video = false;            // never rendered at another size or converted
    // A photo the connector can decode and write at another size (a phone of today's Camera
    // Roll); the oldest phones' camera files are copied as they are.
    bool renderable = false;
    qint64 size = -1;       // of the original, when known
    qint64 capturedMs = 0;  // when it was taken (ms since 1970 UTC); 0 when unknown
    // The offset from UTC of the local time where it was taken, in seconds, when the phone says:
    // names by date show the photo's own local time.
    std::optional<int> captureOffsetSeconds{};
    qint64 modifiedMs = 0;  // the original's modification time on the phone; 0 when unknown
    QString uuid{};         // the asset's identity on the phone
    int width = 0;          // the picture's sides as seen (after its orientation); 0 when unknown
    int height = 0;
    QString album{};        // the phone's album it was chosen in; empty for none
    // An item of a phone of today's Camera Roll: its copy is named as the phone names it
    // ("IMG_0001.HEIC"); the oldest phones' camera-folder tiles keep the older name rule.
    bool phoneNamed = false;
    // Edited on the phone: the picture as the phone shows it ("PhotoData/Mutations/.../
    // FullSizeRender.jpg") and, for a Live Photo whose video was edited too, that video.
    QString editedPath{};
    QString editedCompanionPath{};
    qint64 editedSize = -1;
    // A burst shown as one tile: its other frames, and whether the frame shown was kept.
    QList<BurstFrame> burstFrames{};
    bool burstPicked = false;

    friend bool operator==(const PhotoItem&, const PhotoItem&) = default;
};

using PhotoItems = QList<PhotoItem>;

// A capture time as the photo's place showed it, when its offset from UTC is known (the phone
// keeps each photo's time zone); else in the computer's local time.
inline QDateTime photoLocalTime(const QDateTime& captured, std::optional<int> offsetSeconds) {
    return offsetSeconds ? captured.toOffsetFromUtc(*offsetSeconds) : captured.toLocalTime();
}
inline QDateTime photoLocalTime(qint64 capturedMs, std::optional<int> offsetSeconds) {
    return photoLocalTime(QDateTime::fromMSecsSinceEpoch(capturedMs, Qt::UTC), offsetSeconds);
}

}  // namespace lumidrop
