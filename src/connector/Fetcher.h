#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ConnectorRequest.h"
#include "connector/DeviceSource.h"
#include "connector/ReplySink.h"

#include <atomic>

namespace lumidrop {

// Serves one request: removes the old local file, copies the device bytes under a temporary name,
// reports progress and always ends with the reply "2". A failure leaves nothing at the local path
// and one line in the log.
class Fetcher {
public:
    Fetcher(DeviceSource& source, ReplySink& replies, ConnectorLog& log,
            const std::atomic_bool& stopping)
        : source_(source), replies_(replies), log_(log), stopping_(stopping) {}

    void serve(const ConnectorRequest& request);

private:
    bool fetch(const ConnectorRequest& request, QString* error);
    std::unique_ptr<DeviceFile> openDeviceFile(const ConnectorRequest& request);

    DeviceSource& source_;
    ReplySink& replies_;
    ConnectorLog& log_;
    const std::atomic_bool& stopping_;
};

}  // namespace lumidrop
