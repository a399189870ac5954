#pragma once

#include "devicelink/CameraRollList.h"
#include "devicelink/ConnectorProtocol.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace lumidrop {

// What the connector tells the application. Replies that belong to a request carry its number.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void send(protocol::ReplyKind kind, const QString& text, std::uint64_t request) = 0;

    void text(const QString& text) { send(protocol::ReplyKind::Text, text, 0); }
    void progressTotal(std::int64_t bytes, std::uint64_t request) {
        send(protocol::ReplyKind::ProgressTotal, QString::number(bytes), request);
    }
    void progressPosition(std::int64_t bytes, std::uint64_t request) {
        send(protocol::ReplyKind::ProgressPosition, QString::number(bytes), request);
    }
    void copyChecked(const protocol::CopyCheck& check, std::uint64_t request) {
        send(protocol::ReplyKind::CopyChecked, protocol::copyCheckText(check), request);
    }
    // The request names a phone that is not the one served: not served, and said so.
    void refused(const QString& why, std::uint64_t request) {
        send(protocol::ReplyKind::Refused, why, request);
    }
    void requestDone(std::uint64_t request) {
        send(protocol::ReplyKind::Text, protocol::kReplyPhotoDone, request);
    }
    // Tiles of the Camera Roll list ready in its thumbnail folder (index ranges of the list).
    void thumbnailsReady(const QList<IndexRange>& ranges) {
        send(protocol::ReplyKind::ThumbnailsReady, indexRangesText(ranges), 0);
    }
};

}  // namespace lumidrop
