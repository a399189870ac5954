// The window's photos as the import takes them: how each is named and known to the memory, and
// which count as copied or new.
#include "imports/PhotoAssets.h"

#include <gtest/gtest.h>

using namespace lumidrop;

TEST(PhotoAssets, EachPhotoIsKnownByTheBestKeyItsDeviceGivesAndNamedByItsOrigin) {
    PhotoItem today;
    today.gridIndex = 0;
    today.devicePath = "DCIM/100APPLE/IMG_0001.HEIC";
    today.uuid = "ab-12";
    today.size = 10;
    today.modifiedMs = 20;
    today.phoneNamed = true;
    PhotoItem withoutUuid = today;
    withoutUuid.gridIndex = 1;
    withoutUuid.uuid.clear();
    PhotoItem oldest;
    oldest.gridIndex = 2;
    oldest.devicePath = "DCIM/100APPLE/IMG_0002";
    PhotoItem library;
    library.gridIndex = 3;
    library.kind = PhotoItem::Kind::LibraryPhoto;
    library.imageId = 77;
    const struct Case {
        PhotoItem photo;
        QString key;
        PlanItem::Origin origin;
        QString name;  // with the default options
    } cases[] = {
        {today, assetkey::uuid("AB-12"), PlanItem::Origin::DeviceFile, "IMG_0001.HEIC"},
        {withoutUuid, assetkey::file(today.devicePath, 10, 20), PlanItem::Origin::DeviceFile,
         "IMG_0001.HEIC"},
        {oldest, assetkey::file(oldest.devicePath, -1, 0), PlanItem::Origin::CameraFolder,
         "100APPLEIMG_0002.JPG"},
        {library, assetkey::libraryImage(77), PlanItem::Origin::LibraryPicture, "3"},
    };
    PhotoItems items;
    for (const Case& c : cases) {
        const ImportAsset asset = importAssetOf(c.photo);
        EXPECT_EQ(asset.memoryKey(), c.key) << c.photo.gridIndex;
        EXPECT_EQ(asset.origin, c.origin) << c.photo.gridIndex;
        EXPECT_EQ(OutputPlan({}).relativePath(asset.planItem()), c.name) << c.photo.gridIndex;
        items << c.photo;
    }
    PhotoItem cloud = today;
    cloud.gridIndex = 4;
    cloud.uuid = "cd-34";
    cloud.originalMissing = true;
    items << cloud;

    // The two without a UUID are different keys: the first one's copy does not count for them.
    const CopiedPhotos copied({assetkey::uuid("ab-12"), assetkey::libraryImage(77)});
    EXPECT_EQ(copied.copied(items), (QList<int>{0, 3}));
    // What only iCloud holds cannot be copied: it is never new.
    EXPECT_EQ(copied.fresh(items), (QList<int>{1, 2}));
}
