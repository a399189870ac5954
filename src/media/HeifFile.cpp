#include "media/HeifFile.h"

#include "media/DecodeBudget.h"
#include "media/Exif.h"
#include "media/ImageCodecs.h"
#include "platform/LeReader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumidrop {

namespace {

// libheif refuses pictures wider or higher than this before decoding them.
constexpr int kMaxSide = 16384;

// What a decode holds at once, a pixel: the decoder's planes (YCbCr, and those it keeps to
// predict from) and the RGB picture it gives.
constexpr qint64 kDecodeBytesPerPixel = 8;

void releaseImage(void* image) {
    heif_image_release(static_cast<heif_image*>(image));
}

QImage decodeHandle(heif_image_handle* handle, qint64 maxPixels, DecodeBudget* budget) {
    const qint64 pixels =
        qint64(heif_image_handle_get_width(handle)) * heif_image_handle_get_height(handle);
    if (pixels > maxPixels)
        return {};
    const DecodeAdmission admitted = admitDecode(budget, pixels * kDecodeBytesPerPixel);
    if (!admitted)
        return {};
    heif_image* image = nullptr;
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->ignore_transformations = 0;  // libheif turns the picture upright itself
    options->convert_hdr_to_8bit = 1;
    const heif_error error = heif_decode_image(handle, &image, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGB, options);
    heif_decoding_options_free(options);
    if (error.code != heif_error_Ok || !image)
        return {};
    QImage result;
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_primary_width(image);
    const int height = heif_image_get_primary_height(image);
    if (!plane || width <= 0 || height <= 0 || stride < width * 3) {
        heif_image_release(image);
        return {};
    }
    // The picture keeps libheif's pixels (released with it) rather than a copy: a large picture
    // is held once, not twice. Qt needs its rows 32-bit aligned; else they are copied.
    if (stride % 4 == 0 && reinterpret_cast<std::uintptr_t>(plane) % 4 == 0) {
        result = QImage(plane, width, height, stride, QImage::Format_RGB888, releaseImage, image);
        if (!result.isNull())
            return result;
    }
    result = QImage(width, height, QImage::Format_RGB888);
    if (!result.isNull())
        for (int y = 0; y < height; ++y)
            std::memcpy(result.scanLine(y), plane + size_t(y) * size_t(stride), size_t(width) * 3);
    heif_image_release(image);
    return result;
}

}  // namespace

// The position libheif reads at, over the source. Small reads are served from a read-ahead
// window, as libheif reads its boxes a few bytes at a time and each device read costs a round
// trip. While the file is opened, libheif also reads every top-level box whole, the media data
// ("mdat") included, and keeps it unused: those bytes are not fetched but given as zeros, and the
// item data is read for real from its place when a picture is decoded.
struct HeifFile::Reader {
    static constexpr std::int64_t kReadAhead = 8 * 1024;
    // Bytes skipped rather than a seek: on a USB 2.0 link 4 KB take about what one request takes
    // of one of the eight connections.
    static constexpr std::int64_t kContinueGap = 4 * 1024;
    static constexpr std::int64_t kMaxWindow = std::int64_t(1) << 20;

    explicit Reader(RangedSource& s) : source(s) {}

    bool inMediaData(std::int64_t start, std::int64_t count) const {
        for (const auto& [from, to] : mediaData)
            if (start >= from && start + count <= to)
                return true;
        return false;
    }

    // A read that fails gives zeros and marks the file failed: libheif takes a failed read of an
    // item's data for a broken promise and aborts the process (an assertion), where the device
    // may simply have gone. What is decoded after it is not used.
    bool read(void* data, size_t size) {
        if (fill(data, size))
            return true;
        std::memset(data, 0, size);
        position += std::int64_t(size);
        failed = true;
        return true;
    }

    bool fill(void* data, size_t size) {
        // An empty box is read as nothing, often into a buffer that does not exist.
        if (size == 0)
            return true;
        const std::int64_t want = std::int64_t(size);
        if (opening && want >= kReadAhead && inMediaData(position, want)) {
            std::memset(data, 0, size);
            position += want;
            return true;
        }
        const std::int64_t windowEnd = windowStart + window.size();
        if (position >= windowStart && position + want > windowEnd &&
            position <= windowEnd + kContinueGap && position + want - windowStart <= kMaxWindow) {
            // Just past the window: read on from its end, in the file's order, which costs a
            // device no seek (a thumbnail item right after the file's index).
            auto more =
                source.readUpTo(windowEnd, position + std::max(want, kReadAhead) - windowEnd);
            if (!more || windowEnd + more->size() < position + want)
                return false;
            window += *more;
        } else if (position < windowStart || position + want > windowEnd) {
            const std::int64_t count = std::max(want, kReadAhead);
            auto bytes = source.readUpTo(position, count);
            if (!bytes || bytes->size() < want)
                return false;
            window = std::move(*bytes);
            windowStart = position;
        }
        std::memcpy(data, window.constData() + (position - windowStart), size);
        position += want;
        return true;
    }

    RangedSource& source;
    std::int64_t position = 0;
    QByteArray window;
    std::int64_t windowStart = 0;
    bool opening = true;
    bool failed = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> mediaData;  // payload ranges of "mdat"
};

namespace {

// The payload ranges of the file's top-level "mdat" boxes, from the box headers alone (ISO base
// media boxes: a 32-bit big-endian size, the type, and a 64-bit size when the first is 1).
std::vector<std::pair<std::int64_t, std::int64_t>> mediaDataRanges(RangedSource& source,
                                                                   const QByteArray& head) {
    constexpr int kMaxBoxes = 64;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    const std::int64_t end = source.size();
    std::int64_t pos = 0;
    for (int box = 0; box < kMaxBoxes && pos + 8 <= end; ++box) {
        const auto header = pos + 16 <= head.size() ? std::optional(head.mid(qsizetype(pos), 16))
                                                    : source.readUpTo(pos, 16);
        if (!header || header->size() < 8)
            break;
        LeReader r(*header, ByteOrder::Big);
        std::int64_t size = r.u32(0);
        std::int64_t headerSize = 8;
        if (size == 1) {
            size = std::int64_t(r.u64(8));
            headerSize = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        if (!r.ok() || size < headerSize || size > end - pos)
            break;
        if (header->mid(4, 4) == "mdat")
            ranges.emplace_back(pos + headerSize, pos + size);
        pos += size;
    }
    return ranges;
}

}  // namespace

namespace {

int64_t readerPosition(void* user) {
    return static_cast<HeifFile::Reader*>(user)->position;
}
int readerRead(void* data, size_t size, void* user) {
    return static_cast<HeifFile::Reader*>(user)->read(data, size) ? 0 : -1;
}
int readerSeek(int64_t position, void* user) {
    auto* reader = static_cast<HeifFile::Reader*>(user);
    if (position < 0 || position > reader->source.size())
        return -1;
    reader->position = position;
    return 0;
}
heif_reader_grow_status readerWait(int64_t target, void* user) {
    return target <= static_cast<HeifFile::Reader*>(user)->source.size()
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader kReader = {1, readerPosition, readerRead, readerSeek, readerWait};

}  // namespace

std::unique_ptr<HeifFile> HeifFile::open(RangedSource& source, qint64 maxPixels,
                                         DecodeBudget* budget) {
    auto reader = std::make_unique<Reader>(source);
    // The file type box says whether libheif is to be asked at all.
    auto head = source.readUpTo(0, Reader::kReadAhead);
    if (!head || head->size() < 12 ||
        heif_check_filetype(reinterpret_cast<const uint8_t*>(head->constData()), 12) ==
            heif_filetype_no)
        return nullptr;
    reader->mediaData = mediaDataRanges(source, *head);
    reader->window = std::move(*head);
    heif_context* context = heif_context_alloc();
    heif_context_set_maximum_image_size_limit(context, kMaxSide);
    heif_context_set_max_decoding_threads(context, 1);
    heif_image_handle* primary = nullptr;
    if (heif_context_read_from_reader(context, &kReader, reader.get(), nullptr).code !=
            heif_error_Ok ||
        reader->failed ||
        heif_context_get_primary_image_handle(context, &primary).code != heif_error_Ok) {
        heif_context_free(context);
        return nullptr;
    }
    reader->opening = false;
    return std::unique_ptr<HeifFile>(
        new HeifFile(std::move(reader), context, primary, maxPixels, budget));
}

HeifFile::HeifFile(std::unique_ptr<Reader> reader, heif_context* context,
                   heif_image_handle* primary, qint64 maxPixels, DecodeBudget* budget)
    : reader_(std::move(reader)),
      context_(context),
      primary_(primary),
      maxPixels_(maxPixels),
      budget_(budget) {}

HeifFile::~HeifFile() {
    heif_image_handle_release(primary_);
    heif_context_free(context_);
}

QSize HeifFile::primarySize() const {
    return {heif_image_handle_get_width(primary_), heif_image_handle_get_height(primary_)};
}

QByteArray HeifFile::exifTiff() const {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(primary_, "Exif", &id, 1) < 1)
        return {};
    const size_t size = heif_image_handle_get_metadata_size(primary_, id);
    if (size == 0 || size > (size_t(1) << 20))
        return {};
    QByteArray payload(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(primary_, id, payload.data()).code != heif_error_Ok ||
        reader_->failed)
        return {};
    return heifExifTiff(payload).toByteArray();
}

bool HeifFile::hasThumbnail() const {
    return heif_image_handle_get_number_of_thumbnails(primary_) > 0;
}

QImage HeifFile::thumbnail(int maxSide) const {
    const int count = std::min(heif_image_handle_get_number_of_thumbnails(primary_), 16);
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(size_t(count), 0);
    heif_image_handle_get_list_of_thumbnail_IDs(primary_, ids.data(), count);
    heif_image_handle* chosen = nullptr;
    int chosenSide = 0;
    for (const heif_item_id id : ids) {
        heif_image_handle* handle = nullptr;
        if (heif_image_handle_get_thumbnail(primary_, id, &handle).code != heif_error_Ok)
            continue;
        const int side =
            std::max(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
        const bool better =
            !chosen ||
            (chosenSide < maxSide ? side > chosenSide : side >= maxSide && side < chosenSide);
        if (better) {
            if (chosen)
                heif_image_handle_release(chosen);
            chosen = handle;
            chosenSide = side;
        } else {
            heif_image_handle_release(handle);
        }
    }
    if (!chosen)
        return {};
    QImage image = decodeHandle(chosen, maxPixels_, budget_);
    heif_image_handle_release(chosen);
    return reader_->failed ? QImage() : image;
}

QImage HeifFile::primary() const {
    QImage image = decodeHandle(primary_, maxPixels_, budget_);
    return reader_->failed ? QImage() : image;
}

}  // namespace lumidrop
