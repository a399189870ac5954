#include "controls/CaptionFit.h"

#include "controls/ControlAccessibility.h"
#include "controls/SkinRules.h"

#include <QFontMetrics>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace lumidrop {
namespace {

// The hint this code set on a control, so that it never takes away one set by others.
constexpr const char* kHintProperty = "lumidropCaptionHint";

}  // namespace

QString fittedCaption(const QFont& font, const QString& caption, int room, bool mnemonics) {
    const QFontMetrics metrics(font);
    const QString plain = mnemonics ? withoutAccelerators(caption) : caption;
    if (metrics.horizontalAdvance(plain) <= room)
        return caption;
    return metrics.elidedText(plain, Qt::ElideRight, std::max(room, 0));
}

void hintWholeCaption(QWidget& control, const QString& caption, bool cut, bool mnemonics) {
    const QString ours = control.property(kHintProperty).toString();
    const bool hintIsOurs = control.toolTip().isEmpty() || control.toolTip() == ours;
    if (!hintIsOurs)
        return;
    const QString hint = !cut ? QString() : mnemonics ? withoutAccelerators(caption) : caption;
    control.setToolTip(hint);
    control.setProperty(kHintProperty, hint);
    // Called whenever the caption changes: assistive tools read the new name.
    notifyAccessibleNameChanged(control);
}

}  // namespace lumidrop
