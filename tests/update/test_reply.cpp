/*
 * Tests the handling of an update server's reply in three layers. SplitReplyLines turns the text
 * into lines, DecideUpdateReply turns those lines and the panel's visibility into an
 * UpdateReplyDecision, and HandleUpdateReply drives an UpdateReplyTarget from that decision. Table
 * rows are checked one field at a time, with the row's name streamed into each failure message.
 * RecordingTarget turns every call on the target into a text step, so the order of calls can be
 * compared as one list. The last test shows that an exception from the target ends the steps
 * without leaving HandleUpdateReply.
 */
#include "UpdateTestSupport.h"

#include "update/UpdateReply.h"

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

// The rows expect CR LF, LF and a lone CR each to end one line, and a final break not to add an
// empty last line. "\n\r" counts as two breaks, so "a\n\rb" has an empty line between "a" and "b".
// An empty text gives no lines at all.
TEST(UpdateReplyLines, SplitAtCrLfLfOrCr) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\nb\nc\rd"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {QStringLiteral("a\n"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\n\r\n"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\n\n"), {QString(), QString()}},
        {QStringLiteral("a\n\rb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
    };
    // The rows have no names, so the input text is printed to show which row failed.
    for (const auto& c : cases) EXPECT_EQ(SplitReplyLines(c.text), c.lines) << c.text.toStdString();
}

// Both are absolute http and https addresses of the form the decision keeps; kept addresses are
// compared against them character for character.
const QString kLink = QStringLiteral("http://www.orvell-lumidrop.example/news.html");
const QString kDownload =
    QStringLiteral("https://www.orvell-lumidrop.example/get/lumidrop-2.tar.gz");

// A reply as servers write it: every line ended by a line break.
QString reply(const QStringList& lines, const QString& end = QStringLiteral("\r\n")) {
    // The separator is appended once more after the join, so {"a","b"} with "\r\n" becomes
    // "a\r\nb\r\n", the way a server ends every line.
    return lines.join(end) + end;
}

TEST(UpdateReplyDecision, Table) {
    // problems is the expected number of problem lines, not their text; the text is checked
    // separately through its prefix.
    struct Expect {
        bool actedOn;
        QString caption;
        QString link;
        bool offer;
        bool required;
        int problems;
    };
    const struct {
        const char* name;
        QString text;
        bool panelVisible;
        Expect expect;
    } cases[] = {
        {"five lines change nothing",
         reply({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("New"), kLink,
                QStringLiteral("Notice")}),
         false,
         {false, {}, {}, false, false, 0}},
        {"five lines without a final break",
         QStringLiteral("1\n1\nNew\n") + kLink + QStringLiteral("\nNotice"),
         false,
         {false, {}, {}, false, false, 0}},
        {"six lines without a final break",
         QStringLiteral("0\n0\nNew\n") + kLink + QStringLiteral("\nNotice\n") + kDownload,
         false,
         {true, QStringLiteral("New"), kLink, false, false, 0}},
        {"six lines, 0 and 1 not \"1\": only the link label",
         reply({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("Version 2 is out"), kLink,
                QStringLiteral("Notice"), kDownload}),
         false,
         {true, QStringLiteral("Version 2 is out"), kLink, false, false, 0}},
        {"\"1 \" is not \"1\"",
         reply({QStringLiteral("1 "), QStringLiteral(" 1"), QStringLiteral("c"), kLink,
                QStringLiteral("n"), kDownload}),
         false,
         {true, QStringLiteral("c"), kLink, false, false, 0}},
        {"offer",
         reply({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("c"), kLink,
                QStringLiteral("Version 2"), kDownload}),
         false,
         {true, QStringLiteral("c"), kLink, true, false, 0}},
        {"offer while the panel shows another notice",
         reply({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("c"), kLink,
                QStringLiteral("Version 2"), kDownload}),
         true,
         {true, QStringLiteral("c"), kLink, false, false, 0}},
        {"offer and required, LF only",
         reply({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("c"), kLink,
                QStringLiteral("Version 2"), kDownload, QStringLiteral("extra")},
               QStringLiteral("\n")),
         false,
         {true, QStringLiteral("c"), kLink, true, true, 0}},
        {"required alone, CR only",
         reply({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("c"), QString(), QString(),
                QString()},
               QStringLiteral("\r")),
         false,
         {true, QStringLiteral("c"), QString(), false, true, 0}},
        {"file: and javascript: addresses are not kept",
         reply({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("c"),
                QStringLiteral("file:///etc/passwd"), QStringLiteral("n"),
                QStringLiteral("javascript:alert(1)")}),
         false,
         {true, QStringLiteral("c"), QString(), false, false, 2}},
        {"relative and scheme-less addresses are not kept",
         reply({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("c"),
                QStringLiteral("/news.html"), QStringLiteral("n"),
                QStringLiteral("www.x.example")}),
         false,
         {true, QStringLiteral("c"), QString(), false, false, 1}},
        {"an address with markup or blanks is not kept",
         reply({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("c"),
                QStringLiteral("http://x.example/<img src=x>"), QStringLiteral("n"), kDownload}),
         false,
         {true, QStringLiteral("c"), QString(), false, false, 1}},
        {"an offer without an address is no offer",
         reply({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("c"), kLink,
                QStringLiteral("n"), QString()}),
         false,
         {true, QStringLiteral("c"), kLink, false, false, 1}},
        {"an overlong address is dropped",
         reply({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("c"),
                QStringLiteral("http://x.example/") + QString(3000, QLatin1Char('a')),
                QStringLiteral("n"), kDownload}),
         false,
         {true, QStringLiteral("c"), QString(), false, false, 1}},
    };
    // Every field is checked on its own, so one bad field does not hide the others.
    for (const auto& c : cases) {
        const UpdateReplyDecision d = DecideUpdateReply(c.text, c.panelVisible);
        EXPECT_EQ(d.actedOn, c.expect.actedOn) << c.name;
        EXPECT_EQ(d.linkCaption, c.expect.caption) << c.name;
        EXPECT_EQ(d.linkAddress, c.expect.link) << c.name;
        EXPECT_EQ(d.showOffer, c.expect.offer) << c.name;
        EXPECT_EQ(d.updateRequired, c.expect.required) << c.name;
        // The problem lines are joined with '|' in the message, so a wrong count shows what was
        // reported.
        EXPECT_EQ(d.problems.size(), c.expect.problems)
            << c.name << ": " << d.problems.join('|').toStdString();
        // This is checked only when an offer is shown, because every row expecting an offer uses
        // "Version 2" and kDownload.
        if (d.showOffer) {
            EXPECT_EQ(d.offerText, QStringLiteral("Version 2")) << c.name;
            EXPECT_EQ(d.offerAddress, kDownload) << c.name;
        }
        // Every problem line must start with "UpdateReply:"; the handler test shows the same
        // prefix in the log step.
        for (const QString& problem : d.problems)
            EXPECT_TRUE(problem.startsWith(QStringLiteral("UpdateReply:"))) << c.name;
    }
}

// A 500-character caption is cut to exactly kMaxCaption characters ending in "...", so the dots
// count within the limit. The 5000-character notice is cut to exactly kMaxNotice characters, with
// no ending asserted.
TEST(UpdateReplyDecision, TextsAreCutAndCleanedForTheLabels) {
    const QString longCaption(500, QLatin1Char('c'));
    const QString longNotice(5000, QLatin1Char('n'));
    const UpdateReplyDecision d =
        DecideUpdateReply(reply({QStringLiteral("1"), QStringLiteral("0"), longCaption, kLink,
                                 longNotice, kDownload}),
                          false);
    EXPECT_EQ(d.linkCaption.size(), UpdateReplyDecision::kMaxCaption);
    EXPECT_TRUE(d.linkCaption.endsWith(QStringLiteral("...")));
    EXPECT_EQ(d.offerText.size(), UpdateReplyDecision::kMaxNotice);

    // Control and direction-changing characters go; the visible text stays.
    const UpdateReplyDecision clean = DecideUpdateReply(
        reply({QStringLiteral("0"), QStringLiteral("0"),
               QStringLiteral("New\tversion\u202E\u0007 2"), kLink, QString(), QString()}),
        false);
    EXPECT_EQ(clean.linkCaption, QStringLiteral("Newversion 2"));
    // An address with blanks around it is taken without them.
    const UpdateReplyDecision trimmed = DecideUpdateReply(
        reply({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("c"),
               QStringLiteral("  ") + kLink + QStringLiteral(" "), QString(), QString()}),
        false);
    // Blanks before and after the address are trimmed before it is checked and kept.
    EXPECT_EQ(trimmed.linkAddress, kLink);
}

// Records the window's steps in order.
class RecordingTarget : public UpdateReplyTarget {
public:
    // This is what panelInfoVisible reports; each case sets it before the reply is handled.
    bool panelVisible = false;
    // There is one entry per call, prefixed by the kind of call, with the two arguments joined by
    // '|' so a whole run compares as one list.
    QStringList steps;
    bool panelInfoVisible() const override { return panelVisible; }
    void setLink(const QString& caption, const QString& address) override {
        steps << QStringLiteral("link:") + caption + QLatin1Char('|') + address;
    }
    void showUpdateOffer(const QString& text, const QString& address) override {
        steps << QStringLiteral("offer:") + text + QLatin1Char('|') + address;
    }
    void showRequiredUpdate(const QString& message) override {
        steps << QStringLiteral("message:") + message;
    }
    // The flag is recorded as "automatic" or "manual"; after a required update the cases expect
    // the manual check.
    void CheckForUpdate(bool automatic) override {
        steps << (automatic ? QStringLiteral("check:automatic") : QStringLiteral("check:manual"));
    }
    void closeWindow() override { steps << QStringLiteral("close"); }
    void logProblem(const QString& line) override { steps << QStringLiteral("log:") + line; }
};

// The expected order is: the link first, then the offer (only while the panel is free), then the
// required message, the manual check and closing. A reply of five lines gives no step at all. A
// bad address is logged before setLink, and setLink still gets the caption with an empty address.
TEST(HandleUpdateReply, StepsInOrder) {
    // The required-update message is expected word for word, capitals included.
    const QString required =
        QStringLiteral("message:You Must Download New Version, Click Ok to Start.");
    const struct {
        const char* name;
        QStringList lines;
        bool panelVisible;
        QStringList steps;
    } cases[] = {
        {"five lines",
         {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("c"), kLink,
          QStringLiteral("n")},
         false,
         {}},
        {"link only",
         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("c"), kLink, QStringLiteral("n"),
          kDownload},
         false,
         {QStringLiteral("link:c|") + kLink}},
        {"offer, then message, then the manual check, then close",
         {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("c"), kLink, QStringLiteral("n"),
          kDownload},
         false,
         {QStringLiteral("link:c|") + kLink, QStringLiteral("offer:n|") + kDownload, required,
          QStringLiteral("check:manual"), QStringLiteral("close")}},
        {"panel busy: no offer, still required",
         {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("c"), kLink, QStringLiteral("n"),
          kDownload},
         true,
         {QStringLiteral("link:c|") + kLink, required, QStringLiteral("check:manual"),
          QStringLiteral("close")}},
        {"a bad address is logged and not used",
         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("c"),
          QStringLiteral("javascript:x()"), QStringLiteral("n"), kDownload},
         false,
         {QStringLiteral("log:UpdateReply:address in line 3 ignored: javascript:x()"),
          QStringLiteral("link:c|")}},
    };
    for (const auto& c : cases) {
        // A fresh target per case keeps the steps of one row out of the next.
        RecordingTarget target;
        target.panelVisible = c.panelVisible;
        HandleUpdateReply(reply(c.lines), target);
        EXPECT_EQ(target.steps, c.steps) << c.name << ": " << target.steps.join('\n').toStdString();
    }
}

TEST(HandleUpdateReply, AnErrorOnTheWayIsSwallowed) {
    // Deriving from RecordingTarget keeps every other call recorded; only the offer step throws.
    class Throwing : public RecordingTarget {
        void showUpdateOffer(const QString&, const QString&) override {
            throw std::runtime_error("no panel");
        }
    } target;
    EXPECT_NO_THROW(
        HandleUpdateReply(reply({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("c"),
                                 kLink, QStringLiteral("n"), kDownload}),
                          target));
    // Only the link step is recorded, so the message, check and close that a required reply would
    // bring are never reached after the throw.
    EXPECT_EQ(target.steps, QStringList{QStringLiteral("link:c|") + kLink});
}

}  // namespace
}  // namespace lumidrop
