#pragma once

#include <QString>

#include <optional>

namespace lumidrop {

// The pages of the maker's site that the window opens.
enum class TWebSiteOpen { woHome, woSupport };

// Every web address of the program: the maker's site in the user's language, the help page and
// the update request. The base address is WebPrefix + host + "/", or, when the environment sets
// LUMIDROP_WEB_BASE (tests, mirrors), that address in its place everywhere.
class WebLinks {
public:
    static constexpr const char* kBaseEnvironment = "LUMIDROP_WEB_BASE";
    static constexpr const char* kSupportPage =
        "how-to-transfer-photo-from-iphone-to-computer.html";
    static constexpr const char* kUpdatePage = "update.php";

    // baseOverride, when given, is used as the whole base address.
    WebLinks(QString language, QString host, std::optional<QString> baseOverride);
    // The same with the override read from LUMIDROP_WEB_BASE.
    static WebLinks fromEnvironment(const QString& language, const QString& host);

    // "http://www." for "en", otherwise "http://" + language + ".". A language code that is not a
    // plain host label (letters, digits, "-") would change the host, so it gets "http://www.".
    static QString WebPrefix(const QString& language);
    // LUMIDROP_WEB_BASE when it is an absolute http or https address, ending in "/"; else empty.
    static std::optional<QString> baseOverrideFromEnvironment();

    // WebPrefix + host + "/" (the link label's caption before a reply changes it).
    QString baseAddress() const;
    // woSupport: the help page; woHome: the base address.
    QString Website(TWebSiteOpen WebType) const;
    // The update request: base + "update.php" + "??=" + the scrambled query.
    QString UpdateAddress(const QString& scrambledQuery) const;

private:
    QString FBase;
};

}  // namespace lumidrop
