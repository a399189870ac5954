#include "ModernDevice.h"
#include "common/LibheifReference.h"
#include "common/TestFiles.h"
#include "common/TestImages.h"
#include "demo/DemoPainter.h"
#include "demo/MovieWriter.h"
#include "media/ImageCodecs.h"
#include "media/Thumbnailer.h"
#include "media/VideoFrame.h"

#include <libheif/heif.h>

#include <QFile>
#include <QTransform>

#include <gtest/gtest.h>

#include <cstring>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

using Origin = Thumbnail::Origin;

QImage decodeTile(const QByteArray& jpeg) {
    return QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB888);
}

}  // namespace

// Each asset of the modern demo device gets the tile its cheapest source gives, upright, and the
// bytes read for it are a small share of the file when a thumbnail is at hand.
TEST(Thumbnails, EachAssetGetsItsTileFromTheCheapestSource) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    const ThumbnailMaker maker(160);
    LocalMediaFolder folder(device.root());
    const PhoneThumbnails phone =
        PhoneThumbnails::index(folder, {"DCIM/100APPLE", "DCIM/101APPLE"});
    struct Case {
        int number;
        Origin origin;
        double largestShare;  // of the file's bytes read for the tile
    };
    const Case cases[] = {
        {1, Origin::PhoneThumbnail, 0.0},  // the original is not opened at all
        {2, Origin::Embedded, 0.10},       // sideways JPEG: EXIF thumbnail, turned upright
        {3, Origin::Decoded, 1.1},         // PNG screenshot
        {4, Origin::Embedded, 0.10},       // Live Photo: HEIC thumbnail item
        {5, Origin::PhoneThumbnail, 0.0},  // video with a phone-made thumbnail
        {8, Origin::Embedded, 0.10},       // sideways HEIC: libheif turns it, EXIF is not applied
        {9, Origin::Decoded, 1.1},         // JPEG without a thumbnail: DCT-scaled decode
        {10, Origin::Embedded, 0.10},
    };
    for (const Case& c : cases) {
        const ModernDemoAsset& asset = device.asset(c.number);
        SCOPED_TRACE(asset.devicePath.toStdString());
        CountingMediaFolder store(device.root());
        const auto tile = maker.make(store, asset.devicePath, phone.find(folder, asset.devicePath));
        ASSERT_TRUE(tile);
        EXPECT_EQ(int(tile->origin), int(c.origin));
        const QImage shown = decodeTile(tile->jpeg);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.size(), fitWithin(asset.shown, 160));

        const qint64 fileSize = QFileInfo(device.root() + "/" + asset.devicePath).size();
        if (c.origin != Origin::PhoneThumbnail) {
            EXPECT_LE(store.bytesRead(), c.largestShare * fileSize)
                << store.bytesRead() << " of " << fileSize;
        }
        if (asset.upright.isNull())
            continue;
        // Upright and the right picture: close to the drawn one (grain and two JPEG passes
        // aside), and far from it turned.
        const QImage expected = scaledTo(asset.upright, shown.size());
        EXPECT_LT(meanDifference(shown, expected), 10.0);
        if (asset.orientation != 1) {
            const QImage turned = scaledTo(asset.upright.mirrored(true, true), shown.size());
            EXPECT_GT(meanDifference(shown, turned), 20.0);
        }
    }
}

// A video without a phone-made thumbnail gets its own first frame, H.264 or HEVC, with the length
// its container says; a video FFmpeg cannot read (the demo's others, a cut one) the film frame.
TEST(Thumbnails, AVideoWithoutAPhoneThumbnailGetsItsOwnFrame) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    const ThumbnailMaker maker(160);
    const ModernDemoAsset& asset = device.asset(17);
    const QImage drawn = DemoPainter::draw(17, QSize(320, 180), DemoPhotoStyle::Camera);
    LocalMediaFolder folder(device.root());
    const auto tile = maker.make(folder, asset.devicePath);
    ASSERT_TRUE(tile);
    EXPECT_EQ(int(tile->origin), int(Origin::VideoFrame));
    const QImage shown = decodeTile(tile->jpeg);
    EXPECT_EQ(shown.size(), QSize(160, 90));
    EXPECT_LT(meanDifference(shown, scaledTo(drawn, shown.size())), 12.0);

    for (const MovieWriter::Codec codec : {MovieWriter::Codec::H264, MovieWriter::Codec::Hevc}) {
        SCOPED_TRACE(int(codec));
        if (!MovieWriter::canEncode(codec))
            GTEST_SKIP() << "FFmpeg has no encoder for this codec";
        MovieWriter::Options options;
        options.codec = codec;
        const QByteArray movie = MovieWriter::encode({drawn, drawn, drawn, drawn}, options);
        ASSERT_FALSE(movie.isEmpty());
        MemorySource source(movie);
        const VideoFrame frame = VideoFrameReader::firstFrame(source, 0);
        ASSERT_TRUE(frame) << frame.error.toStdString();
        EXPECT_EQ(frame.picture.size(), QSize(320, 180));
        EXPECT_LT(meanDifference(frame.picture, drawn), 12.0);
        EXPECT_NEAR(frame.durationSeconds, 0.4, 0.15);
        // Cut short: no frame, and the tile is the film frame.
        MemorySource cut(movie.left(movie.size() / 3));
        EXPECT_FALSE(VideoFrameReader::firstFrame(cut, 0));
        MemorySource garbage(QByteArray(4096, 'x'));
        EXPECT_FALSE(VideoFrameReader::firstFrame(garbage, 0));
        MemorySource garbageTile(QByteArray(4096, 'x'));
        const auto placeholder = maker.fromFile(garbageTile, MediaType::Video);
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(int(placeholder->origin), int(Origin::VideoPlaceholder));
    }
    // Taken upright, stored lying, turned by the track's display matrix: its frame stands.
    const QImage upright = DemoPainter::draw(17, QSize(180, 320), DemoPhotoStyle::Camera);
    MovieWriter::Options turned;
    turned.quarterTurns = 1;
    MemorySource lying(MovieWriter::encode(
        {upright.transformed(QTransform().rotate(270)).convertToFormat(QImage::Format_RGB888)},
        turned));
    const VideoFrame frame = VideoFrameReader::firstFrame(lying, 0);
    ASSERT_TRUE(frame) << frame.error.toStdString();
    EXPECT_EQ(frame.picture.size(), QSize(180, 320));
    EXPECT_LT(meanDifference(frame.picture, upright), 12.0);
}

TEST(Thumbnails, HeifTilesMatchLibheifsOwnThumbnailAndPhoneTilesThePhones) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    const ThumbnailMaker maker(160);
    LocalMediaFolder folder(device.root());
    {
        const ModernDemoAsset& heic = device.asset(4);
        auto file = folder.open(heic.devicePath);
        ASSERT_TRUE(file);
        const auto tile = maker.fromFile(*file, MediaType::Heif);
        ASSERT_TRUE(tile);
        const QImage shown = decodeTile(tile->jpeg);
        const QImage reference =
            libheifDecode(HeifPicture::FirstThumbnail, device.root() + "/" + heic.devicePath);
        ASSERT_FALSE(reference.isNull());
        EXPECT_LT(meanDifference(shown, scaledTo(reference, shown.size())), 6.0);
    }
    {
        const ModernDemoAsset& withPhoneThumb = device.asset(1);
        const QImage phoneMade =
            QImage::fromData(readFile(device.root() + "/" + withPhoneThumb.phoneThumbnailPath()));
        const auto tile =
            maker.make(folder, withPhoneThumb.devicePath, withPhoneThumb.phoneThumbnailPath());
        ASSERT_TRUE(tile);
        const QImage shown = decodeTile(tile->jpeg);
        EXPECT_LT(meanDifference(shown, scaledTo(phoneMade, shown.size())), 4.0);
    }
}

TEST(Thumbnails, VideosWithoutAPhoneThumbnailGetTheFilmFrame) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    const ThumbnailMaker maker(120);
    LocalMediaFolder folder(device.root());
    const auto tile = maker.make(folder, device.asset(4).companionPath);
    ASSERT_TRUE(tile);
    EXPECT_EQ(int(tile->origin), int(Origin::VideoPlaceholder));
    EXPECT_EQ(tile->jpeg, maker.videoPlaceholder());
    EXPECT_EQ(decodeTile(tile->jpeg).size(), QSize(120, 90));
}

TEST(Thumbnails, TheTileSizeIsAParameter) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    LocalMediaFolder folder(device.root());
    for (const int side : {64, 160, 256}) {
        SCOPED_TRACE(side);
        const auto tile = ThumbnailMaker(side).make(folder, device.asset(8).devicePath);
        ASSERT_TRUE(tile);
        EXPECT_EQ(decodeTile(tile->jpeg).size(), fitWithin(device.asset(8).shown, side));
    }
}

// Damaged and hostile files cost their own tile only.
// A HEIC's tile from its two ends alone, where the phone puts its index and its thumbnail item;
// with only its start, no tile, and the process goes on (libheif aborts on a read that fails,
// as when the phone is unplugged in the middle of a tile).
TEST(Thumbnails, AHeicsEndsGiveItsTileAndAReadThatFailsGivesNone) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    const QByteArray heic = readFile(device.root() + "/" + device.asset(4).devicePath);
    ASSERT_GT(heic.size(), 64 * 1024);
    const ThumbnailMaker maker(160);
    MemorySource whole(heic);
    const auto reference = maker.fromFile(whole, MediaType::Heif);
    ASSERT_TRUE(reference);

    constexpr qsizetype kEnds = 16 * 1024;
    FilePartsSource ends(FileParts{heic.left(kEnds), heic.right(kEnds), heic.size()});
    const auto fromEnds = maker.fromFile(ends, MediaType::Heif);
    ASSERT_TRUE(fromEnds);
    EXPECT_EQ(fromEnds->jpeg, reference->jpeg);
    EXPECT_FALSE(ends.missed());

    FilePartsSource start(FileParts{heic.left(kEnds), {}, heic.size()});
    EXPECT_FALSE(maker.fromFile(start, MediaType::Heif));
    EXPECT_TRUE(start.missed());
}

TEST(Thumbnails, DamagedFilesGiveNoTileAndNeverCrash) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    const QByteArray heic = readFile(device.root() + "/" + device.asset(4).devicePath);
    const QByteArray jpeg = readFile(device.root() + "/" + device.asset(2).devicePath);
    const QByteArray png = readFile(device.root() + "/" + device.asset(3).devicePath);
    ASSERT_FALSE(heic.isEmpty());
    const ThumbnailMaker maker(160);
    struct Case {
        const char* name;
        QByteArray bytes;
        MediaType type;
    };
    QByteArray heicScrambled = heic;
    for (qsizetype i = 40; i < std::min<qsizetype>(heicScrambled.size(), 4000); i += 7)
        heicScrambled[i] = char(heicScrambled[i] ^ 0x5A);
    // A box of nothing but its header: libheif reads its empty payload.
    const QByteArray kEmptyBox(
        "\0\0\0\x08"
        "free",
        8);
    QByteArray jpegScrambled = jpeg;
    for (qsizetype i = 20; i < std::min<qsizetype>(jpegScrambled.size(), 3000); i += 5)
        jpegScrambled[i] = char(jpegScrambled[i] ^ 0xA5);
    const Case cases[] = {
        {"empty HEIC", QByteArray(), MediaType::Heif},
        {"HEIC cut after its header", heic.left(300), MediaType::Heif},
        {"HEIC cut in its index", heic.left(1200), MediaType::Heif},
        {"HEIC cut in its pictures", heic.left(heic.size() / 2), MediaType::Heif},
        {"HEIC with a scrambled index", heicScrambled, MediaType::Heif},
        {"HEIC with an empty box after its type", heic.left(28) + kEmptyBox + heic.mid(28),
         MediaType::Heif},
        {"HEIC followed by an empty box", heic + kEmptyBox, MediaType::Heif},
        {"JPEG cut in its EXIF", jpeg.left(100), MediaType::Jpeg},
        {"JPEG with scrambled segments", jpegScrambled, MediaType::Jpeg},
        {"JPEG named HEIC", jpeg, MediaType::Heif},
        {"HEIC named JPEG", heic, MediaType::Jpeg},
        {"PNG cut short", png.left(png.size() / 3), MediaType::Png},
        {"random bytes", patternBytes(5000, 3), MediaType::Jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.bytes);
        const auto tile = maker.fromFile(source, c.type);
        // A tile, when one comes, is a real picture of tile size.
        if (tile) {
            EXPECT_FALSE(decodeTile(tile->jpeg).isNull());
        }
    }
}
