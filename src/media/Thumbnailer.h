#pragma once

#include "media/MediaKind.h"
#include "media/MediaStore.h"
#include "media/RangedSource.h"

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lumidrop {

class DecodeBudget;

// A tile picture: a small baseline JPEG, upright, fitting in the maker's square.
struct Thumbnail {
    // Where it came from, cheapest first.
    enum class Origin { PhoneThumbnail, Embedded, Decoded, VideoPlaceholder, TooLarge, VideoFrame };
    QByteArray jpeg;
    Origin origin = Origin::Decoded;
};

// The thumbnails the phone made itself: "PhotoData/Thumbnails/V2/" + the asset's path + "/" + a
// number + ".JPG". Which assets have one is learned with one listing of names per camera folder,
// once per connection; the asset's own folder is looked at only when its usual file (the grid's,
// "5005.JPG") is not there.
class PhoneThumbnails {
public:
    static constexpr QLatin1StringView kRoot{"PhotoData/Thumbnails/V2/"};
    static constexpr QLatin1StringView kUsualName{"5005.JPG"};

    static PhoneThumbnails index(MediaStore& store, const QStringList& cameraFolders);
    // The phone's thumbnail file of the asset at assetPath (name: its whole path; size); nothing
    // when it has none.
    std::optional<MediaEntry> locate(MediaStore& store, const QString& assetPath) const;
    // The same, its path alone; empty when it has none.
    QString find(MediaStore& store, const QString& assetPath) const;
    // Where the asset's usual thumbnail file would be; empty when the asset has no thumbnail
    // folder. No request: the file may still be missing or be no thumbnail.
    QString usualPath(const QString& assetPath) const;

private:
    QSet<QString> assetsWithFolder_;  // asset paths, as the phone names them
};

// What a tile is made from: the asset's file and its phone-made thumbnail (when it has one), each
// with the size its listing gave (-1 when not known: the store then asks).
struct TileSource {
    QString devicePath;
    std::int64_t size = -1;
    QString phoneThumbnail;
    std::int64_t phoneThumbnailSize = -1;
};

// Makes tiles from the cheapest source first: the phone's own thumbnail, then the thumbnail the
// file carries (JPEG EXIF, HEIF thumbnail item), then the picture decoded at reduced size. The
// orientation the file asks for is applied once. A file that cannot be read, or a hostile one,
// gives no tile; it never takes the maker down. A picture too large to decode for a tile (one
// that would be held whole beyond kMaxTilePixels) gets the placeholder tile instead.
//
// Copies of a maker share one DecodeBudget: the threads that make tiles with it never hold more
// than DecodeBudget::kTileBytes of decoded pictures at once.
class ThumbnailMaker {
public:
    // Pictures of more than maxPixels are not decoded (the fuzzer keeps them small).
    explicit ThumbnailMaker(int maxSide = 160, qint64 maxPixels = qint64(64) << 20);

    int maxSide() const { return maxSide_; }

    // The tile of the asset at devicePath; phoneThumbnail is its phone-made thumbnail (empty when
    // none). Videos without one get their first frame, else the film-frame placeholder.
    std::optional<Thumbnail> make(MediaStore& store, const QString& devicePath,
                                  const QString& phoneThumbnail = {}) const;
    std::optional<Thumbnail> make(MediaStore& store, const TileSource& source) const;
    // The tile from the file itself (embedded thumbnail, else the decoded picture).
    std::optional<Thumbnail> fromFile(RangedSource& file, MediaType type) const;
    // The tile from a phone-made thumbnail's bytes.
    std::optional<Thumbnail> fromPhoneThumbnail(const QByteArray& bytes) const;
    // The film-frame tile of a video.
    QByteArray videoPlaceholder() const;
    // The tile of a picture too large to decode for a tile: a grey frame with a landscape.
    QByteArray tooLargePlaceholder() const;

private:
    std::optional<Thumbnail> fromJpeg(RangedSource& file) const;
    std::optional<Thumbnail> fromHeif(RangedSource& file) const;
    std::optional<Thumbnail> fromOther(RangedSource& file) const;
    std::optional<Thumbnail> fromVideo(RangedSource& file) const;
    std::optional<Thumbnail> tile(const QImage& picture, Thumbnail::Origin origin) const;

    std::optional<Thumbnail> tooLarge() const;

    int maxSide_;
    qint64 maxPixels_;
    qint64 maxWholePixels_;  // pictures held whole to be decoded
    std::shared_ptr<DecodeBudget> budget_;
};

}  // namespace lumidrop
