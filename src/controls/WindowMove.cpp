#include "controls/WindowMove.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace lumidrop {

void startWindowMove(QWidget& window, const QMouseEvent& press) {
    QWindow* handle = window.window()->windowHandle();
    if (!handle)
        return;
    const QPoint actual = press.globalPosition().toPoint() - press.scenePosition().toPoint();
    if (handle->position() != actual)
        handle->setPosition(actual);
    handle->startSystemMove();
}

void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window.move(area.x() + (area.width() - window.width()) / 2,
                area.y() + (area.height() - window.height()) / 2);
}

}  // namespace lumidrop
