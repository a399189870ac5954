/*
 * Reads one Camera Roll thumbnail slot from an ithmb file and writes it as a BMP, replacing any
 * file already there. The index and slot kind are checked first, and a ThumbnailError from the
 * reader becomes a CliError.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "iPhonecomponent/ThumbnailDecoder.h"

namespace lumidrop::cli {

// lumidrop slot ITHMB INDEX 120|158 OUT.bmp: one Camera Roll thumbnail slot.
int runSlot(const QStringList& args) {
    requireArgumentCount(args, 4, "slot ITHMB INDEX 120|158 OUT.bmp");
    const qint64 index = parseNumber(args[1], 0, 0x7FFFFFFFLL, QStringLiteral("INDEX"));
    // A kind other than these two is a usage mistake, not a failed read.
    if (args[2] != QLatin1String("120") && args[2] != QLatin1String("158"))
        throw UsageError(QStringLiteral("slot kind must be 120 or 158, not \"%1\"").arg(args[2]));
    QImage bitmap;
    try {
        // "158" selects kSlot158; the only other allowed value, "120", selects kSlot120.
        bitmap = CameraRollSlotFile(args[0], args[2] == QLatin1String("158") ? kSlot158 : kSlot120)
                     .read(index);
    } catch (const ThumbnailError& e) {
        throw CliError(QString::fromStdString(e.what()));
    }
    const WrittenFile written =
        AtomicFileWriter::write(args[3], BmpEncoder::encode(bitmap), Placement::Replace);
    if (!written)
        throw CliError(written.error);
    return 0;
}

}  // namespace lumidrop::cli
