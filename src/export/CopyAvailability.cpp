/*
 * Decides whether Copy is offered: a missing phone is reported before an empty selection, each
 * with a localized reason.
 */
#include "export/CopyAvailability.h"

#include "shell/TextIds.h"

namespace lumidrop {

CopyAvailability copyAvailability(bool deviceConnected, qsizetype selected,
                                  const LanguageTable& texts) {
    if (!deviceConnected)
        return {false, texts.GetLangText(kTextCopyNeedsIPhone)};
    if (selected <= 0)
        return {false, texts.GetLangText(kTextCopyNeedsSelection)};
    return {true, {}};
}

}  // namespace lumidrop
