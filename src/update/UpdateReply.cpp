/*
 * Turns the update server's plain-text reply into a decision, then into calls on the window.
 * SplitReplyLines breaks the text into lines. DecideUpdateReply reads the fixed line positions 0
 * to 5, cleaning texts with plainText and checking addresses with openable. It touches no window,
 * so each refused address only lands in problems. HandleUpdateReply then applies the decision to
 * an UpdateReplyTarget in a fixed order.
 */
#include "update/UpdateReply.h"

#include "platform/Shell.h"

#include <QUrl>

namespace lumidrop {
namespace {

// A label shows one line: control characters go, and a long text is cut.
QString plainText(const QString& line, qsizetype limit) {
    QString text;
    text.reserve(qMin(line.size(), limit));
    for (const QChar c : line) {
        // Control and format characters, such as line breaks and invisible direction marks, are
        // dropped before counting, so the limit counts only the characters that are kept.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        text += c;
    }
    if (text.size() > limit) {
        // The text is cut to limit-3 so the added "..." brings it back to exactly limit. For
        // example, with limit 80 a 100-character text becomes 77 characters plus "...".
        text.truncate(limit - 3);
        text += QStringLiteral("...");
    }
    return text;
}

// The address as it will be opened, or empty when it is not one we open.
QString openable(const QString& line, int lineNumber, QStringList& problems) {
    const QString address = line.trimmed();
    if (address.isEmpty())
        return {};
    // An over-long address is refused, not cut. Whether a URL is acceptable is left to
    // isOpenableAddress on a strictly parsed QUrl.
    if (address.size() <= UpdateReplyDecision::kMaxAddress &&
        isOpenableAddress(QUrl(address, QUrl::StrictMode)))
        return address;
    problems << QStringLiteral("UpdateReply:address in line %1 ignored: %2")
                    .arg(lineNumber)
                    .arg(plainText(address, 200));
    return {};
}

}  // namespace

QStringList SplitReplyLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // A CR followed by an LF counts as one break, while a lone CR or LF each ends a line. So
        // "a\r\n\nb" gives "a", "", "b".
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A trailing break leaves start equal to size, so no empty last line is added. An empty text
    // gives no lines at all.
    if (start < size)
        lines << text.mid(start);
    return lines;
}

UpdateReplyDecision DecideUpdateReply(const QString& text, bool panelInfoVisible) {
    UpdateReplyDecision decision;
    const QStringList lines = SplitReplyLines(text);
    if (lines.size() <= 5)
        return decision;
    decision.actedOn = true;
    decision.linkCaption = plainText(lines.at(2), UpdateReplyDecision::kMaxCaption);
    decision.linkAddress = openable(lines.at(3), 3, decision.problems);

    if (lines.at(0) == QLatin1String("1") && !panelInfoVisible) {
        decision.offerAddress = openable(lines.at(5), 5, decision.problems);
        // An offer whose "Ok" would only close the window is no offer.
        if (!decision.offerAddress.isEmpty()) {
            decision.showOffer = true;
            decision.offerText = plainText(lines.at(4), UpdateReplyDecision::kMaxNotice);
        } else if (lines.at(5).trimmed().isEmpty()) {
            decision.problems << QStringLiteral("UpdateReply:offer without an address ignored");
        }
    }
    // This is decided apart from the offer, so a required update applies even while the panel is
    // visible.
    decision.updateRequired = lines.at(1) == QLatin1String("1");
    return decision;
}

void HandleUpdateReply(const QString& text, UpdateReplyTarget& target) {
    try {
        const UpdateReplyDecision decision = DecideUpdateReply(text, target.panelInfoVisible());
        // Problems are logged before anything is acted on, so they reach the log even for a reply
        // that is not acted on.
        for (const QString& problem : decision.problems) target.logProblem(problem);
        if (!decision.actedOn)
            return;
        target.setLink(decision.linkCaption, decision.linkAddress);
        if (decision.showOffer)
            target.showUpdateOffer(decision.offerText, decision.offerAddress);
        if (decision.updateRequired) {
            target.showRequiredUpdate(QLatin1String(UpdateReplyDecision::kRequiredMessage));
            // The manual check starts only after the user has closed the modal message, and the
            // window closes last.
            target.CheckForUpdate(false);
            target.closeWindow();
        }
    } catch (...) {
        // A reply that cannot be acted on is as if none had come.
    }
}

}  // namespace lumidrop
