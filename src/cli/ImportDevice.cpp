/*
 * Lists the photos of a device folder and copies single files from a device through the
 * connector's own fetching and rendering code. FolderCameraRoll::assets() gathers layout signs
 * from the folder and lets ArrivalCopier::isPhoneOfToday choose the listing. A phone of today is
 * listed from its photo database with albums. Any other layout is listed by scanning the JPEG
 * files of DCIM's camera folders. AssetCopier::copy turns a CopyOrder into a ConnectorRequest and
 * runs RenderedCopy or Fetcher. A CopyReplies sink collects their progress and copy check into an
 * AssetCopy. albums() only returns what the last assets() call stored, so assets() has to run
 * first.
 */
#include "cli/ImportDevice.h"

#include "cli/CliSupport.h"
#include "cli/UsbPhone.h"
#include "connector/ArrivalCopier.h"
#include "connector/ConnectorRequest.h"
#include "connector/Fetcher.h"
#include "connector/FolderDeviceSource.h"
#include "connector/RenderedCopy.h"
#include "connector/ReplySink.h"
#include "devicelink/LocalNames.h"
#include "imports/PhotoAssets.h"
#include "media/CameraRoll.h"
#include "media/MediaKind.h"
#include "media/MediaStore.h"
#include "platform/ContainedPath.h"
#include "platform/DeviceSetting.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace lumidrop::cli {

namespace {

// Keeps what the fetching says of one copy: its progress and its check.
class CopyReplies : public ReplySink {
public:
    // Holds the Progress by reference, so the caller's callback must outlive the sink. In copy()
    // the sink lives only for the one call.
    explicit CopyReplies(const AssetCopier::Progress& progress) : progress_(progress) {}
    // Each reply kind fills its own field, and the number arrives as decimal text. Position
    // replies also go to the progress callback when one is set. A check whose text does not parse
    // is dropped, which leaves checked false.
    void send(protocol::ReplyKind kind, const QString& text, std::uint64_t) override {
        if (kind == protocol::ReplyKind::ProgressTotal)
            total = text.toLongLong();
        if (kind == protocol::ReplyKind::ProgressPosition) {
            position = text.toLongLong();
            if (progress_)
                progress_(position);
        }
        if (kind == protocol::ReplyKind::CopyChecked) {
            if (const auto parsed = protocol::parseCopyCheck(text)) {
                check = *parsed;
                checked = true;
            }
        }
    }
    protocol::CopyCheck check;
    bool checked = false;
    // -1 means no total was reported. renderedCopy counts any total of 0 or less as a failed
    // conversion.
    qint64 total = -1;
    qint64 position = -1;

private:
    const AssetCopier::Progress& progress_;
};

// The match ignores case, so "img_0001.jpg" and "IMG_0002.Jpeg" both count. ".THM" and every other
// suffix are skipped.
bool isPhotoFile(const QString& name) {
    return name.endsWith(QLatin1String(".JPG"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".JPEG"), Qt::CaseInsensitive);
}

// The signs of the folder's layout but its asset table. Links are not followed: what they lead
// to is not the device's.
ArrivalCopier::LayoutSigns layoutSigns(const QString& folder) {
    ArrivalCopier::LayoutSigns signs;
    // The thumbnail-cache sign is set only when the device path listed under the Camera Roll
    // thumbs local name resolves inside the folder.
    for (const localnames::DeviceFileCopy& file : localnames::kDeviceFileCopies)
        if (file.localName == localnames::kCameraRollThumbs &&
            resolveInsideFolder(folder, file.devicePath))
            signs.thumbnailCache = true;
    // Walks every file below DCIM. Without a DCIM folder the loop finds nothing and both signs
    // keep their starting values.
    QDirIterator it(QDir(folder).filePath(QStringLiteral("DCIM")), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.nextFileInfo().fileName();
        // This suffix test is case-sensitive, unlike isPhotoFile, so a lowercase ".thm" does not
        // count.
        signs.thumbnailFiles = signs.thumbnailFiles || name.endsWith(QLatin1String(".THM"));
        signs.media = signs.media || mediaTypeOf(name) != MediaType::Other;
    }
    return signs;
}

}  // namespace

FolderCameraRoll::FolderCameraRoll(QString folder) : folder_(std::move(folder)) {}

QString FolderCameraRoll::deviceId() const {
    return folderDeviceId(folder_);
}

std::optional<ImportAssets> FolderCameraRoll::assets() {
    // Cleared first, so a missing folder or a classic listing leaves no albums from an earlier
    // call.
    albums_.clear();
    // A missing folder yields nullopt, which is distinct from an empty list of assets.
    if (!QFileInfo(folder_).isDir())
        return std::nullopt;
    ArrivalCopier::LayoutSigns signs = layoutSigns(folder_);
    // Thumbnails of either kind make it an older layout whatever its database: that is not copied.
    std::optional<PrivatePhotosDatabase> database;
    // assetTable is only set here. It needs both a found database path and a non-empty asset table
    // name in that database.
    if (!signs.thumbnailCache && !signs.thumbnailFiles) {
        database.emplace(folder_);
        signs.assetTable =
            !database->path().isEmpty() && !CameraRoll::assetTable(database->path()).isEmpty();
    }
    // A classic layout is listed from its files alone, and the database is not read.
    if (!ArrivalCopier::isPhoneOfToday(signs))
        return classicAssets();
    LocalMediaFolder store(folder_);
    CameraRollList list;
    QStringList notes;
    // Notes from listing the assets and the albums are collected first and then printed line by
    // line.
    list.assets = CameraRoll::list(database->path(), store, &notes);
    // Albums are read only when a database path was found; the assets are listed in either case.
    if (!database->path().isEmpty())
        list.albums = CameraRoll::albums(database->path(), list.assets, &notes);
    for (const QString& line : std::as_const(notes)) printLine(line);
    albums_ = importAlbumsOf(list);
    return importAssetsOf(list);
}

QList<ImportAlbum> FolderCameraRoll::albums() const {
    return albums_;
}

ImportAssets FolderCameraRoll::classicAssets() const {
    ImportAssets found;
    // Only the direct subfolders of DCIM count as camera folders. They and their files are visited
    // in name order, ignoring case.
    const QDir dcim(QDir(folder_).filePath(QStringLiteral("DCIM")));
    const QStringList cameraFolders =
        dcim.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& cameraFolder : cameraFolders) {
        const QDir dir(dcim.filePath(cameraFolder));
        const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names) {
            if (!isPhotoFile(name))
                continue;
            // A relative path with forward slashes, for example "DCIM/100APPLE/IMG_0001.JPG".
            const QString devicePath =
                QStringLiteral("DCIM/") + cameraFolder + QLatin1Char('/') + name;
            // Links that lead out of the device folder are not its photos.
            const auto local = resolveInsideFolder(folder_, devicePath);
            if (!local)
                continue;
            const QFileInfo info(*local);
            ImportAsset asset;
            asset.devicePath = devicePath;
            asset.size = info.size();
            asset.modifiedMs = info.lastModified().toMSecsSinceEpoch();
            asset.capturedMs = asset.modifiedMs;
            asset.origin = PlanItem::Origin::CameraFolder;
            found.append(asset);
        }
    }
    // Orders by capture time and breaks ties by device path. Two photos both at 1000 ms,
    // ".../B.JPG" and ".../A.JPG", come out A first.
    std::stable_sort(found.begin(), found.end(), [](const ImportAsset& a, const ImportAsset& b) {
        return a.capturedMs != b.capturedMs ? a.capturedMs < b.capturedMs
                                            : a.devicePath < b.devicePath;
    });
    return found;
}

// The after-placing hook is read from the environment once and handed to every Fetcher this copier
// makes.
AssetCopier::AssetCopier(std::unique_ptr<DeviceSource> source, QString logFile)
    : source_(std::move(source)),
      log_(std::move(logFile)),
      afterPlacing_(Fetcher::afterPlacingFromEnvironment()) {}

// The checks run in order. A check that fails to verify is an error even when progress is
// complete. Otherwise progress must have reached a positive total. For example, total 5000 and
// position 5000 with no check is verified, with a Placed check of size 5000 at the target.
// Position 4000 is an error.
AssetCopy renderedCopy(qint64 total, qint64 position,
                       const std::optional<protocol::CopyCheck>& check, const QString& target) {
    AssetCopy result;
    if (check) {
        result.check = *check;
        result.checked = true;
        if (!check->verified()) {
            result.error = QStringLiteral("the JPEG read back from disk differs");
            return result;
        }
    }
    if (total <= 0 || position != total) {
        result.error = QStringLiteral("not converted to JPEG (see the log)");
        return result;
    }
    result.verified = true;
    if (!check) {
        result.checked = true;
        result.check.outcome = protocol::CopyOutcome::Placed;
        result.check.size = total;
        result.check.path = target;
    }
    return result;
}

AssetCopy AssetCopier::copy(const CopyOrder& order, const Progress& progress) {
    ConnectorRequest request;
    request.devicePath = order.devicePath;
    request.outputPath = order.target;
    CopyReplies replies(progress);
    // This stays false, so a copy started here is never asked to stop.
    const std::atomic_bool stopping{false};
    // serve() reports only through the replies, so the result is built from what the sink
    // collected. decodes_ is shared by renders that run at the same time.
    if (order.toJpeg) {
        request.command = ConnectorRequest::Command::RenderFile;
        request.render = {0, false, true};
        request.capturedMs = order.capturedMs;
        RenderedCopy(*source_, replies, log_, stopping, &decodes_).serve(request);
        return renderedCopy(replies.total, replies.position,
                            replies.checked ? std::optional(replies.check) : std::nullopt,
                            order.target);
    }
    // A plain copy: fetch() returns whether the file was verified and writes its reason into
    // result.error.
    request.command = ConnectorRequest::Command::CopyFile;
    request.capturedMs = order.capturedMs;
    AssetCopy result;
    result.verified =
        Fetcher(*source_, replies, log_, stopping, afterPlacing_).fetch(request, &result.error);
    // The check is kept even when the copy is not verified, so a mismatch can still be shown.
    result.check = replies.check;
    result.checked = replies.checked;
    return result;
}

ImportDevice openImportDevice(const QString& device, const QString& logFile) {
    ImportDevice opened;
    // Only the exact word "usb" selects the cable phone. One UsbPhone object serves as both the
    // asset source and the copier.
    if (device == QLatin1String("usb")) {
        auto phone = std::make_shared<UsbPhone>();
        opened.assets = phone;
        opened.copier = phone;
        opened.parallelCopies = 0;
        return opened;
    }
    // Any other value must name an existing directory, or a CliError is thrown.
    if (!QFileInfo(device).isDir())
        throw CliError(QStringLiteral("no such device folder: %1").arg(device));
    // The source gets the absolute path, while FolderCameraRoll keeps the folder as it was typed.
    opened.copier = std::make_shared<AssetCopier>(
        std::make_unique<FolderDeviceSource>(QDir(device).absolutePath()), logFile);
    opened.assets = std::make_shared<FolderCameraRoll>(device);
    opened.parallelCopies = 4;
    return opened;
}

}  // namespace lumidrop::cli
