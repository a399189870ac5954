#pragma once

#include "devicelink/ConnectorProtocol.h"
#include "devicelink/ConnectorReply.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace lumidrop {

// How a request to the connector ended.
struct RequestOutcome {
    enum class Kind {
        Served,          // taken and answered ("2"); its check and progress tell how it went
        Refused,         // answered, not served: it names a phone that is not served
        NotDelivered,    // the connector did not take it (none runs, or it did not answer)
        PhoneGone,       // the phone left before it was answered
        ConnectorEnded,  // the connector ended (or was ended for its silence) before answering
        Cancelled,       // its sender gave it up
    };
    Kind kind = Kind::Served;
    QString reason;  // for all but Served

    bool served() const { return kind == Kind::Served; }
};

// One request in flight: what the connector answers to it, in the order it came. It ends once
// (ended), then is deleted by its gateway; a sender that gives up earlier calls cancel(). Either
// way the gateway hears `released` once, so it never keeps a request nobody waits for.
class RequestHandle : public QObject {
    Q_OBJECT
public:
    RequestHandle(protocol::Request request, QObject* parent);

    const protocol::Request& request() const { return request_; }
    std::uint64_t number() const { return request_.number; }
    bool hasEnded() const { return ended_; }
    // The gateway's side.
    void delivered(bool taken);
    void take(const ConnectorReply& reply);
    void end(RequestOutcome::Kind kind, const QString& reason);
    // The sender gives the request up: nothing more is signalled to it; the gateway is told.
    void cancel();

Q_SIGNALS:
    void progressTotal(qint64 total);
    void progressPosition(qint64 position);
    void checked(const protocol::CopyCheck& check);
    void ended(const RequestOutcome& outcome);
    // For the gateway: the request ended or was given up; nothing more is asked of it.
    void released();

private:
    void endIfDone();

    protocol::Request request_;
    bool taken_ = false;
    bool answered_ = false;  // "2" came
    QString refusal_;
    bool ended_ = false;
};

// Where requests go: numbered by the gateway, each reply routed to the handle of its request.
// Implemented by the connector session; tests put a fake in its place.
class RequestGateway {
public:
    virtual ~RequestGateway() = default;
    // Sends the request (its number is set here); everything about it arrives on the handle,
    // never before this returns.
    virtual RequestHandle* submit(protocol::Request request) = 0;
    // The phone served now, as the connector names it (serial number or device folder); empty
    // while none is.
    virtual QString servedPhone() const = 0;
};

}  // namespace lumidrop
