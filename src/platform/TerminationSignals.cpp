/*
 * Turns SIGTERM and SIGINT into a Qt signal through a socket pair. The handler writes one byte to
 * one end, and a socket notifier on the other end wakes the event loop, which drains the bytes and
 * emits terminationRequested. The pair is file-scope state, so only the first instance installs
 * anything.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumidrop {

namespace {

// A signal handler may only write to a descriptor; the pair carries the news to the event loop.
int signalPair[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // The write end is non-blocking, so a full pair drops the byte instead of blocking inside the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(signalPair[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // A second instance finds the pair already open, installs nothing and leaves notifier_ null.
    if (signalPair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) != 0)
        return;
    ::fcntl(signalPair[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        [[maybe_unused]] const ssize_t n = ::read(signalPair[0], buffer, sizeof buffer);
        Q_EMIT terminationRequested();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls these signals interrupt instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    delete notifier_;
    ::close(signalPair[0]);
    ::close(signalPair[1]);
    signalPair[0] = signalPair[1] = -1;
}

}  // namespace lumidrop
