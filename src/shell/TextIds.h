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
// The File menu's command that selects the photos never copied before (ids 250 to 269).
inline constexpr TextId kTextSelectNew{250, u"Select New"};
// File menu: choose among the phones plugged in (while two or more are).
inline constexpr TextId kTextChoosePhoneMenu{251, u"Choose iPhone..."};

// The phone connection's states (ids 160 to 199).
// Status line when a named phone is reached; %1 its name.
inline constexpr TextId kTextPhoneConnectedReading{160, u"%1 connected, reading data..."};
// Status line when usbmuxd reports no phone for a few seconds.
inline constexpr TextId kTextConnectCable{161, u"Connect your iPhone with a data cable"};
// Status line while a phone usbmuxd reports is not ready yet.
inline constexpr TextId kTextPhoneWaiting{162, u"iPhone found, waiting for it to be ready..."};
inline constexpr TextId kTextUnlockPhone{163, u"Unlock your iPhone"};
inline constexpr TextId kTextTapTrust{164, u"Tap Trust on your iPhone"};
inline constexpr TextId kTextTrustDenied{165, u"iPhone did not trust this computer"};
inline constexpr TextId kTextPairingInvalid{166, u"iPhone no longer knows this computer"};
inline constexpr TextId kTextMediaRefused{167, u"iPhone refused access to its photos"};
inline constexpr TextId kTextServiceNotRunning{168, u"iPhone service (usbmuxd) is not running"};
// Status line when a phone has not got ready within the wait limit.
inline constexpr TextId kTextPhoneStuck{169, u"iPhone does not answer"};
// Status line of a connector that says only that the phone refused us ("9").
inline constexpr TextId kTextNotAuthorized{170, u"iPhone is not authorized"};
inline constexpr TextId kTextChoosePhone{172, u"Several iPhones: choose one"};
// Notice panel texts; %1 the phone's name.
inline constexpr TextId kTextServiceNotRunningNotice{
    175,
    u"The iPhone service (usbmuxd) is not running, so no iPhone can be reached. Start it here, or "
    u"in a terminal: sudo systemctl start usbmuxd"};
inline constexpr TextId kTextLockedNotice{
    176, u"%1 is locked. Unlock it with its passcode; its photos appear by themselves."};
inline constexpr TextId kTextTrustPendingNotice{
    177,
    u"%1 asks whether to trust this computer. Tap Trust on the iPhone and enter its passcode."};
inline constexpr TextId kTextTrustDeniedNotice{
    178, u"%1 did not trust this computer. Click Try Again, then tap Trust on the iPhone."};
inline constexpr TextId kTextPairingInvalidNotice{
    179,
    u"%1 no longer knows this computer (its pairing was reset). Click Pair Again, then tap Trust "
    u"on the iPhone."};
inline constexpr TextId kTextMediaRefusedNotice{
    180,
    u"%1 does not let this computer read its photos. Restart the iPhone, plug it in again and "
    u"click Try Again."};
// %2 the wait limit in seconds, %3 what the phone last answered.
inline constexpr TextId kTextStuckNotice{181,
                                         u"%1 has not answered for %2 seconds (%3). Unplug it, "
                                         u"restart it, plug it in again and click Try Again."};
inline constexpr TextId kTextNotAuthorizedNotice{
    182,
    u"Your iPhone has not let this computer in. Unlock it and tap Trust, then click Try Again."};
// Notice panel buttons.
inline constexpr TextId kTextStartService{185, u"Start the iPhone service"};
inline constexpr TextId kTextTryAgain{186, u"Try Again"};
inline constexpr TextId kTextPairAgain{187, u"Pair Again"};
// The phone chooser.
inline constexpr TextId kTextChooserTitle{190, u"Choose an iPhone"};
inline constexpr TextId kTextChooserText{
    191, u"Several iPhones are plugged in. Which one do you want to copy from?"};
// A phone whose name is not known, at the start of a sentence.
inline constexpr TextId kTextYourPhone{192, u"Your iPhone"};
inline constexpr TextId kTextUseThisPhone{193, u"Use This iPhone"};
// Import progress, its report and the Options dialog (ids 200 to 239).
inline constexpr TextId kTextSecondsLeft{200, u"%1 s left"};
inline constexpr TextId kTextMinutesLeft{201, u"%1 min left"};
inline constexpr TextId kTextHoursMinutesLeft{202, u"%1 h %2 min left"};
inline constexpr TextId kTextHoursLeft{203, u"%1 h left"};
inline constexpr TextId kTextRateMegabytes{204, u"%1 MB/s"};
inline constexpr TextId kTextRateKilobytes{205, u"%1 KB/s"};
inline constexpr TextId kTextDurationSeconds{206, u"%1 s"};
inline constexpr TextId kTextDurationMinutes{207, u"%1 min %2 s"};
inline constexpr TextId kTextDurationHours{208, u"%1 h %2 min"};
inline constexpr TextId kTextReportCopied{209, u"Photos copied: %1 (%2) in %3."};
inline constexpr TextId kTextReportAlreadyThere{210, u"Already in the folder: %1."};
inline constexpr TextId kTextReportFailed{211, u"Not copied: %1 (see the log)."};
inline constexpr TextId kTextReportICloudOnly{212, u"Only in iCloud, not copied: %1."};
inline constexpr TextId kTextOptionsMenu{213, u"Options..."};
inline constexpr TextId kTextOptionsTitle{214, u"Options"};
inline constexpr TextId kTextFileNames{215, u"File names"};
inline constexpr TextId kTextNamesAsOnPhone{216, u"As on the phone (IMG_0001.HEIC)"};
inline constexpr TextId kTextNamesDateTime{217, u"Date and time (2026-07-04 12.30.05.HEIC)"};
inline constexpr TextId kTextSubfolders{218, u"Subfolders"};
inline constexpr TextId kTextFoldersNone{219, u"None"};
inline constexpr TextId kTextFoldersYear{220, u"Year (2026)"};
inline constexpr TextId kTextFoldersYearMonth{221, u"Year and month (2026-07)"};
inline constexpr TextId kTextFoldersAlbum{222, u"Album name"};
inline constexpr TextId kTextConvertHeic{223, u"Convert HEIC to JPEG"};
inline constexpr TextId kTextOptionsNotSaved{224, u"The options could not be saved: %1"};
inline constexpr TextId kTextReportLeftOut{225, u"Copied before, left out: %1."};
// The phone's own albums (ids 270 to 289).
inline constexpr TextId kTextAllPhotos{270, u"All Photos"};
// What the desktop could not open, said to the user with the address or path (ids 290 to 292).
inline constexpr TextId kTextNoBrowser{
    290, u"No web browser could be started on this desktop. Open this address yourself:"};
inline constexpr TextId kTextNoFileManager{
    291, u"No file manager could be started on this desktop. The folder is here:"};
inline constexpr TextId kTextNoDocumentViewer{
    292, u"No program could be started on this desktop to show this document. The file is here:"};
inline constexpr TextId kTextKeepLocation{293,
                                          u"Keep the location (GPS) and the author in the JPEG"};
inline constexpr TextId kTextKeepLocationNote{
    294, u"Off by default: the JPEG then keeps only the photo's date and camera."};
inline constexpr TextId kTextDeviceFolderMissing{
    295, u"The device folder %1 does not exist; waiting for it"};
inline constexpr TextId kTextServiceNotStarted{
    296, u"The iPhone service could not be started (%1). Start it in a terminal: %2"};
inline constexpr TextId kTextNothingNew{297, u"No new photos: all shown were copied before"};

// What a phone of today shows: its edited photos and bursts in the Options (ids 298 to 302).
inline constexpr TextId kTextEditedPhotos{298, u"Photos edited on the phone"};
inline constexpr TextId kTextVersionsOriginals{299, u"The originals"};
inline constexpr TextId kTextVersionsAsSeen{300, u"As seen on the phone"};
inline constexpr TextId kTextVersionsBoth{301, u"Both (the edit beside the original)"};
inline constexpr TextId kTextAllBurstFrames{302, u"Every frame of a burst"};
// A tile's hint and the selection on the status line (ids 303 to 307; kinds also 240 to 242).
inline constexpr TextId kTextHintTaken{303, u"Taken %1"};
inline constexpr TextId kTextKindPhoto{304, u"Photo"};
inline constexpr TextId kTextKindBurst{305, u"Burst of %1 photos"};
inline constexpr TextId kTextKindEdited{306, u"edited on the phone"};
inline constexpr TextId kTextSelectedPhotos{307, u"%1 selected (%2)"};
// The preview window (ids 308 to 312).
inline constexpr TextId kTextPreviewTitle{308, u"Preview"};
inline constexpr TextId kTextPreviewCamera{309, u"Camera: %1"};
inline constexpr TextId kTextPreviewLoading{310, u"Loading..."};
inline constexpr TextId kTextPreviewFailed{311, u"The photo cannot be shown: %1"};
inline constexpr TextId kTextPreviewSelected{312, u"Selected"};
// The Photos app's own collections, listed after All Photos (ids 313 to 320).
inline constexpr TextId kTextFavorites{313, u"Favorites"};
inline constexpr TextId kTextVideos{314, u"Videos"};
inline constexpr TextId kTextLivePhotos{315, u"Live Photos"};
inline constexpr TextId kTextScreenshots{316, u"Screenshots"};
inline constexpr TextId kTextSelfies{317, u"Selfies"};
inline constexpr TextId kTextPanoramas{318, u"Panoramas"};
inline constexpr TextId kTextBursts{319, u"Bursts"};
inline constexpr TextId kTextRecentlyAdded{320, u"Recently Added"};
// The status line for a selection whose sizes the device does not give (the Photo Library).
inline constexpr TextId kTextSelectedPhotosCount{321, u"%1 selected"};

}  // namespace lumidrop
