// Photos of a phone of today written at another size or as JPEG: upright once, the right
// picture, the original's EXIF date and camera kept when asked for, never a video.
#include "LibheifReference.h"
#include "ModernDevice.h"
#include "common/TestFiles.h"
#include "common/TestImages.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "media/Exif.h"
#include "media/PictureRender.h"
#include "platform/LeReader.h"

#include <libheif/heif.h>

#include <QFile>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

RenderedPicture render(const ModernDemoAsset& asset, const RenderOptions& how) {
    auto file = LocalFileSource::open(ModernDevice::get().root() + "/" + asset.devicePath);
    if (!file)
        return {{}, "cannot open", {}};
    return renderPicture(*file, mediaTypeOf(asset.devicePath), how);
}

}  // namespace

TEST(Render, EveryPhotoIsWrittenUprightAtTheSizeAskedFor) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    int photos = 0;
    for (const ModernDemoAsset& asset : device.demo().assets()) {
        if (asset.kind == ModernDemoAsset::Kind::Video || asset.iCloudOnly ||
            asset.upright.isNull())
            continue;
        ++photos;
        SCOPED_TRACE(asset.devicePath.toStdString());
        struct Case {
            RenderOptions how;
            const char* format;
        };
        for (const Case& c : {Case{{0, RenderOptions::Format::Jpeg, true}, "JPEG"},
                              Case{{160, RenderOptions::Format::Jpeg, false}, "JPEG"},
                              Case{{76, RenderOptions::Format::Bmp, false}, "BMP"}}) {
            const RenderedPicture out = render(asset, c.how);
            ASSERT_TRUE(out) << out.error.toStdString();
            const QImage written = QImage::fromData(out.bytes, c.format);
            const QSize expected =
                c.how.maxSide > 0 ? fitWithin(asset.shown, c.how.maxSide) : asset.shown;
            ASSERT_EQ(written.size(), expected) << c.how.maxSide;
            // The drawn picture, upright; far from it turned.
            EXPECT_LT(meanDifference(written, scaledTo(asset.upright, expected)), 10.0);
            if (asset.orientation != 1)
                EXPECT_GT(
                    meanDifference(written, scaledTo(asset.upright.mirrored(true, true), expected)),
                    20.0);
        }
    }
    EXPECT_GE(photos, 4);
}

TEST(Render, AHeicAsJpegMatchesLibheifsDecodeAndKeepsItsDateAndCamera) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    int heics = 0;
    for (const ModernDemoAsset& asset : device.demo().assets()) {
        if (!asset.devicePath.endsWith(".HEIC") || asset.iCloudOnly)
            continue;
        ++heics;
        SCOPED_TRACE(asset.devicePath.toStdString());
        const RenderedPicture out = render(asset, {0, RenderOptions::Format::Jpeg, true});
        ASSERT_TRUE(out) << out.error.toStdString();
        const QImage reference =
            libheifDecode(HeifPicture::Primary, device.root() + "/" + asset.devicePath);
        ASSERT_FALSE(reference.isNull());
        EXPECT_LT(meanDifference(QImage::fromData(out.bytes, "JPEG"), reference), 3.0);

        // The EXIF of the original, except that the pixels stand upright now.
        MemorySource written(out.bytes);
        const auto exif = readJpegExif(written);
        ASSERT_TRUE(exif) << "no EXIF in the copy";
        const ExifInfo info = parseExifTiff(exif->tiff);
        EXPECT_EQ(info.orientation, 1);
        EXPECT_EQ(info.make, "Apple");
        EXPECT_FALSE(info.dateTimeOriginal.isEmpty());
        EXPECT_FALSE(info.hasThumbnail());
    }
    EXPECT_GE(heics, 2);
}

TEST(Render, VideosAndDamagedFilesGiveNoPictureAndNeverCrash) {
    const ModernDevice& device = ModernDevice::get();
    for (const ModernDemoAsset& asset : device.demo().assets())
        if (asset.kind == ModernDemoAsset::Kind::Video && !asset.iCloudOnly) {
            const RenderedPicture out = render(asset, {160, RenderOptions::Format::Jpeg, false});
            EXPECT_FALSE(out);
            EXPECT_TRUE(out.error.contains("video"));
        }
    const QByteArray heic = readFile(device.root() + "/" + device.asset(4).devicePath);
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xFF\xD8\xFF\xE1\x00\x10garbage"),
                                    heic.left(heic.size() / 3), QByteArray(4096, '\0')}) {
        for (MediaType type : {MediaType::Heif, MediaType::Jpeg, MediaType::Png}) {
            MemorySource source(bytes);
            const RenderedPicture out =
                renderPicture(source, type, {76, RenderOptions::Format::Bmp});
            EXPECT_FALSE(out);
            EXPECT_FALSE(out.error.isEmpty());
        }
    }
}

TEST(Render, UprightExifSaysOneAndDropsTheThumbnail) {
    for (const ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        // IFD0: orientation 6; IFD1: a 4-byte "thumbnail".
        QByteArray tiff(order == ByteOrder::Big ? "MM" : "II");
        LeWriter w(tiff, order);
        w.u16(42);
        w.u32(8);
        w.u16(1);  // one entry
        w.u16(0x0112);
        w.u16(3);
        w.u32(1);
        w.u16(6);
        w.u16(0);
        w.u32(26);  // IFD1
        w.u16(2);
        w.u16(0x0201);
        w.u16(4);
        w.u32(1);
        w.u32(56);
        w.u16(0x0202);
        w.u16(4);
        w.u32(1);
        w.u32(4);
        w.u32(0);
        tiff.append("\xFF\xD8\xFF\xD9", 4);
        ASSERT_EQ(parseExifTiff(tiff).orientation, 6);
        ASSERT_TRUE(parseExifTiff(tiff).hasThumbnail());
        const QByteArray upright = uprightExifTiff(tiff);
        EXPECT_EQ(parseExifTiff(upright).orientation, 1);
        EXPECT_FALSE(parseExifTiff(upright).hasThumbnail());
    }
    EXPECT_TRUE(uprightExifTiff(QByteArray("MM\0*\0\0\0\x08\xFF\xFF", 10)).isEmpty());
    EXPECT_TRUE(uprightExifTiff("not a tiff at all").isEmpty());
}
