#pragma once

#include "iPhonecomponent/PhotoDatabaseParser.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

namespace lumidrop {

// The library component: the photo data model read from the Photo Database, the user's selection,
// the thumbnail decoders and the full-size locator. Everything runs on the user-interface thread.
class TiPhone : public QObject {
    Q_OBJECT

public:
    // Mode argument of the locator that asks for the full-resolution file (wanted mode 1000).
    static constexpr int kFullResolutionModeArgument = 987;

    explicit TiPhone(QObject* parent = nullptr);

    // The data folder, ending in "/"; local file names are appended to it directly.
    void setProcessInstalledPath(const QString& path) { FProcessInstalledPath = path; }
    const QString& processInstalledPath() const { return FProcessInstalledPath; }

    // Parses ProcessInstalledPath + "Pdbp.ant". A missing file changes nothing; a corrupt one
    // leaves what was read before the damage.
    void read_photodatabase();
    // The same for a Photo Database at any path; false when the file is missing or unreadable.
    bool readPhotoDatabaseFile(const QString& path);

    // The size table: height, width and mode of a picture of `Size` bytes; 0,0,0 when unknown.
    static void GetWidthHeightMode(qint64 Size, int& AHeight, int& AWidth, int& AMode);

    // Photo Library thumbnails. Mode is in and out: 15 (F3009) or 13 (F3004) is added to it and the
    // sum is the wanted mode. On any failure the bitmap keeps its content; a non-null bitmap is
    // converted to 24 bits per pixel. The *From variants read another thumbnail file.
    void ReadImageFrom_F3009_1(qint64 ID, int& Mode, QImage& BitmapRGB);
    void ReadImageFrom_F3004_1(qint64 ID, int& Mode, QImage& BitmapRGB);
    bool ReadImageFrom_F3009_1From(const QString& file, qint64 ID, int& Mode, QImage& BitmapRGB);
    bool ReadImageFrom_F3004_1From(const QString& file, qint64 ID, int& Mode, QImage& BitmapRGB);

    // Camera Roll slots of "Pdst.ant". Throw ThumbnailError when the file is missing or the slot
    // lies wholly or partly past its end.
    void ReadImageFrom_120x120(qint64 ID, QImage& BitmapRGB);
    void ReadImageFrom_158x158(qint64 ID, QImage& BitmapRGB);

    // The full-size locator. Finds, for image ID and a Mode argument (987 full resolution, 3, 2,
    // 1), the device file, byte range and paddings of the picture. The paddings are those of the
    // last examined container; APath, AOffset and ASize change only when a container is accepted,
    // which the result tells. Sets IsiPhoneFullResolution, and iPhoneFullResFileExt when it is
    // true.
    bool ReadImageDetailByIDAndMode(qint64 ID, int Mode, QString& APath, qint64& AOffset,
                                    qint64& ASize, int& VerticalPadding, int& HorizonPadding);

    // The photo data model, in the names the rest of the program uses.
    std::array<SectionDescriptor, 3> PhotomhsdList{};
    QByteArray PhotoDatabase;
    QStringList PhotoImagesIDList;
    QStringList PhotoImagesPOSList;
    QList<QStringList> PhotoAlbumsItems;
    QStringList PhotoAlbums;
    QStringList PhotoImagesSelectList;
    bool IsiPhoneFullResolution = false;
    QString iPhoneFullResFileExt;

private:
    QString FProcessInstalledPath;
};

// The mode argument of the locator for a resolution choice 1..4 (987, 3, 2, 1); 0 otherwise.
int locatorModeForResolution(int resolution);

// Extension of a device file, dot included: from the last "." of its file name on; empty when the
// file name has no dot.
QString deviceFileExtension(const QString& devicePath);

}  // namespace lumidrop
