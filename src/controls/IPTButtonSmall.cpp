/*
 * Chooses the small button's skin and builds the title-bar buttons of the borderless windows.
 */
#include "controls/IPTButtonSmall.h"

#include "controls/Artwork.h"

namespace lumidrop {

TIPTButtonSmall::TIPTButtonSmall(QWidget* parent) : TSkinnedButton(parent) {}

QString TIPTButtonSmall::skinName() const {
    // When luna() is true, the LunaButton skin is used instead.
    return QString::fromLatin1(luna() ? Artwork::LunaButton : Artwork::IPTButtonSmall);
}

TIPTButtonSmall* TIPTButtonSmall::titleButton(QWidget* window, const char* name, int left, int top,
                                              const char* icon) {
    auto* button = new TIPTButtonSmall(window);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 18, 18);
    button->setPicture(Artwork::pixmap(QString::fromLatin1(icon)));
    button->setPicPos(ButtonEnums::pLeft);
    // With offset 0 and an empty caption, the pLeft layout centres the icon: a 12-pixel icon lands
    // at x 3.
    button->setPicOffSet(0);
    button->setTabStop(false);
    return button;
}

}  // namespace lumidrop
