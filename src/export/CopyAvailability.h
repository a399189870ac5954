#pragma once

#include "shell/LanguageText.h"

#include <QString>

namespace lumidrop {

// Whether starting a copy makes sense now, and if not why (shown as the Copy controls' hint):
// with no phone connected or nothing selected, Copy is not offered at all, so the user is never
// asked for a folder only to be told afterwards that nothing can be copied.
struct CopyAvailability {
    bool available = false;
    QString reason;  // empty when available
};

CopyAvailability copyAvailability(bool deviceConnected, qsizetype selected,
                                  const LanguageTable& texts);

}  // namespace lumidrop
