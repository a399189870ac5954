#pragma once

#include "platform/LeReader.h"

#include <QByteArray>
#include <QString>

namespace lumidrop {

// What the demo device writes into a photo's EXIF block.
struct ExifFields {
    int orientation = 1;
    QString make = QStringLiteral("Apple");
    QString model = QStringLiteral("iPhone 15");
    QString dateTimeOriginal;          // "YYYY:MM:DD HH:MM:SS"
    QString offsetTimeOriginal;        // "+02:00"
    QString artist;                    // IFD0's Artist; none when empty
    bool location = false;             // a GPS IFD with a position, as phones write
    QByteArray thumbnailJpeg;          // IFD1's JPEG thumbnail; none when empty
    ByteOrder order = ByteOrder::Big;  // phones write "MM"
};

// Writes the TIFF-structured EXIF block (IFD0, the EXIF IFD, IFD1 with the thumbnail) and puts it
// into JPEG files as their APP1 segment. Qt and libjpeg write no EXIF, so the demo device does.
class ExifWriter {
public:
    static QByteArray tiff(const ExifFields& fields);
    // The JPEG with an APP1 "Exif" segment right after its start marker; empty when the EXIF
    // block does not fit in one segment or jpeg is not a JPEG.
    static QByteArray insertIntoJpeg(const QByteArray& jpeg, const QByteArray& tiff);
};

}  // namespace lumidrop
