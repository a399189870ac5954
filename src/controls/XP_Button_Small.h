#pragma once

#include "controls/SkinnedButton.h"

namespace lumidrop {

// The skinned push button of the view buttons.
class TXP_ButtonSmall : public TSkinnedButton {
    Q_OBJECT

public:
    explicit TXP_ButtonSmall(QWidget* parent = nullptr);
    QString skinName() const override;
};

}  // namespace lumidrop
