#pragma once

// Writes a real iPhone-model Photo Database and its thumbnail files with libgpod, the independent
// writer the reader is checked against.

#include <QDir>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <gpod/itdb.h>

namespace lumidrop::testing {

struct LibgpodAlbum {
    QString name;
    QList<int> photos;  // indexes into the picture list
};

// Adds every picture file as a photo of a device at `mountPoint` (model xA501), makes the albums
// and writes the database. Returns an empty string or libgpod's error.
inline QString writeLibgpodDevice(const QString& mountPoint, const QStringList& pictures,
                                  const QList<LibgpodAlbum>& albums) {
    QDir().mkpath(mountPoint + "/iPod_Control/Device");
    const QByteArray mp = QFile::encodeName(mountPoint);
    Itdb_PhotoDB* db = itdb_photodb_create(mp.constData());
    if (!db)
        return QStringLiteral("itdb_photodb_create failed");
    itdb_device_set_sysinfo(db->device, "ModelNumStr", "xA501");
    GError* error = nullptr;
    QString message;
    QList<Itdb_Artwork*> photos;
    for (const QString& picture : pictures) {
        Itdb_Artwork* artwork =
            itdb_photodb_add_photo(db, QFile::encodeName(picture).constData(), -1, 0, &error);
        if (!artwork)
            break;
        photos.append(artwork);
    }
    if (!error) {
        for (const LibgpodAlbum& album : albums) {
            Itdb_PhotoAlbum* a =
                itdb_photodb_photoalbum_create(db, album.name.toUtf8().constData(), -1);
            for (int index : album.photos)
                itdb_photodb_photoalbum_add_photo(db, a, photos[index], -1);
        }
        itdb_photodb_write(db, &error);
    }
    if (error) {
        message = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    itdb_photodb_free(db);
    return message;
}

}  // namespace lumidrop::testing
