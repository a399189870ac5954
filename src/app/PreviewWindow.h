#pragma once

#include "app/PhotoPreview.h"

#include <QDialog>
#include <QImage>

class QLabel;

namespace lumidrop {

// The preview's window: the photo at screen size with its name, capture time, size and camera.
// Left and Right go to the previous and next photo, Space selects or unselects it, Escape closes.
// A thin view of PhotoPreview, which holds the rules.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(PhotoPreview& preview, const LanguageTable& texts, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showPicture();

    PhotoPreview& preview_;
    const LanguageTable& texts_;
    QLabel* picture_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* details_ = nullptr;
    QLabel* selected_ = nullptr;
    QImage shown_;
};

}  // namespace lumidrop
