#pragma once

#include "connector/ReplySink.h"

#include <QStringList>

namespace lumidrop::test {

// Keeps every reply as "text", "total N" or "at N", and the request number each one carried.
class RecordingReplies : public ReplySink {
public:
    void send(protocol::ReplyKind kind, const QString& text, std::uint64_t request) override {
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
};

}  // namespace lumidrop::test
