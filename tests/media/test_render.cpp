// Photos of a phone of today written at another size or as JPEG: upright once, the right
// picture, the original's EXIF date and camera kept when asked for, never a video.
#include "common/LibheifReference.h"
#include "ModernDevice.h"
#include "common/ExifTags.h"
#include "common/TestFiles.h"
#include "common/TestImages.h"
#include "demo/ExifWriter.h"
#include "demo/HeicWriter.h"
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

// Opens the asset's file under the device root and renders it with the media type taken from its
// path. A file that cannot be opened gives a failed result carrying "cannot open" and never
// reaches the renderer.
RenderedPicture render(const ModernDemoAsset& asset, const RenderOptions& how) {
    auto file = LocalFileSource::open(ModernDevice::get().root() + "/" + asset.devicePath);
    if (!file)
        return {{}, "cannot open", {}};
    return renderPicture(*file, mediaTypeOf(asset.devicePath), how);
}

}  // namespace

// Each usable photo is rendered three ways: full size as JPEG with the third option set, at most
// 160 as JPEG, and at most 76 as BMP. Each output must decode in its format at the expected size
// and look like the upright picture.
TEST(Render, EveryPhotoIsWrittenUprightAtTheSizeAskedFor) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    int photos = 0;
    for (const ModernDemoAsset& asset : device.demo().assets()) {
        // Videos, the other flagged assets and photos without an upright reference image are
        // skipped, since there is nothing to compare them with.
        if (asset.kind == ModernDemoAsset::Kind::Video || asset.iCloudOnly ||
            asset.upright.isNull())
            continue;
        ++photos;
        SCOPED_TRACE(asset.devicePath.toStdString());
        struct Case {
            RenderOptions how;
            const char* format;
        };
        for (const Case& c : {Case{{0, RenderOptions::Format::Jpeg, true, false}, "JPEG"},
                              Case{{160, RenderOptions::Format::Jpeg, false, false}, "JPEG"},
                              Case{{76, RenderOptions::Format::Bmp, false, false}, "BMP"}}) {
            const RenderedPicture out = render(asset, c.how);
            ASSERT_TRUE(out) << out.error.toStdString();
            const QImage written = QImage::fromData(out.bytes, c.format);
            // A maxSide of 0 keeps the asset's shown size, so the first case expects exactly that
            // size. Any other value bounds the size through fitWithin.
            const QSize expected =
                c.how.maxSide > 0 ? fitWithin(asset.shown, c.how.maxSide) : asset.shown;
            ASSERT_EQ(written.size(), expected) << c.how.maxSide;
            // The drawn picture, upright; far from it turned.
            EXPECT_LT(meanDifference(written, scaledTo(asset.upright, expected)), 10.0);
            // mirrored(true, true) is the picture turned 180 degrees. Only an asset stored with an
            // orientation other than 1 would come out visibly different if its orientation were
            // ignored, so only those get this second check. Its floor of 20 lies well above the 10
            // allowed for the match.
            if (asset.orientation != 1) {
                EXPECT_GT(
                    meanDifference(written, scaledTo(asset.upright.mirrored(true, true), expected)),
                    20.0);
            }
        }
    }
    // At least four photos must have been checked, so the test cannot pass by skipping every
    // asset.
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
        // These are the same options as the full-size case above: no bound, JPEG, third option
        // set, location not kept.
        const RenderedPicture out = render(asset, {0, RenderOptions::Format::Jpeg, true, false});
        ASSERT_TRUE(out) << out.error.toStdString();
        const QImage reference =
            libheifDecode(HeifPicture::Primary, device.root() + "/" + asset.devicePath);
        ASSERT_FALSE(reference.isNull());
        // The reference is libheif's own decode of the primary picture, so the bound is 3.0 rather
        // than the 10.0 allowed against a drawn picture.
        EXPECT_LT(meanDifference(QImage::fromData(out.bytes, "JPEG"), reference), 3.0);

        // The EXIF of the original, except that the pixels stand upright now.
        MemorySource written(out.bytes);
        const auto exif = readJpegExif(written);
        ASSERT_TRUE(exif) << "no EXIF in the copy";
        const ExifInfo info = parseExifTiff(exif->tiff);
        // Orientation must read 1 because the pixels are already turned. The old value would make
        // a reader turn them a second time. The thumbnail is expected to be gone.
        EXPECT_EQ(info.orientation, 1);
        EXPECT_EQ(info.make, "Apple");
        EXPECT_FALSE(info.dateTimeOriginal.isEmpty());
        EXPECT_FALSE(info.hasThumbnail());
    }
    // At least two HEICs must have been checked, so the test cannot pass by skipping them all.
    EXPECT_GE(heics, 2);
}

// Videos must be refused with an error that mentions video. Then damaged bytes go straight to
// renderPicture under three media types each, and every pair must fail with some error text rather
// than crash.
TEST(Render, VideosAndDamagedFilesGiveNoPictureAndNeverCrash) {
    const ModernDevice& device = ModernDevice::get();
    for (const ModernDemoAsset& asset : device.demo().assets())
        if (asset.kind == ModernDemoAsset::Kind::Video && !asset.iCloudOnly) {
            const RenderedPicture out =
                render(asset, {160, RenderOptions::Format::Jpeg, false, false});
            EXPECT_FALSE(out);
            EXPECT_TRUE(out.error.contains("video"));
        }
    const QByteArray heic = readFile(device.root() + "/" + device.asset(4).devicePath);
    // An empty buffer, a short header followed by junk, a HEIC cut to its first third, and 4096
    // zero bytes.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xFF\xD8\xFF\xE1\x00\x10garbage"),
                                    heic.left(heic.size() / 3), QByteArray(4096, '\0')}) {
        for (MediaType type : {MediaType::Heif, MediaType::Jpeg, MediaType::Png}) {
            MemorySource source(bytes);
            const RenderedPicture out =
                renderPicture(source, type, {76, RenderOptions::Format::Bmp, false, false});
            EXPECT_FALSE(out);
            EXPECT_FALSE(out.error.isEmpty());
        }
    }
}

// Builds a minimal TIFF in both byte orders. uprightExifTiff must set orientation to 1 and remove
// the thumbnail, and input that cannot be read as TIFF must give an empty result.
TEST(Render, UprightExifSaysOneAndDropsTheThumbnail) {
    for (const ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        // IFD0: orientation 6; IFD1: a 4-byte "thumbnail".
        QByteArray tiff(order == ByteOrder::Big ? "MM" : "II");
        LeWriter w(tiff, order);
        // TIFF's magic 42, then offset 8 for IFD0, right after this 8-byte header.
        w.u16(42);
        w.u32(8);
        w.u16(1);  // one entry
        // Orientation tag 0x0112, type 3 (SHORT), count 1, value 6. The value field is four bytes,
        // so two zero bytes pad it.
        w.u16(0x0112);
        w.u16(3);
        w.u32(1);
        w.u16(6);
        w.u16(0);
        // The next-IFD offset is 8 header bytes + 2 count bytes + one 12-byte entry + this 4-byte
        // link = 26.
        w.u32(26);  // IFD1
        w.u16(2);
        // Tag 0x0201, type 4 (LONG), points to the thumbnail at 56: IFD1 starts at 26, plus 2 +
        // 2×12 + 4 = 56, just past its own link.
        w.u16(0x0201);
        w.u16(4);
        w.u32(1);
        w.u32(56);
        // Tag 0x0202 gives the thumbnail's length, 4 bytes.
        w.u16(0x0202);
        w.u16(4);
        w.u32(1);
        w.u32(4);
        // No IFD follows IFD1.
        w.u32(0);
        // These four bytes land at offset 56, where tag 0x0201 points.
        tiff.append("\xFF\xD8\xFF\xD9", 4);
        // These asserts prove that the built block parses as intended, so the checks below test
        // uprightExifTiff and not the builder.
        ASSERT_EQ(parseExifTiff(tiff).orientation, 6);
        ASSERT_TRUE(parseExifTiff(tiff).hasThumbnail());
        const QByteArray upright = uprightExifTiff(tiff);
        EXPECT_EQ(parseExifTiff(upright).orientation, 1);
        EXPECT_FALSE(parseExifTiff(upright).hasThumbnail());
    }
    // A truncated header and plain text both give an empty block, not a partial one.
    EXPECT_TRUE(uprightExifTiff(QByteArray("MM\0*\0\0\0\x08\xFF\xFF", 10)).isEmpty());
    EXPECT_TRUE(uprightExifTiff("not a tiff at all").isEmpty());
}

// A HEIC's JPEG keeps the date and the camera; the location, the author and the thumbnail only
// when the user keeps the whole block.
TEST(Render, AHeicAsJpegKeepsItsLocationAndAuthorOnlyWhenAsked) {
    // The HEIC is encoded here with known EXIF, so the test cannot run without an HEVC encoder.
    // Each byte order is rendered twice, once with date and camera only and once with location
    // kept. Only the second may carry the GPS IFD, the Artist tag and the artist text.
    if (!HeicWriter::canEncode())
        GTEST_SKIP() << "libheif has no HEVC encoder";
    for (const ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        ExifFields fields;
        fields.orientation = 6;
        fields.dateTimeOriginal = "2026:07:04 12:30:05";
        fields.offsetTimeOriginal = "+02:00";
        fields.artist = "Anna Example";
        fields.location = true;
        fields.order = order;
        // A flat 64x48 picture, stored with orientation 6 and thumbnailSide 0.
        QImage stored(64, 48, QImage::Format_RGB888);
        stored.fill(Qt::darkCyan);
        HeicWriter::Options heic;
        heic.exifOrientation = 6;
        heic.exifTiff = ExifWriter::tiff(fields);
        heic.thumbnailSide = 0;
        QString encodeError;
        const QByteArray bytes = HeicWriter::encode(stored, heic, &encodeError);
        ASSERT_FALSE(bytes.isEmpty()) << encodeError.toStdString();
        for (const bool keepLocation : {false, true}) {
            SCOPED_TRACE(keepLocation ? "location kept" : "date and camera");
            MemorySource source(bytes);
            const RenderedPicture out = renderPicture(
                source, MediaType::Heif, {0, RenderOptions::Format::Jpeg, true, keepLocation});
            ASSERT_TRUE(out) << out.error.toStdString();
            MemorySource written(out.bytes);
            const auto exif = readJpegExif(written);
            ASSERT_TRUE(exif);
            const ExifInfo info = parseExifTiff(exif->tiff);
            // These are kept in both cases: orientation reset to 1, make, model, the original date
            // and its offset.
            EXPECT_EQ(info.orientation, 1);
            EXPECT_EQ(info.make, "Apple");
            EXPECT_EQ(info.model, "iPhone 15");
            EXPECT_EQ(info.dateTimeOriginal, "2026:07:04 12:30:05");
            EXPECT_EQ(info.offsetTimeOriginal, "+02:00");
            const QList<std::uint16_t> tags = exifTagsOf(out.bytes);
            EXPECT_EQ(tags.contains(0x8825), keepLocation);  // the GPS IFD
            EXPECT_EQ(tags.contains(0x013B), keepLocation);  // Artist
            // Searching the raw output bytes catches the artist text even if it survived outside
            // the tags the parser reads.
            EXPECT_EQ(out.bytes.contains("Anna Example"), keepLocation);
        }
    }
    // What cannot be read as TIFF is not kept at all.
    EXPECT_TRUE(dateAndCameraExifTiff(QByteArray("MM\0*\0\0\0\x08\xFF\xFF", 10)).isEmpty());
    EXPECT_TRUE(dateAndCameraExifTiff("not a tiff at all").isEmpty());
}
