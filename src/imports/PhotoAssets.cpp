/*
 * Turns the window's photos and a phone's Camera Roll list into import assets, expands burst tiles
 * into one photo per frame, and decides which photos the memory counts as copied. importAssetOf
 * copies a photo's fields and picks its plan origin; CopiedPhotos builds its lookup keys from that
 * asset's memoryKey, so both must agree on what identifies a photo. withBurstPhotos runs
 * burstPhotosOf over each item, so bursts should be expanded before names are planned or copies
 * counted per frame.
 */
#include "imports/PhotoAssets.h"

#include <algorithm>

namespace lumidrop {

ImportAsset importAssetOf(const PhotoItem& photo) {
    ImportAsset asset;
    asset.devicePath = photo.devicePath;
    asset.companionPath = photo.companionPath;
    asset.size = photo.size;
    asset.modifiedMs = photo.modifiedMs;
    // A zero capturedMs means no capture time, so it is not copied onto the asset.
    if (photo.capturedMs != 0)
        asset.capturedMs = photo.capturedMs;
    asset.captureOffsetSeconds = photo.captureOffsetSeconds;
    asset.uuid = photo.uuid;
    asset.originalMissing = photo.originalMissing;
    asset.album = photo.album;
    asset.imageId = photo.imageId;
    asset.gridIndex = photo.gridIndex;
    // Library photos are LibraryPicture; other photos are DeviceFile when phoneNamed is set, else
    // CameraFolder for the older naming rule.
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
        // Indexes outside the asset list and repeats are dropped while first-seen order is kept:
        // items {3, 3, -1, 99} over 10 assets give {3}.
        for (const int item : album.items)
            if (item >= 0 && item < list.assets.size() && !a.items.contains(item))
                a.items.append(item);
        albums.append(a);
    }
    return albums;
}

PhotoItems burstPhotosOf(const PhotoItem& photo, bool all) {
    if (photo.burstFrames.isEmpty())
        return {photo};
    // True when the tile itself or any of its frames was kept on the phone.
    const bool anyKept =
        photo.burstPicked || std::any_of(photo.burstFrames.cbegin(), photo.burstFrames.cend(),
                                         [](const BurstFrame& f) { return f.picked; });
    // Each frame starts from this copy, which keeps the tile's other fields but no burst data, so
    // it never expands again.
    PhotoItem shown = photo;
    shown.burstFrames.clear();
    shown.burstPicked = false;
    PhotoItems photos;
    // The tile's own frame is included when all is set, when it was kept, or when nothing was
    // kept, so a burst always yields at least one photo.
    if (all || photo.burstPicked || !anyKept)
        photos.append(shown);
    for (const BurstFrame& frame : photo.burstFrames) {
        if (!all && !frame.picked)
            continue;
        PhotoItem item = shown;
        item.devicePath = frame.devicePath;
        item.size = frame.size;
        item.modifiedMs = frame.modifiedMs;
        item.capturedMs = frame.capturedMs.value_or(0);
        item.uuid = frame.uuid;
        // A negative frame size marks its original as missing.
        item.originalMissing = frame.size < 0;
        // The tile's edited version is not carried onto the other frames.
        item.editedPath.clear();
        item.editedCompanionPath.clear();
        item.editedSize = -1;
        photos.append(item);
    }
    // Frames captured at 900 and 400 ms come out 400 first; equal times fall back to device path
    // order.
    std::stable_sort(photos.begin(), photos.end(), [](const PhotoItem& a, const PhotoItem& b) {
        return a.capturedMs != b.capturedMs ? a.capturedMs < b.capturedMs
                                            : a.devicePath < b.devicePath;
    });
    return photos;
}

PhotoItems withBurstPhotos(const PhotoItems& items, bool all) {
    PhotoItems photos;
    photos.reserve(items.size());
    for (const PhotoItem& item : items) photos.append(burstPhotosOf(item, all));
    return photos;
}

bool CopiedPhotos::hasVersion(const QString& key, const QString& companion) const {
    // A Live Photo is copied with its video only; one whose video is gone is new again.
    return keys_.contains(key) && (companion.isEmpty() || keys_.contains(assetkey::companion(key)));
}

bool CopiedPhotos::isCopied(const PhotoItem& photo) const {
    const QString key = importAssetOf(photo).memoryKey();
    // Without an edit, or when only originals count, the original's key alone decides.
    if (photo.editedPath.isEmpty() || versions_ == EditedVersions::Originals)
        return hasVersion(key, photo.companionPath);
    // In AsSeen mode an edit with no edited video of its own is paired with the original video;
    // otherwise an empty edited video requires no video.
    const QString videoOfEdit =
        photo.editedCompanionPath.isEmpty() && versions_ == EditedVersions::AsSeen
            ? photo.companionPath
            : photo.editedCompanionPath;
    const bool edit = hasVersion(assetkey::edited(key), videoOfEdit);
    // AsSeen needs only the edited version remembered; other modes need both the edit and the
    // original.
    return versions_ == EditedVersions::AsSeen ? edit
                                               : edit && hasVersion(key, photo.companionPath);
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
