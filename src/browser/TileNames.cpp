/*
 * Makes tile object names: safe() turns each character outside ASCII letters, digits and
 * underscore into an underscore, and take() adds a numbered suffix until the grid's set does not
 * hold the name.
 */
#include "browser/TileNames.h"

namespace lumidrop {

QString TileNameRegistry::safe(const QString& wanted) {
    QString name = wanted;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                           (u >= u'0' && u <= u'9') || u == u'_';
        if (!plain)
            c = QLatin1Char('_');
    }
    if (name.isEmpty())
        name = QStringLiteral("Image");
    return name;
}

QString TileNameRegistry::take(const QString& wanted) {
    const QString base = safe(wanted);
    QString name = base;
    // Example: with "a_b" and "a_b_2" already used, the wanted name "a.b" comes out as "a_b_3".
    for (int suffix = 2; used_.contains(name); ++suffix)
        name = base + QLatin1Char('_') + QString::number(suffix);
    used_.insert(name);
    return name;
}

}  // namespace lumidrop
