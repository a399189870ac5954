/*
 * Helpers for borderless top-level windows. A Wayland session is recognised by Qt's platform name,
 * and that choice decides whether rounded corners use a transparent surface and whether Qt's
 * stored window position is corrected before a system move.
 */
#include "controls/WindowMove.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace lumidrop {

bool compositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void keepCornersClear(QWidget& window) {
    if (compositorPlacesWindows())
        window.setAttribute(Qt::WA_TranslucentBackground);
}

void startWindowMove(QWidget& window, const QMouseEvent& press) {
    QWindow* handle = window.window()->windowHandle();
    if (!handle)
        return;
    // Under Wayland the compositor alone knows where the window is, and moves it itself.
    if (!compositorPlacesWindows()) {
        // For example, a press at screen (500, 300) that lies at (20, 10) in the window puts the
        // window at (480, 290).
        const QPoint actual = press.globalPosition().toPoint() - press.scenePosition().toPoint();
        if (handle->position() != actual)
            handle->setPosition(actual);
    }
    handle->startSystemMove();
}

void centreOnScreen(QWidget& window) {
    // A window not yet on a screen falls back to the primary screen; with no screen at all,
    // nothing moves.
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // For example, an area 1920 wide at x 0 and a window 601 wide give x = 1319 / 2 = 659.
    window.move(area.x() + (area.width() - window.width()) / 2,
                area.y() + (area.height() - window.height()) / 2);
}

}  // namespace lumidrop
