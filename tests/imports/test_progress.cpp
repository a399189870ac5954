/*
 * Checks ImportProgress, which takes timed events and derives the bar's maximum and position, a
 * byte rate over recent seconds, the time left and a status line no wider than kStatusWidth. The
 * events come either per photo through photoStarted, photoProgress and photoEnded, or as totals
 * through report. Its static helpers turn times, rates and the closing totals into text in the
 * given locale. The copied helper replays a whole job at a steady rate.
 */
#include "imports/ImportProgress.h"

#include "browser/QtPrinters.h"

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace std::chrono_literals;
using Ms = ImportProgress::Ms;

namespace {

// A fixed English locale makes the digit grouping in the expected text, such as 2,400, the same on
// every machine.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// A job of `photos` photos of `size` bytes each, copied at `bytesPerSecond`, stopped once `done`
// photos are done and the next has half its bytes.
ImportProgress copied(int photos, qint64 size, double bytesPerSecond, int done,
                      bool sizesKnown = true) {
    // A total of -1 bytes is passed when sizes are not known, and each photo then starts with -1
    // too.
    ImportProgress p(photos, sizesKnown ? photos * size : -1, nullptr, kEnglish);
    // Turns a byte count into the time at which the steady rate reaches it: 3,000,000 bytes at
    // 28e6 bytes/s is 107 ms.
    const auto at = [&](double bytes) { return Ms(qint64(bytes * 1000.0 / bytesPerSecond)); };
    for (int i = 0; i < done; ++i) {
        p.photoStarted(sizesKnown ? size : -1, at(double(i) * size));
        p.photoProgress(size / 2, at((i + 0.5) * size));
        p.photoEnded(at(double(i + 1) * size));
    }
    // The next photo is started and half done, so the status counts it as the one being copied:
    // done = 5 shows "Copying 6".
    p.photoStarted(sizesKnown ? size : -1, at(double(done) * size));
    p.photoProgress(size / 2, at((done + 0.5) * size));
    return p;
}

TEST(ImportProgress, StatusShowsRateAndTimeLeftOnceSecondsOfRateAreKnown) {
    const struct {
        int photos;
        qint64 size;
        double rate;
        int done;
        QString status;
    } cases[] = {
        // Under three seconds of rate: photos only.
        {2400, 3000000, 28e6, 5, "Copying 6 of 2,400"},
        {2400, 3000000, 28e6, 119, "Copying 120 of 2,400 \u00b7 28 MB/s \u00b7 5 min left"},
        {100, 3000000, 28e6, 99, "Copying 100 of 100 \u00b7 28 MB/s \u00b7 5 s left"},
        {2400, 3000000, 3.4e6, 119, "Copying 120 of 2,400 \u00b7 3.4 MB/s \u00b7 34 min left"},
        {200, 3000000, 850e3, 10, "Copying 11 of 200 \u00b7 850 KB/s \u00b7 12 min left"},
        {20000, 3000000, 28e6, 119, "Copying 120 of 20,000 \u00b7 28 MB/s \u00b7 36 min left"},
        // Too long for 46 characters: "Copying" goes first, then the rate.
        {20000, 3000000, 5e6, 119, "120 of 20,000 \u00b7 5.0 MB/s \u00b7 3 h 19 min left"},
        {123456, 3000000, 5e6, 12344, "Copying 12,345 of 123,456 \u00b7 18 h 32 min left"},
        {1234567, 3000000, 5e6, 12344, "12,345 of 1,234,567 \u00b7 203 h 43 min left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        // In the second case, 119.5 photos of 3 MB at 28 MB/s took about 12.8 s, past the three
        // seconds needed. The 2,280.5 photos left take about 244 s, which reads as 5 min.
        const ImportProgress p = copied(c.photos, c.size, c.rate, c.done);
        // Every case must fit the width before its text is compared.
        EXPECT_LE(p.statusText().size(), ImportProgress::kStatusWidth);
        EXPECT_EQ(p.statusText(), c.status);
    }
}

TEST(ImportProgress, EveryStatusFitsTheLine) {
    // Counts up to 9,999,999 and rates from 1 to 9.9e10 bytes/s, each one photo short of done,
    // must fit the line and still show the total, grouped or plain.
    for (const int photos : {1, 9, 99, 999, 9999, 99999, 999999, 9999999}) {
        for (const double rate : {1.0, 999.0, 9.9e5, 9.9e6, 9.9e8, 9.9e10}) {
            const ImportProgress p = copied(photos, 3000000, rate, photos - 1);
            EXPECT_LE(p.statusText().size(), ImportProgress::kStatusWidth)
                << p.statusText().toStdString();
            EXPECT_TRUE(p.statusText().contains(kEnglish.toString(photos)) ||
                        p.statusText().contains(QString::number(photos)))
                << p.statusText().toStdString();
        }
    }
}

TEST(ImportProgress, TheBarCoversTheWholeJob) {
    // Sizes known: bytes of all photos; the photo in flight counts by its bytes.
    ImportProgress p(4, 4000, nullptr, kEnglish);
    EXPECT_EQ(p.barMaximum(), 4000);
    EXPECT_EQ(p.barPosition(), 0);
    p.photoStarted(1000, 0ms);
    p.photoProgress(400, 10ms);
    EXPECT_EQ(p.barPosition(), 400);
    p.photoEnded(20ms);
    p.photoStarted(1000, 20ms);
    // 5000 bytes reported for a 1000-byte photo count as 1000, giving 1000 done plus 1000 in
    // flight.
    p.photoProgress(5000, 30ms);  // never past its own size
    EXPECT_EQ(p.barPosition(), 2000);
    // Ending the photo adds nothing more, and position() counts the two photos ended.
    p.photoEnded(40ms);  // failed or not, it is behind us
    EXPECT_EQ(p.barPosition(), 2000);
    EXPECT_EQ(p.position(), 2);

    // Several photos in flight: what the caller counts.
    ImportProgress several(10, 10000, nullptr, kEnglish);
    // report takes the caller's count and bytes for several photos at once. Reporting 3 is
    // expected to show position 4, while 10 of 10 stays at 10.
    several.report(3, 4500, 4000ms);
    EXPECT_EQ(several.position(), 4);
    EXPECT_EQ(several.barPosition(), 4500);
    several.report(10, 10000, 9000ms);
    EXPECT_EQ(several.position(), 10);
    EXPECT_EQ(several.barPosition(), 10000);

    // Sizes not known: photos, and the time left from the photo rate.
    const ImportProgress photos = copied(100, 1000000, 1e6, 49, false);
    EXPECT_EQ(photos.barMaximum(), 100);
    EXPECT_EQ(photos.barPosition(), 49);
    ASSERT_TRUE(photos.timeLeft());
    EXPECT_NEAR(double(photos.timeLeft()->count()), 51, 2);
    EXPECT_EQ(photos.statusText(), "Copying 50 of 100 \u00b7 55 s left");
}

TEST(ImportProgress, TheRateFollowsTheLastSeconds) {
    // Ten slow seconds, then a link twice as fast: the rate is the recent one.
    ImportProgress p(1000, 1000 * 1000000LL, nullptr, kEnglish);
    qint64 ms = 0;
    // Ten 1 MB photos take a second each, then thirty take half a second each: 10 s at 1e6 bytes/s
    // followed by 15 s at 2e6 bytes/s.
    for (int i = 0; i < 40; ++i) {
        p.photoStarted(1000000, Ms(ms));
        ms += i < 10 ? 1000 : 500;
        p.photoEnded(Ms(ms));
    }
    ASSERT_TRUE(p.bytesPerSecond());
    // A rate near 2e6 shows the first ten slow seconds no longer weigh in.
    EXPECT_NEAR(*p.bytesPerSecond(), 2e6, 1e5);
}

TEST(ImportProgress, TimesRatesAndTheReportReadAsAPersonSaysThem) {
    const struct {
        qint64 seconds;
        const char* text;
    } times[] = {{0, "5 s left"},         {1, "5 s left"},          {44, "45 s left"},
                 {59, "1 min left"},      {61, "2 min left"},       {3540, "59 min left"},
                 {3600, "1 h left"},      {3601, "1 h 1 min left"}, {7500, "2 h 5 min left"},
                 {86400 * 3, "72 h left"}};
    // Seconds round up to a multiple of five with 5 s at least, so 44 gives 45 s and 59 gives 60
    // s, shown as 1 min. Minutes round up too, so 61 gives 2 min, and hours never become days.
    for (const auto& t : times)
        EXPECT_EQ(ImportProgress::timeLeftText(std::chrono::seconds(t.seconds), nullptr, kEnglish),
                  t.text);
    const struct {
        double rate;
        const char* text;
    } rates[] = {{28.4e6, "28 MB/s"},
                 {3.44e6, "3.4 MB/s"},
                 {999e3, "999 KB/s"},
                 {1.5e9, "1,500 MB/s"},
                 {0, "0 KB/s"}};
    // Rates use 1,000-based units and never go past MB/s, so 1.5e9 reads as 1,500 MB/s; 3.44e6
    // keeps one decimal while 28.4e6 drops it.
    for (const auto& r : rates)
        EXPECT_EQ(ImportProgress::rateText(r.rate, nullptr, kEnglish), r.text);

    ImportTotals totals;
    totals.copied = 2400;
    totals.bytes = 7200000000;
    totals.elapsed = 252s;
    // 7,200,000,000 bytes read as 7.2 GB and 252 s as 4 min 12 s.
    EXPECT_EQ(ImportProgress::reportText(totals, nullptr, kEnglish),
              "Photos copied: 2,400 (7.2 GB) in 4 min 12 s.");
    totals.alreadyThere = 5;
    totals.failed = 3;
    totals.iCloudOnly = 2;
    totals.leftOut = 1200;
    totals.elapsed = 2h + 5min;
    // Each count set above adds its own sentence after the copied total.
    EXPECT_EQ(ImportProgress::reportText(totals, nullptr, kEnglish),
              "Photos copied: 2,400 (7.2 GB) in 2 h 5 min. Already in the folder: 5. Not copied: 3 "
              "(see the log). Copied before, left out: 1,200. Only in iCloud, not copied: 2.");
}

}  // namespace
