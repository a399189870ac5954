#pragma once

#include <QString>

class QWidget;

namespace lumidrop {

// Releases the accelerator that widget grabbed for its old caption and grabs the one that
// caption marks with "&" (Alt+letter). Returns the new shortcut id, 0 when caption marks none.
int regrabCaptionAccelerator(QWidget& widget, int oldShortcutId, const QString& caption);

}  // namespace lumidrop
