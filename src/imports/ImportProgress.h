#pragma once

#include "shell/LanguageText.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace lumidrop {

// What a finished import did, for its report.
struct ImportTotals {
    int copied = 0;        // new copies placed and verified
    int alreadyThere = 0;  // found in the folder with identical content
    int failed = 0;        // not copied, or not verified
    int iCloudOnly = 0;    // not on the phone: only iCloud holds the original
    int leftOut = 0;       // copied before and still there, left out ("new photos only")
    qint64 bytes = 0;      // of the new copies
    std::chrono::milliseconds elapsed{0};
};

// The whole job's progress as a user can plan with it: photos done of all, the transfer rate and
// the time left once a few seconds of rate are known, in a status line of at most 46 characters;
// and the bar's position over the whole job (bytes when the photos' sizes are known, else
// photos). Times are the caller's, read from a steady clock since the job started, so the rules
// can be tested without waiting.
class ImportProgress {
public:
    using Ms = std::chrono::milliseconds;
    static constexpr qsizetype kStatusWidth = 46;
    // The rate shows once it has been measured over this long...
    static constexpr Ms kRateWarmUp{3000};
    // ...and it is the rate of the last this long, so it follows the link's changes.
    static constexpr Ms kRateWindow{10000};

    // totalBytes < 0: the photos' sizes are not known.
    ImportProgress(int totalPhotos, qint64 totalBytes, const LanguageTable* texts = nullptr,
                   QLocale locale = QLocale());

    // A photo's transfer starts; its size when known (else -1).
    void photoStarted(qint64 bytes, Ms at);
    // Bytes of the photo in flight done so far.
    void photoProgress(qint64 bytes, Ms at);
    // The photo in flight has ended, copied or not: its whole size counts as done for the bar.
    void photoEnded(Ms at);
    // For a job with several photos in flight: photos ended so far, and the bytes done of all
    // photos (the ended ones' whole sizes and what the ones in flight have).
    void report(int photosEnded, qint64 bytesDone, Ms at);

    int totalPhotos() const { return totalPhotos_; }
    int position() const { return started_; }  // 1-based photo in flight (or last one)
    qint64 bytesDone() const { return endedBytes_ + current_; }

    // "Copying 120 of 2,400 · 28 MB/s · 3 min left", shortened to fit when numbers are large.
    QString statusText() const;
    // The bar: maximum and position over the whole job.
    qint64 barMaximum() const;
    qint64 barPosition() const;
    // Bytes per second over the last kRateWindow, once kRateWarmUp of it is known.
    std::optional<double> bytesPerSecond() const;
    // Photos per second the same way (for a job whose sizes are not known).
    std::optional<double> photosPerSecond() const;
    std::optional<std::chrono::seconds> timeLeft() const;

    // "2,400 photos copied (7.2 GB) in 4 min 12 s." and the failures, the copies found already
    // there and those only in iCloud, each as a sentence of its own when there are any.
    static QString reportText(const ImportTotals& totals, const LanguageTable* texts = nullptr,
                              QLocale locale = QLocale());
    // "3 min left", "45 s left", "2 h 5 min left".
    static QString timeLeftText(std::chrono::seconds left, const LanguageTable* texts = nullptr,
                                QLocale locale = QLocale());
    // "28 MB/s", "3.4 MB/s", "850 KB/s" (decimal units, as transfer rates are given).
    static QString rateText(double bytesPerSecond, const LanguageTable* texts = nullptr,
                            QLocale locale = QLocale());

private:
    struct Sample {
        Ms at;
        qint64 bytes;
        int photos;
    };
    void sample(Ms at);
    // The rate of a sampled count over the window, once kRateWarmUp of it is known.
    std::optional<double> perSecond(double (*count)(const Sample&)) const;
    QString text(TextId id) const;

    int totalPhotos_;
    qint64 totalBytes_;
    const LanguageTable* texts_;
    QLocale locale_;
    int started_ = 0;
    int ended_ = 0;
    qint64 endedBytes_ = 0;
    qint64 currentSize_ = -1;
    qint64 current_ = 0;
    std::optional<Ms> firstAt_;
    std::deque<Sample> samples_;
};

}  // namespace lumidrop
