#include "controls/IPTButtonSmall.h"

#include "controls/Artwork.h"

namespace lumidrop {

TIPTButtonSmall::TIPTButtonSmall(QWidget* parent) : TSkinnedButton(parent) {}

QString TIPTButtonSmall::skinName() const {
    return QString::fromLatin1(luna() ? Artwork::LunaButton : Artwork::IPTButtonSmall);
}

}  // namespace lumidrop
