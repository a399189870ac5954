#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ConnectorRequest.h"
#include "connector/DeviceSource.h"
#include "connector/ReplySink.h"

#include <atomic>

namespace lumidrop {

// Serves one request and ends with the reply "2" (unless the connector is asked to end meanwhile).
// The progress position equals the total only once the file is in place, so a fetch that failed
// never reports it; the failure goes to the log.
//
// Command 5 writes the connector's own "Pdbb.ant", replaced on every fetch; the old one is removed
// first, so that a failed fetch never leaves the previous picture's bytes behind. Command 6 writes
// into the user's folder, where nothing is ever removed or replaced: a taken name with identical
// content counts as copied, other content makes the copy take the next free numbered name.
class Fetcher {
public:
    Fetcher(DeviceSource& source, ReplySink& replies, ConnectorLog& log,
            const std::atomic_bool& stopping)
        : source_(source), replies_(replies), log_(log), stopping_(stopping) {}

    void serve(const ConnectorRequest& request);
    // The two halves of serve: the fetch (a failure goes to the log), and the reply "2".
    bool attempt(const ConnectorRequest& request);
    void finish(const ConnectorRequest& request);

private:
    bool fetch(const ConnectorRequest& request, QString* error);
    std::unique_ptr<DeviceFile> openDeviceFile(const ConnectorRequest& request);

    DeviceSource& source_;
    ReplySink& replies_;
    ConnectorLog& log_;
    const std::atomic_bool& stopping_;
};

}  // namespace lumidrop
