#include "iPhonecomponent/OutputFile.h"

#include <QDir>
#include <QFileInfo>

namespace lumidrop {

QString plainOutputName(const QString& name) {
    QString plain = name;
    plain.remove(QLatin1Char('/'));
    plain.remove(QChar(u'\0'));
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        plain.prepend(QLatin1Char('_'));
    return plain;
}

OutputFile placeOutputFile(const QString& path, QByteArrayView bytes) {
    return AtomicFileWriter::write(path, bytes, Placement::KeepExisting);
}

bool outputFilePresent(const QString& path) {
    // A numbered name is taken only when the name itself is; its first one stands for the rest.
    const QFileInfo target(path);
    return target.exists() ||
           QFileInfo::exists(target.dir().filePath(numberedFileName(target.fileName(), 1)));
}

}  // namespace lumidrop
