/*
 * Turns a copy job's events into the status line, the bar's values, rates and time left, and
 * formats the finished job's report. Callers feed either photoStarted, photoProgress and
 * photoEnded for one photo at a time, or report for several in flight; each call updates the
 * counters and then appends a sample of bytes done and photos ended. Rates compare the oldest and
 * newest samples of a deque trimmed to about kRateWindow, and appear only once kRateWarmUp has
 * passed since the first event. Texts come from the LanguageTable when one is given, else from
 * each TextId's default.
 */
#include "imports/ImportProgress.h"

#include "shell/TextIds.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace lumidrop {

namespace {

QString languageText(const LanguageTable* texts, TextId id) {
    return texts ? texts->GetLangText(id) : id.def.toString();
}

// "4 min 12 s", "2 h 5 min", "12 s".
QString durationText(std::chrono::milliseconds elapsed, const LanguageTable* texts,
                     const QLocale& locale) {
    // Rounds to the nearest second, and a negative time shows as 0. Example: 59 500 ms gives 60 s,
    // so "1 min 0 s".
    const qint64 seconds = std::max<qint64>(0, (elapsed.count() + 500) / 1000);
    if (seconds < 60)
        return languageText(texts, kTextDurationSeconds).arg(locale.toString(seconds));
    if (seconds < 3600)
        return languageText(texts, kTextDurationMinutes)
            .arg(locale.toString(seconds / 60), locale.toString(seconds % 60));
    // Hours drop the seconds: 7 530 s gives 2 h and 5 min.
    return languageText(texts, kTextDurationHours)
        .arg(locale.toString(seconds / 3600), locale.toString(seconds % 3600 / 60));
}

}  // namespace

ImportProgress::ImportProgress(int totalPhotos, qint64 totalBytes, const LanguageTable* texts,
                               QLocale locale)
    : totalPhotos_(totalPhotos), totalBytes_(totalBytes), texts_(texts), locale_(locale) {}

QString ImportProgress::text(TextId id) const {
    return languageText(texts_, id);
}

void ImportProgress::sample(Ms at) {
    // The warm-up is measured from this first event, not from the start of the window.
    if (!firstAt_)
        firstAt_ = at;
    samples_.push_back({at, bytesDone(), ended_});
    // One sample at or before the window's start stays, so the window is always spanned.
    while (samples_.size() > 2 && samples_[1].at <= at - kRateWindow) samples_.pop_front();
}

void ImportProgress::photoStarted(qint64 bytes, Ms at) {
    // Capped at the total (at least 1), so the shown position never passes the job even when more
    // photos start than were announced.
    started_ = std::min(started_ + 1, std::max(totalPhotos_, 1));
    currentSize_ = bytes;
    current_ = 0;
    sample(at);
}

void ImportProgress::photoProgress(qint64 bytes, Ms at) {
    // Progress is clamped to a known size; with the size unknown (-1), it is only kept
    // non-negative.
    current_ =
        currentSize_ >= 0 ? std::clamp<qint64>(bytes, 0, currentSize_) : std::max<qint64>(bytes, 0);
    sample(at);
}

void ImportProgress::photoEnded(Ms at) {
    // An ended photo counts its whole known size, even if less progress was reported; with the
    // size unknown, it counts what was reported.
    endedBytes_ += currentSize_ >= 0 ? currentSize_ : current_;
    current_ = 0;
    currentSize_ = -1;
    ended_ = std::min(ended_ + 1, totalPhotos_);
    sample(at);
}

void ImportProgress::report(int photosEnded, qint64 bytesDone, Ms at) {
    // report replaces every counter. Bytes in flight are folded into endedBytes_, so bytesDone()
    // then equals the caller's figure.
    ended_ = std::clamp(photosEnded, 0, totalPhotos_);
    started_ = std::min(ended_ + 1, std::max(totalPhotos_, 1));
    endedBytes_ = std::max<qint64>(bytesDone, 0);
    current_ = 0;
    currentSize_ = -1;
    sample(at);
}

std::optional<double> ImportProgress::bytesPerSecond() const {
    return perSecond([](const Sample& s) { return double(s.bytes); });
}

std::optional<double> ImportProgress::photosPerSecond() const {
    return perSecond([](const Sample& s) { return double(s.photos); });
}

std::optional<double> ImportProgress::perSecond(double (*count)(const Sample&)) const {
    if (samples_.size() < 2)
        return std::nullopt;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    // firstAt_ is set whenever samples exist. Example: with a first event at 0 ms and the latest
    // sample at 2 500, there is no rate yet.
    if (last.at - *firstAt_ < kRateWarmUp || last.at <= first.at)
        return std::nullopt;
    // Example: 20 MB at 1 000 ms and 50 MB at 11 000 ms give 30e6 × 1000 / 10 000 = 3 MB/s.
    return (count(last) - count(first)) * 1000.0 / double((last.at - first.at).count());
}

std::optional<std::chrono::seconds> ImportProgress::timeLeft() const {
    double seconds = 0;
    // Known sizes estimate from bytes left, else from photos left. A zero rate gives no estimate
    // rather than a division by zero.
    if (totalBytes_ > 0) {
        const auto rate = bytesPerSecond();
        if (!rate || *rate <= 0)
            return std::nullopt;
        seconds = double(std::max<qint64>(0, totalBytes_ - bytesDone())) / *rate;
    } else {
        const auto rate = photosPerSecond();
        if (!rate || *rate <= 0)
            return std::nullopt;
        seconds = double(std::max(0, totalPhotos_ - ended_)) / *rate;
    }
    // Rounded up, so 2.1 s shows as 3 s.
    return std::chrono::seconds(qint64(std::ceil(seconds)));
}

qint64 ImportProgress::barMaximum() const {
    return totalBytes_ > 0 ? totalBytes_ : totalPhotos_;
}

qint64 ImportProgress::barPosition() const {
    // Clamped, because reported bytes can exceed the announced total.
    return totalBytes_ > 0 ? std::min(bytesDone(), totalBytes_) : ended_;
}

QString ImportProgress::rateText(double bytesPerSecond, const LanguageTable* texts,
                                 QLocale locale) {
    // Examples: 28.4e6 B/s gives "28", 3.4e6 gives "3.4" with one decimal, and 850 000 falls to
    // kilobytes as "850".
    const double mb = bytesPerSecond / 1e6;
    if (mb >= 10)
        return languageText(texts, kTextRateMegabytes)
            .arg(locale.toString(qint64(std::lround(mb))));
    if (mb >= 1)
        return languageText(texts, kTextRateMegabytes).arg(locale.toString(mb, 'f', 1));
    return languageText(texts, kTextRateKilobytes)
        .arg(locale.toString(qint64(std::lround(bytesPerSecond / 1e3))));
}

QString ImportProgress::timeLeftText(std::chrono::seconds left, const LanguageTable* texts,
                                     QLocale locale) {
    // At least 1 s. Example: 42 s rounds up to 45; 58 s would round to 60, so it shows as 1 min;
    // 125 minutes show as 2 h 5 min.
    const qint64 s = std::max<qint64>(left.count(), 1);
    // To five seconds, up, under a minute: a count that changes every second is noise.
    if ((s + 4) / 5 * 5 < 60)
        return languageText(texts, kTextSecondsLeft).arg(locale.toString((s + 4) / 5 * 5));
    const qint64 minutes = (s + 59) / 60;
    if (minutes < 60)
        return languageText(texts, kTextMinutesLeft).arg(locale.toString(minutes));
    if (minutes % 60 == 0)
        return languageText(texts, kTextHoursLeft).arg(locale.toString(minutes / 60));
    return languageText(texts, kTextHoursMinutesLeft)
        .arg(locale.toString(minutes / 60), locale.toString(minutes % 60));
}

QString ImportProgress::statusText() const {
    const QString copying = text(kTextCopying);
    const QString of = text(kTextOf);
    const auto counts = [&](bool grouped) {
        QLocale numbers = locale_;
        numbers.setNumberOptions(grouped ? QLocale::DefaultNumberOptions
                                         : QLocale::OmitGroupSeparator);
        // At least 1, so the line never reads "0 of N" before the first photo starts.
        return numbers.toString(std::max(started_, 1)) + QLatin1Char(' ') + of + QLatin1Char(' ') +
               numbers.toString(totalPhotos_);
    };
    QString rate;
    if (totalBytes_ > 0) {
        // A rate is shown only for jobs with known sizes.
        if (const auto r = bytesPerSecond())
            rate = rateText(*r, texts_, locale_);
    }
    QString left;
    if (const auto l = timeLeft())
        left = timeLeftText(*l, texts_, locale_);

    // The time left matters most, then the rate, then the word "Copying", then the separators
    // of large numbers.
    const QString withCopying = copying + QLatin1Char(' ') + counts(true);
    const QList<QStringList> candidates = {
        {withCopying, rate, left},
        {counts(true), rate, left},
        {withCopying, left},
        {counts(true), left},
        {withCopying},
        {counts(true)},
        {counts(false)},
    };
    QString shortest;
    // The first candidate that fits kStatusWidth wins. Empty parts are dropped first, so no
    // separator stands alone.
    for (const QStringList& parts : candidates) {
        QStringList present;
        for (const QString& part : parts)
            if (!part.isEmpty())
                present << part;
        const QString line = present.join(QStringLiteral(" \u00b7 "));
        if (line.size() <= kStatusWidth)
            return line;
        shortest = line;
    }
    // If even the last candidate, plain counts without group separators, is too long, it is cut to
    // the width.
    return shortest.left(kStatusWidth);
}

QString ImportProgress::reportText(const ImportTotals& totals, const LanguageTable* texts,
                                   QLocale locale) {
    QStringList sentences;
    // The copied sentence always comes first, even for zero copies. The others follow only when
    // their count is above zero, in the order already there, failed, left out, iCloud only.
    sentences << languageText(texts, kTextReportCopied)
                     .arg(locale.toString(totals.copied),
                          locale.formattedDataSize(totals.bytes, 1, QLocale::DataSizeSIFormat),
                          durationText(totals.elapsed, texts, locale));
    if (totals.alreadyThere > 0)
        sentences << languageText(texts, kTextReportAlreadyThere)
                         .arg(locale.toString(totals.alreadyThere));
    if (totals.failed > 0)
        sentences << languageText(texts, kTextReportFailed).arg(locale.toString(totals.failed));
    if (totals.leftOut > 0)
        sentences << languageText(texts, kTextReportLeftOut).arg(locale.toString(totals.leftOut));
    if (totals.iCloudOnly > 0)
        sentences
            << languageText(texts, kTextReportICloudOnly).arg(locale.toString(totals.iCloudOnly));
    return sentences.join(QLatin1Char(' '));
}

}  // namespace lumidrop
