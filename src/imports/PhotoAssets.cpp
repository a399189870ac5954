#include "imports/PhotoAssets.h"

namespace lumidrop {

ImportAsset importAssetOf(const PhotoItem& photo) {
    ImportAsset asset;
    asset.devicePath = photo.devicePath;
    asset.companionPath = photo.companionPath;
    asset.size = photo.size;
    asset.modifiedMs = photo.modifiedMs;
    if (photo.capturedMs != 0)
        asset.capturedMs = photo.capturedMs;
    asset.captureOffsetSeconds = photo.captureOffsetSeconds;
    asset.uuid = photo.uuid;
    asset.originalMissing = photo.originalMissing;
    asset.album = photo.album;
    asset.imageId = photo.imageId;
    asset.gridIndex = photo.gridIndex;
    if (photo.kind == PhotoItem::Kind::LibraryPhoto)
        asset.origin = PlanItem::Origin::LibraryPicture;
    else
        asset.origin =
            photo.phoneNamed ? PlanItem::Origin::DeviceFile : PlanItem::Origin::CameraFolder;
    return asset;
}

ImportAssets importAssetsOf(const CameraRollList& list) {
    ImportAssets assets;
    assets.reserve(list.assets.size());
    for (const CameraAsset& a : list.assets) {
        ImportAsset asset;
        asset.devicePath = a.devicePath;
        asset.companionPath = a.companionPath;
        asset.size = a.size;
        asset.modifiedMs = a.modifiedMs;
        asset.capturedMs = a.capturedMs;
        asset.captureOffsetSeconds = a.captureOffsetSeconds;
        asset.uuid = a.uuid;
        asset.originalMissing = a.originalMissing;
        asset.origin = PlanItem::Origin::DeviceFile;
        assets.append(asset);
    }
    return assets;
}

QList<ImportAlbum> importAlbumsOf(const CameraRollList& list) {
    QList<ImportAlbum> albums;
    for (const PhoneAlbum& album : list.albums) {
        ImportAlbum a{album.title, {}};
        for (const int item : album.items)
            if (item >= 0 && item < list.assets.size() && !a.items.contains(item))
                a.items.append(item);
        albums.append(a);
    }
    return albums;
}

bool CopiedPhotos::isCopied(const PhotoItem& photo) const {
    const QString key = importAssetOf(photo).memoryKey();
    // A Live Photo is copied with its video only; one whose video is gone is new again.
    return keys_.contains(key) &&
           (photo.companionPath.isEmpty() || keys_.contains(assetkey::companion(key)));
}

QList<int> CopiedPhotos::copied(const PhotoItems& items) const {
    QList<int> indexes;
    for (const PhotoItem& item : items)
        if (isCopied(item))
            indexes.append(item.gridIndex);
    return indexes;
}

QList<int> CopiedPhotos::fresh(const PhotoItems& items) const {
    QList<int> indexes;
    for (const PhotoItem& item : items)
        if (!item.originalMissing && !isCopied(item))
            indexes.append(item.gridIndex);
    return indexes;
}

}  // namespace lumidrop
