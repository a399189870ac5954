#pragma once

#include <QLatin1StringView>

namespace lumidrop::localnames {

// The connector's copies of the device files in the installation folder, and the codes that
// announce them in a file list. Both processes must agree on these names.
inline constexpr QLatin1StringView kPhotosSqlite("Pdsq.ant");  // code "1"
// The database's write-ahead log and its index, copied with it: SQLite finds them by these names.
inline constexpr QLatin1StringView kPhotosSqliteWal("Pdsq.ant-wal");
inline constexpr QLatin1StringView kPhotosSqliteShm("Pdsq.ant-shm");
inline constexpr QLatin1StringView kCameraRollList("Pdas.ant");    // code "10"
inline constexpr QLatin1StringView kCameraRollThumbs("Pdst.ant");  // code "8" (158) or "2" (120)
inline constexpr QLatin1StringView kPhotoDatabase("Pdbp.ant");     // code "3"
inline constexpr QLatin1StringView kF3009Thumbs("Pdaq.ant");       // code "4"
inline constexpr QLatin1StringView kF3004Thumbs("Pdap.ant");       // never announced
inline constexpr QLatin1StringView kFetchedPicture("Pdbb.ant");    // written by request 5
inline constexpr QLatin1StringView kCameraFolder("camera/");

inline constexpr char kCodePhotosSqlite[] = "1";
inline constexpr char kCode120x120[] = "2";
inline constexpr char kCodePhotoDatabase[] = "3";
inline constexpr char kCodeF3009[] = "4";
inline constexpr char kCodeBth5[] = "5";
inline constexpr char kCodeF3039[] = "6";
inline constexpr char kCodeBth7[] = "7";
inline constexpr char kCode158x158[] = "8";
inline constexpr char kCodeCameraRollList[] = "10";

// Which device file the connector copies to which local name, and the code announcing it (empty:
// copied but never announced). Tried in this order; a local name already filled by an earlier row
// is not copied again, so the 158x158 Camera Roll thumbnails win over the 120x120 ones.
struct DeviceFileCopy {
    QLatin1StringView devicePath;  // below the device's media folder
    QLatin1StringView localName;
    const char* code;
};
inline constexpr DeviceFileCopy kDeviceFileCopies[] = {
    {QLatin1StringView("PhotoData/Photos.sqlite"), kPhotosSqlite, kCodePhotosSqlite},
    {QLatin1StringView("PhotoData/Thumbnails/158x158.ithmb"), kCameraRollThumbs, kCode158x158},
    {QLatin1StringView("PhotoData/Thumbnails/120x120.ithmb"), kCameraRollThumbs, kCode120x120},
    {QLatin1StringView("Photos/Photo Database"), kPhotoDatabase, kCodePhotoDatabase},
    {QLatin1StringView("Photos/Thumbs/F3009_1.ithmb"), kF3009Thumbs, kCodeF3009},
    {QLatin1StringView("Photos/Thumbs/F3004_1.ithmb"), kF3004Thumbs, ""},
};

// The companions of "PhotoData/Photos.sqlite", copied only together with it.
struct DatabaseCompanion {
    QLatin1StringView suffix;
    QLatin1StringView localName;
};
inline constexpr DatabaseCompanion kPhotosSqliteCompanions[] = {
    {QLatin1StringView("-wal"), kPhotosSqliteWal},
    {QLatin1StringView("-shm"), kPhotosSqliteShm},
};

// Every local file that holds one device's data in the installation folder (the camera folder
// aside): what a newly arrived device does not provide must not stay behind.
inline constexpr QLatin1StringView kDeviceDataFiles[] = {
    kPhotosSqlite,  kPhotosSqliteWal, kPhotosSqliteShm, kCameraRollList, kCameraRollThumbs,
    kPhotoDatabase, kF3009Thumbs,     kF3004Thumbs,     kFetchedPicture,
};

}  // namespace lumidrop::localnames
