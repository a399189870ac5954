// simulated-iphone: serves a folder laid out like an iPhone's media folder as a phone on a USB
// cable, over the real protocols (usbmuxd, lockdown with TLS, AFC), so that an unmodified
// libimobiledevice talks to it. A test peer only.
//
//   simulated-iphone --socket PATH [--udid ID] [--unplugged] [--untrusted] [--locked]
//                    [--quit-on-eof] [--verbose] DEVICE_DIR
//
// Prints "ready" once it listens, and serves until SIGTERM or SIGINT (or, with --quit-on-eof,
// until standard input closes, so that a test that dies leaves no phone behind). Standard input
// takes one command a line, each answered by "ok" (or "error ..."), once its effect is visible to
// clients:
//   plug, unplug          the cable
//   trust                 the user unlocks the phone and taps Trust; usbmuxd pairs and says so
//   untrust               the phone forgets every computer (the computer keeps its record)
//   forget-record         the computer forgets its pair record
//   lock, unlock          the passcode lock (a locked phone refuses to pair)
//   deny                  the user taps Don't Trust at the next pairing request
//   vanish-after BYTES    the cable is pulled after that many more bytes of file data
//   rate MIBPS            the cable carries file data at most that fast (0: no limit)
//   latency MS            each media (AFC) request is answered that much later (0: at once)
//   quit
#include "Phone.h"
#include "Usbmux.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <openssl/ssl.h>

#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace lumidrop::simulator;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: simulated-iphone --socket PATH [--udid ID] [--unplugged] [--untrusted] "
                 "[--locked] [--quit-on-eof] [--verbose] DEVICE_DIR\n");
    return 2;
}

void answer(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString socketPath;
    QString udid = QStringLiteral("00008030-001A2B3C4D5E6F70");
    QString folder;
    bool plugged = true;
    bool trusted = true;
    bool locked = false;
    bool quitOnEof = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--socket") && i + 1 < args.size())
            socketPath = args[++i];
        else if (arg == QLatin1String("--udid") && i + 1 < args.size())
            udid = args[++i];
        else if (arg == QLatin1String("--unplugged"))
            plugged = false;
        else if (arg == QLatin1String("--untrusted"))
            trusted = false;
        else if (arg == QLatin1String("--locked"))
            locked = true;
        else if (arg == QLatin1String("--quit-on-eof"))
            quitOnEof = true;
        else if (arg == QLatin1String("--verbose"))
            setTracing(true);
        else if (!arg.startsWith(QLatin1String("--")) && folder.isEmpty())
            folder = arg;
        else
            return usage();
    }
    if (socketPath.isEmpty() || folder.isEmpty())
        return usage();
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "simulated-iphone: %s is not a folder\n", qPrintable(folder));
        return 2;
    }

    // The process ends on SIGTERM or SIGINT from a thread that waits for them, after the socket
    // file is gone.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    // A client that hangs up in the middle of a TLS write must not end the phone.
    ::signal(SIGPIPE, SIG_IGN);

    Phone phone(QDir(folder).absolutePath(), udid, locked);
    UsbmuxServer usbmux(phone, socketPath);
    if (trusted)
        usbmux.completePairing(phone.trustNow(QStringLiteral("SIMULATED-BUID")).recordXml);
    if (!usbmux.listen())
        return 1;
    if (plugged)
        usbmux.plug();

    std::thread([&] { usbmux.acceptForever(); }).detach();
    std::thread([&] {
        int signal = 0;
        sigwait(&endSignals, &signal);
        ::unlink(socketPath.toLocal8Bit().constData());
        std::_Exit(0);
    }).detach();
    answer("ready");

    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words =
            QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        bool numberOk = false;
        if (command == QLatin1String("plug")) {
            usbmux.plug();
        } else if (command == QLatin1String("unplug")) {
            usbmux.unplug();
        } else if (command == QLatin1String("trust")) {
            usbmux.completePairing(phone.trustNow(QStringLiteral("SIMULATED-BUID")).recordXml);
        } else if (command == QLatin1String("untrust")) {
            phone.forgetHosts();
        } else if (command == QLatin1String("forget-record")) {
            usbmux.dropPairRecord();
        } else if (command == QLatin1String("lock")) {
            phone.setLocked(true);
        } else if (command == QLatin1String("unlock")) {
            phone.setLocked(false);
        } else if (command == QLatin1String("deny")) {
            phone.denyNextPairing();
        } else if (command == QLatin1String("vanish-after") &&
                   (words.value(1).toLongLong(&numberOk), numberOk)) {
            phone.vanishAfter(words.value(1).toLongLong());
        } else if (command == QLatin1String("rate") &&
                   (words.value(1).toDouble(&numberOk), numberOk)) {
            phone.setLinkRate(words.value(1).toDouble() * (1 << 20));
        } else if (command == QLatin1String("latency") &&
                   (words.value(1).toDouble(&numberOk), numberOk) &&
                   words.value(1).toDouble() >= 0) {
            phone.setRequestLatency(
                std::chrono::microseconds(qint64(words.value(1).toDouble() * 1000)));
        } else if (command == QLatin1String("quit")) {
            answer("ok");
            break;
        } else if (!command.isEmpty()) {
            answer("error unknown command");
            continue;
        } else {
            continue;
        }
        answer("ok");
    }
    if (!std::cin && !quitOnEof) {
        // Standard input closed: serve on until a signal ends the process.
        for (;;) pause();
    }
    ::unlink(socketPath.toLocal8Bit().constData());
    std::_Exit(0);
}
