// simulated-iphone: serves folders laid out like an iPhone's media folder as phones on USB
// cables, over the real protocols (usbmuxd, lockdown with TLS, AFC), so that an unmodified
// libimobiledevice talks to them. A test peer only.
//
//   simulated-iphone --socket PATH [--udid ID] [--name NAME] [--also ID NAME DIR]...
//                    [--unplugged] [--untrusted] [--locked]
//                    [--slow-lockdown SECONDS[:silent|:muddled:MS]]
//                    [--no-usbmuxd] [--quit-on-eof] [--verbose] DEVICE_DIR
//
// DEVICE_DIR is the first phone's media folder; each --also adds a phone of that serial number,
// name (DeviceName) and folder on a cable of its own. The start options apply to every phone,
// --slow-lockdown to the first. Prints "ready" once it listens (with --no-usbmuxd: once it could
// listen; usbmuxd is not running then), and serves until SIGTERM or SIGINT (or, with
// --quit-on-eof, until standard input closes, so that a test that dies leaves no phone behind).
// Standard input takes one command a line, each answered by "ok" (or "error ...") once its effect
// is visible to clients. "on ID COMMAND" gives a command to the phone of that serial number;
// without it, commands go to the first phone.
//   plug, unplug          the cable
//   trust                 the user unlocks the phone and taps Trust; usbmuxd pairs and says so
//   untrust               the phone forgets every computer (the computer keeps its record)
//   forget-record         the computer forgets its pair record
//   record                answers "ok none" or "ok " + the SHA-1 of the computer's pair record
//   lock, unlock          the passcode lock (a locked phone refuses to pair)
//   deny                  the user taps Don't Trust at the next pairing request
//   vanish-after BYTES    the cable is pulled after that many more bytes of file data
//   break-media-after BYTES  the media service's connection is cut after that many more bytes
//                         of file data; the cable stays
//   break-media           the media service's connections are cut now; the cable stays
//   refuse-media on|off   lockdown refuses to start the media service (AFC)
//   slow-lockdown SECONDS refuse|silent|muddled [MS]
//                         lockdown is not there until SECONDS after the next plug (or after now,
//                         when plugged in): usbmuxd refuses connections to it, or it takes
//                         requests and answers none until then, or answers each wrongly (the
//                         error of a phone that does not know the computer), the first of a
//                         connection MS late: what libimobiledevice reads out of step once its
//                         own 30 s wait for the first answer has run out
//   rate MIBPS            the cable carries file data at most that fast (0: no limit)
//   usbmuxd stop|start    the daemon ends (its socket goes, every connection is cut) or starts
//   latency MS            each media (AFC) request is answered that much later (0: at once)
//   open-files            answers "ok " + the number of files open over the media connections
//   quit
#include "Phone.h"
#include "Usbmux.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <openssl/ssl.h>

#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace lumidrop::simulator;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: simulated-iphone --socket PATH [--udid ID] [--name NAME] "
                 "[--also ID NAME DIR]... [--unplugged] [--untrusted] [--locked] "
                 "[--slow-lockdown SECONDS[:silent|:muddled:MS]] [--no-usbmuxd] [--quit-on-eof] "
                 "[--verbose] "
                 "DEVICE_DIR\n");
    return 2;
}

void answer(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

struct SlowStartOption {
    double seconds = 0;
    Phone::SlowStart how = Phone::SlowStart::Refused;
    std::chrono::milliseconds lateBy{0};
};

// "SECONDS[:silent|:muddled:MS]" split at ":" (the option), or "SECONDS refuse|silent|muddled
// [MS]" split at spaces (the command, which names the refusal too).
std::optional<SlowStartOption> parseSlowStart(const QStringList& parts, bool command = false) {
    SlowStartOption slow;
    bool ok = false;
    slow.seconds = parts.value(0).toDouble(&ok);
    if (!ok || slow.seconds < 0)
        return std::nullopt;
    const QString how = parts.value(1);
    if (how == QLatin1String("muddled")) {
        const int ms = parts.value(2).toInt(&ok);
        if (!ok || ms < 0 || parts.size() != 3)
            return std::nullopt;
        slow.how = Phone::SlowStart::Muddled;
        slow.lateBy = std::chrono::milliseconds(ms);
        return slow;
    }
    if (parts.size() > 2)
        return std::nullopt;
    if (how == QLatin1String("silent"))
        slow.how = Phone::SlowStart::Silent;
    else if (command ? how != QLatin1String("refuse") : parts.size() != 1)
        return std::nullopt;
    return slow;
}

struct PhoneSetup {
    QString udid;
    QString name;
    QString folder;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString socketPath;
    PhoneSetup first{
        QStringLiteral("00008030-001A2B3C4D5E6F70"), QStringLiteral("Simulated iPhone"), {}};
    std::vector<PhoneSetup> setups;
    bool plugged = true;
    bool trusted = true;
    bool locked = false;
    bool quitOnEof = false;
    bool daemonRunning = true;
    std::optional<SlowStartOption> slowLockdown;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--socket") && i + 1 < args.size()) {
            socketPath = args[++i];
        } else if (arg == QLatin1String("--udid") && i + 1 < args.size()) {
            first.udid = args[++i];
        } else if (arg == QLatin1String("--name") && i + 1 < args.size()) {
            first.name = args[++i];
        } else if (arg == QLatin1String("--also") && i + 3 < args.size()) {
            setups.push_back({args[i + 1], args[i + 2], args[i + 3]});
            i += 3;
        } else if (arg == QLatin1String("--slow-lockdown") && i + 1 < args.size()) {
            slowLockdown = parseSlowStart(args[++i].split(QLatin1Char(':')));
            if (!slowLockdown)
                return usage();
        } else if (arg == QLatin1String("--unplugged")) {
            plugged = false;
        } else if (arg == QLatin1String("--untrusted")) {
            trusted = false;
        } else if (arg == QLatin1String("--locked")) {
            locked = true;
        } else if (arg == QLatin1String("--no-usbmuxd")) {
            daemonRunning = false;
        } else if (arg == QLatin1String("--quit-on-eof")) {
            quitOnEof = true;
        } else if (arg == QLatin1String("--verbose")) {
            setTracing(true);
        } else if (!arg.startsWith(QLatin1String("--")) && first.folder.isEmpty()) {
            first.folder = arg;
        } else {
            return usage();
        }
    }
    if (socketPath.isEmpty() || first.folder.isEmpty())
        return usage();
    setups.insert(setups.begin(), first);
    for (const PhoneSetup& setup : setups) {
        if (!QFileInfo(setup.folder).isDir()) {
            std::fprintf(stderr, "simulated-iphone: %s is not a folder\n",
                         qPrintable(setup.folder));
            return 2;
        }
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

    std::vector<std::unique_ptr<Phone>> phones;
    for (const PhoneSetup& setup : setups)
        phones.push_back(std::make_unique<Phone>(QDir(setup.folder).absolutePath(), setup.udid,
                                                 setup.name, locked));
    std::vector<Phone*> cables;
    for (const auto& phone : phones) cables.push_back(phone.get());
    UsbmuxServer usbmux(cables, socketPath);
    if (slowLockdown)
        phones.front()->setLockdownDelay(
            std::chrono::milliseconds(qint64(slowLockdown->seconds * 1000)), slowLockdown->how,
            false, slowLockdown->lateBy);
    for (const auto& phone : phones) {
        if (trusted)
            usbmux.completePairing(*phone,
                                   phone->trustNow(QStringLiteral("SIMULATED-BUID")).recordXml);
        if (plugged)
            usbmux.plug(*phone);
    }
    if (daemonRunning && !usbmux.start())
        return 1;

    std::thread([&] {
        int signal = 0;
        sigwait(&endSignals, &signal);
        ::unlink(socketPath.toLocal8Bit().constData());
        std::_Exit(0);
    }).detach();
    answer(QStringLiteral("ready"));

    std::string line;
    while (std::getline(std::cin, line)) {
        QStringList words =
            QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Phone* phone = phones.front().get();
        if (words.value(0) == QLatin1String("on")) {
            phone = nullptr;
            for (const auto& p : phones)
                if (p->udid() == words.value(1))
                    phone = p.get();
            if (!phone) {
                answer(QStringLiteral("error no such phone"));
                continue;
            }
            words = words.mid(2);
        }
        const QString command = words.value(0);
        const QString argument = words.value(1);
        bool numberOk = false;
        QString reply = QStringLiteral("ok");
        if (command == QLatin1String("plug")) {
            usbmux.plug(*phone);
        } else if (command == QLatin1String("unplug")) {
            usbmux.unplug(*phone);
        } else if (command == QLatin1String("trust")) {
            usbmux.completePairing(*phone,
                                   phone->trustNow(QStringLiteral("SIMULATED-BUID")).recordXml);
        } else if (command == QLatin1String("untrust")) {
            phone->forgetHosts();
        } else if (command == QLatin1String("forget-record")) {
            usbmux.dropPairRecord(*phone);
        } else if (command == QLatin1String("record")) {
            const QByteArray record = usbmux.pairRecord(*phone);
            reply +=
                QLatin1Char(' ') +
                (record.isEmpty()
                     ? QStringLiteral("none")
                     : QString::fromLatin1(
                           QCryptographicHash::hash(record, QCryptographicHash::Sha1).toHex()));
        } else if (command == QLatin1String("open-files")) {
            reply += QLatin1Char(' ') + QString::number(phone->openFiles());
        } else if (command == QLatin1String("lock")) {
            phone->setLocked(true);
        } else if (command == QLatin1String("unlock")) {
            phone->setLocked(false);
        } else if (command == QLatin1String("deny")) {
            phone->denyNextPairing();
        } else if ((command == QLatin1String("vanish-after") ||
                    command == QLatin1String("break-media-after")) &&
                   (argument.toLongLong(&numberOk), numberOk)) {
            phone->cutAfter(argument.toLongLong(), command == QLatin1String("vanish-after")
                                                       ? Cut::Unplug
                                                       : Cut::BreakMedia);
        } else if (command == QLatin1String("break-media")) {
            usbmux.breakMedia(*phone);
        } else if (command == QLatin1String("refuse-media") &&
                   (argument == QLatin1String("on") || argument == QLatin1String("off"))) {
            phone->setMediaRefused(argument == QLatin1String("on"));
        } else if (command == QLatin1String("slow-lockdown") &&
                   parseSlowStart(words.mid(1), true)) {
            const SlowStartOption slow = *parseSlowStart(words.mid(1), true);
            phone->setLockdownDelay(std::chrono::milliseconds(qint64(slow.seconds * 1000)),
                                    slow.how, true, slow.lateBy);
        } else if (command == QLatin1String("rate") && (argument.toDouble(&numberOk), numberOk)) {
            phone->setLinkRate(argument.toDouble() * (1 << 20));
        } else if (command == QLatin1String("usbmuxd") && argument == QLatin1String("stop")) {
            usbmux.stop();
        } else if (command == QLatin1String("usbmuxd") && argument == QLatin1String("start")) {
            if (!usbmux.start())
                reply = QStringLiteral("error cannot listen");
        } else if (command == QLatin1String("latency") &&
                   (argument.toDouble(&numberOk), numberOk) && argument.toDouble() >= 0) {
            phone->setRequestLatency(std::chrono::microseconds(qint64(argument.toDouble() * 1000)));
        } else if (command == QLatin1String("quit")) {
            answer(reply);
            break;
        } else if (!command.isEmpty()) {
            answer(QStringLiteral("error unknown command"));
            continue;
        } else {
            continue;
        }
        answer(reply);
    }
    if (!std::cin && !quitOnEof) {
        // Standard input closed: serve on until a signal ends the process.
        for (;;) pause();
    }
    ::unlink(socketPath.toLocal8Bit().constData());
    std::_Exit(0);
}
