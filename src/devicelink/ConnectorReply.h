#pragma once

#include "devicelink/CameraRollList.h"
#include "devicelink/ConnectorProtocol.h"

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
        ThumbnailsReady,   // dwData 3: tiles of the Camera Roll list ready
        CopyChecked,       // dwData 4: where a copy went and whether it read back whole
        Refused,           // dwData 5: the request names a phone that is not served (text: why)
        ConnectionState,   // dwData 20 with a state report
        Ignored,           // anything else, and progress that is not a decimal number
    };
    Kind kind = Kind::Ignored;
    qint64 value = 0;             // progress total or position
    QStringList codes;            // file-list codes, in list order
    QList<IndexRange> ranges;     // the Camera Roll list's items whose tiles are ready
    QString text;                 // the decoded text
    protocol::CopyCheck check;    // CopyChecked
    protocol::StateReport state;  // for ConnectionState
    // The number of the request a progress or "2" reply belongs to; 0 from connectors that do not
    // number them (the reply then belongs to the request being served).
    std::uint64_t request = 0;
};

// Decodes the WM_COPYDATA of a reply: the text is the locale-encoded bytes up to the first NUL,
// at most cbData - 1 of them.
ConnectorReply decodeConnectorReply(std::uint64_t dwData, const QByteArray& data);
// The same for a whole message, with the request number it carries.
ConnectorReply decodeConnectorReply(const Message& message);

using protocol::fileListCodes;

}  // namespace lumidrop
