#pragma once

namespace lumidrop {

// Work nobody is waiting on at this moment (tiles made or decoded ahead of being looked at): the
// calling thread gives way to the others of the machine, the window's thread first, so scrolling
// and clicks are served at once however many tiles are under way. On Linux this is the thread's
// own nice value, which an unprivileged thread cannot lower again: call it only on threads that
// do such work alone.
void makeThreadBackground();

}  // namespace lumidrop
