#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

namespace lumidrop {

// Runs a function once, right after a window's first expose has been handled (and so the window
// painted). Owned by the window; made before the window is shown or in its showEvent.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, std::function<void()> then);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<void()> then_;
};

}  // namespace lumidrop
