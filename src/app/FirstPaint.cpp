#include "app/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace lumidrop {

FirstPaint::FirstPaint(QWidget& window, std::function<void()> then)
    : QObject(&window), window_(window), then_(std::move(then)) {
    if (!window_.windowHandle())
        window_.winId();  // the platform window exists from here, before it is shown
    window_.windowHandle()->installEventFilter(this);
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && window_.windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        // After this expose has been handled, which paints the window; once.
        QTimer::singleShot(0, this, [this] {
            const std::function<void()> then = std::move(then_);
            deleteLater();
            then();
        });
    }
    return false;
}

}  // namespace lumidrop
