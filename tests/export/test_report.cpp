// The report keeps its designed size whatever its summary says: a summary too long for its lines
// is cut with "…" and shown whole as the label's hint; a short one stands as it is.
#include "export/FrmReport.h"
#include "shell/LanguageText.h"

#include <QFontMetrics>
#include <QLabel>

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
