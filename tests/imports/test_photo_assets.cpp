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

// A burst's tile stands for the frames kept on the phone (its own frame when none is), or for every
// frame; each is a photo of its own, in capture order. An edited photo counts as copied by the
// versions asked for, each remembered apart.
TEST(PhotoAssets, BurstsGiveTheirKeptFramesAndEditsCountByTheVersionsAsked) {
    PhotoItem shown;
    shown.gridIndex = 4;
    shown.devicePath = "DCIM/100APPLE/IMG_0014.JPG";
    shown.uuid = "F14";
    shown.capturedMs = 140;
    shown.phoneNamed = true;
    shown.burstPicked = true;
    shown.burstFrames = {{"DCIM/100APPLE/IMG_0012.JPG", 12, 1, 120, "F12", false},
                         {"DCIM/100APPLE/IMG_0016.JPG", 16, 1, 160, "F16", true},
                         {"DCIM/100APPLE/IMG_0013.JPG", 13, 1, 130, "F13", false}};
    const auto paths = [](const PhotoItems& items) {
        QStringList names;
        for (const PhotoItem& i : items) names << i.devicePath.section('/', -1);
        return names;
    };
    EXPECT_EQ(paths(burstPhotosOf(shown, false)), (QStringList{"IMG_0014.JPG", "IMG_0016.JPG"}));
    EXPECT_EQ(paths(burstPhotosOf(shown, true)),
              (QStringList{"IMG_0012.JPG", "IMG_0013.JPG", "IMG_0014.JPG", "IMG_0016.JPG"}));
    for (const PhotoItem& frame : burstPhotosOf(shown, true)) {
        EXPECT_TRUE(frame.burstFrames.isEmpty());
        EXPECT_EQ(frame.gridIndex, 4);
    }
    EXPECT_EQ(burstPhotosOf(shown, true)[0].uuid, "F12");
    // None kept: the frame the tile shows.
    PhotoItem noneKept = shown;
    noneKept.burstPicked = false;
    for (BurstFrame& f : noneKept.burstFrames) f.picked = false;
    EXPECT_EQ(paths(burstPhotosOf(noneKept, false)), QStringList{"IMG_0014.JPG"});
    EXPECT_EQ(withBurstPhotos({shown, noneKept}, false).size(), 3);

    PhotoItem edited;
    edited.gridIndex = 0;
    edited.devicePath = "DCIM/100APPLE/IMG_0001.HEIC";
    edited.uuid = "E1";
    edited.editedPath = "PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.jpg";
    const QString original = assetkey::uuid("E1");
    const QString edit = assetkey::edited(original);
    const struct Case {
        QSet<QString> remembered;
        bool originals, asSeen, both;
    } cases[] = {
        {{original}, true, false, false},
        {{edit}, false, true, false},
        {{original, edit}, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopiedPhotos(c.remembered, EditedVersions::Originals).isCopied(edited),
                  c.originals);
        EXPECT_EQ(CopiedPhotos(c.remembered, EditedVersions::AsSeen).isCopied(edited), c.asSeen);
        EXPECT_EQ(CopiedPhotos(c.remembered, EditedVersions::Both).isCopied(edited), c.both);
    }
}
