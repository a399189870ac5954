/*
 * Answers lockdown requests for the simulated phone on one Channel until the client says Goodbye
 * or the connection fails. Each frame is parsed as a property list and answered with a reply
 * echoing its Request. After StartSession the channel then switches to TLS, and after StopSession
 * it goes back to plain text. A session is required by StartService, which is how the AFC port is
 * handed out.
 */
#include "Services.h"

#include <QUuid>

#include <thread>
#include <utility>

namespace lumidrop::simulator {

namespace {

// readFrame refuses frames above 1 MiB, which ends the service.
constexpr std::uint32_t kMaxRequestBytes = 1 << 20;

// Holds the running session's id, which StopSession must repeat, and the trusted host it was
// started for.
struct Session {
    QString id;
    TrustedHost host;
};

}  // namespace

void serveLockdown(Channel& channel, Phone& phone) {
    std::optional<Session> session;
    bool answeredBefore = false;
    for (;;) {
        QByteArray frame;
        // A frame that is too big, cut short or not a valid property list ends the service.
        if (!readFrame(channel, &frame, kMaxRequestBytes))
            return;
        const auto request = Plist::parse(frame);
        if (!request)
            return;
        // A phone still starting takes the request and answers once it is ready.
        phone.waitForLockdown();
        const QString kind = request->string("Request");
        // answeredBefore is only false for the first request, so the muddled-answer delay is
        // waited at most once.
        const bool firstRequest = std::exchange(answeredBefore, true) == false;
        // While the phone muddles answers, every request gets an InvalidHostID error instead of
        // its real answer.
        if (const auto late = phone.muddledAnswer()) {
            if (firstRequest)
                std::this_thread::sleep_for(*late);
            trace(QStringLiteral("lockdown %1 answered late and wrongly").arg(kind));
            Plist wrong;
            wrong.set("Request", kind);
            wrong.set("Error", "InvalidHostID");
            if (!writeFrame(channel, wrong.toXml()))
                return;
            continue;
        }
        trace(QStringLiteral("lockdown %1 %2").arg(kind, request->string("Key")));
        Plist reply;
        reply.set("Request", kind);
        std::optional<TrustedHost> startTlsFor;
        bool stopTls = false;
        bool end = false;

        if (kind == QLatin1String("QueryType")) {
            reply.set("Type", "com.apple.mobile.lockdown");
        } else if (kind == QLatin1String("GetValue")) {
            const QString domain = request->string("Domain");
            const QString key = request->string("Key");
            if (!domain.isEmpty())
                reply.set("Domain", domain);
            if (!key.isEmpty())
                reply.set("Key", key);
            // release hands the value's node over to the reply.
            if (auto value = phone.value(domain, key))
                reply.set("Value", value->release());
            else
                reply.set("Error", "MissingValue");
        } else if (kind == QLatin1String("Pair")) {
            // A copy of the request's record is given to phone.pair. A missing record gives
            // InvalidPairRecord, and an empty error string means the pairing was accepted.
            plist_t record = request->item("PairRecord");
            const QString error = record ? phone.pair(Plist(plist_copy(record)))
                                         : QStringLiteral("InvalidPairRecord");
            if (error.isEmpty()) {
                // Success is answered with a fixed 32-byte escrow bag.
                reply.setData("EscrowBag", QByteArray(32, '\x5a'));
            } else {
                reply.set("Error", error);
            }
        } else if (kind == QLatin1String("ValidatePair")) {
            plist_t record = request->item("PairRecord");
            // ValidatePair only checks that the record's HostID is trusted; the record's
            // certificates are not compared here.
            const QString hostId = record ? Plist(plist_copy(record)).string("HostID") : QString();
            if (!phone.trustedHost(hostId))
                reply.set("Error", "InvalidHostID");
        } else if (kind == QLatin1String("StartSession")) {
            const auto host = phone.trustedHost(request->string("HostID"));
            if (!host) {
                reply.set("Error", "InvalidHostID");
            } else {
                // A new uppercase UUID becomes the session id, and a second StartSession replaces
                // the session held before.
                session =
                    Session{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), *host};
                reply.set("SessionID", session->id);
                reply.setBool("EnableSessionSSL", true);
                startTlsFor = host;
            }
        } else if (kind == QLatin1String("StopSession")) {
            // The id must match the running session. On a match the session ends, and TLS is
            // dropped only if it was active.
            if (!session || request->string("SessionID") != session->id) {
                reply.set("Error", "NoRunningSession");
            } else {
                session.reset();
                stopTls = channel.tlsActive();
            }
        } else if (kind == QLatin1String("StartService")) {
            const QString service = request->string("Service");
            reply.set("Service", service);
            // The checks run in order: session, service name, then the phone's media refusal. Only
            // the afc service is offered, with service TLS off.
            if (!session) {
                reply.set("Error", "NoRunningSession");
            } else if (service != QLatin1String("com.apple.afc")) {
                reply.set("Error", "InvalidService");
            } else if (phone.mediaRefused()) {
                reply.set("Error", "ServiceProhibited");
            } else {
                reply.setUint("Port", phone.openService(service));
                reply.setBool("EnableServiceSSL", false);
            }
        } else if (kind == QLatin1String("Goodbye")) {
            reply.set("Result", "Success");
            end = true;
        } else {
            reply.set("Error", "UnknownRequest");
        }

        // The reply is written before any TLS change, so the StartSession and StopSession answers
        // both go out in the mode the request came in.
        if (!writeFrame(channel, reply.toXml()))
            return;
        // The handshake uses the device certificate of the host that StartSession named; a failed
        // handshake ends the connection.
        if (startTlsFor) {
            QByteArray clientCertificate;
            const TlsContext context =
                phone.authority().serverContext(startTlsFor->deviceCertificatePem);
            if (!channel.startTls(context.get(), &clientCertificate)) {
                trace(QStringLiteral("lockdown TLS handshake failed"));
                return;
            }
            // Only the computer that paired may hold a session: it shows a certificate of that
            // pairing (libimobiledevice shows the root one).
            if (clientCertificate.isEmpty() ||
                (clientCertificate !=
                     PairingAuthority::certificateDer(startTlsFor->hostCertificatePem) &&
                 clientCertificate !=
                     PairingAuthority::certificateDer(startTlsFor->rootCertificatePem))) {
                trace(
                    QStringLiteral("lockdown session refused: not the paired host's certificate"));
                // The connection is dropped without an error reply.
                return;
            }
        }
        if (stopTls)
            channel.stopTls();
        // Goodbye ends the loop only after its Success reply has been sent.
        if (end)
            return;
    }
}

}  // namespace lumidrop::simulator
