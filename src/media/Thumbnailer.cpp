/*
 * Makes small upright JPEG tiles for a media grid and finds the phone's own thumbnail files to
 * make them from. PhoneThumbnails::index lists asset names once per camera folder. locate then
 * asks for the asset's usual thumbnail file, and lists the asset's folder only when that file is
 * missing or unusable. ThumbnailMaker::make tries a phone thumbnail first, then opens the asset
 * itself and dispatches on its media type. Each type tries an embedded thumbnail before a decode
 * bounded by maxPixels_, maxWholePixels_ and the DecodeBudget that copies of the maker share. A
 * std::exception thrown inside a way of making is caught by guarded, so one bad file costs one
 * tile; oversized pictures and unreadable videos get drawn placeholder tiles.
 */
#include "media/Thumbnailer.h"
#include "media/VideoFrame.h"

#include "media/DecodeBudget.h"
#include "media/Exif.h"
#include "media/HeifFile.h"
#include "media/ImageCodecs.h"

#include <QPainter>
#include <QPainterPath>

#include <exception>

namespace lumidrop {

namespace {

// Larger originals are not decoded for a tile at all.
constexpr std::int64_t kMaxDecodedFile = std::int64_t(256) << 20;
// Phone-made thumbnails are a few kilobytes; anything far larger is not one.
constexpr std::int64_t kMaxPhoneThumbnail = std::int64_t(4) << 20;

// Runs one way of making a tile; whatever goes wrong inside costs that tile only.
template <typename Make>
auto guarded(Make make) -> decltype(make()) {
    // Make must return an optional, since a caught exception becomes std::nullopt; throws not
    // derived from std::exception are not caught here and pass on to the caller.
    try {
        return make();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The bytes of a phone-made thumbnail file, if it is small enough to be one.
std::optional<QByteArray> phoneThumbnailBytes(RangedSource& file) {
    // The size is checked before any byte is read: a file of exactly 4 MiB is still read whole,
    // one byte more is refused unread.
    if (file.size() > kMaxPhoneThumbnail)
        return std::nullopt;
    return file.read(0, file.size());
}

}  // namespace

// A folder whose listing fails is skipped, not fatal. Each entry is stored as "folder/name", the
// same form usualPath looks up; duplicate names collapse in the set.
PhoneThumbnails PhoneThumbnails::index(MediaStore& store, const QStringList& cameraFolders) {
    PhoneThumbnails found;
    for (const QString& folder : cameraFolders) {
        // Names alone: what each is, is asked of the asset's own thumbnail when it is made.
        const auto names = store.listNames(kRoot + folder);
        if (!names)
            continue;
        for (const QString& name : *names)
            found.assetsWithFolder_.insert(folder + QLatin1Char('/') + name);
    }
    return found;
}

// Answers from the set alone, with no request to the store. For example, asset "A/B.JPG" in the
// set gives kRoot + "A/B.JPG/" + kUsualName.
QString PhoneThumbnails::usualPath(const QString& assetPath) const {
    if (!assetsWithFolder_.contains(assetPath))
        return {};
    return kRoot + assetPath + QLatin1Char('/') + kUsualName;
}

std::optional<MediaEntry> PhoneThumbnails::locate(MediaStore& store,
                                                  const QString& assetPath) const {
    const QString usual = usualPath(assetPath);
    if (usual.isEmpty())
        return std::nullopt;
    const QString folder = kRoot + assetPath;
    // Accepts only non-folder entries with a JPEG name and a size no larger than
    // kMaxPhoneThumbnail, for the usual file and the listed files alike.
    const auto isThumbnail = [](const MediaEntry& entry) {
        return !entry.isFolder && mediaTypeOf(entry.name) == MediaType::Jpeg &&
               entry.size <= kMaxPhoneThumbnail;
    };
    // The entry is rebuilt with its whole path as its name, because find and callers use the name
    // as the path to open.
    if (const auto entry = store.entry(usual); entry && isThumbnail(*entry))
        return MediaEntry{usual, false, entry->size, entry->modifiedMs};
    const auto entries = store.list(folder);
    if (!entries)
        return std::nullopt;
    // Of several sizes, the largest one still small enough to be a thumbnail.
    std::optional<MediaEntry> best;
    for (const MediaEntry& entry : *entries) {
        // Only a strictly larger size replaces the current best, so for sizes 3000, 9000 and 9000
        // the first 9000-byte file listed wins.
        if (!isThumbnail(entry) || (best && entry.size <= best->size))
            continue;
        best =
            MediaEntry{folder + QLatin1Char('/') + entry.name, false, entry.size, entry.modifiedMs};
    }
    return best;
}

QString PhoneThumbnails::find(MediaStore& store, const QString& assetPath) const {
    const auto found = locate(store, assetPath);
    return found ? found->name : QString();
}

// A maxSide below 16 is raised to 16. maxWholePixels_ is the smaller of maxPixels and
// kMaxTilePixels. The budget sits behind a shared_ptr, so copies of the maker draw on the same
// budget.
ThumbnailMaker::ThumbnailMaker(int maxSide, qint64 maxPixels)
    : maxSide_(std::max(maxSide, 16)),
      maxPixels_(maxPixels),
      maxWholePixels_(std::min(maxPixels, kMaxTilePixels)),
      budget_(std::make_shared<DecodeBudget>(DecodeBudget::kTileBytes)) {}

std::optional<Thumbnail> ThumbnailMaker::tooLarge() const {
    return Thumbnail{tooLargePlaceholder(), Thumbnail::Origin::TooLarge};
}

std::optional<Thumbnail> ThumbnailMaker::tile(const QImage& picture,
                                              Thumbnail::Origin origin) const {
    // A null picture or an empty encoding gives no tile, which lets each caller fall back to its
    // next source.
    if (picture.isNull())
        return std::nullopt;
    QByteArray jpeg = encodeTile(picture, maxSide_);
    if (jpeg.isEmpty())
        return std::nullopt;
    return Thumbnail{std::move(jpeg), origin};
}

std::optional<Thumbnail> ThumbnailMaker::make(MediaStore& store, const QString& devicePath,
                                              const QString& phoneThumbnail) const {
    return make(store, TileSource{devicePath, -1, phoneThumbnail, -1});
}

std::optional<Thumbnail> ThumbnailMaker::make(MediaStore& store, const TileSource& source) const {
    // A size from a listing (0 or more) uses openListed and spares the store a query; -1 makes the
    // store find the size itself.
    const auto open = [&store](const QString& path, std::int64_t size) {
        return size >= 0 ? store.openListed(path, size) : store.open(path);
    };
    if (!source.phoneThumbnail.isEmpty()) {
        // Read, then closed before it is decoded: the phone closes it meanwhile.
        std::optional<QByteArray> bytes;
        // The file object lives only in this if statement, so it is closed before
        // fromPhoneThumbnail decodes the bytes.
        if (auto file = open(source.phoneThumbnail, source.phoneThumbnailSize))
            bytes = guarded([&] { return phoneThumbnailBytes(*file); });
        // When the phone thumbnail cannot be read or decoded, control falls through to the asset
        // file itself.
        if (bytes)
            if (auto made = fromPhoneThumbnail(*bytes))
                return made;
    }
    const MediaType type = mediaTypeOf(source.devicePath);
    auto file = open(source.devicePath, source.size);
    // An asset that cannot be opened still gets the film-frame tile if it is a video; any other
    // type gets no tile.
    if (!file)
        return type == MediaType::Video
                   ? std::optional(
                         Thumbnail{videoPlaceholder(), Thumbnail::Origin::VideoPlaceholder})
                   : std::nullopt;
    return fromFile(*file, type);
}

std::optional<Thumbnail> ThumbnailMaker::fromPhoneThumbnail(const QByteArray& bytes) const {
    return guarded([&]() -> std::optional<Thumbnail> {
        // The phone draws its thumbnails upright.
        return tile(decodeJpegScaled(bytes, maxSide_, maxPixels_),
                    Thumbnail::Origin::PhoneThumbnail);
    });
}

std::optional<Thumbnail> ThumbnailMaker::fromFile(RangedSource& file, MediaType type) const {
    return guarded([&]() -> std::optional<Thumbnail> {
        switch (type) {
            case MediaType::Jpeg:
                return fromJpeg(file);
            case MediaType::Heif:
                return fromHeif(file);
            case MediaType::Png:
            case MediaType::Other:
                return fromOther(file);
            case MediaType::Video:
                return fromVideo(file);
        }
        // Reached only for a value outside the enumerators listed above.
        return std::nullopt;
    });
}

std::optional<Thumbnail> ThumbnailMaker::fromVideo(RangedSource& file) const {
    // Its own first frame; a video FFmpeg cannot read keeps the film-frame tile.
    const VideoFrame frame = VideoFrameReader::firstFrame(file, maxSide_ * 2, maxWholePixels_);
    if (auto made = tile(frame.picture, Thumbnail::Origin::VideoFrame))
        return made;
    return Thumbnail{videoPlaceholder(), Thumbnail::Origin::VideoPlaceholder};
}

std::optional<Thumbnail> ThumbnailMaker::fromJpeg(RangedSource& file) const {
    const auto exif = readJpegExif(file);
    // Without EXIF a default ExifInfo is used, so the embedded branch is skipped and the default
    // orientation applies.
    const ExifInfo info = exif ? parseExifTiff(exif->tiff) : ExifInfo{};
    // The EXIF thumbnail is stored as the sensor saw it, like the picture: both are turned.
    if (info.hasThumbnail()) {
        // A view into the EXIF TIFF block, so the embedded JPEG is decoded without being copied
        // out.
        const QByteArrayView embedded =
            QByteArrayView(exif->tiff)
                .sliced(qsizetype(info.thumbnailOffset), qsizetype(info.thumbnailLength));
        const QImage small = decodeJpegScaled(embedded, maxSide_, maxPixels_);
        // If the embedded thumbnail does not decode, the whole file is decoded instead.
        if (!small.isNull())
            return tile(applyExifOrientation(small, info.orientation), Thumbnail::Origin::Embedded);
    }
    // Files over 256 MiB get no tile at all, not the too-large placeholder.
    if (file.size() > kMaxDecodedFile)
        return std::nullopt;
    const auto bytes = file.read(0, file.size());
    if (!bytes)
        return std::nullopt;
    const auto header = readJpegHeader(*bytes);
    // With a readable header, a picture over maxPixels_ is refused, and a progressive one is also
    // held to the lower maxWholePixels_. With no header, the decode is still tried under its own
    // limits.
    if (header && (header->pixels() > maxPixels_ ||
                   (header->progressive && header->pixels() > maxWholePixels_)))
        return tooLarge();
    return tile(applyExifOrientation(
                    decodeJpegScaled(*bytes, maxSide_, maxPixels_, budget_.get(), maxWholePixels_),
                    info.orientation),
                Thumbnail::Origin::Decoded);
}

std::optional<Thumbnail> ThumbnailMaker::fromHeif(RangedSource& file) const {
    // The open itself is given the whole-picture limit and the shared budget, so libheif decoding
    // is bounded from the start.
    const auto heif = HeifFile::open(file, maxWholePixels_, budget_.get());
    if (!heif)
        return std::nullopt;
    // libheif has applied the file's rotation: its EXIF orientation says the same and is ignored.
    if (heif->hasThumbnail())
        if (auto made = tile(heif->thumbnail(maxSide_), Thumbnail::Origin::Embedded))
            return made;
    const QSize size = heif->primarySize();
    // The product is taken in 64 bits: 50000 × 50000 is 2.5e9, which overflows an int.
    if (qint64(size.width()) * size.height() > maxWholePixels_)
        return tooLarge();
    return tile(heif->primary(), Thumbnail::Origin::Decoded);
}

std::optional<Thumbnail> ThumbnailMaker::fromOther(RangedSource& file) const {
    // Same size cap as for JPEG, and the same outcome above it: no tile rather than the
    // placeholder.
    if (file.size() > kMaxDecodedFile)
        return std::nullopt;
    const auto bytes = file.read(0, file.size());
    if (!bytes)
        return std::nullopt;
    const QSize size = pictureSizeWithQt(*bytes);
    // Only the header size read by Qt decides the placeholder here; no file type has a separate,
    // larger limit.
    if (qint64(size.width()) * size.height() > maxWholePixels_)
        return tooLarge();
    return tile(decodeWithQt(*bytes, maxSide_, maxWholePixels_, budget_.get()),
                Thumbnail::Origin::Decoded);
}

QByteArray ThumbnailMaker::tooLargePlaceholder() const {
    const int w = maxSide_;
    // A 4:3 frame at the maker's width, for example 160 × 120 for the default maxSide.
    const int h = maxSide_ * 3 / 4;
    QImage frame(w, h, QImage::Format_RGB888);
    frame.fill(QColor(200, 200, 204));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // A landscape under a sun, as a picture that is there but not shown.
    QPainterPath hills;
    hills.moveTo(0, h);
    // Hill vertices are fractions of the frame, so the drawing scales with maxSide; at 160 × 120
    // the first peak is at (56, 54).
    hills.lineTo(w * 0.35, h * 0.45);
    hills.lineTo(w * 0.55, h * 0.7);
    hills.lineTo(w * 0.75, h * 0.5);
    hills.lineTo(w, h * 0.8);
    hills.lineTo(w, h);
    hills.closeSubpath();
    painter.fillPath(hills, QColor(150, 150, 156));
    painter.setBrush(QColor(240, 240, 240));
    painter.setPen(Qt::NoPen);
    // The sun's radius is a tenth of the height: 12 pixels at 160 × 120.
    painter.drawEllipse(QPointF(w * 0.72, h * 0.25), h * 0.1, h * 0.1);
    painter.end();
    return encodeTile(frame, maxSide_);
}

QByteArray ThumbnailMaker::videoPlaceholder() const {
    const int w = maxSide_;
    const int h = maxSide_ * 3 / 4;
    QImage frame(w, h, QImage::Format_RGB888);
    frame.fill(QColor(40, 40, 44));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // Film strips with their sprocket holes along the top and the bottom.
    const int strip = std::max(h / 8, 4);
    painter.fillRect(0, 0, w, strip, Qt::black);
    painter.fillRect(0, h - strip, w, strip, Qt::black);
    const int hole = std::max(strip / 2, 2);
    // Holes are hole-sized squares one hole apart, centred in each strip. At 160 wide with hole 7
    // they start at x = 7, 21, 35 and continue while x + 7 < 160.
    for (int x = hole; x + hole < w; x += hole * 2) {
        painter.fillRect(x, (strip - hole) / 2, hole, hole, QColor(220, 220, 220));
        painter.fillRect(x, h - strip + (strip - hole) / 2, hole, hole, QColor(220, 220, 220));
    }
    // A play triangle in the middle.
    const QPointF centre(w / 2.0, h / 2.0);
    // The triangle spans r = h/5 above and below the centre (24 pixels at height 120) and points
    // right.
    const double r = h / 5.0;
    QPainterPath play;
    play.moveTo(centre + QPointF(-r * 0.6, -r));
    play.lineTo(centre + QPointF(r, 0));
    play.lineTo(centre + QPointF(-r * 0.6, r));
    play.closeSubpath();
    painter.fillPath(play, QColor(240, 240, 240));
    painter.end();
    return encodeTile(frame, maxSide_);
}

}  // namespace lumidrop
