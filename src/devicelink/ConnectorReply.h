#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace lumidrop {

// One reply of the connector, decoded: what the main window is to do with it.
struct ConnectorReply {
    enum class Kind {
        ProgressTotal,     // dwData 1
        ProgressPosition,  // dwData 2
        Connected,         // "4"
        PhotoDone,         // "2"
        ConnectionLost,    // "3"
        NotAuthorized,     // "9"
        FileList,          // "filelist" + codes
        Ignored,           // anything else, and progress that is not a decimal number
    };
    Kind kind = Kind::Ignored;
    qint64 value = 0;   // progress total or position
    QStringList codes;  // file-list codes, in list order
    QString text;       // the decoded text
};

// Decodes the WM_COPYDATA of a reply: the text is the locale-encoded bytes up to the first NUL,
// at most cbData - 1 of them.
ConnectorReply decodeConnectorReply(std::uint64_t dwData, const QByteArray& data);

// The codes of a file-list text: every "filelist" removed whatever its case, then each part ended
// by "#" is a code; text after the last "#" is dropped.
QStringList fileListCodes(QString text);

}  // namespace lumidrop
