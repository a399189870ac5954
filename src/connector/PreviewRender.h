#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ConnectorRequest.h"
#include "connector/DeviceSource.h"
#include "connector/ReplySink.h"

#include <atomic>

namespace lumidrop {

// Serves Preview: the photo (or a video's first frame) is read from the device and decoded here,
// turned upright, fitted in the request's side and written as a JPEG at the request's path in the
// application's own folder, replacing the preview before it, with its facts beside it (the camera,
// the original's size, a video's length). Replies: the progress total (the picture's size), the
// position equal to it once both files are in place, then "2". It is served by the worker
// between two copy requests, so a running copy waits for one picture at most.
class PreviewRender {
public:
    PreviewRender(DeviceSource& source, ReplySink& replies, ConnectorLog& log,
                  const std::atomic_bool& stopping)
        : source_(source), replies_(replies), log_(log), stopping_(stopping) {}

    void serve(const ConnectorRequest& request);

private:
    bool render(const ConnectorRequest& request, QString* error);

    DeviceSource& source_;
    ReplySink& replies_;
    ConnectorLog& log_;
    const std::atomic_bool& stopping_;
};

}  // namespace lumidrop
