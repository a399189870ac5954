#include "cli/ImportDevice.h"

#include "cli/CliSupport.h"
#include "connector/ConnectorRequest.h"
#include "connector/Fetcher.h"
#include "connector/FolderDeviceSource.h"
#include "connector/ReplySink.h"
#include "platform/ContainedPath.h"
#include "platform/DeviceSetting.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace lumidrop::cli {

namespace {

// Keeps what the fetching says of one copy: its progress and its check.
class CopyReplies : public ReplySink {
public:
    explicit CopyReplies(const AssetCopier::Progress& progress) : progress_(progress) {}
    void send(protocol::ReplyKind kind, const QString& text, std::uint64_t) override {
        if (kind == protocol::ReplyKind::ProgressPosition && progress_)
            progress_(text.toLongLong());
        if (kind == protocol::ReplyKind::CopyChecked) {
            if (const auto parsed = protocol::parseCopyCheck(text)) {
                check = *parsed;
                checked = true;
            }
        }
    }
    protocol::CopyCheck check;
    bool checked = false;

private:
    const AssetCopier::Progress& progress_;
};

bool isPhotoFile(const QString& name) {
    return name.endsWith(QLatin1String(".JPG"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".JPEG"), Qt::CaseInsensitive);
}

}  // namespace

FolderCameraRoll::FolderCameraRoll(QString folder) : folder_(std::move(folder)) {}

QString FolderCameraRoll::deviceId() const {
    return folderDeviceId(folder_);
}

std::optional<ImportAssets> FolderCameraRoll::assets() {
    if (!QFileInfo(folder_).isDir())
        return std::nullopt;
    ImportAssets found;
    const QDir dcim(QDir(folder_).filePath(QStringLiteral("DCIM")));
    const QStringList cameraFolders =
        dcim.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& cameraFolder : cameraFolders) {
        const QDir dir(dcim.filePath(cameraFolder));
        const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names) {
            if (!isPhotoFile(name))
                continue;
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
    std::stable_sort(found.begin(), found.end(), [](const ImportAsset& a, const ImportAsset& b) {
        return a.capturedMs != b.capturedMs ? a.capturedMs < b.capturedMs
                                            : a.devicePath < b.devicePath;
    });
    return found;
}

AssetCopier::AssetCopier(DeviceSource& source, QString logFile)
    : source_(source),
      log_(std::move(logFile)),
      afterPlacing_(Fetcher::afterPlacingFromEnvironment()) {}

AssetCopy AssetCopier::copy(const ImportAsset& asset, const QString& target,
                            const Progress& progress) {
    ConnectorRequest request;
    request.command = ConnectorRequest::Command::CopyFile;
    request.devicePath = asset.devicePath;
    request.outputPath = target;
    request.capturedMs = asset.capturedMs;
    CopyReplies replies(progress);
    const std::atomic_bool stopping{false};
    AssetCopy result;
    result.verified =
        Fetcher(source_, replies, log_, stopping, afterPlacing_).fetch(request, &result.error);
    result.check = replies.check;
    result.checked = replies.checked;
    return result;
}

ImportDevice openImportDevice(const QString& device) {
    if (device == QLatin1String("usb"))
        throw CliError(QStringLiteral(
            "a phone on the USB cable cannot be imported from here yet; use a device folder"));
    if (!QFileInfo(device).isDir())
        throw CliError(QStringLiteral("no such device folder: %1").arg(device));
    ImportDevice opened;
    opened.source = std::make_unique<FolderDeviceSource>(QDir(device).absolutePath());
    opened.assets = std::make_unique<FolderCameraRoll>(device);
    opened.parallelCopies = 4;
    return opened;
}

}  // namespace lumidrop::cli
