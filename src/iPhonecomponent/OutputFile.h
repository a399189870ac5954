#pragma once

#include "platform/AtomicFileWriter.h"

#include <QByteArrayView>
#include <QString>

namespace lumidrop {

// What became of one file written into the user's output folder.
using OutputFile = WrittenFile;

// A name that names a file directly inside the output folder, whatever the device said: every
// "/" and NUL removed, and an empty, "." or ".." name prefixed with "_", so no name can climb out
// of the folder or name the folder itself.
QString plainOutputName(const QString& name);

// Writes a photo into the user's folder: under a temporary name in the same folder, flushed to
// disk, then given its name. A taken name is never replaced: identical content counts as already
// there, other content takes the first free "NAME (n).EXT". This is the one place where output
// photos of the application and of the command-line export meet the disk.
OutputFile placeOutputFile(const QString& path, QByteArrayView bytes);

// Whether a file meant for path is in place: path itself or, when that was taken, a numbered name.
bool outputFilePresent(const QString& path);

}  // namespace lumidrop
