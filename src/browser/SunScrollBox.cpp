/*
 * Scroll area that owns the photo tiles and paints only those in view. Tiles are kept in insertion
 * order. While each new tile starts and ends no higher than the previous one (inRowOrder_),
 * lookups binary-search for the first tile ending below a height and stop past the visible bottom;
 * otherwise they scan the whole list. The scroll bar's value is the content offset. Every visible
 * rectangle is a content rectangle shifted up by it. Mouse, key and context-menu input is passed
 * on as signals. The box also tracks the focused tile, the drag band and tooltips.
 */
#include "browser/SunScrollBox.h"

#include "browser/GridPlacement.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace lumidrop {

TSunScrollBox::TSunScrollBox(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("ImagesBox"));
    // A 1-pixel frame keeps the scroll bar and the viewport inside the border this box draws.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tracking lets each value change scroll while the bar's thumb is being dragged.
    verticalScrollBar()->setTracking(true);
    // The wheel over the scroll bar moves one line too, not the bar's own three.
    verticalScrollBar()->installEventFilter(this);
    // Opaque painting is safe because paintEvent fills every dirty area before drawing tiles.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    // Tab reaches the grid; the arrow keys move between its tiles.
    setFocusPolicy(Qt::StrongFocus);
    overlays_ = TileOverlays::drawn();
    resize(kDesignedWidth, kDesignedHeight);
    // The scroll range is set now; resizeEvent keeps it current afterwards.
    updateScrollRange();
}

TSunScrollBox::~TSunScrollBox() {
    // The tiles are child objects; free them before the viewport they would ask to repaint.
    const auto tiles = std::exchange(tiles_, {});
    qDeleteAll(tiles);
}

void TSunScrollBox::setBorderColor(const QColor& color) {
    if (color == FBorderColor)
        return;
    FBorderColor = color;
    update();
}

void TSunScrollBox::setOverlays(TileOverlays overlays) {
    overlays_ = std::move(overlays);
    viewport()->update();
}

TSunImage* TSunScrollBox::addTile(const QString& wantedName, const QRect& geometry) {
    auto* tile = new TSunImage(geometry, this);
    // The name comes from names_, which removeLastTile gives back with release.
    tile->setObjectName(names_.take(wantedName));
    if (!tiles_.isEmpty()) {
        const QRect& last = tiles_.last()->geometry();
        // Any tile starting above, or ending above, the last one ends binary search for the rest
        // of the box's life, unless the box is emptied.
        if (geometry.top() < last.top() || geometry.bottom() < last.bottom())
            inRowOrder_ = false;
    }
    tiles_.append(tile);
    updateScrollRange();
    updateTile(tile);
    return tile;
}

void TSunScrollBox::removeLastTile() {
    if (tiles_.isEmpty())
        return;
    // Focus is cleared while the index still names a live tile, because setFocusedTile repaints
    // the old focus frame.
    if (focusedTile_ == tiles_.size() - 1)
        setFocusedTile(-1);
    TSunImage* tile = tiles_.takeLast();
    // The area is taken before the tile is freed.
    const QRect area = visibleRect(tile);
    names_.release(tile->objectName());
    delete tile;
    if (tiles_.isEmpty()) {
        names_.clear();
        // Emptying the box restores binary search.
        inRowOrder_ = true;
    }
    updateScrollRange();
    if (area.intersects(viewport()->rect()))
        viewport()->update(area);
}

TSunImage* TSunScrollBox::tile(int index) const {
    return index >= 0 && index < tiles_.size() ? tiles_[index] : nullptr;
}

TSunImage* TSunScrollBox::findTile(const QString& name) const {
    // names_ rules out unknown names before the linear scan.
    if (!names_.contains(name))
        return nullptr;
    for (TSunImage* t : tiles_)
        if (t->objectName() == name)
            return t;
    return nullptr;
}

int TSunScrollBox::indexOf(const TSunImage* tile) const {
    return int(tiles_.indexOf(const_cast<TSunImage*>(tile)));
}

qsizetype TSunScrollBox::firstTileEndingBelow(int contentY) const {
    // Without row order there is no sorted key, so the caller scans from the start.
    if (!inRowOrder_)
        return 0;
    // Bottoms are non-decreasing in row order. Example: with rows ending at 100 and 200, contentY
    // 150 gives the first tile of the second row.
    const auto it = std::partition_point(tiles_.cbegin(), tiles_.cend(), [&](const TSunImage* t) {
        return t->geometry().y() + t->geometry().height() <= contentY;
    });
    return it - tiles_.cbegin();
}

int TSunScrollBox::tileAt(QPoint visible) const {
    const QPoint content = visible + QPoint(0, scrollPosition());
    for (qsizetype i = firstTileEndingBelow(content.y()); i < tiles_.size(); ++i) {
        const QRect& r = tiles_[i]->geometry();
        if (r.contains(content))
            return int(i);
        // In row order, a tile that starts below the point means no later tile can hold it.
        if (inRowOrder_ && r.y() > content.y())
            break;
    }
    return -1;
}

QRect TSunScrollBox::visibleRect(const TSunImage* tile) const {
    return tile->geometry().translated(0, -scrollPosition());
}

std::pair<int, int> TSunScrollBox::tilesInView() const {
    const int top = scrollPosition(), bottom = top + viewport()->height();
    // When no tile shows, the result is (0, -2), an empty range for a loop from first to last.
    int first = -1, last = -2;
    for (qsizetype i = firstTileEndingBelow(top); i < tiles_.size(); ++i) {
        const QRect& r = tiles_[i]->geometry();
        if (inRowOrder_ && r.y() >= bottom)
            break;
        if (r.y() >= bottom || r.bottom() < top)
            continue;
        if (first < 0)
            first = int(i);
        last = int(i);
    }
    return {std::max(first, 0), last};
}

QRect TSunScrollBox::tileRect(int index) const {
    return visibleRect(tiles_[index]);
}

bool TSunScrollBox::tileSelected(int index) const {
    return tiles_[index]->Selected();
}

void TSunScrollBox::setTileSelected(int index, bool selected) {
    tiles_[index]->SetSelected(selected);
}

int TSunScrollBox::scrollPosition() const {
    return verticalScrollBar()->value();
}

void TSunScrollBox::setScrollPosition(int position) {
    verticalScrollBar()->setValue(position);
}

int TSunScrollBox::lineStep() const {
    // Before any tile exists, the step is an album tile's height plus 6 plus the gap.
    if (tiles_.isEmpty())
        return kAlbumThumbnailSide + 6 + GridPlacement::kGap;
    return tiles_.first()->Height() + GridPlacement::kGap;
}

void TSunScrollBox::scrollLines(int lines) {
    setScrollPosition(scrollPosition() + lines * lineStep());
}

void TSunScrollBox::scrollPages(int pages) {
    setScrollPosition(scrollPosition() + pages * verticalScrollBar()->pageStep());
}

void TSunScrollBox::scrollToTop() {
    setScrollPosition(verticalScrollBar()->minimum());
}

void TSunScrollBox::scrollToBottom() {
    setScrollPosition(verticalScrollBar()->maximum());
}

void TSunScrollBox::wheelScroll(int deltaY) {
    // Only the sign counts: each wheel event moves one line either way, however large its delta.
    if (deltaY > 0)
        scrollLines(-1);
    else if (deltaY < 0)
        scrollLines(1);
}

QPoint TSunScrollBox::pointerPosition() const {
    // A cursor source, when set, replaces the real pointer.
    const QPoint global = cursorSource_ ? cursorSource_() : QCursor::pos();
    return viewport()->mapFromGlobal(global);
}

void TSunScrollBox::setCursorSource(std::function<QPoint()> source) {
    cursorSource_ = std::move(source);
}

void TSunScrollBox::setToolTipProvider(std::function<QString(const TSunImage&)> provider) {
    toolTipProvider_ = std::move(provider);
}

QString TSunScrollBox::toolTipFor(const TSunImage& tile) const {
    if (toolTipProvider_)
        return toolTipProvider_(tile);
    // Without a provider, the tip is the last path segment, the device file's name.
    return tile.PathIniPhone.section(QLatin1Char('/'), -1);
}

void TSunScrollBox::updateTile(const TSunImage* tile) {
    const QRect area = visibleRect(tile);
    // Off-screen tiles cause no repaint.
    if (area.intersects(viewport()->rect()))
        viewport()->update(area);
}

void TSunScrollBox::setFocusedTile(int index) {
    if (index == focusedTile_)
        return;
    if (tile(focusedTile_))
        viewport()->update(focusFrame(focusedTile_));
    // An index with no tile clears the focus to -1.
    focusedTile_ = tile(index) ? index : -1;
    if (focusedTile_ < 0)
        return;
    viewport()->update(focusFrame(focusedTile_));
    // Screen readers are told of the new child only while the box itself has focus.
    if (hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(focusedTile_);
        QAccessible::updateAccessibility(&event);
    }
}

QRect TSunScrollBox::focusFrame(int index) const {
    // The frame sits half a gap outside the tile, inside the space between tiles.
    const int margin = GridPlacement::kGap / 2;
    return visibleRect(tiles_[index]).adjusted(-margin, -margin, margin, margin);
}

void TSunScrollBox::ensureTileVisible(int index) {
    const TSunImage* t = tile(index);
    if (!t)
        return;
    const int margin = GridPlacement::kGap / 2;
    const int top = t->geometry().top() - margin;
    const int bottom = t->geometry().bottom() + margin;
    const int height = viewport()->height();
    // Scrolls the least distance. Example: a tile spanning 500 to 599, with margin m, a viewport
    // of 300 and scroll 0, gives scroll 599 + m − 300 + 1, so the tile's bottom margin is the last
    // visible row.
    if (top < scrollPosition())
        setScrollPosition(top);
    else if (bottom >= scrollPosition() + height)
        setScrollPosition(bottom - height + 1);
}

void TSunScrollBox::showDragRectangle(const std::optional<QRect>& rectangle) {
    if (!rectangle) {
        if (dragBand_)
            dragBand_->hide();
        return;
    }
    if (!dragBand_)
        dragBand_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    dragBand_->setGeometry(*rectangle);
    dragBand_->show();
}

std::optional<QRect> TSunScrollBox::dragRectangle() const {
    if (!dragBand_ || dragBand_->isHidden())
        return std::nullopt;
    return dragBand_->geometry();
}

void TSunScrollBox::updateScrollRange() {
    int contentHeight = 0;
    if (!tiles_.isEmpty()) {
        const QRect& last = tiles_.last()->geometry();
        // In row order the last tile ends lowest; otherwise every tile is checked.
        contentHeight = last.y() + last.height() + GridPlacement::kGap;
        if (!inRowOrder_)
            for (const TSunImage* t : tiles_)
                contentHeight =
                    std::max(contentHeight, t->geometry().bottom() + 1 + GridPlacement::kGap);
    }
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setSingleStep(lineStep());
    bar->setPageStep(page);
    // The maximum is clamped to 0, so content shorter than the viewport cannot scroll.
    bar->setRange(0, std::max(0, contentHeight - page));
}

bool TSunScrollBox::event(QEvent* event) {
    // Only the frame widget's own paint is handled here. Returning true skips the base frame
    // drawing; the tiles are painted on the viewport in paintEvent.
    if (event->type() == QEvent::Paint) {
        // The frame: one pixel in BorderColor around the box.
        QPainter p(this);
        p.setPen(FBorderColor);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool TSunScrollBox::eventFilter(QObject* watched, QEvent* event) {
    // Wheel events on the scroll bar are rerouted to the box's one-line scrolling and consumed.
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TSunScrollBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tileAt(help->pos());
        // A tile whose tip is empty hides any tip already showing.
        const QString text = index >= 0 ? toolTipFor(*tiles_[index]) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            // The hint names the phone's file: shown as the text it is, never read as markup.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text), viewport(),
                               visibleRect(tiles_[index]));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TSunScrollBox::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect dirty = event->rect();
    p.fillRect(dirty, QColor::fromRgb(kBackground));
    const int scroll = scrollPosition();
    // The dirty strip is converted to content coordinates, so tiles are searched by geometry.
    const int top = dirty.top() + scroll, bottom = dirty.bottom() + scroll;
    for (qsizetype i = firstTileEndingBelow(top); i < tiles_.size(); ++i) {
        const TSunImage* t = tiles_[i];
        const QRect& r = t->geometry();
        if (inRowOrder_ && r.y() > bottom)
            break;
        const QRect shown = r.translated(0, -scroll);
        if (!shown.intersects(dirty))
            continue;
        t->paint(p, shown.topLeft(), overlays_);
        // Counts each tile painted, across all paint events.
        ++paintedTiles_;
    }
    // The focus frame is drawn only while the box has keyboard focus; the focus events repaint it
    // when that changes.
    if (focusedTile_ >= 0 && hasFocus()) {
        const QRect frame = focusFrame(focusedTile_);
        if (frame.intersects(dirty)) {
            // Two pixels in the album list's selection blue, in the gap around the tile.
            p.setPen(QPen(QColor(0x02, 0x46, 0xCF), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(frame).adjusted(1, 1, -1, -1));
        }
    }
}

void TSunScrollBox::mousePressEvent(QMouseEvent* event) {
    Q_EMIT mousePressed(event->button(), event->modifiers());
    event->accept();
}

void TSunScrollBox::mouseReleaseEvent(QMouseEvent* event) {
    Q_EMIT mouseReleased(event->button(), event->modifiers());
    event->accept();
}

void TSunScrollBox::mouseMoveEvent(QMouseEvent* event) {
    // The buttons held are emitted, so a move with none pressed can be told apart.
    Q_EMIT mouseMoved(event->buttons());
    event->accept();
}

void TSunScrollBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press like any other.
    mousePressEvent(event);
}

void TSunScrollBox::wheelEvent(QWheelEvent* event) {
    int delta = event->angleDelta().y();
    // The vertical angle delta is zero from some devices that report only pixel deltas, so those
    // are used instead.
    if (delta == 0)
        delta = event->pixelDelta().y();
    wheelScroll(delta);
    event->accept();
}

void TSunScrollBox::keyPressEvent(QKeyEvent* event) {
    const auto key = Qt::Key(event->key());
    const bool tileKey = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                         key == Qt::Key_Down || key == Qt::Key_Space;
    // Arrows and Space, plain or with Shift, go to the grid's handler; with Ctrl, Alt or Meta they
    // go to the base class (its scrolling).
    if (tileKey &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        Q_EMIT keyPressed(key, event->modifiers());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TSunScrollBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (focusedTile_ >= 0)
        viewport()->update(focusFrame(focusedTile_));
}

void TSunScrollBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (focusedTile_ >= 0)
        viewport()->update(focusFrame(focusedTile_));
}

void TSunScrollBox::contextMenuEvent(QContextMenuEvent* event) {
    const int index = tileAt(event->pos());
    Q_EMIT contextMenuRequested(event->globalPos(), index >= 0 ? tiles_[index] : nullptr);
    event->accept();
}

void TSunScrollBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport height changes both the page step and the scroll range.
    updateScrollRange();
}

void TSunScrollBox::scrollContentsBy(int, int dy) {
    // Moves what is shown and paints only the strip that comes into view.
    viewport()->scroll(0, dy);
}

}  // namespace lumidrop
