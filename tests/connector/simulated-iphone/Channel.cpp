/*
 * Implements Channel's blocking I/O over a socket that may be wrapped in TLS, plus lockdown's
 * length-prefixed framing on top of it. readExact and writeAll loop until the whole size has
 * moved. They use SSL_read and SSL_write while a session is active, and recv and send otherwise.
 * startTls and stopTls switch between the two modes on the same descriptor.
 */
#include "Channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace lumidrop::simulator {

// The Channel owns both the SSL object and the socket descriptor.
Channel::~Channel() {
    if (ssl_)
        SSL_free(ssl_);
    ::close(fd_);
}

bool Channel::readExact(void* buffer, std::size_t size) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        if (ssl_) {
            // SSL_read takes an int length, so each call asks for at most 1 GiB. A result of zero
            // or less, whether from a close or an error, makes the read fail.
            const int n = SSL_read(ssl_, out, int(std::min<std::size_t>(size, 1 << 30)));
            if (n <= 0)
                return false;
            out += n;
            size -= std::size_t(n);
            continue;
        }
        // recv is retried on EINTR; zero bytes means the peer closed, and that fails like an
        // error.
        const ssize_t n = ::recv(fd_, out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= std::size_t(n);
    }
    return true;
}

bool Channel::writeAll(const void* data, std::size_t size) {
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        if (ssl_) {
            const int n = SSL_write(ssl_, in, int(std::min<std::size_t>(size, 1 << 30)));
            if (n <= 0)
                return false;
            in += n;
            size -= std::size_t(n);
            continue;
        }
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd_, in, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        in += n;
        size -= std::size_t(n);
    }
    return true;
}

bool Channel::startTls(SSL_CTX* context, QByteArray* peerCertificateDer) {
    ssl_ = SSL_new(context);
    // On any failure the partly made SSL object is freed, so the channel stays in plain mode.
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1 || SSL_accept(ssl_) != 1) {
        if (ssl_)
            SSL_free(ssl_);
        ssl_ = nullptr;
        return false;
    }
    peerCertificateDer->clear();
    // The certificate comes back DER-encoded; with none it stays empty, and the caller decides.
    if (X509* peer = SSL_get1_peer_certificate(ssl_)) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(peer, &der);
        if (length > 0)
            *peerCertificateDer = QByteArray(reinterpret_cast<const char*>(der), length);
        OPENSSL_free(der);
        X509_free(peer);
    }
    return true;
}

void Channel::stopTls() {
    if (!ssl_)
        return;
    // The client sends its close_notify and goes on in plain text without waiting for ours, so
    // ours is not sent. A client that sends none leaves plain bytes (a frame length starting with
    // 0), which stay unread here; a TLS record starts with its type: alert, or TLS 1.3's wrapped
    // one.
    pollfd waiting{fd_, POLLIN, 0};
    unsigned char first = 0;
    // Waits up to 2 s, peeking at the first byte without consuming it. Only when that byte starts
    // a TLS record is one record read through SSL, to take in the close_notify.
    if (::poll(&waiting, 1, 2000) == 1 && ::recv(fd_, &first, 1, MSG_PEEK) == 1 &&
        (first == 0x15 || first == 0x17)) {
        char scratch[64];
        SSL_read(ssl_, scratch, sizeof scratch);
    }
    SSL_free(ssl_);
    ssl_ = nullptr;
}

bool readFrame(Channel& channel, QByteArray* frame, std::uint32_t maxBytes) {
    unsigned char length[4];
    if (!channel.readExact(length, 4))
        return false;
    // The length is big-endian, so the bytes 00 00 01 02 give 258.
    const std::uint32_t size = std::uint32_t(length[0]) << 24 | std::uint32_t(length[1]) << 16 |
                               std::uint32_t(length[2]) << 8 | length[3];
    // An oversized frame fails before any allocation, leaving its body unread.
    if (size > maxBytes)
        return false;
    frame->resize(qsizetype(size));
    return channel.readExact(frame->data(), size);
}

bool writeFrame(Channel& channel, const QByteArray& frame) {
    const auto size = std::uint32_t(frame.size());
    const unsigned char length[4] = {
        static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
        static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    // Length and body are joined, so each frame goes out in one writeAll call.
    QByteArray bytes(reinterpret_cast<const char*>(length), 4);
    bytes += frame;
    return channel.writeAll(bytes);
}

}  // namespace lumidrop::simulator
