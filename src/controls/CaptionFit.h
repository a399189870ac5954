#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace lumidrop {

// A caption as a control draws it in the room it has: whole when it fits, else cut with an
// ellipsis ("…"). With `mnemonics`, "&" marks an accelerator (not drawn); a cut caption loses its
// mark, and the key still works.
QString fittedCaption(const QFont& font, const QString& caption, int room, bool mnemonics = true);

// Shows a cut caption whole as the control's hint, and takes that hint away once the caption fits
// again. A hint that the control's owner set for something else is left alone.
void hintWholeCaption(QWidget& control, const QString& caption, bool cut, bool mnemonics = true);

}  // namespace lumidrop
