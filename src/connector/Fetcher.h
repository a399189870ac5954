#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ConnectorRequest.h"
#include "connector/DeviceSource.h"
#include "connector/ReplySink.h"

#include <atomic>
#include <functional>

namespace lumidrop {

// Serves one request and ends with the reply "2" (unless the connector is asked to end meanwhile).
// The progress position equals the total only once the file is in place and verified, so a fetch
// that failed never reports it; the failure goes to the log.
//
// Command 5 writes the connector's own "Pdbb.ant", replaced on every fetch; the old one is removed
// first, so that a failed fetch never leaves the previous picture's bytes behind. Command 6 writes
// into the user's folder, where nothing is ever removed or replaced: a taken name with identical
// content counts as copied, other content makes the copy take the next free numbered name.
//
// Verified copies: the digest of the device's bytes is taken as they stream through, and the
// placed file is read back and compared once it is on disk. A file that reads back otherwise is a
// failed copy: removed when this fetch placed it, left alone when it was there before. The reply
// CopyChecked (before "2") says where the copy went and how the check came out. A new copy takes
// the request's capture time as its modification time.
class Fetcher {
public:
    // Called with the placed file's path between its placing and its reading back. Tests use it to
    // change the file on disk there.
    using AfterPlacing = std::function<void(const QString& placedPath)>;

    Fetcher(DeviceSource& source, ReplySink& replies, ConnectorLog& log,
            const std::atomic_bool& stopping, AfterPlacing afterPlacing = {})
        : source_(source),
          replies_(replies),
          log_(log),
          stopping_(stopping),
          afterPlacing_(std::move(afterPlacing)) {}

    void serve(const ConnectorRequest& request);
    // The two halves of serve: the fetch (a failure goes to the log), and the reply "2".
    bool attempt(const ConnectorRequest& request);
    void finish(const ConnectorRequest& request);

    // The copy of serve() alone, for a caller in this process (the command-line tool): its
    // replies go out as in serve() but neither the failure's log line nor the closing "2".
    // false with the reason in error when the file was not copied and verified.
    bool fetch(const ConnectorRequest& request, QString* error);

    // The environment variable that makes the connector process change every file it places
    // before reading it back (the last byte inverted), so that tests can see a mismatch through the
    // real process. Never set outside tests.
    static constexpr char kChangeAfterPlacingVariable[] = "LUMIDROP_TEST_CHANGE_AFTER_PLACING";
    // The environment variable that makes the connector process wait that many milliseconds
    // between placing a file and reading it back, as a slow disk's flush would. Never set outside
    // tests.
    static constexpr char kSlowFlushVariable[] = "LUMIDROP_TEST_SLOW_FLUSH_MS";
    // The hook those variables ask for; empty when neither is set.
    static AfterPlacing afterPlacingFromEnvironment();

private:
    std::unique_ptr<DeviceFile> openDeviceFile(const ConnectorRequest& request);

    DeviceSource& source_;
    ReplySink& replies_;
    ConnectorLog& log_;
    const std::atomic_bool& stopping_;
    AfterPlacing afterPlacing_;
};

}  // namespace lumidrop
