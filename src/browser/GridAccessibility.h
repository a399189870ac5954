#pragma once

namespace lumidrop {

// Screen readers and other assistive tools see the thumbnail grid as a list named by its
// accessible name (the window gives it the view's caption) whose items are the tiles: each named
// as its hint names it (the photo's file), selectable, selected when it is, focused when the
// keyboard is on it, off screen when scrolled away.
//
// Installs the factory that makes those interfaces; call once, after the application object
// exists and before the first window is shown.
void installGridAccessibility();

}  // namespace lumidrop
