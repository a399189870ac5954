#pragma once

#include <QStringView>

namespace lumidrop {

// A translatable text: its line in the language file and the English text used when that line is
// missing or empty. One id may be fetched with different defaults at different places.
struct TextId {
    int id;
    QStringView def;
};

inline constexpr TextId kTextFile{0, u"File"};
inline constexpr TextId kTextCopy{1, u"Copy"};
inline constexpr TextId kTextWaitingForIPhone{3, u"Waiting For iPhone"};
inline constexpr TextId kTextStop{4, u"Stop"};
inline constexpr TextId kTextSelectAll{5, u"Select All"};
inline constexpr TextId kTextInvertSelect{6, u"Invert Select"};
inline constexpr TextId kTextClearSelect{7, u"Clear Select"};
inline constexpr TextId kTextSelectAlbums{8, u"Select Albums"};
inline constexpr TextId kTextCheckUpdate{10, u"Check Update"};
inline constexpr TextId kTextHelp{11, u"Help"};
inline constexpr TextId kTextOk{13, u"Ok"};
inline constexpr TextId kTextClose{14, u"Close"};
inline constexpr TextId kTextPhotoLibrary{15, u"Photo Library"};
inline constexpr TextId kTextCameraRoll{16, u"Camera Roll"};
inline constexpr TextId kTextBackupResolution{17, u"backup resolution"};
inline constexpr TextId kTextBackupFormat{19, u"backup format"};
inline constexpr TextId kTextRemindMeLater{20, u"Remind Me Later"};
inline constexpr TextId kTextClickCameraRoll{21, u"Click 'Camera Roll' to get camera photo"};
inline constexpr TextId kTextNoImageInCamera{22, u"No Image In Your iPhone Camera."};
inline constexpr TextId kTextWaitingFor{23, u"Waiting for"};
inline constexpr TextId kTextNoImageInLibrary{24, u"No image in your iPhone Photo Library"};
inline constexpr TextId kTextReadingPhotos{25, u"Reading iPhone photos"};
inline constexpr TextId kTextPhotosInAlbum{26, u"photos in album"};
// Camera folder or older photo table.
inline constexpr TextId kTextPhotosInCamera{27, u"Photos in iPhone Camera."};
// A view built from the asset table.
inline constexpr TextId kTextPhotosInIPhone{27, u"Photos in iPhone."};
inline constexpr TextId kTextCopying{28, u"Copying"};
inline constexpr TextId kTextOf{29, u"of"};
// Copy progress of camera photo files (request 6).
inline constexpr TextId kTextFilesDot{30, u"files."};
// Copy progress of library pictures (request 5).
inline constexpr TextId kTextFiles{30, u"files"};
inline constexpr TextId kTextConnectedReading{31, u"iPhone connected, reading data..."};
// Status line when the device goes away.
inline constexpr TextId kTextConnectionLost{32, u"iPhone Connection Lost."};
// Message box when copying is asked for with no device.
inline constexpr TextId kTextConnectionLostBox{32, u"iPhone connection lost"};
inline constexpr TextId kTextCopyFinished{33, u"Copy Finished"};
inline constexpr TextId kTextCopyTerminated{34, u"Copy Terminated"};
inline constexpr TextId kTextCopyFinishedOpenDir{36, u"Copy finished, open directory?"};
// The report's caption for a job that was stopped before its last photo.
inline constexpr TextId kTextCopyStoppedOpenDir{64, u"Copy stopped, open directory?"};
inline constexpr TextId kTextOpenDirectory{37, u"Open Directory"};
inline constexpr TextId kTextNoPhotoSelected{
    57, u"You Had Not Select Any Photo to Copy, Please Click Photos to Select."};
// Status line when the connector process ended without being asked to.
inline constexpr TextId kTextConnectorRestarting{60, u"iPhone link ended; reconnecting..."};
inline constexpr TextId kTextConnectorFailed{61, u"iPhone link keeps failing; see the log"};
// Hints of the Copy controls while they are not available.
inline constexpr TextId kTextCopyNeedsIPhone{62, u"Connect your iPhone to copy its photos"};
inline constexpr TextId kTextCopyNeedsSelection{63, u"Select the photos to copy first"};
// Tooltips of the marked tiles of a phone of today's Camera Roll.
inline constexpr TextId kTextLivePhoto{240, u"Live Photo"};
inline constexpr TextId kTextVideo{241, u"Video"};
inline constexpr TextId kTextOnlyInICloud{242, u"only in iCloud"};

}  // namespace lumidrop
