#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumidrop {

// The names of a device path ("/Photos/Thumbs/F3008_1.ithmb", with or without the leading "/"),
// without empty and "." parts; std::nullopt when it holds ".." or a NUL, which could lead out of
// the device.
std::optional<QStringList> deviceSegments(const QString& path);

// Whether canonical path is canonicalRoot itself or lies below it.
bool isInsideFolder(const QString& canonical, const QString& canonicalRoot);

// The canonical local path of an existing device path below folder root. Symbolic links are
// followed only while they stay inside root; std::nullopt when the path escapes or does not exist.
std::optional<QString> resolveInsideFolder(const QString& root, const QString& devicePath);

// One entry of a folder below root, as listFolderInside gives it.
struct ContainedEntry {
    QString name;
    bool isFolder = false;
    std::int64_t size = -1;       // files; -1 for folders
    std::int64_t modifiedMs = 0;  // ms since 1970 UTC
};

// The entries of the folder at devicePath below root, by name: its folders and regular files as
// they are (lstat). A symbolic link is listed as the regular file it leads to when that lies
// inside root; a link to a folder is never listed, so a walk neither loops nor leaves the folder,
// and a link out of it shows nothing of its target. Pipes, sockets and devices are left out.
// Nothing when devicePath is not a folder inside root.
std::optional<std::vector<ContainedEntry>> listFolderInside(const QString& root,
                                                            const QString& devicePath);

}  // namespace lumidrop
