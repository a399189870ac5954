/*
 * Asks a TiPhone for the location of a photo id in a mode and flattens the answer into Located,
 * whose defaults (found false, every number -1) stand for no location.
 */
#pragma once

#include "iPhonecomponent/TiPhone.h"

namespace lumidrop::testing {

// The locator's answer flattened for tables of expectations.
struct Located {
    bool found = false;
    QString path;
    qint64 offset = -1, size = -1;
    int vpad = -1, hpad = -1;
};

inline Located locate(TiPhone& iphone, qint64 id, int mode) {
    const LocateResult r = iphone.ReadImageDetailByIDAndMode(id, mode);
    if (!r.location)
        return {};
    const PhotoLocation& l = *r.location;
    return {true, l.path, l.offset, l.size, l.verticalPadding, l.horizonPadding};
}

}  // namespace lumidrop::testing
