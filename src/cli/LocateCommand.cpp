#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "iPhonecomponent/TiPhone.h"

#include <QFileInfo>

namespace lumidrop::cli {

// lumidrop locate FILE ID RESOLUTION: where the picture of an image lies at a resolution 1..4.
int runLocate(const QStringList& args) {
    requireArgumentCount(args, 3, "locate FILE ID RESOLUTION");
    const qint64 id = parseNumber(args[1], 0, 0xFFFFFFFFLL, QStringLiteral("ID"));
    const int resolution = int(parseNumber(args[2], 1, 4, QStringLiteral("RESOLUTION")));
    if (!QFileInfo(args[0]).isFile())
        throw CliError(QStringLiteral("no such file: %1").arg(args[0]));
    TiPhone iphone;
    if (!iphone.readPhotoDatabaseFile(args[0]))
        throw CliError(QStringLiteral("cannot read %1").arg(args[0]));

    QString path;
    qint64 offset = 0;
    qint64 size = 0;
    int vpad = 0;
    int hpad = 0;
    if (!iphone.ReadImageDetailByIDAndMode(id, locatorModeForResolution(resolution), path, offset,
                                           size, vpad, hpad))
        throw CliError(
            QStringLiteral("image %1 has no picture for resolution %2").arg(id).arg(resolution));
    const bool fullres = iphone.IsiPhoneFullResolution;
    printJson({{"path", path},
               {"offset", offset},
               {"size", size},
               {"vpad", vpad},
               {"hpad", hpad},
               {"fullres", fullres},
               {"ext", fullres ? iphone.iPhoneFullResFileExt : QString()}});
    return 0;
}

}  // namespace lumidrop::cli
