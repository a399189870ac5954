/*
 * Runs posted events one at a time from the event loop: post appends and asks for one queued run,
 * run drains while no Busy scope is open, and the last Busy scope to end asks again for what is
 * left.
 */
#include "session/ReplyQueue.h"

namespace lumidrop {

ReplyQueue::Busy::Busy(ReplyQueue& queue) : queue_(queue) {
    ++queue_.depth_;
}

ReplyQueue::Busy::~Busy() {
    // Only the outermost scope reschedules, because run leaves events waiting while depth_ is
    // above zero.
    if (--queue_.depth_ == 0 && !queue_.events_.empty())
        queue_.schedule();
}

void ReplyQueue::post(Event event) {
    if (closed_)
        return;
    events_.push_back(std::move(event));
    schedule();
}

void ReplyQueue::close() {
    closed_ = true;
    events_.clear();
}

void ReplyQueue::schedule() {
    if (scheduled_)
        return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &ReplyQueue::run, Qt::QueuedConnection);
}

void ReplyQueue::run() {
    scheduled_ = false;
    // Inside a handler (a dialog's own loop): its scope schedules us again when it ends.
    while (depth_ == 0 && !events_.empty() && !closed_) {
        Event event = std::move(events_.front());
        events_.pop_front();
        const Busy busy(*this);
        event();
    }
}

}  // namespace lumidrop
