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
};

}  // namespace lumidrop
