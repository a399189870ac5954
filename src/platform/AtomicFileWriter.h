#pragma once

#include <QByteArrayView>
#include <QString>

namespace lumidrop {

// Writes a whole file under a temporary name in the destination folder and renames it when
// complete, so the destination never holds half a file.
class AtomicFileWriter {
public:
    static bool write(const QString& path, QByteArrayView bytes, QString* error = nullptr);
};

}  // namespace lumidrop
