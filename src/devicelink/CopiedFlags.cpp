/*
 * Turns one code of a connector's file list into the matching flag of CopiedFlags, and tells the
 * caller when that code asks for more than a flag.
 */
#include "devicelink/CopiedFlags.h"

#include "devicelink/LocalNames.h"

namespace lumidrop {

FileListAction HandleFileListCode(CopiedFlags& flags, const QString& code) {
    // "10" is tested before the one-character check below, which would otherwise drop it for
    // having two characters.
    if (code == QLatin1String(localnames::kCodeCameraRollList)) {
        flags.F_CameraRollListCopied = true;
        return FileListAction::None;
    }
    // Empty text or any other longer code, such as "11", ends here with every flag left as it was.
    if (code.size() != 1)
        return FileListAction::None;
    switch (code.front().unicode()) {
        case u'1':
            flags.F_PhotossqliteCopied = true;
            break;
        case u'2':
            flags.F_120x120ithmbCopied = true;
            break;
        case u'8':
            flags.F_158x158ithmbCopied = true;
            break;
        case u'3':
            flags.F_PhotoDatabaseCopied = true;
            return FileListAction::ReadPhotoDatabase;
        case u'4':
            flags.F_F3009_1ithmbCopied = true;
            break;
        case u'5':
            flags.F_BTH_5Copied = true;
            break;
        case u'6':
            flags.F_F3039_1ithmbCopied = true;
            break;
        case u'7':
            flags.F_BTH_7Copied = true;
            break;
        // A single character outside "1".."8", such as "9", sets no flag and still returns None.
        default:
            break;
    }
    return FileListAction::None;
}

}  // namespace lumidrop
