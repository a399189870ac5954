#pragma once

#include <QByteArray>

#include <openssl/ssl.h>

#include <cstdint>

namespace lumidrop::simulator {

// One stream connection of the simulated phone: a socket that can switch to TLS and back, as the
// lockdown connection does around a session.
class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int fd() const { return fd_; }
    bool readExact(void* buffer, std::size_t size);
    bool writeAll(const void* data, std::size_t size);
    bool writeAll(const QByteArray& bytes) { return writeAll(bytes.constData(), bytes.size()); }

    // Server side of the TLS handshake; the client's certificate is returned for the caller to
    // check (empty when it sent none).
    bool startTls(SSL_CTX* context, QByteArray* peerCertificateDer);
    // Leaves TLS after the client's close_notify; the connection goes on in plain text.
    void stopTls();
    bool tlsActive() const { return ssl_ != nullptr; }

private:
    int fd_;
    SSL* ssl_ = nullptr;
};

// Lockdown framing: a big-endian 32-bit length, then a property list.
bool readFrame(Channel& channel, QByteArray* frame, std::uint32_t maxBytes);
bool writeFrame(Channel& channel, const QByteArray& frame);

}  // namespace lumidrop::simulator
