#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QFont>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace lumidrop::test {

// The one application of a widget test program, on the offscreen platform. `scale` sets the
// device pixel ratio of its screens; it counts only for the first call.
inline QApplication& controlsApp(int scale = 1) {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (scale != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    static int argc = 1;
    static char name[] = "test_controls";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's test input devices outlive the tests and must not outlive it.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Shows a top-level window and makes it the active one, so that its controls can take the focus.
inline bool showActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

inline void sendEnter(QWidget* w) {
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent event(local, w->mapTo(w->window(), local), w->mapToGlobal(local));
    QCoreApplication::sendEvent(w, &event);
}

inline void sendLeave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// A font drawn without antialiasing, so that text pixels have exactly the text colour.
inline QFont aliasedFont(int pixelSize, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// How many pixels of `image` have exactly `rgb` (alpha ignored), inside `area` when given.
inline int countColour(const QImage& image, QRgb rgb, QRect area = QRect()) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    if (area.isNull())
        area = img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF) && qAlpha(img.pixel(x, y)) == 255)
                ++n;
    return n;
}

// The widget drawn as it is now, in device pixels.
inline QImage grabImage(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

}  // namespace lumidrop::test
