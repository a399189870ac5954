#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ConnectorRequest.h"
#include "connector/DeviceSession.h"
#include "connector/DeviceSource.h"
#include "connector/ReplySink.h"

#include <QString>

#include <atomic>
#include <memory>

namespace lumidrop {

// What the connector's worker thread does: follows the device's comings and goings, copies an
// arrived device's files and serves the application's requests. It owns everything that work
// touches, so a worker that outlives the connector (a device call that never returns) still
// works on live objects; it is used on the worker thread only.
class DeviceWork {
public:
    DeviceWork(std::unique_ptr<DeviceSource> source, QString dataFolder,
               std::shared_ptr<ConnectorLog> log, std::unique_ptr<ReplySink> replies);

    DeviceSource& source() { return *source_; }

    void onDeviceEvent(const DeviceEvent& event, const std::atomic_bool& stopping);
    void serve(const ConnectorRequest& request, const std::atomic_bool& stopping);

private:
    void arrive(const std::atomic_bool& stopping);
    void reply(DeviceReply reply);

    std::shared_ptr<ConnectorLog> log_;
    std::unique_ptr<ReplySink> replies_;
    std::unique_ptr<DeviceSource> source_;
    QString dataFolder_;
    DeviceSession session_;
};

}  // namespace lumidrop
