// The second process of the transport tests.
//   transport_peer serve CLASS TITLE   a window; answers digests, calls back, ends on WM_DESTROY
//   transport_peer find CLASS TITLE    looks for that window over and over until killed
//   transport_peer lock NAME           takes the instance lock, prints the outcome, waits for stdin
//   transport_peer cwd                 writes its working folder to cwd.txt inside it
#include "PeerProtocol.h"
#include "platform/InstanceLock.h"
#include "platform/MessageDispatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace lumidrop;

namespace {

int serve(QCoreApplication& app, const QString& cls, const QString& title) {
    MessageDispatcher dispatcher;
    WindowHandle self;
    self = dispatcher.createWindow(cls, title, [&](const Message& m) -> std::int64_t {
        if (m.msg == WM_DESTROY) {
            dispatcher.destroyWindow(self);
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
            return 0;
        }
        if (m.msg != WM_COPYDATA)
            return -1;
        if (m.dwData == testpeer::kDigest)
            return testpeer::digest(m);
        if (m.dwData == testpeer::kNeverAnswer) {
            std::printf("stuck\n");
            std::fflush(stdout);
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        if (m.dwData == testpeer::kCallBack) {
            // The host is blocked in its send to us; it must still take this one.
            const WindowHandle host = FindWindow(QLatin1String(testpeer::kHostClass), title);
            Message back{WM_COPYDATA, 0, 0, testpeer::kEchoed, m.data};
            const auto result = dispatcher.sendMessage(host, back);
            return result ? *result + 1 : -1;
        }
        return -1;
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

// A process that looks for windows all the time, as an application does while it waits for its
// connector; every refused socket it meets it takes for stale and removes.
int findForever(const QString& cls, const QString& title) {
    FindWindow(cls, title);
    std::printf("looking\n");
    std::fflush(stdout);
    for (;;) FindWindow(cls, title);
}

int lock(const QString& name) {
    InstanceLock instanceLock(name);
    switch (instanceLock.acquire()) {
        case InstanceLock::State::First:
            std::printf("first\n");
            break;
        case InstanceLock::State::Second:
            std::printf("second\n");
            break;
        case InstanceLock::State::Failed:
            std::printf("failed\n");
            break;
    }
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

int writeWorkingFolder() {
    QFile out(QStringLiteral("cwd.txt.part"));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(QFile::encodeName(QDir::currentPath()));
    out.close();
    return out.rename(QStringLiteral("cwd.txt")) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("serve"))
        return serve(app, args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("find"))
        return findForever(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("lock"))
        return lock(args[2]);
    if (args.size() == 2 && args[1] == QLatin1String("cwd"))
        return writeWorkingFolder();
    std::fprintf(stderr,
                 "usage: transport_peer serve CLASS TITLE | find CLASS TITLE | lock NAME | cwd\n");
    return 2;
}
