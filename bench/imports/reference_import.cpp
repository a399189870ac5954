// The comparators of the import benchmarks, and the devices they copy from.
//
//   bench_reference_import make-folder DIR PHOTOS MB
//       a device folder of the classic layout: camera folders of 999 photos (DCIM/1NNAPPLE), each
//       a JPEG head with its capture time in EXIF (one second after the previous photo's) and a
//       unique tag, then random bytes up to MB megabytes
//   bench_reference_import make-phone DIR JPEGS VIDEOS
//       a phone's mix for the simulated iPhone: JPEGS camera photos of about 3 MB (12-megapixel
//       pictures, each with its capture time in EXIF and its EXIF thumbnail) and VIDEOS videos of
//       64 MiB, in DCIM/100APPLE
//   bench_reference_import folder DEVICE OUT
//   bench_reference_import usb OUT
//       copies every file of DEVICE/DCIM (or of the phone's DCIM over AFC, through
//       libimobiledevice's own client, as a plain reader would: 1 MiB reads, one after the other)
//       to OUT, doing what `lumidrop import` does to each file: written under its name, flushed
//       (fsync), its folder flushed, read back from disk and compared (XXH3-128) with what was
//       read. Prints the bytes and files copied; exits 1 on any failure.
#include "demo/DemoPainter.h"
#include "demo/ExifWriter.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "platform/ContentDigest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace lumidrop;

namespace {

constexpr std::int64_t kRead = 1 << 20;

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "reference_import: %s\n", qPrintable(what));
    std::exit(1);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write " + path);
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QString exifTime(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy:MM:dd HH:mm:ss");
}

constexpr qint64 kFirstCapture = 1783166400;  // 2026-07-04 12:00:00 UTC

void makeFolder(const QString& dir, int photos, int mb) {
    const QByteArray body = randomBytes(qsizetype(mb) << 20, 1);
    for (int i = 0; i < photos; ++i) {
        ExifFields exif;
        exif.dateTimeOriginal = exifTime(kFirstCapture + i);
        // A tiny picture as the head, so the file is a JPEG with EXIF; the random body follows.
        QImage head(8, 8, QImage::Format_RGB888);
        head.fill(QColor::fromRgb(QRandomGenerator(quint32(i)).generate()));
        QString error;
        QByteArray bytes = ExifWriter::insertIntoJpeg(JpegEncoder::encode(head, 90, &error),
                                                      ExifWriter::tiff(exif));
        bytes += QByteArray::number(i).rightJustified(16, '0');
        bytes += body.left(qsizetype(mb) * (1 << 20) - bytes.size());
        const QString path = QStringLiteral("%1/DCIM/%2APPLE/IMG_%3.JPG")
                                 .arg(dir)
                                 .arg(100 + i / 999)
                                 .arg(i % 999 + 1, 4, 10, QLatin1Char('0'));
        writeFile(path, bytes);
    }
}

void makePhone(const QString& dir, int jpegs, int videos) {
    // A few pictures encoded once; each photo is one of them with its own EXIF (time and tag).
    constexpr int kDistinct = 6;
    std::vector<QByteArray> encoded;
    std::vector<QByteArray> thumbnails;
    for (int k = 0; k < kDistinct; ++k) {
        const QImage picture = DemoPainter::draw(k + 1, QSize(4032, 3024), DemoPhotoStyle::Camera);
        QString error;
        encoded.push_back(
            JpegEncoder::encode(DemoPainter::withGrain(picture, quint32(k)), 93, &error));
        thumbnails.push_back(JpegEncoder::encode(
            picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB888),
            80, &error));
        if (encoded.back().isEmpty())
            fail("cannot encode a picture: " + error);
        std::fprintf(stderr, "picture %d: %lld bytes\n", k, qint64(encoded.back().size()));
    }
    int number = 1;
    for (int i = 0; i < jpegs; ++i, ++number) {
        ExifFields exif;
        exif.dateTimeOriginal = exifTime(kFirstCapture + number * 60);
        exif.model = QStringLiteral("iPhone 15 #%1").arg(i);  // each photo's bytes its own
        exif.thumbnailJpeg = thumbnails[size_t(i % kDistinct)];
        writeFile(
            QStringLiteral("%1/DCIM/100APPLE/IMG_%2.JPG")
                .arg(dir)
                .arg(number, 4, 10, QLatin1Char('0')),
            ExifWriter::insertIntoJpeg(encoded[size_t(i % kDistinct)], ExifWriter::tiff(exif)));
    }
    for (int v = 0; v < videos; ++v, ++number)
        writeFile(QStringLiteral("%1/DCIM/100APPLE/IMG_%2.MOV")
                      .arg(dir)
                      .arg(number, 4, 10, QLatin1Char('0')),
                  randomBytes(qsizetype(64) << 20, quint32(100 + v)));
}

bool flushFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The same work per file as the import: written, flushed with its folder, read back, compared.
// read fills the buffer and gives the bytes read (0 at the end, -1 on failure).
void copyOne(const QString& target, std::int64_t size,
             const std::function<std::int64_t(char*, std::int64_t)>& read) {
    const int out = ::open(QFile::encodeName(target).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        fail("cannot create " + target);
    ContentDigest digest;
    const auto buffer = std::make_unique<char[]>(size_t(kRead));
    std::int64_t done = 0;
    for (;;) {
        const std::int64_t n = read(buffer.get(), kRead);
        if (n < 0)
            fail("cannot read the source of " + target);
        if (n == 0)
            break;
        digest.add(buffer.get(), n);
        if (::write(out, buffer.get(), size_t(n)) != n)
            fail("cannot write " + target);
        done += n;
    }
    if (done != size || ::fsync(out) != 0 || ::close(out) != 0 ||
        !flushFolder(target.section(QLatin1Char('/'), 0, -2)))
        fail("cannot finish " + target);
    const auto back = ContentDigest::ofFile(target);
    if (!back || back->size != size || back->digest != digest.result())
        fail(target + " reads back otherwise");
}

int copyFolder(const QString& device, const QString& out) {
    QDir().mkpath(out);
    std::int64_t bytes = 0;
    int files = 0;
    const QDir dcim(device + "/DCIM");
    for (const QString& folder : dcim.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir camera(dcim.filePath(folder));
        for (const QFileInfo& info : camera.entryInfoList(QDir::Files, QDir::Name)) {
            const int in =
                ::open(QFile::encodeName(info.filePath()).constData(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                fail("cannot open " + info.filePath());
            copyOne(out + '/' + folder + '_' + info.fileName(), info.size(),
                    [in](char* buffer, std::int64_t max) {
                        return std::int64_t(::read(in, buffer, size_t(max)));
                    });
            ::close(in);
            bytes += info.size();
            ++files;
        }
    }
    std::printf("%d files, %lld bytes\n", files, qint64(bytes));
    return 0;
}

int copyUsb(const QString& out) {
    QDir().mkpath(out);
    char** udids = nullptr;
    int count = 0;
    if (idevice_get_device_list(&udids, &count) != IDEVICE_E_SUCCESS || count < 1)
        fail("no phone listed");
    idevice_t device = nullptr;
    lockdownd_client_t lockdown = nullptr;
    lockdownd_service_descriptor_t service = nullptr;
    afc_client_t afc = nullptr;
    if (idevice_new_with_options(&device, udids[0], IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS ||
        lockdownd_client_new_with_handshake(device, &lockdown, "reference") != LOCKDOWN_E_SUCCESS ||
        lockdownd_start_service(lockdown, "com.apple.afc", &service) != LOCKDOWN_E_SUCCESS ||
        afc_client_new(device, service, &afc) != AFC_E_SUCCESS)
        fail("cannot reach the phone's AFC service");
    const auto list = [&](const QByteArray& path) {
        char** names = nullptr;
        QList<QByteArray> found;
        if (afc_read_directory(afc, path.constData(), &names) != AFC_E_SUCCESS)
            fail("cannot list " + QString::fromUtf8(path));
        for (int i = 0; names[i]; ++i)
            if (qstrcmp(names[i], ".") != 0 && qstrcmp(names[i], "..") != 0)
                found << names[i];
        afc_dictionary_free(names);
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto info = [&](const QByteArray& path, std::int64_t* size) {
        char** pairs = nullptr;
        bool isFile = false;
        if (afc_get_file_info(afc, path.constData(), &pairs) != AFC_E_SUCCESS)
            fail("no information on " + QString::fromUtf8(path));
        for (int i = 0; pairs[i] && pairs[i + 1]; i += 2) {
            if (qstrcmp(pairs[i], "st_ifmt") == 0)
                isFile = qstrcmp(pairs[i + 1], "S_IFREG") == 0;
            else if (qstrcmp(pairs[i], "st_size") == 0)
                *size = QByteArray(pairs[i + 1]).toLongLong();
        }
        afc_dictionary_free(pairs);
        return isFile;
    };
    std::int64_t bytes = 0;
    int files = 0;
    for (const QByteArray& folder : list("/DCIM")) {
        std::int64_t unused = 0;
        if (info("/DCIM/" + folder, &unused))
            continue;
        for (const QByteArray& name : list("/DCIM/" + folder)) {
            const QByteArray path = "/DCIM/" + folder + '/' + name;
            std::int64_t size = 0;
            if (!info(path, &size))
                continue;
            uint64_t handle = 0;
            if (afc_file_open(afc, path.constData(), AFC_FOPEN_RDONLY, &handle) != AFC_E_SUCCESS)
                fail("cannot open " + QString::fromUtf8(path));
            copyOne(
                out + '/' + QString::fromUtf8(folder + '_' + name), size,
                [&](char* buffer, std::int64_t max) -> std::int64_t {
                    uint32_t got = 0;
                    if (afc_file_read(afc, handle, buffer, uint32_t(max), &got) != AFC_E_SUCCESS)
                        return -1;
                    return got;
                });
            afc_file_close(afc, handle);
            bytes += size;
            ++files;
        }
    }
    afc_client_free(afc);
    lockdownd_service_descriptor_free(service);
    lockdownd_client_free(lockdown);
    idevice_free(device);
    idevice_device_list_free(udids);
    std::printf("%d files, %lld bytes\n", files, qint64(bytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the pictures' numbers
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == "make-folder" && args.size() == 4) {
        makeFolder(args[1], args[2].toInt(), args[3].toInt());
        return 0;
    }
    if (command == "make-phone" && args.size() == 4) {
        makePhone(args[1], args[2].toInt(), args[3].toInt());
        return 0;
    }
    if (command == "folder" && args.size() == 3)
        return copyFolder(args[1], args[2]);
    if (command == "usb" && args.size() == 2)
        return copyUsb(args[1]);
    std::fprintf(stderr,
                 "usage: bench_reference_import make-folder DIR PHOTOS MB | make-phone DIR JPEGS "
                 "VIDEOS | folder DEVICE OUT | usb OUT\n");
    return 2;
}
