#pragma once

#include "iPhonecomponent/PhotoDatabaseParser.h"
#include "iPhonecomponent/PhotoLocator.h"
#include "iPhonecomponent/ThumbnailDecoder.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace lumidrop {

// The library component: the photo data model read from the Photo Database, the thumbnail decoders
// and the full-size locator. Everything runs on the user-interface thread. The readers return their
// results by value; the public fields are the data model the views use.
class TiPhone : public QObject {
    Q_OBJECT

public:
    // Mode argument of the locator that asks for the full-resolution file (wanted mode 1000).
    static constexpr int kFullResolutionModeArgument = 987;

    explicit TiPhone(QObject* parent = nullptr);

    // The data folder, ending in "/"; local file names are appended to it directly.
    void setProcessInstalledPath(const QString& path) { FProcessInstalledPath = path; }
    const QString& processInstalledPath() const { return FProcessInstalledPath; }

    // Parses ProcessInstalledPath + "Pdbp.ant". A missing file changes nothing; a file that cannot
    // be read or is damaged leaves the whole data model empty. False, with the reason, in both.
    bool read_photodatabase(QString* error = nullptr);
    // The same for a Photo Database at any path.
    bool readPhotoDatabaseFile(const QString& path, QString* error = nullptr);
    // Empties the data model (the device has gone).
    void clear();

    // The size table: height, width and mode of a picture of `Size` bytes; 0,0,0 when unknown.
    static void GetWidthHeightMode(qint64 Size, int& AHeight, int& AWidth, int& AMode);

    // The record position of image ID; nothing for an ID the database does not hold.
    std::optional<std::uint64_t> recordPosition(qint64 ID) const;

    // Photo Library thumbnails, one call per picture. Mode is in and out: 15 (F3009) or 13 (F3004)
    // is added to it. The bitmap changes only when a picture is found.
    void ReadImageFrom_F3009_1(qint64 ID, int& Mode, QImage& BitmapRGB) const;
    void ReadImageFrom_F3004_1(qint64 ID, int& Mode, QImage& BitmapRGB) const;
    // For a whole grid: the thumbnail file opened once, then one read per image.
    LibraryThumbnailFile openF3009Thumbnails() const;
    std::optional<QImage> libraryThumbnail(const LibraryThumbnailFile& file, qint64 ID,
                                           int wantedMode) const;

    // Camera Roll slots of "Pdst.ant". Throw ThumbnailError when the file is missing or the slot
    // lies wholly or partly past its end.
    void ReadImageFrom_120x120(qint64 ID, QImage& BitmapRGB) const;
    void ReadImageFrom_158x158(qint64 ID, QImage& BitmapRGB) const;
    CameraRollSlotFile openCameraRollThumbnails(const CameraRollSlotKind& kind) const;

    // The full-size locator: for image ID and a Mode argument (987 full resolution, 3, 2, 1) the
    // device file, byte range and paddings of the picture, or why there is none (an unknown ID
    // gives nothing, never another photo's picture). IsiPhoneFullResolution and
    // iPhoneFullResFileExt mirror the result of the last call.
    LocateResult ReadImageDetailByIDAndMode(qint64 ID, int Mode);

    // The photo data model, in the names the rest of the program uses.
    std::array<SectionDescriptor, 3> PhotomhsdList{};
    QByteArray PhotoDatabase;
    QStringList PhotoImagesIDList;
    QStringList PhotoImagesPOSList;
    QList<QStringList> PhotoAlbumsItems;
    QStringList PhotoAlbums;
    bool IsiPhoneFullResolution = false;
    QString iPhoneFullResFileExt;

private:
    void clearLibrary();
    void readLibraryThumbnail(const QString& file, const LibraryThumbnailKind& kind, qint64 ID,
                              int& Mode, QImage& BitmapRGB) const;

    QString FProcessInstalledPath;
    QHash<qint64, std::uint64_t> FRecordById;
};

// The mode argument of the locator for a resolution choice 1..4 (987, 3, 2, 1); 0 otherwise.
int locatorModeForResolution(int resolution);

}  // namespace lumidrop
