#include "platform/BackgroundThread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace lumidrop {

namespace {
constexpr int kBackgroundNice = 10;
}

void makeThreadBackground() {
    // Linux gives each thread its own nice value, set through its thread id. A failure leaves the
    // thread as it was, which only costs responsiveness.
    const id_t thread = id_t(::gettid());
    if (::getpriority(PRIO_PROCESS, thread) < kBackgroundNice)
        ::setpriority(PRIO_PROCESS, thread, kBackgroundNice);
}

}  // namespace lumidrop
