#pragma once

#include <QString>

namespace lumidrop {

// How copies are named in the chosen folder.
enum class OutputNames {
    AsOnPhone = 0,  // the device's file name ("IMG_0001.HEIC")
    DateTime = 1,   // the capture time ("2026-07-04 12.30.05.HEIC")
};

// The subfolder of the chosen folder each copy goes to.
enum class OutputFolders {
    None = 0,
    Year = 1,       // "2026"
    YearMonth = 2,  // "2026-07"
    Album = 3,      // the album's title
};

// Which version of a photo edited on the phone is copied.
enum class EditedVersions {
    Originals = 0,  // the untouched original
    AsSeen = 1,     // the edit, as the phone shows it, named as the original with its extension
    Both = 2,       // the original, and the edit beside it named "IMG_0001 (edited).JPG"
};

// The user's import choices, as the Options dialog shows them.
struct ImportOptions {
    OutputNames names = OutputNames::AsOnPhone;
    OutputFolders folders = OutputFolders::None;
    bool convertHeicToJpeg = false;
    // A HEIC's JPEG keeps the whole EXIF block, its location (GPS), author and notes included;
    // otherwise only its date and camera fields.
    bool keepLocation = false;
    EditedVersions versions = EditedVersions::Originals;
    bool allBurstFrames = false;  // every frame of a burst, not only those kept

    friend bool operator==(const ImportOptions&, const ImportOptions&) = default;
};

// The choices kept in the settings file (the store of RegistryStore), under their own keys
// "ImportNames" (0 as on the phone, 1 date and time), "ImportFolders" (0 none, 1 year, 2 year and
// month, 3 album), "ConvertHeicToJpeg" and "KeepLocation" (0 or 1), "ImportVersions" (0 originals,
// 1 as seen on the phone, 2 both) and "ImportBurstFrames" (0 those kept, 1 all), each a 32-bit
// integer.
class ImportSettings {
public:
    static constexpr char kNamesKey[] = "ImportNames";
    static constexpr char kFoldersKey[] = "ImportFolders";
    static constexpr char kConvertKey[] = "ConvertHeicToJpeg";
    static constexpr char kKeepLocationKey[] = "KeepLocation";
    static constexpr char kVersionsKey[] = "ImportVersions";
    static constexpr char kBurstKey[] = "ImportBurstFrames";

    // The stored choices; a value that is missing, of the wrong type or out of range takes its
    // default. problem, when given, receives why the file or a value could not be read.
    static ImportOptions read(const QString& storeFile, QString* problem = nullptr);
    // Writes the values; false with the reason in problem when the file cannot be saved.
    static bool write(const QString& storeFile, const ImportOptions& options,
                      QString* problem = nullptr);
};

}  // namespace lumidrop
