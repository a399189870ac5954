#pragma once

class QWidget;

namespace lumidrop {

// Screen readers and other assistive tools see the skinned controls as what they stand for: the
// buttons as push buttons, the radio boxes as radio buttons with their checked state, the group
// boxes as groupings and the panels as the status line, the File menu button or a plain pane,
// each named by its caption (or its accessible name, or its hint when it shows only a picture).
//
// Installs the factory that makes those interfaces; call once, after the application object
// exists and before the first window is shown.
void installControlAccessibility();

// Tells assistive tools that a control's name or checked state changed.
void notifyAccessibleNameChanged(QWidget& control);
void notifyAccessibleCheckedChanged(QWidget& control);

}  // namespace lumidrop
