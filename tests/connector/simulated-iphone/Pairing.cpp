/*
 * Creates the keys and certificates for simulated pairings, and the TLS server setup that checks
 * them. PairingAuthority keeps one device key for its lifetime. Each call to pair makes fresh root
 * and host keys, issues root, host and device certificates from the root, and returns the
 * trusted-host data together with a pair record. serverContext later builds a TLS server from a
 * stored device certificate and that same device key. certificateDer lets callers compare a
 * presented certificate with the stored PEM ones. Failures passed to check throw
 * std::runtime_error.
 */
#include "Pairing.h"

#include "Plist.h"

#include <QUuid>

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace lumidrop::simulator {

namespace {

// These deleters let unique_ptr free BIO and X509 objects when they leave scope.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

// Turns a failed OpenSSL step into an exception that names the step.
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("OpenSSL: ") + what);
}

// The keys only have to be real RSA keys, not strong ones: 1024 bits keep the start quick.
Key rsaKey() {
    // EVP_RSA_gen returns null on failure, and check turns that into an exception.
    Key key(EVP_RSA_gen(1024));
    check(bool(key), "cannot make an RSA key");
    return key;
}

QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own memory, so the bytes are copied into the
    // QByteArray before the caller frees the BIO.
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, length);
}

QByteArray pem(X509* certificate) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), certificate) == 1, "cannot write a certificate");
    return bioBytes(bio.get());
}

// PKCS#1 "RSA PRIVATE KEY", the form pair records carry.
QByteArray privateKeyPem(EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr,
                                               nullptr) == 1,
          "cannot write a key");
    return bioBytes(bio.get());
}

// The issuer is set in the context so values such as hash resolve against the right certificates.
// The local extension is freed once it has been added.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "cannot make an extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Certificate certificate(EVP_PKEY* subjectKey, const char* commonName, EVP_PKEY* issuerKey,
                        X509* issuer, bool authority) {
    Certificate made(X509_new());
    check(bool(made), "cannot make a certificate");
    // The value 2 means an X.509 v3 certificate, which the extensions below require.
    X509_set_version(made.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the random 8-byte serial positive when read as a signed ASN.1
    // integer.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(made.get()));
    BN_free(number);
    // The certificate is valid from one day before now until ten years ahead, so a slightly slow
    // clock still finds it valid.
    X509_gmtime_adj(X509_getm_notBefore(made.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(made.get()), 10L * 365 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(made.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer, the certificate names itself as issuer and is signed with issuerKey, making
    // it self-signed.
    X509_set_issuer_name(made.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(made.get(), subjectKey);
    X509* issuerOrSelf = issuer ? issuer : made.get();
    // Authority certificates get CA:TRUE and certificate-signing usage; the others get CA:FALSE
    // with signature and key-encipherment usage.
    addExtension(made.get(), issuerOrSelf, NID_basic_constraints,
                 authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(made.get(), issuerOrSelf, NID_subject_key_identifier, "hash");
    addExtension(
        made.get(), issuerOrSelf, NID_key_usage,
        authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    check(X509_sign(made.get(), issuerKey, EVP_sha256()) > 0, "cannot sign a certificate");
    return made;
}

Certificate parseCertificate(const QByteArray& pemBytes) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pemBytes.constData(), int(pemBytes.size())));
    // Returns null for bytes that are not a PEM certificate, and callers check for that.
    return Certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// The phone accepts any certificate during the handshake and compares it with the trusted one
// afterwards, as the connection's owner decides what a mismatch means.
int acceptAnyCertificate(int, X509_STORE_CTX*) {
    // Returning 1 tells OpenSSL to accept the chain whatever verification found.
    return 1;
}

}  // namespace

PairingAuthority::PairingAuthority() : deviceKey_(rsaKey()) {
    // The device key's public half is encoded once, as PEM in the key type's own structure, and
    // kept in devicePublicKeyPem_.
    OSSL_ENCODER_CTX* encoder = OSSL_ENCODER_CTX_new_for_pkey(deviceKey_.get(), EVP_PKEY_PUBLIC_KEY,
                                                              "PEM", "type-specific", nullptr);
    unsigned char* data = nullptr;
    size_t length = 0;
    const bool ok = encoder && OSSL_ENCODER_to_data(encoder, &data, &length) == 1;
    OSSL_ENCODER_CTX_free(encoder);
    check(ok, "cannot write the public key");
    devicePublicKeyPem_ = QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
    OPENSSL_free(data);
}

Pairing PairingAuthority::pair(const QString& systemBuid) const {
    // Root and host keys are new for each pairing, but every device certificate carries the one
    // deviceKey_, so serverContext can pair any stored device certificate with that key.
    const Key rootKey = rsaKey();
    const Key hostKey = rsaKey();
    const Certificate root =
        certificate(rootKey.get(), "Simulated Root", rootKey.get(), nullptr, true);
    const Certificate host =
        certificate(hostKey.get(), "Simulated Host", rootKey.get(), root.get(), false);
    const Certificate device =
        certificate(deviceKey_.get(), "Simulated Device", rootKey.get(), root.get(), false);

    Pairing pairing;
    pairing.host.hostId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    pairing.host.hostCertificatePem = pem(host.get());
    pairing.host.deviceCertificatePem = pem(device.get());
    pairing.host.rootCertificatePem = pem(root.get());

    // The record's escrow bag is random, unlike the fixed one sent in the Pair reply.
    QByteArray escrowBag(32, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char*>(escrowBag.data()), int(escrowBag.size()));
    Plist record;
    record.setData("DeviceCertificate", pairing.host.deviceCertificatePem);
    record.setData("EscrowBag", escrowBag);
    record.setData("HostCertificate", pairing.host.hostCertificatePem);
    record.set("HostID", pairing.host.hostId);
    // The record carries the host and root private keys next to the three certificates.
    record.setData("HostPrivateKey", privateKeyPem(hostKey.get()));
    record.setData("RootCertificate", pairing.host.rootCertificatePem);
    record.setData("RootPrivateKey", privateKeyPem(rootKey.get()));
    record.set("SystemBUID", systemBuid);
    record.set("WiFiMACAddress", "00:00:5e:00:53:01");
    pairing.recordXml = record.toXml();
    return pairing;
}

TlsContext PairingAuthority::serverContext(const QByteArray& deviceCertificatePem) const {
    TlsContext context(SSL_CTX_new(TLS_server_method()));
    check(bool(context), "cannot make a TLS context");
    // Pairings made by other hosts may use older digests; the phone takes them as they come.
    SSL_CTX_set_security_level(context.get(), 0);
    const Certificate own = parseCertificate(deviceCertificatePem);
    check(own && SSL_CTX_use_certificate(context.get(), own.get()) == 1 &&
              SSL_CTX_use_PrivateKey(context.get(), deviceKey_.get()) == 1,
          "cannot use the device certificate");
    // A client must present a certificate or the handshake fails, but its content is accepted here
    // and compared by the caller after startTls.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       acceptAnyCertificate);
    return context;
}

QByteArray PairingAuthority::certificateDer(const QByteArray& pemBytes) {
    const Certificate parsed = parseCertificate(pemBytes);
    // Unparsable PEM gives an empty array, which never equals a non-empty presented certificate.
    if (!parsed)
        return {};
    unsigned char* der = nullptr;
    const int length = i2d_X509(parsed.get(), &der);
    QByteArray bytes =
        length > 0 ? QByteArray(reinterpret_cast<const char*>(der), length) : QByteArray();
    OPENSSL_free(der);
    return bytes;
}

}  // namespace lumidrop::simulator
