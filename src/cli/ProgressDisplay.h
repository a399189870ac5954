#pragma once

#include "imports/ImportProgress.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace lumidrop::cli {

// Shows an import's progress on stderr: on a terminal, one line redrawn in place (a bar over the
// whole job and the status text) with the notes printed above it; otherwise the notes alone, a
// plain line each, for logs and scripts.
class ProgressDisplay {
public:
    // terminal: draw the bar (stderr is a terminal).
    explicit ProgressDisplay(bool terminal, std::FILE* to = stderr);
    ~ProgressDisplay() { finish(); }

    static bool stderrIsTerminal();

    bool isTerminal() const { return terminal_; }
    // Redraws the bar, at most ten times a second unless forced.
    void update(const ImportProgress& progress, bool force = false);
    // One line above the bar (or on its own).
    void note(const QString& line);
    // Clears the bar; the line is free for what follows.
    void finish();

private:
    void draw();
    int width() const;

    bool terminal_;
    std::FILE* to_;
    QString bar_;
    QElapsedTimer sinceDrawn_;
};

}  // namespace lumidrop::cli
