#include "UpdateTestSupport.h"

#include "update/WebLinks.h"

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

// Host shared by both tests; every expected base below is built on it.
const QString kHost = QStringLiteral("orvell-lumidrop.example");
const QString kHelp = QStringLiteral("how-to-transfer-photo-from-iphone-to-computer.html");

TEST(WebLinks, LanguagePrefixesEveryAddress) {
    const struct {
        const char* language;
        const char* base;
    } cases[] = {
        {"en", "http://www.orvell-lumidrop.example/"},
        {"de", "http://de.orvell-lumidrop.example/"},
        {"pt-br", "http://pt-br.orvell-lumidrop.example/"},
        {"chs", "http://chs.orvell-lumidrop.example/"},
        // Anything that would change the host, or is no host label at all, gets "www.".
        {"evil.com/x?", "http://www.orvell-lumidrop.example/"},
        {"a@b", "http://www.orvell-lumidrop.example/"},
        {"de:80", "http://www.orvell-lumidrop.example/"},
        {"-de", "http://www.orvell-lumidrop.example/"},
        {"", "http://www.orvell-lumidrop.example/"},
        {"de\n", "http://www.orvell-lumidrop.example/"},
    };
    // Each case checks baseAddress and all three address kinds, so a base that differs for any one
    // of them fails here.
    for (const auto& c : cases) {
        const WebLinks links(QString::fromUtf8(c.language), kHost, std::nullopt);
        const QString base = QString::fromLatin1(c.base);
        EXPECT_EQ(links.baseAddress(), base) << c.language;
        EXPECT_EQ(links.Website(TWebSiteOpen::woHome), base) << c.language;
        EXPECT_EQ(links.Website(TWebSiteOpen::woSupport), base + kHelp) << c.language;
        EXPECT_EQ(links.UpdateAddress(QStringLiteral("0A1B")),
                  base + QStringLiteral("update.php?\?=0A1B"))
            << c.language;
    }
    EXPECT_EQ(WebLinks::WebPrefix(QStringLiteral("en")), QStringLiteral("http://www."));
    EXPECT_EQ(WebLinks::WebPrefix(QStringLiteral("de")), QStringLiteral("http://de."));
}

TEST(WebLinks, EnvironmentBaseReplacesTheWholeBaseEverywhere) {
    test::EnvGuard env;
    const struct {
        const char* value;
        const char* base;  // nullptr: ignored, the language's own base stays
    } cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"https://mirror.example/lumidrop/", "https://mirror.example/lumidrop/"},
        {"file:///tmp/", nullptr},
        {"javascript:alert(1)", nullptr},
        {"127.0.0.1:8080/", nullptr},
        {"http://h.example/?x=1", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        env.set(WebLinks::kBaseEnvironment, c.value);
        const WebLinks links = WebLinks::fromEnvironment(QStringLiteral("de"), kHost);
        // A null expected base means the value is rejected and the "de" base is expected; the
        // second case shows a missing trailing slash being added.
        const QString base = c.base ? QString::fromLatin1(c.base)
                                    : QStringLiteral("http://de.orvell-lumidrop.example/");
        EXPECT_EQ(links.baseAddress(), base) << c.value;
        EXPECT_EQ(links.Website(TWebSiteOpen::woHome), base) << c.value;
        EXPECT_EQ(links.Website(TWebSiteOpen::woSupport), base + kHelp) << c.value;
        EXPECT_EQ(links.UpdateAddress(QStringLiteral("FF")),
                  base + QStringLiteral("update.php?\?=FF"))
            << c.value;
    }
    // An empty value counts as no override at all, not as an empty base.
    env.set(WebLinks::kBaseEnvironment, QByteArray());
    EXPECT_FALSE(WebLinks::baseOverrideFromEnvironment().has_value());
}

}  // namespace
}  // namespace lumidrop
