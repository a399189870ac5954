/*
 * The skin strip is chosen by the Luna setting; everything else comes from the skinned button.
 */
#include "controls/XP_Button_Small.h"

#include "controls/Artwork.h"

namespace lumidrop {

TXP_ButtonSmall::TXP_ButtonSmall(QWidget* parent) : TSkinnedButton(parent) {}

QString TXP_ButtonSmall::skinName() const {
    return QString::fromLatin1(luna() ? Artwork::LunaButton : Artwork::XPButtonSmall);
}

}  // namespace lumidrop
