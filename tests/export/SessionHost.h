#pragma once

// The window's side of a copy job over the real connector, without the window: a stand-in window
// for the job's questions whose requests go through a real connector session to a real orvellpx
// serving a device folder, in a world of its own (runtime and data folders). Used by the
// end-to-end tests and the benchmark.

#include "FakeHost.h"
#include "common/EventLoop.h"
#include "common/SimulatedIphone.h"

#include "export/CopyJob.h"
#include "session/ConnectorSession.h"

#include <QTemporaryDir>

#include <memory>

namespace lumidrop::test {

class SessionHost : public FakeHost {
public:
    SessionHost() {
        ensureApplication();
        connected = false;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dataFolder = work.path() + "/data/";
        deviceFolder = work.path() + "/device";
        QDir().mkpath(dataFolder);
        QDir().mkpath(deviceFolder);
        start.dataFolder = dataFolder;
        // This process and the connector it starts share these.
        qputenv("LUMIDROP_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("LUMIDROP_DATA_DIR", QFile::encodeName(dataFolder));
        qputenv("LUMIDROP_DEVICE", QFile::encodeName(deviceFolder));
        const QString programs = SimulatedIphone::binDir() + "/";
        session = std::make_unique<ConnectorSession>(
            SessionPlaces{dataFolder, programs, programs + "orvellpx.ini"});
        QObject::connect(session.get(), &ConnectorSession::viewsDue, [this] { connected = true; });
        QObject::connect(session.get(), &ConnectorSession::connectionLost, [this] {
            connected = false;
            if (job_)
                job_->ConnectionLost();
        });
        QObject::connect(session.get(), &ConnectorSession::connectorEnded, [this](bool) {
            if (job_)
                job_->ConnectorEnded();
        });
    }
    ~SessionHost() override {
        session->stop();
        phones.reset();
        for (const char* name : {"LUMIDROP_RUNTIME_DIR", "LUMIDROP_DATA_DIR", "LUMIDROP_DEVICE",
                                 "USBMUXD_SOCKET_ADDRESS", "XDG_CONFIG_HOME"})
            qunsetenv(name);
    }

    // Phones on USB cables instead of the device folder: the simulated iPhone serves deviceFolder
    // (and, with "--also", more folders) behind a usbmuxd of its own, never the machine's.
    SimulatedIphone& usePhones(const QStringList& options) {
        const QString socket = work.path() + "/usbmuxd.sock";
        phones = std::make_unique<SimulatedIphone>(deviceFolder, socket, options);
        qputenv("LUMIDROP_DEVICE", "usb");
        qputenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + socket).toUtf8());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path() + "/config"));
        return *phones;
    }

    void attach(CopyJob& job, int inFlight = ImportEngine::kDefaultInFlight) {
        FakeHost::attach(job);
        job.engine().setMaxInFlight(inFlight);
        job_ = &job;
    }

    // Starts orvellpx on the device folder and waits for its photos.
    bool connect() {
        QString error;
        if (!session->openWindow(&error) || !session->start().installed)
            return false;
        return runUntil([this] { return connected; });
    }

    // Serves the event loop until done() holds; false after the time-out.
    bool runUntil(const std::function<bool()>& done, int ms = 120000) {
        return pumpUntil(done, ms);
    }

    RequestHandle* submit(protocol::Request request) override {
        RequestHandle* handle = session->submit(request);
        requests.append(handle->request());
        handles.append(handle);
        if (onSubmitted)
            onSubmitted(handle);
        return handle;
    }
    QString servedPhone() const override { return session->servedPhone(); }

    std::function<void(RequestHandle*)> onSubmitted;
    QTemporaryDir runtime;
    QTemporaryDir work;
    QString dataFolder;
    QString deviceFolder;
    std::unique_ptr<ConnectorSession> session;
    std::unique_ptr<SimulatedIphone> phones;

private:
    CopyJob* job_ = nullptr;
};

}  // namespace lumidrop::test
