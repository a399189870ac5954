#include "devicelink/RequestGateway.h"

#include <gtest/gtest.h>

using namespace lumidrop;

// A request its sender gives up (a job that ends at once) is released to its gateway all the same,
// so the gateway never keeps waiting for it; the sender hears nothing more of it.
TEST(RequestHandle, EndedOrGivenUpTheGatewayHearsOfItOnce) {
    QObject owner, sender, gateway;
    for (const bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp);
        auto* handle = new RequestHandle({}, &owner);
        int ended = 0, released = 0, progress = 0;
        QObject::connect(handle, &RequestHandle::ended, &sender,
                         [&](const RequestOutcome&) { ++ended; });
        QObject::connect(handle, &RequestHandle::progressPosition, &sender,
                         [&](qint64) { ++progress; });
        QObject::connect(handle, &RequestHandle::released, &gateway, [&] { ++released; });
        if (givenUp)
            handle->cancel();
        handle->end(RequestOutcome::Kind::ConnectorEnded, QStringLiteral("gone"));
        handle->cancel();
        ConnectorReply position;
        position.kind = ConnectorReply::Kind::ProgressPosition;
        position.value = 10;
        handle->take(position);
        EXPECT_EQ(ended, givenUp ? 0 : 1);
        EXPECT_EQ(released, 1);
        EXPECT_EQ(progress, 0);
        EXPECT_TRUE(handle->hasEnded());
    }
}
