#pragma once

#include "controls/SkinnedButton.h"

namespace lumidrop {

// The skinned push button of the three small title-bar buttons of the main window and the report
// window.
class TIPTButtonSmall : public TSkinnedButton {
    Q_OBJECT

public:
    explicit TIPTButtonSmall(QWidget* parent = nullptr);
    QString skinName() const override;

    // A title-bar button of a borderless window: 18 x 18 at (left, top), the named artwork icon
    // alone, left out of the tab order.
    static TIPTButtonSmall* titleButton(QWidget* window, const char* name, int left, int top,
                                        const char* icon);
};

}  // namespace lumidrop
