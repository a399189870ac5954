#pragma once

#include <QLatin1StringView>

namespace lumidrop::localnames {

// The connector's copies of the device files in the installation folder, and the codes that
// announce them in a file list. Both processes must agree on these names.
inline constexpr QLatin1StringView kPhotosSqlite("Pdsq.ant");      // code "1"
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

}  // namespace lumidrop::localnames
