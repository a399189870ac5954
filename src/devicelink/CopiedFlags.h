#pragma once

#include <QString>

namespace lumidrop {

// Which cached device files the connector has announced since the device came (or since the
// connection was lost). The views consult them to pick their sources.
struct CopiedFlags {
    bool F_PhotossqliteCopied = false;    // "1": Pdsq.ant
    bool F_120x120ithmbCopied = false;    // "2": Pdst.ant with 120 x 120 slots
    bool F_PhotoDatabaseCopied = false;   // "3": Pdbp.ant
    bool F_F3009_1ithmbCopied = false;    // "4": Pdaq.ant
    bool F_BTH_5Copied = false;           // "5": Camera Roll pictures are in the camera folder
    bool F_F3039_1ithmbCopied = false;    // "6": recorded only
    bool F_BTH_7Copied = false;           // "7": as "5"
    bool F_158x158ithmbCopied = false;    // "8": Pdst.ant with 158 x 158 slots
    bool F_CameraRollListCopied = false;  // "10": Pdas.ant, the Camera Roll of a phone of today

    void clear() { *this = CopiedFlags{}; }
    friend bool operator==(const CopiedFlags&, const CopiedFlags&) = default;
};

// What one code of a file list asks for beyond setting its flag.
enum class FileListAction { None, ReadPhotoDatabase };

// Sets the flag of a code ("1".."8" and "10", compared whole and case-sensitively); code "3" also
// asks for the Photo Database to be parsed at once. Any other text changes nothing.
FileListAction HandleFileListCode(CopiedFlags& flags, const QString& code);

}  // namespace lumidrop
