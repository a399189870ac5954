// The report keeps its designed size whatever its summary says: a summary too long for its lines
// is cut with "…" and shown whole as the label's hint; a short one stands as it is.
#include "export/FrmReport.h"
#include "shell/LanguageText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace lumidrop;

TEST(Report, ALongSummaryIsCutToItsLinesAndShownWholeAsItsHint) {
    const LanguageTable texts;
    TFormReport report(texts, {});
    auto* label = report.findChild<QLabel*>("LabelSummary");
    ASSERT_TRUE(label);
    const QString longText =
        "Copy stopped: 755 of 5000 photos copied to /home/someone/Pictures/From the iPhone/2026 "
        "holidays. (the connector did not take the request) 1 of 756 photos could not be copied; "
        "see the log. 3 photos are only in iCloud.";
    const struct {
        QString text;
        bool cut;
    } cases[] = {{"1 photo is only in iCloud.", false}, {longText, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        report.setSummary(c.text);
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(QRect(0, 0, label->width(), 1000),
                                               Qt::AlignCenter | Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.height(), label->height());
        EXPECT_EQ(report.size(), QSize(334, 191));
        if (c.cut) {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
            EXPECT_TRUE(c.text.startsWith(label->text().chopped(1).trimmed()));
            EXPECT_EQ(label->toolTip(), c.text);
        } else {
            EXPECT_EQ(label->text(), c.text);
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
    }
}

// One statement each, in its own place within the frame (its title strip ends at 30, its bottom
// strip starts at 173): the totals, the detail, the question right above its buttons. A folder
// in the detail is shortened in its middle and never broken across lines.
TEST(Report, EachStatementHasItsPlaceAndAFolderIsNeverBrokenAcrossLines) {
    const LanguageTable texts;
    TFormReport report(texts, {});
    report.Directory = "/home/someone/Pictures/From the iPhone/2026 holidays with a long name/July";
    report.setTotals(
        "Photos copied: 1,234 (5.6 GB) in 12 min. Not copied: 2 (see the log). Only in iCloud, "
        "not copied: 4.");
    report.setSummary(
        "Copy stopped, the iPhone was disconnected: 1,234 of 5,000 photos copied to " +
        report.Directory + "; 3,766 not copied.");
    auto* totals = report.findChild<QLabel*>("LabelTotals");
    auto* detail = report.findChild<QLabel*>("LabelSummary");
    auto* question = report.findChild<QLabel*>("Label1");
    auto* open = report.findChild<QWidget*>("OpenDir");
    auto* close = report.findChild<QWidget*>("CloseButton");
    ASSERT_TRUE(totals && detail && question && open && close);
    const auto needed = [](const QLabel* label) {
        return QFontMetrics(label->font())
            .boundingRect(QRect(0, 0, label->width(), 1000), Qt::AlignCenter | Qt::TextWordWrap,
                          label->text())
            .height();
    };
    EXPECT_GE(totals->y(), 32);
    EXPECT_LE(totals->y() + needed(totals), detail->y());
    EXPECT_LE(detail->y() + needed(detail), question->y());
    EXPECT_LE(question->geometry().bottom(), open->y());
    EXPECT_LE(open->geometry().bottom(), 170);
    EXPECT_EQ(open->y(), close->y());
    EXPECT_EQ(report.size(), QSize(334, 191));
    // The folder as one unbreakable piece, shortened in the middle; the whole text as the hint.
    const QString shown = detail->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(report.Directory));
    EXPECT_TRUE(detail->toolTip().contains(report.Directory));
    QTextLayout layout(shown, detail->font());
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(detail->width());
        lines << shown.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // The folder as shown (word joiners hold its pieces together) lies within one line.
    const int slash = shown.indexOf("/");
    ASSERT_GE(slash, 0);
    const QString folder = shown.mid(slash, shown.indexOf(';', slash) - slash);
    EXPECT_TRUE(QString(folder).remove(QChar(0x2060)).startsWith("/ho")) << folder.toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return line.contains(folder);
    })) << lines.join('|').toStdString();
    // Alone, the totals stand in the room above the question.
    report.setSummary({});
    EXPECT_TRUE(detail->isHidden());
    EXPECT_GT(totals->y(), 36);
    EXPECT_LE(totals->y() + needed(totals), question->y());
}
