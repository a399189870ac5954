// The queue that hands the connector's replies to the window: in order, one at a time, never
// inside another handler, nothing after close.
#include "common/EventLoop.h"
#include "session/ReplyQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

TEST(ReplyQueue, RepliesWaitForTheHandlerThatIsRunningAndKeepTheirOrder) {
    ensureApplication();
    struct Case {
        const char* what;
        // Posts "a" and "b" in some situation; returns what ran before the loop turned.
        std::function<QStringList(ReplyQueue&, QStringList&)> scene;
        QStringList expected;  // what ran in the end
    };
    const auto poster = [](ReplyQueue& q, QStringList& ran, const QString& name) {
        q.post([&ran, name] { ran << name; });
    };
    const Case cases[] = {
        {"while idle",
         [&](ReplyQueue& q, QStringList& ran) {
             poster(q, ran, "a");
             poster(q, ran, "b");
             return ran;
         },
         {"a", "b"}},
        {"during a handler (a dialog open in it)",
         [&](ReplyQueue& q, QStringList& ran) {
             {
                 const ReplyQueue::Busy handler(q);
                 poster(q, ran, "a");
                 pumpFor(20);  // the dialog's own event loop
                 poster(q, ran, "b");
                 pumpFor(20);
             }
             return ran;
         },
         {"a", "b"}},
        {"during a long load in nested handlers",
         [&](ReplyQueue& q, QStringList& ran) {
             const ReplyQueue::Busy outer(q);
             {
                 const ReplyQueue::Busy load(q);
                 poster(q, ran, "a");
                 pumpFor(20);
             }
             poster(q, ran, "b");
             pumpFor(20);  // the outer handler still runs
             return ran;
         },
         {"a", "b"}},
        {"a reply whose handler opens a dialog holds the next one",
         [&](ReplyQueue& q, QStringList& ran) {
             q.post([&] {
                 ran << "a";
                 pumpFor(20);  // a message box inside the reply's handler
                 ran << "a done";
             });
             poster(q, ran, "b");
             return ran;
         },
         {"a", "a done", "b"}},
        {"after close",
         [&](ReplyQueue& q, QStringList& ran) {
             poster(q, ran, "a");
             q.close();
             poster(q, ran, "b");
             return ran;
         },
         {}},
    };
    for (const Case& c : cases) {
        ReplyQueue queue;
        QStringList ran;
        EXPECT_TRUE(c.scene(queue, ran).isEmpty()) << c.what << ": ran inside the scene";
        pumpFor(50);
        EXPECT_EQ(ran, c.expected) << c.what;
        EXPECT_EQ(queue.pending(), 0) << c.what;
    }
}

TEST(ReplyQueue, EventsPostedByAnEventRunAfterIt) {
    ensureApplication();
    ReplyQueue queue;
    QStringList ran;
    queue.post([&] {
        queue.post([&] { ran << "second"; });
        ran << "first";
    });
    pumpUntil([&] { return ran.size() == 2; }, 1000);
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
}

}  // namespace
