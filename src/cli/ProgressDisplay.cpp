/*
 * Draws an import's progress bar on stderr and keeps notes readable around it. update() builds the
 * bar text in bar_ and draws it at most every 100 ms. note() clears the bar's line, prints the
 * note and redraws the bar below it, and finish() clears the line. On a stream that is not a
 * terminal, only note() writes anything.
 */
#include "cli/ProgressDisplay.h"

#include "cli/CliSupport.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace lumidrop::cli {

namespace {

constexpr int kBarCells = 24;
constexpr qint64 kRedrawMs = 100;

}  // namespace

ProgressDisplay::ProgressDisplay(bool terminal, std::FILE* to) : terminal_(terminal), to_(to) {}

bool ProgressDisplay::stderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

// The stream's terminal width in columns, or 80 when the query fails or reports zero columns.
int ProgressDisplay::width() const {
    winsize size{};
    if (::ioctl(::fileno(to_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void ProgressDisplay::update(const ImportProgress& progress, bool force) {
    if (!terminal_)
        return;
    // A timer never started is invalid, so the first update always draws.
    if (!force && sinceDrawn_.isValid() && sinceDrawn_.elapsed() < kRedrawMs)
        return;
    // max is at least 1, so nothing below divides by zero. For example, position 3 of 8 fills
    // 3*24/8 = 9 cells and shows 3*100/8 = 37%.
    const qint64 max = std::max<qint64>(progress.barMaximum(), 1);
    const qint64 at = std::clamp<qint64>(progress.barPosition(), 0, max);
    const int filled = int(at * kBarCells / max);
    bar_ = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
           QString(kBarCells - filled, QLatin1Char('-')) + QStringLiteral("] ") +
           QStringLiteral("%1% ").arg(int(at * 100 / max), 3) + printable(progress.statusText());
    draw();
    sinceDrawn_.restart();
}

// Cuts bar_ to one column less than the width, so on 80 columns at most 79 characters show and the
// line does not wrap.
void ProgressDisplay::draw() {
    // "\r", the bar cut to the terminal, and the rest of the line cleared.
    const QString shown = bar_.left(std::max(width() - 1, 1));
    std::fprintf(to_, "\r%s\x1b[K", shown.toUtf8().constData());
    std::fflush(to_);
}

void ProgressDisplay::note(const QString& line) {
    // The bar is cleared before the note and redrawn after it, so the note takes the bar's line
    // and the bar moves below it.
    if (terminal_ && !bar_.isEmpty())
        std::fputs("\r\x1b[K", to_);
    std::fprintf(to_, "%s\n", printableLines(line).toUtf8().constData());
    if (terminal_ && !bar_.isEmpty())
        draw();
    std::fflush(to_);
}

void ProgressDisplay::finish() {
    if (terminal_ && !bar_.isEmpty()) {
        std::fputs("\r\x1b[K", to_);
        std::fflush(to_);
    }
    bar_.clear();
}

}  // namespace lumidrop::cli
