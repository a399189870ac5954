#pragma once

#include <QObject>

#include <deque>
#include <functional>

namespace lumidrop {

// What waits for the window: the connector's replies, the ends of request workers, the update
// reply. They are handled in the order they came, one at a time, never inside another handler: a
// handler that can wait (a dialog's own event loop) holds a Busy scope, and what arrives meanwhile
// runs once the outermost scope has ended. After close() nothing more runs.
class ReplyQueue : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void()>;

    explicit ReplyQueue(QObject* parent = nullptr) : QObject(parent) {}

    // While one exists, nothing queued runs.
    class Busy {
    public:
        explicit Busy(ReplyQueue& queue);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        ReplyQueue& queue_;
    };

    // Queues the event; it runs from the event loop once no handler is busy.
    void post(Event event);
    // Drops what waits; what is posted later is dropped too.
    void close();

    bool isBusy() const { return depth_ > 0; }
    bool isClosed() const { return closed_; }
    qsizetype pending() const { return qsizetype(events_.size()); }

private:
    void schedule();
    void run();

    std::deque<Event> events_;
    int depth_ = 0;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace lumidrop
