#pragma once

#include "connector/ReplySink.h"

#include <QStringList>

namespace lumidrop::test {

// Keeps every reply as "text", "total N" or "at N".
class RecordingReplies : public ReplySink {
public:
    void text(const QString& text) override { replies << text; }
    void progressTotal(std::int64_t bytes) override {
        replies << "total " + QString::number(bytes);
    }
    void progressPosition(std::int64_t bytes) override {
        replies << "at " + QString::number(bytes);
    }
    QStringList replies;
};

}  // namespace lumidrop::test
