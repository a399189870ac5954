#pragma once

#include "devicelink/CameraRollList.h"
#include "devicelink/PhotoItem.h"
#include "imports/ImportAsset.h"
#include "imports/ImportOptions.h"

#include <QList>
#include <QSet>

namespace lumidrop {

// A photo of the window's grid as an import takes it: named by the output plan (a phone of
// today's item as the phone names it, an oldest phone's camera-folder tile by the older rule, a
// library picture by its tile) and known to the memory by its UUID, else its device path with
// size and time, else its Photo Database image ID.
ImportAsset importAssetOf(const PhotoItem& photo);

// The photos a burst's tile stands for, in capture order: the frames kept on the phone (the tile's
// own frame when none is), or every frame when all is set; each a photo of its own. Any other item
// is itself.
PhotoItems burstPhotosOf(const PhotoItem& photo, bool all);
// Every item with its bursts replaced by their photos, in order.
PhotoItems withBurstPhotos(const PhotoItems& items, bool all);

// The assets of a Camera Roll list of a phone of today (the connector's, or one read from a device
// folder the same way), as an import takes them, and its albums (indexes into those assets).
ImportAssets importAssetsOf(const CameraRollList& list);
QList<ImportAlbum> importAlbumsOf(const CameraRollList& list);

// Which photos of a grid the memory counts as copied from one device, and which are new: the
// window's marks, "Select New" and the command line's --new-only, without widgets. A Live Photo
// counts only when both its photo and its video are remembered and still there.
class CopiedPhotos {
public:
    // copiedKeys: the memory's keys of the device's assets whose copies are still on disk.
    // versions: which versions of an edited photo must be remembered for it to count.
    explicit CopiedPhotos(QSet<QString> copiedKeys,
                          EditedVersions versions = EditedVersions::Originals)
        : keys_(std::move(copiedKeys)), versions_(versions) {}

    bool isCopied(const PhotoItem& photo) const;
    // The grid indexes of the items copied before.
    QList<int> copied(const PhotoItems& items) const;
    // The grid indexes of the items never copied that can be copied (an original kept only in
    // iCloud cannot).
    QList<int> fresh(const PhotoItems& items) const;

private:
    bool hasVersion(const QString& key, const QString& companion) const;

    QSet<QString> keys_;
    EditedVersions versions_;
};

}  // namespace lumidrop
