#pragma once

// A stand-in for the main window around the photo browser: the window's fields the browser reads,
// recorders for its callbacks, and a shown top-level widget holding ImagesBox at its place.

#include "QtPrinters.h"
#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace lumidrop::test {

struct WindowSide {
    CopiedFlags flags;
    bool iPodConnected = true;
    bool Copying = false;
    TiPhone iPhone;
    LanguageTable texts;

    QStringList statuses;
    QStringList albumLines;
    int albumRow = -1;
    QList<ViewLook> looks;
    int focusCopy = 0;
    QStringList logged;
    QList<LoadOutcome> outcomes;
    int selectionChanges = 0;

    QString lastStatus() const { return statuses.isEmpty() ? QString() : statuses.last(); }

    BrowserHost host(const QString& dataFolder) {
        iPhone.setProcessInstalledPath(dataFolder);
        return BrowserHost{iPhone, flags, iPodConnected, Copying, texts, dataFolder};
    }

    // Records what the browser tells the window, as the window would show and log it.
    void attach(PhotoBrowser& browser) {
        QObject::connect(&browser, &PhotoBrowser::statusTextChanged,
                         [this](const QString& s) { statuses << s; });
        QObject::connect(&browser, &PhotoBrowser::albumListChanged,
                         [this](const QStringList& lines, int row) {
                             albumLines = lines;
                             albumRow = row;
                         });
        QObject::connect(&browser, &PhotoBrowser::viewLookChanged,
                         [this](const ViewLook& look) { looks << look; });
        QObject::connect(&browser, &PhotoBrowser::copyFocusRequested, [this] { ++focusCopy; });
        QObject::connect(&browser, &PhotoBrowser::selectionChanged, [this] { ++selectionChanges; });
        QObject::connect(&browser, &PhotoBrowser::loadFinished, [this](const LoadOutcome& o) {
            outcomes << o;
            logged << o.logLines();
        });
    }
};

// The selection as decimal grid indexes, in the order selected.
inline QStringList selectionText(const PhotoBrowser& browser) {
    QStringList text;
    for (int index : browser.PhotoImagesSelectList()) text << QString::number(index);
    return text;
}

// The main window's client area with ImagesBox at (4, 58), shown on the offscreen platform.
struct BrowserWindow {
    explicit BrowserWindow(WindowSide& side, const QString& dataFolder = QString()) {
        window.resize(836, 570);
        window.move(100, 50);
        box = new TSunScrollBox(&window);
        box->setGeometry(4, 58, TSunScrollBox::kDesignedWidth, TSunScrollBox::kDesignedHeight);
        browser = std::make_unique<PhotoBrowser>(*box, side.host(dataFolder));
        side.attach(*browser);
        this->side = &side;
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    // Runs the event loop until the running load has ended; the last load's outcome.
    LoadOutcome settle() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->loading(); }, 30000))
            << "the load did not end";
        return side->outcomes.isEmpty() ? LoadOutcome{} : side->outcomes.last();
    }

    // Presses and releases at a point of the box's visible coordinates, with the global cursor
    // placed there first, as a user's pointer would be.
    void moveTo(QPoint visible) { QCursor::setPos(box->viewport()->mapToGlobal(visible)); }
    void press(QPoint visible, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        moveTo(visible);
        QTest::mousePress(box->viewport(), button, modifiers, visible);
    }
    void release(QPoint visible, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        moveTo(visible);
        QTest::mouseRelease(box->viewport(), button, modifiers, visible);
    }
    void click(QPoint visible, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(visible, Qt::LeftButton, modifiers);
        release(visible, Qt::LeftButton, modifiers);
    }

    // Fills the grid with `count` plain tiles of one side, each in its own colour.
    void fill(int count, int side = kAlbumThumbnailSide) {
        browser->ClearGrid();
        GridPlacement cursor(side, box->width());
        for (int i = 0; i < count; ++i) {
            QImage picture(160, 120, QImage::Format_RGB888);
            picture.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
            browser->AddTileFromBitmap(cursor, picture,
                                       {QStringLiteral("Image%1").arg(i + 1),
                                        QString::number(i + 1), 0, TSunImage::Menu::PopupMenu});
        }
    }

    QWidget window;
    WindowSide* side = nullptr;
    TSunScrollBox* box = nullptr;
    std::unique_ptr<PhotoBrowser> browser;
};

// The centre of tile `index` of a grid of that side, in content coordinates.
inline QPoint tileCentre(int index, int side = kAlbumThumbnailSide) {
    const int size = side + 6, pitch = side + 12;
    return {6 + (index % 8) * pitch + size / 2, 6 + (index / 8) * pitch + size / 2};
}

}  // namespace lumidrop::test
