// The floor for the start-up benchmark: a bare Qt window of the main window's size and kind
// (frameless, 836 x 570, one plain colour), shown, painted and closed as `orvelllumidrop` is with
// LUMIDROP_EXIT_WHEN_SHOWN: "shown" is printed once its first expose has been handled.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class Reporter : public QObject {
public:
    explicit Reporter(QWidget& window) : QObject(&window), window_(window) {
        window_.winId();
        window_.windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && !reported_ && window_.windowHandle()->isExposed()) {
            reported_ = true;
            QTimer::singleShot(0, &window_, [this] {
                std::printf("shown\n");
                std::fflush(stdout);
                window_.close();
            });
        }
        return false;
    }

private:
    QWidget& window_;
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(836, 570);
    window.setAutoFillBackground(true);
    new Reporter(window);
    window.show();
    return app.exec();
}
