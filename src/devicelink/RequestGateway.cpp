/*
 * RequestHandle follows one connector request from its send to its end: the gateway reports
 * through delivered() whether the send was taken, and passes each routed reply to take(). Progress
 * and copy checks are re-emitted at once, a refusal text is only held, and the outcome comes once
 * the send was taken and "2" has arrived. The ended_ flag lets only the first of end() and
 * cancel() act, so released is emitted once.
 */
#include "devicelink/RequestGateway.h"

namespace lumidrop {

RequestHandle::RequestHandle(protocol::Request request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {}

void RequestHandle::delivered(bool taken) {
    if (ended_)
        return;
    if (!taken) {
        end(RequestOutcome::Kind::NotDelivered,
            QStringLiteral("the connector did not take the request"));
        return;
    }
    taken_ = true;
    endIfDone();
}

void RequestHandle::take(const ConnectorReply& reply) {
    if (ended_)
        return;
    switch (reply.kind) {
        case ConnectorReply::Kind::ProgressTotal:
            Q_EMIT progressTotal(reply.value);
            break;
        case ConnectorReply::Kind::ProgressPosition:
            Q_EMIT progressPosition(reply.value);
            break;
        case ConnectorReply::Kind::CopyChecked:
            Q_EMIT checked(reply.check);
            break;
        case ConnectorReply::Kind::Refused:
            // The refusal is only stored; it turns the later "2" into a Refused outcome instead of
            // Served.
            refusal_ = reply.text;
            break;
        case ConnectorReply::Kind::PhotoDone:
            answered_ = true;
            endIfDone();
            break;
        default:
            break;
    }
}

void RequestHandle::endIfDone() {
    // A reply can overtake the end of the send that carried its request: both are waited for.
    if (!taken_ || !answered_)
        return;
    if (refusal_.isEmpty())
        end(RequestOutcome::Kind::Served, {});
    else
        end(RequestOutcome::Kind::Refused, refusal_);
}

void RequestHandle::end(RequestOutcome::Kind kind, const QString& reason) {
    if (ended_)
        return;
    ended_ = true;
    Q_EMIT ended({kind, reason});
    Q_EMIT released();
}

void RequestHandle::cancel() {
    if (ended_)
        return;
    // Setting ended_ first makes any later delivered, take or end call return at once.
    ended_ = true;
    // The sender's signals go quiet; the gateway's bookkeeping still hears of it.
    disconnect(this, &RequestHandle::progressTotal, nullptr, nullptr);
    disconnect(this, &RequestHandle::progressPosition, nullptr, nullptr);
    disconnect(this, &RequestHandle::checked, nullptr, nullptr);
    disconnect(this, &RequestHandle::ended, nullptr, nullptr);
    Q_EMIT released();
}

}  // namespace lumidrop
