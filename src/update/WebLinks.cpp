#include "update/WebLinks.h"

#include "platform/Shell.h"

#include <QRegularExpression>
#include <QUrl>

namespace lumidrop {
namespace {

// One DNS label: what a language code must be to stand in front of the maker's host.
bool isHostLabel(const QString& text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    return form.match(text).hasMatch();
}

}  // namespace

WebLinks::WebLinks(QString language, QString host, std::optional<QString> baseOverride)
    : FBase(baseOverride ? *baseOverride : WebPrefix(language) + host + QLatin1Char('/')) {}

WebLinks WebLinks::fromEnvironment(const QString& language, const QString& host) {
    return WebLinks(language, host, baseOverrideFromEnvironment());
}

QString WebLinks::WebPrefix(const QString& language) {
    if (language == QLatin1String("en") || !isHostLabel(language))
        return QStringLiteral("http://www.");
    return QStringLiteral("http://") + language + QLatin1Char('.');
}

std::optional<QString> WebLinks::baseOverrideFromEnvironment() {
    QString base = qEnvironmentVariable(kBaseEnvironment).trimmed();
    if (base.isEmpty())
        return std::nullopt;
    const QUrl url(base, QUrl::StrictMode);
    if (!isOpenableAddress(url) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString WebLinks::baseAddress() const {
    return FBase;
}

QString WebLinks::Website(TWebSiteOpen WebType) const {
    switch (WebType) {
        case TWebSiteOpen::woSupport:
            return FBase + QLatin1String(kSupportPage);
        case TWebSiteOpen::woHome:
            break;
    }
    return FBase;
}

QString WebLinks::UpdateAddress(const QString& scrambledQuery) const {
    // "?\?=" is "??=", escaped so that no compiler takes it for a trigraph.
    return FBase + QLatin1String(kUpdatePage) + QStringLiteral("?\?=") + scrambledQuery;
}

}  // namespace lumidrop
