/*
 * Reads a photo database file and finds where one image's picture lies at a chosen resolution. It
 * prints that location as JSON, and every failure becomes a CliError.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "iPhonecomponent/TiPhone.h"

#include <QFileInfo>

namespace lumidrop::cli {

// lumidrop locate FILE ID RESOLUTION: where the picture of an image lies at a resolution
// (full|120x160|76x76|55x55, or 1..4).
int runLocate(const QStringList& args) {
    requireArgumentCount(args, 3, "locate FILE ID RESOLUTION");
    // The ID must lie within 0..0xFFFFFFFF.
    const qint64 id = parseNumber(args[1], 0, 0xFFFFFFFFLL, QStringLiteral("ID"));
    const int resolution = parseResolution(args[2], QStringLiteral("RESOLUTION"));
    if (!QFileInfo(args[0]).isFile())
        throw CliError(QStringLiteral("no such file: %1").arg(args[0]));
    TiPhone iphone;
    QString readError;
    if (!iphone.readPhotoDatabaseFile(args[0], &readError))
        throw CliError(readError);

    // The resolution is mapped to a locator mode. With no location found, the result's own error
    // text is thrown.
    const LocateResult found =
        iphone.ReadImageDetailByIDAndMode(id, locatorModeForResolution(resolution));
    if (!found.location)
        throw CliError(found.error);
    const PhotoLocation& at = *found.location;
    printJson({{"path", at.path},
               {"offset", at.offset},
               {"size", at.size},
               {"vpad", at.verticalPadding},
               {"hpad", at.horizonPadding},
               {"fullres", at.fullResolution},
               {"ext", at.fullResolutionExtension}});
    return 0;
}

}  // namespace lumidrop::cli
