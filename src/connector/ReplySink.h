#pragma once

#include <QString>

#include <cstdint>

namespace lumidrop {

// What the connector tells the application.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void text(const QString& text) = 0;
    virtual void progressTotal(std::int64_t bytes) = 0;
    virtual void progressPosition(std::int64_t bytes) = 0;
};

}  // namespace lumidrop
