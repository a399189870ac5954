/*
 * Shows PhotoPreview's photo in a dialog sized to 85% of the available screen. PhotoPreview's
 * signals drive the labels. showing puts up the name, details and loading text, pictureReady sets
 * the picture and full details, and failed replaces the picture with the reason. Arrow keys, Space
 * and Escape call next, previous, toggleSelection and close. The window closes when the preview
 * emits closed, and closing the window closes the preview. The received image is kept whole in
 * shown_ and scaled again on every resize.
 */
#include "app/PreviewWindow.h"

#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace lumidrop {

PreviewWindow::PreviewWindow(PhotoPreview& preview, const LanguageTable& texts, QWidget* parent)
    : QDialog(parent), preview_(preview), texts_(texts) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(texts.GetLangText(kTextPreviewTitle));
    setStyleSheet(QStringLiteral("QDialog { background: #1b1b1b; } QLabel { color: #f0f0f0; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("Picture"));
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setMinimumSize(160, 120);
    // Ignored size policy: the pixmap's size does not push the window larger; the label takes
    // whatever room the layout gives it.
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(picture_, 1);
    auto* captionRow = new QHBoxLayout;
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("Name"));
    name_->setTextFormat(Qt::PlainText);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    details_ = new QLabel(this);
    details_->setObjectName(QStringLiteral("Details"));
    details_->setTextFormat(Qt::PlainText);
    selected_ = new QLabel(texts.GetLangText(kTextPreviewSelected), this);
    selected_->setObjectName(QStringLiteral("Selected"));
    selected_->setStyleSheet(QStringLiteral(
        "QLabel { background: #e01b24; color: white; border-radius: 4px; padding: 1px 6px; }"));
    captionRow->addWidget(name_);
    captionRow->addSpacing(12);
    captionRow->addWidget(details_, 1);
    captionRow->addWidget(selected_);
    layout->addLayout(captionRow);

    connect(&preview_, &PhotoPreview::showing, this,
            [this](const PreviewCaption& caption, bool selected) {
                name_->setText(caption.name);
                details_->setText(caption.details);
                selected_->setVisible(selected);
                // Clearing shown_ stops a resize while loading from redrawing the previous photo.
                shown_ = {};
                picture_->setPixmap({});
                picture_->setText(texts_.GetLangText(kTextPreviewLoading));
            });
    connect(&preview_, &PhotoPreview::pictureReady, this,
            [this](const QImage& picture, const PreviewCaption& caption) {
                // Only the details change here; they now include the camera. The name stays as
                // showing() set it.
                details_->setText(caption.details);
                shown_ = picture;
                showPicture();
            });
    connect(&preview_, &PhotoPreview::failed, this, [this](const QString& text) {
        shown_ = {};
        picture_->setPixmap({});
        picture_->setText(text);
    });
    connect(&preview_, &PhotoPreview::selectionShown, selected_, &QLabel::setVisible);
    // QDialog::close triggers closeEvent, which calls preview_.close() again. That second call
    // cancels nothing and emits nothing, since the preview is already closed.
    connect(&preview_, &PhotoPreview::closed, this, &QDialog::close);
    // Most of the screen it opens on.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        resize(screen->availableSize() * 0.85);
}

void PreviewWindow::showPicture() {
    if (shown_.isNull())
        return;
    picture_->setText({});
    const QSize room = picture_->size();
    // Only shrinks, never enlarges. A 4000 x 3000 picture in an 800 x 700 label becomes 800 x 600;
    // a small one stays at its own size. Scaling always starts from the full image, so repeated
    // resizes do not lose quality.
    const QImage fitted = shown_.width() > room.width() || shown_.height() > room.height()
                              ? shown_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : shown_;
    picture_->setPixmap(QPixmap::fromImage(fitted));
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    showPicture();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            preview_.next();
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            preview_.previous();
            break;
        case Qt::Key_Space:
            preview_.toggleSelection();
            break;
        // Handled here rather than by QDialog, so the preview is closed first and the window then
        // closes through the closed signal.
        case Qt::Key_Escape:
            preview_.close();
            break;
        default:
            // Returns without accept() so QDialog decides what happens to other keys.
            QDialog::keyPressEvent(event);
            return;
    }
    event->accept();
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // Closing by the title bar also cancels the pending request and marks the preview closed.
    preview_.close();
    QDialog::closeEvent(event);
}

}  // namespace lumidrop
