#pragma once

#include "controls/SkinnedButton.h"

namespace lumidrop {

// The skinned push button of the Copy button and the report window's buttons; it draws its caption
// only, never the picture.
class TIPTButton : public TSkinnedButton {
    Q_OBJECT

public:
    explicit TIPTButton(QWidget* parent = nullptr);
    QString skinName() const override;
    bool drawsPicture() const override { return false; }
};

}  // namespace lumidrop
