#pragma once

#include "connector/ConnectorLog.h"
#include "connector/DeviceSource.h"
#include "connector/LocalCache.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/ConnectorProtocol.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace lumidrop {

// Copies a newly reached device's library files into the data folder under their local names,
// fills the camera folder from DCIM/, removes the local files this device did not provide, and
// gives the file list that announces what arrived.
//
// A phone of today (no Camera Roll thumbnail cache, no ".THM" beside its photos, and either an
// asset table in Photos.sqlite or pictures and videos in DCIM/) gets no camera-folder copies: its
// originals stay on the phone, and its Camera Roll is listed for tiles made from byte ranges.
class ArrivalCopier {
public:
    ArrivalCopier(DeviceSource& source, QString dataFolder, ConnectorLog& log,
                  const std::atomic_bool& stopping);

    struct Arrival {
        QStringList codes;     // the file list's codes, in order
        bool stopped = false;  // asked to end before the list was complete: no list to send
        // The Camera Roll of a phone of today; nothing for older layouts.
        std::optional<CameraAssets> cameraRoll;
        // That phone's own albums.
        QList<PhoneAlbum> albums;
        // What was refused while listing them.
        QStringList notes;
    };
    // known: the Camera Roll this phone was listed with before, when its database has not
    // changed since (ListingMemory): its camera folders are then not listed again.
    Arrival arrive(const std::optional<CameraRollList>& known = std::nullopt);
    // The file-list reply alone; empty when asked to end.
    QString run() {
        const Arrival arrival = arrive();
        return arrival.stopped ? QString() : protocol::fileListText(arrival.codes);
    }

    // What tells a phone of today from the older layouts.
    struct LayoutSigns {
        bool thumbnailCache = false;  // a Camera Roll thumbnail cache (".ithmb") in PhotoData/
        bool thumbnailFiles = false;  // some ".THM" below DCIM/
        bool media = false;           // pictures or videos of any kind below DCIM/
        bool assetTable = false;      // Photos.sqlite has an asset table
    };
    // A phone of today has neither kind of thumbnails, and has today's media or an asset table.
    // Device folders read by the command-line tool are told apart by the same rule.
    static bool isPhoneOfToday(const LayoutSigns& signs) {
        return !signs.thumbnailCache && !signs.thumbnailFiles && (signs.media || signs.assetTable);
    }

    // The camera folder name of a path below DCIM/ (cameraFolderName of the device link).
    static QString cameraName(const QString& pathBelowDcim);
    // True when the SQLite file at path has neither table "Photo" nor "ZGENERICASSET".
    static bool lacksPhotoTables(const QString& path);

private:
    struct CameraFiles {
        QStringList found;           // ".JPG" and ".THM" paths below DCIM/
        bool hasThumbnails = false;  // some ".THM"
        bool hasMedia = false;       // pictures or videos of any kind
        // Every folder listed on the way, for the Camera Roll's listing to take again.
        QHash<QString, std::vector<DeviceEntry>> listings;
    };
    bool copyFile(const QString& devicePath, const QString& localPath);
    void fillCameraFolder(const CameraFiles& files);
    void keepPhotoTime(const CameraFiles& files, const QString& path, const QString& localPath);
    void collectCameraFiles(const QString& folder, const QString& below, int depth,
                            CameraFiles* files);

    DeviceSource& source_;
    LocalCache cache_;
    ConnectorLog& log_;
    const std::atomic_bool& stopping_;
};

}  // namespace lumidrop
