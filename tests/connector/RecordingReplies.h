#pragma once

#include "connector/ReplySink.h"

#include <QStringList>

namespace lumidrop::test {

// Keeps every reply as "text", "total N" or "at N", and the request number each one carried; the
// copy checks apart, decoded, as older replies are compared as they always were.
class RecordingReplies : public ReplySink {
public:
    void send(protocol::ReplyKind kind, const QString& text, std::uint64_t request) override {
        if (kind == protocol::ReplyKind::CopyChecked) {
            checks << protocol::parseCopyCheck(text).value_or(protocol::CopyCheck{});
            checkTexts << text;
            return;
        }
        switch (kind) {
            case protocol::ReplyKind::ProgressTotal:
                replies << "total " + text;
                break;
            case protocol::ReplyKind::ProgressPosition:
                replies << "at " + text;
                break;
            default:
                replies << text;
                break;
        }
        requests << request;
    }
    QStringList replies;
    QList<std::uint64_t> requests;
    QList<protocol::CopyCheck> checks;
    QStringList checkTexts;
};

}  // namespace lumidrop::test
