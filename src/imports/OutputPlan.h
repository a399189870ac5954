#pragma once

#include "imports/ImportOptions.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumidrop {

// What the names and folders of a copy are made from.
struct PlanItem {
    enum class Origin {
        DeviceFile,      // a file of the phone's camera folders, named as the phone names it
        CameraFolder,    // a camera-folder tile of the oldest phones (the older name rule)
        LibraryPicture,  // a synchronised library picture, rendered here
    };
    Origin origin = Origin::DeviceFile;
    QString devicePath;  // DeviceFile and CameraFolder: "DCIM/100APPLE/IMG_0001.HEIC"
    int gridIndex = -1;  // LibraryPicture: its tile, today's name
    // LibraryPicture: the rendered file's extension when known (".jpg"); empty leaves it to the
    // writer, which adds its own.
    QString extension;
    std::optional<QDateTime> captured;  // when the photo was taken
    // The offset from UTC of the local time where it was taken, when the phone says; names and
    // folders by date show that local time, else the computer's.
    std::optional<int> captureOffsetSeconds;
    QString album;  // the album it was chosen from; empty for none
};

// The rules that give each copy its place below the chosen folder, without widgets or files:
//
// - Names "as on the phone": the device's file name ("IMG_0001.HEIC"); the oldest phones'
//   camera-folder tiles keep their older name ("100APPLEIMG_0001.JPG"), library pictures their
//   tile number. "Date and time": the capture time in the photo's own local time (where it was
//   taken, when the phone says; else the computer's), "2026-07-04 12.30.05" and the original's
//   extension; a photo whose time is not known keeps its phone name. Year and month folders
//   follow the same local time.
// - Subfolders: none, the capture year ("2026"), year and month ("2026-07") or the album's title;
//   a photo without a capture time (or without an album) goes in the chosen folder itself.
// - "Convert HEIC to JPEG": a HEIC (or HEIF) original's copy gets the extension ".JPG".
// - Within one job no two copies get the same name (letter case ignored, for folders on file
//   systems that ignore it): the second one of a name gets " (1)", the next " (2)"..., in the
//   order of capture time, then device path, so the same photos get the same names whatever order
//   they were chosen in.
// - Every part is one plain name: whatever the device's file names or album titles hold ("/",
//   "..", control characters, a leading "."), the path never leaves the chosen folder.
class OutputPlan {
public:
    explicit OutputPlan(ImportOptions options) : options_(options) {}

    // The relative path of one copy, "2026/2026-07-04 12.30.05.HEIC", without the numbering.
    QString relativePath(const PlanItem& item) const;
    // The relative paths of a job's copies, in the order given, numbered where names meet.
    QStringList relativePaths(const QList<PlanItem>& items) const;

private:
    ImportOptions options_;
};

// The date-and-time name of a capture time, in the local time of the given offset from UTC, else
// in the computer's: "2026-07-04 12.30.05".
QString dateTimeName(const QDateTime& captured, std::optional<int> offsetSeconds = std::nullopt);

// A name that is one plain entry of a folder: "/", "\" and control characters become "_", a
// leading "." becomes "_" (no hidden names, no "." or ".."), spaces and dots at the ends are
// dropped, and a name longer than 200 bytes of UTF-8 is cut before its extension. Empty when
// nothing is left.
QString safeFileName(const QString& name);

// The path of a Live Photo's video beside its photo's copy: the photo's relative path with the
// video's extension ("2026/IMG_0001.HEIC" and "DCIM/100APPLE/IMG_0001.MOV" give
// "2026/IMG_0001.MOV").
QString companionRelativePath(const QString& photoRelativePath, const QString& companionDevicePath);

// folder + "/" + relativePath when every part of relativePath is a plain name (nothing empty,
// ".", ".." or holding a NUL); empty otherwise. The last check before a path is written.
QString outputPathInside(const QString& folder, const QString& relativePath);

// The older camera-folder name: the device path with every "DCIM" removed (letter case ignored),
// then every "/" removed, so DCIM/100APPLE/IMG_0001.JPG becomes 100APPLEIMG_0001.JPG. A path whose
// file name has no extension (a camera-folder tile) gets ".JPG", the file the connector copies for
// it. Whatever the path holds, the result is a plain name inside the folder.
QString cameraOutputName(const QString& devicePath);

// folder + "/" + name with doubled separators collapsed; a network folder ("//server/share")
// keeps its two leading separators.
QString joinOutputPath(const QString& folder, const QString& name);

}  // namespace lumidrop
