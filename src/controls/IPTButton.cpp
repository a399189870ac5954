/*
 * Gives TSkinnedButton the name of the IPTButton skin.
 */
#include "controls/IPTButton.h"

#include "controls/Artwork.h"

namespace lumidrop {

TIPTButton::TIPTButton(QWidget* parent) : TSkinnedButton(parent) {}

QString TIPTButton::skinName() const {
    return QString::fromLatin1(Artwork::IPTButton);
}

}  // namespace lumidrop
