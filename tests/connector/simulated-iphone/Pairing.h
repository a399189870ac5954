#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <memory>

namespace lumidrop::simulator {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using TlsContext = std::unique_ptr<SSL_CTX, ContextFree>;

// What the phone remembers of a computer it trusts.
struct TrustedHost {
    QString hostId;
    QByteArray hostCertificatePem;
    QByteArray rootCertificatePem;
    QByteArray deviceCertificatePem;  // the phone's own certificate from that pairing
};

// A finished pairing: what the phone keeps, and the record the computer keeps (XML).
struct Pairing {
    TrustedHost host;
    QByteArray recordXml;
};

// The phone's key pair and the certificates of pairings, made with OpenSSL.
class PairingAuthority {
public:
    PairingAuthority();

    // The phone's public key as lockdown hands it out: PEM "RSA PUBLIC KEY".
    const QByteArray& devicePublicKeyPem() const { return devicePublicKeyPem_; }

    // What a computer and the phone make when the user taps Trust: a root certificate, the
    // computer's certificate and key, and the phone's certificate, all signed by that root.
    Pairing pair(const QString& systemBuid) const;

    // The TLS server side of a lockdown session: the phone's certificate of that pairing and its
    // key; the client must show a certificate, which the caller compares with the trusted ones.
    TlsContext serverContext(const QByteArray& deviceCertificatePem) const;

    static QByteArray certificateDer(const QByteArray& pem);

private:
    Key deviceKey_;
    QByteArray devicePublicKeyPem_;
};

}  // namespace lumidrop::simulator
