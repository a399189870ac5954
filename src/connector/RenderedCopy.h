#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ConnectorRequest.h"
#include "connector/DeviceSource.h"
#include "connector/Fetcher.h"
#include "connector/ReplySink.h"

#include <atomic>

namespace lumidrop {

class DecodeBudget;

// Serves RenderFile: the photo is read from the device, decoded here (a file of the phone is never
// decoded by the application), written as JPEG or BMP into the user's folder the way every copy
// is (complete or absent, a taken name never replaced, the request's capture time as its
// modification time), read back and answered like a copy: the check CopyChecked names where the
// picture went, the progress reaches the total only once it is in place and reads back whole,
// then "2". Renders served on several threads at once share a budget (the caller's), so their
// decoded pictures never hold more than it together; without one, a render holds what its own
// picture needs.
class RenderedCopy {
public:
    RenderedCopy(DeviceSource& source, ReplySink& replies, ConnectorLog& log,
                 const std::atomic_bool& stopping, DecodeBudget* budget = nullptr,
                 Fetcher::AfterPlacing afterPlacing = {})
        : source_(source),
          replies_(replies),
          log_(log),
          stopping_(stopping),
          budget_(budget),
          afterPlacing_(std::move(afterPlacing)) {}

    void serve(const ConnectorRequest& request);

private:
    bool render(const ConnectorRequest& request, QString* error);

    DeviceSource& source_;
    ReplySink& replies_;
    ConnectorLog& log_;
    const std::atomic_bool& stopping_;
    DecodeBudget* budget_;
    Fetcher::AfterPlacing afterPlacing_;  // as the Fetcher's
};

}  // namespace lumidrop
