/*
 * Swaps a widget's caption accelerator: a nonzero previous shortcut id is released before the
 * caption's "&" mnemonic, if it has one, is grabbed.
 */
#include "controls/CaptionAccelerator.h"

#include <QKeySequence>
#include <QWidget>

namespace lumidrop {

int regrabCaptionAccelerator(QWidget& widget, int oldShortcutId, const QString& caption) {
    if (oldShortcutId != 0)
        widget.releaseShortcut(oldShortcutId);
    const QKeySequence accelerator = QKeySequence::mnemonic(caption);
    return accelerator.isEmpty() ? 0 : widget.grabShortcut(accelerator);
}

}  // namespace lumidrop
