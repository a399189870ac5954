#pragma once

// The main window's side of a copy job over the real transport, without the window: the
// "TFormMain"/"orvelllumidrop" window takes the real connector's replies at once and hands them
// to the job in order from the event loop; each request travels on its own worker thread, whose
// end the job hears on the main thread. Used by the end-to-end tests and the benchmark.

#include "FakeHost.h"
#include "connector/ConnectorProcess.h"

#include "devicelink/ConnectorLink.h"
#include "devicelink/ConnectorReply.h"
#include "export/CopyJob.h"

#include <QThread>

#include <deque>

namespace lumidrop::test {

class TransportHost : public FakeHost {
public:
    TransportHost() {
        connected = false;
        harness.dispatcher->destroyWindow(harness.window);
        harness.window = harness.dispatcher->createWindow(
            "TFormMain", "orvelllumidrop", [this](const Message& m) {
                if (m.msg == WM_COPYDATA) {
                    pending_.push_back(decodeConnectorReply(m));
                    QMetaObject::invokeMethod(
                        &context_, [this] { drain(); }, Qt::QueuedConnection);
                }
                return std::int64_t(0);
            });
        start.dataFolder = harness.dataFolder;
    }
    ~TransportHost() override {
        runUntil([this] { return workers_ == 0; }, 30000);
        if (connector_)
            harness.destroy(connector_);
    }

    void attach(CopyJob& job) {
        FakeHost::attach(job);
        job_ = &job;
    }

    // Starts orvellpx on the device folder and waits for its file list.
    bool connect() {
        harness.start();
        return runUntil([this] { return connected; });
    }

    // Serves the event loop until done() holds; false after the time-out.
    bool runUntil(const std::function<bool()>& done, int ms = 120000) {
        return harness.waitUntil(done, ms);
    }

    void sendRequest(const CopyRequest& request) override {
        FakeHost::sendRequest(request);
        if (!connector_)
            connector_ = FindWindow("lumidropconnecter", "lumidropconnecter");
        auto* worker = new TMessageThread();
        worker->AMessage = int(request.command);
        worker->RequestNumber = request.number;
        worker->InputPath = request.inputPath;
        worker->OutputPath = request.outputPath;
        worker->iPhoneinterfaceHandle = connector_;
        ++workers_;
        QObject::connect(worker, &QThread::finished, &context_,
                         [this, worker, id = request.number] {
                             worker->deleteLater();
                             --workers_;
                             if (job_)
                                 job_->WorkerEnded(id, worker->delivered());
                         });
        worker->start();
    }

    std::function<void(const ConnectorReply&)> onReply;  // runs before the job sees a reply
    int photoReplies = 0;

    ConnectorHarness harness;

private:
    void drain() {
        while (!pending_.empty()) {
            const ConnectorReply reply = pending_.front();
            pending_.pop_front();
            if (onReply)
                onReply(reply);
            dispatch(reply);
        }
    }

    void dispatch(const ConnectorReply& reply) {
        switch (reply.kind) {
            case ConnectorReply::Kind::ProgressTotal:
            case ConnectorReply::Kind::ProgressPosition:
                if (job_)
                    job_->onReply(reply);
                break;
            case ConnectorReply::Kind::PhotoDone:
                ++photoReplies;
                if (job_)
                    job_->onReply(reply);
                break;
            case ConnectorReply::Kind::ConnectionLost:
                connected = false;
                if (job_)
                    job_->ConnectionLost();
                break;
            case ConnectorReply::Kind::FileList:
                connected = true;
                break;
            default:
                break;
        }
    }

    QObject context_;
    std::deque<ConnectorReply> pending_;
    CopyJob* job_ = nullptr;
    WindowHandle connector_;
    int workers_ = 0;
};

}  // namespace lumidrop::test
