#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

}  // namespace lumidrop
