// Draws the artwork sheet: a mock of the main window put together from the artwork and the real
// skinned controls, the report window and the notice panel, and every control in every state.
//
//   artwork-sheet <output.png> [scale]
//
// With scale 2 the controls run at a device pixel ratio of 2 and draw the 2x artwork.

#include "ArtworkPalette.h"
#include "controls/Artwork.h"
#include "controls/Button2.h"
#include "controls/ControlPainter.h"
#include "controls/IPTButton.h"
#include "controls/IPTButtonSmall.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

using namespace lumidrop;
namespace pal = lumidrop::palette;

namespace {

// The size is set in pixels rather than points, so text size in the sheet does not depend on the
// screen's DPI setting.
QFont uiFont(int pixelSize, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// A widget that only paints: stands in for the window's own panels in the mock.
class Painted : public QWidget {
public:
    // The painting function is called with the widget's current size, and the widget is placed at
    // the given geometry as soon as it is made.
    Painted(QWidget* parent, const QRect& geometry, std::function<void(QPainter&, QSize)> paint)
        : QWidget(parent), FPaint(std::move(paint)) {
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        FPaint(p, size());
    }

private:
    std::function<void(QPainter&, QSize)> FPaint;
};

// The picture is fetched at the painter device's pixel ratio and scaled into the given logical
// rectangle, so a 2x sheet gets the 2x artwork.
void drawGlyph(QPainter& p, const char* name, const QRect& where) {
    p.drawImage(where, Artwork::image(QString::fromLatin1(name), p.device()->devicePixelRatioF()));
}

// A stand-in photo: sky, hills and a sun, different for each index.
QImage samplePhoto(int index, int size, qreal dpr) {
    // The image is allocated in device pixels and tagged with dpr, so drawing stays in logical
    // units. For example, size 71 at dpr 2 gives a 142 x 142 image that draws as 71 x 71.
    QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Hues step by 47 degrees per index: index 0 gives 190, index 1 gives 237, and index 8 wraps
    // to (376 + 190) % 360 = 206.
    const int hue = (index * 47 + 190) % 360;
    QLinearGradient sky(0, 0, 0, size);
    sky.setColorAt(0, QColor::fromHsv(hue, 90, 235));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 250));
    p.fillRect(QRect(0, 0, size, size), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 60, 250));
    // The sun's x position cycles through tenths of the middle half. Index 0 sits at 0.25 of the
    // width; index 1 has (37 % 10) = 7, giving 0.25 + 0.35 = 0.6.
    p.drawEllipse(QPointF(size * (0.25 + 0.5 * ((index * 37) % 10) / 10.0), size * 0.3),
                  size * 0.09, size * 0.09);
    QPainterPath hills;
    hills.moveTo(0, size);
    hills.lineTo(0, size * 0.62);
    hills.quadTo(size * 0.3, size * (0.4 + 0.02 * (index % 5)), size * 0.55, size * 0.64);
    hills.quadTo(size * 0.8, size * 0.5, size, size * 0.6);
    hills.lineTo(size, size);
    // Hill brightness cycles through 140, 155, 170 and 185 as index % 4 runs 0 to 3.
    p.setBrush(QColor::fromHsv((hue + 100) % 360, 120, 140 + (index % 4) * 15));
    p.drawPath(hills);
    return image;
}

// A selected tile: the white veil over all but a 4-pixel strip, the badge 5 pixels in.
void drawTile(QPainter& p, const QPoint& at, int index, int size, bool selected) {
    // The photo is painted first, and the veil and badge only on top of a selected tile.
    const qreal dpr = p.device()->devicePixelRatioF();
    p.drawImage(at, samplePhoto(index, size, dpr));
    if (!selected)
        return;
    const QImage veil = Artwork::image(QString::fromLatin1(Artwork::MaskBack), dpr);
    // The veil picture is stretched over a square 4 pixels smaller than the tile, leaving the
    // right and bottom 4-pixel strips unveiled.
    p.drawImage(QRect(at, QSize(size - 4, size - 4)), veil);
    const QImage badge = Artwork::image(QString::fromLatin1(Artwork::Mask), dpr);
    // deviceIndependentSize keeps a 2x badge at its logical size. With a 22 x 22 badge and size
    // 71, the badge lands at offset 71 - 22 - 5 = 44 on both axes.
    const QSize b = badge.deviceIndependentSize().toSize();
    p.drawImage(QRect(at + QPoint(size - b.width() - 5, size - b.height() - 5), b), badge);
}

// Returns a parentless top-level widget that owns every child created here; the caller renders it
// and deletes it.
QWidget* mainWindowMock() {
    auto* window = new Painted(nullptr, QRect(0, 0, 836, 570), [](QPainter& p, QSize) {
        drawGlyph(p, Artwork::MainFrame, QRect(0, 0, 836, 570));
    });

    auto* title = new QLabel(QStringLiteral("Orvell Lumidrop"), window);
    title->setFont(uiFont(12, true));
    title->setStyleSheet(QStringLiteral("color: #E3E9F2"));
    title->move(8, 14);

    // The status strip draws its text, then a bar for 12 of 48 done. The bar starts after the text
    // at 3 + tw + 6, and its width is 12/48 of the space left after the text and margins. With tw
    // = 150 that is (345 - 150 - 17) * 12 / 48 = 44 pixels, and the bar is 24 - 18 = 6 pixels tall
    // at y 9.
    new Painted(window, QRect(250, 2, 345, 24), [](QPainter& p, QSize s) {
        drawGlyph(p, Artwork::Notifier, QRect(QPoint(0, 0), s));
        const QString text = QStringLiteral("Copying photos 12 of 48...");
        p.setFont(uiFont(11));
        const int tw = p.fontMetrics().horizontalAdvance(text);
        p.setPen(pal::Ink);
        p.drawText(QRect(3, 0, tw + 6, s.height()), Qt::AlignCenter, text);
        const int barLeft = 3 + tw + 6;
        const int barWidth = (s.width() - tw - 9 - 8) * 12 / 48;
        p.fillRect(QRect(barLeft, 9, barWidth, s.height() - 18), QColor(245, 255, 91));
    });

    const char* glyphs[] = {Artwork::TitleMinimize, Artwork::TitleHelp, Artwork::TitleClose};
    const char* names[] = {"XP_ButtonSmall1", "XP_ButtonSmall2", "XP_ButtonSmall3"};
    const int lefts[] = {754, 778, 802};
    // The three title-bar buttons sit 24 pixels apart, each 18 x 18 with its glyph at the left and
    // no offset.
    for (int i = 0; i < 3; ++i) {
        auto* b = new TIPTButtonSmall(window);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setGeometry(lefts[i], 8, 18, 18);
        b->setPicture(Artwork::pixmap(QString::fromLatin1(glyphs[i])));
        b->setPicPos(ButtonEnums::pLeft);
        b->setPicOffSet(0);
    }

    new Painted(window, QRect(5, 37, 91, 21), [](QPainter& p, QSize s) {
        drawGlyph(p, Artwork::PanelSelect, QRect(QPoint(0, 0), s));
        p.setFont(uiFont(11, true));
        p.setPen(pal::Ink);
        p.drawText(QRect(QPoint(0, 0), s), Qt::AlignCenter, QStringLiteral("File"));
    });

    // The thumbnail grid uses 71-pixel tiles at a 77-pixel pitch, eight per row. The loop stops at
    // the first tile whose bottom would pass the panel. At 477 pixels high the sixth row (indices
    // 40 to 45) starts at y 6 + 5 * 77 = 391 and ends at 462, so all 46 tiles fit.
    new Painted(window, QRect(4, 58, 635, 477), [](QPainter& p, QSize s) {
        p.fillRect(QRect(QPoint(0, 0), s), pal::Content);
        p.setPen(pal::ContentBorder);
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawRect(QRect(0, 0, s.width() - 1, s.height() - 1));
        const int size = 71;
        const int pitch = size + 6;
        for (int i = 0; i < 46; ++i) {
            const QPoint at(6 + (i % 8) * pitch, 6 + (i / 8) * pitch);
            if (at.y() + size > s.height())
                break;
            const bool selected = i == 2 || i == 3 || i == 9 || i == 20;
            drawTile(p, at, i, size, selected);
        }
    });

    auto* right = new Painted(window, QRect(642, 48, 189, 436), [](QPainter& p, QSize s) {
        drawGlyph(p, Artwork::RightPanel, QRect(QPoint(0, 0), s));
    });
    // The font set on the side panel is inherited by the group boxes and radio boxes created under
    // it.
    right->setFont(uiFont(11));

    auto* album = new TXP_GroupBox(right);
    album->setObjectName(QStringLiteral("GroupAlbum"));
    album->setGeometry(6, 6, 177, 238);
    album->setCaption(QStringLiteral("Select Albums"));
    auto* library = new TXP_ButtonSmall(album);
    library->setObjectName(QStringLiteral("Buttonlibrary"));
    library->setGeometry(8, 19, 80, 20);
    library->setCaption(QStringLiteral("Photo Library"));
    library->setFont(uiFont(10, true));
    auto* camera = new TXP_ButtonSmall(album);
    camera->setObjectName(QStringLiteral("Buttoncamera"));
    camera->setGeometry(89, 20, 80, 19);
    camera->setCaption(QStringLiteral("Camera Roll"));
    camera->setFontColor(QColor(0x69, 0x69, 0x69));
    camera->setFont(uiFont(10));
    // The album list is drawn as 18-pixel rows inside a one-pixel border; row 1 gets the highlight
    // fill and white text.
    new Painted(album, QRect(8, 44, 161, 186), [](QPainter& p, QSize s) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(QPoint(0, 0), s), Qt::white);
        p.setPen(pal::CreamBorder);
        p.drawRect(QRect(0, 0, s.width() - 1, s.height() - 1));
        const QStringList albums = {QStringLiteral("Photo Library"), QStringLiteral("Holiday 2009"),
                                    QStringLiteral("Family"), QStringLiteral("Garden"),
                                    QStringLiteral("Snow day")};
        p.setFont(uiFont(11));
        for (int i = 0; i < albums.size(); ++i) {
            const QRect row(1, 1 + i * 18, s.width() - 2, 18);
            if (i == 1)
                p.fillRect(row, pal::CaptionBlue);
            p.setPen(i == 1 ? Qt::white : QColor(0x20, 0x20, 0x20));
            p.drawText(row.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, albums[i]);
        }
    });

    auto* res = new TXP_GroupBox(right);
    res->setObjectName(QStringLiteral("GroupBoxRes"));
    res->setGeometry(6, 252, 177, 105);
    res->setCaption(QStringLiteral("backup resolution"));
    const char* resNames[] = {"RadioHigh", "RadioMid", "RadioLow", "RadioLowest"};
    const char* resCaptions[] = {"Full Resolution", "120*160", "76*76", "55*55"};
    TXP_RadioBox* radios[4] = {};
    // The four resolution boxes are all direct children of res and keep the default group index,
    // so TXP_RadioBox treats them as one group. They are stacked 20 pixels apart.
    for (int i = 0; i < 4; ++i) {
        radios[i] = new TXP_RadioBox(res);
        radios[i]->setObjectName(QString::fromLatin1(resNames[i]));
        radios[i]->setGeometry(14, 20 + i * 20, 121, 17);
        radios[i]->setCaption(QString::fromLatin1(resCaptions[i]));
    }
    // Checking is done after all four boxes exist, so the siblings are there to be considered.
    radios[0]->setChecked(true);

    auto* format = new TXP_GroupBox(right);
    format->setObjectName(QStringLiteral("GroupBoxFF"));
    format->setGeometry(6, 365, 177, 62);
    format->setCaption(QStringLiteral("backup format"));
    // BMP and JPEG have a different parent from the resolution boxes, so they form their own
    // group.
    auto* bmp = new TXP_RadioBox(format);
    bmp->setObjectName(QStringLiteral("RadioBMP"));
    bmp->setGeometry(14, 20, 70, 17);
    bmp->setCaption(QStringLiteral("BMP"));
    auto* jpeg = new TXP_RadioBox(format);
    jpeg->setObjectName(QStringLiteral("RadioJpeg"));
    jpeg->setGeometry(90, 20, 70, 17);
    jpeg->setCaption(QStringLiteral("JPEG"));
    jpeg->setChecked(true);

    // The Copy button runs from x 730 to 806; the caps at 717 and 806 are 13 pixels wide, so they
    // meet the button exactly on both sides.
    auto* copy = new TIPTButton(window);
    copy->setObjectName(QStringLiteral("ButtonCopy"));
    copy->setGeometry(730, 504, 76, 29);
    copy->setCaption(QStringLiteral("Copy"));
    copy->setFont(uiFont(11, true));
    copy->setFontColor(pal::Accent);
    new Painted(window, QRect(717, 504, 13, 29), [](QPainter& p, QSize s) {
        drawGlyph(p, Artwork::CopyCapLeft, QRect(QPoint(0, 0), s));
    });
    new Painted(window, QRect(806, 504, 13, 29), [](QPainter& p, QSize s) {
        drawGlyph(p, Artwork::CopyCapRight, QRect(QPoint(0, 0), s));
    });

    auto* link = new QLabel(QStringLiteral("www.lumidrop.example"), window);
    link->setFont(uiFont(11));
    link->setStyleSheet(QStringLiteral("color: rgb(245,255,91)"));
    link->move(8, 541);
    return window;
}

QWidget* reportMock() {
    auto* window = new Painted(nullptr, QRect(0, 0, 334, 191), [](QPainter& p, QSize) {
        drawGlyph(p, Artwork::ReportFrame, QRect(0, 0, 334, 191));
    });
    auto* label = new QLabel(QStringLiteral("Copy finished, open directory?"), window);
    label->setFont(uiFont(12));
    label->setStyleSheet(QStringLiteral("color: #1B263A"));
    // adjustSize runs before the move, so the label's width is known and the centring (334 -
    // width) / 2 is correct.
    label->adjustSize();
    label->move((334 - label->width()) / 2, 72);
    struct B {
        const char* caption;
        QRect geometry;
    } buttons[] = {{"Open Directory", QRect(48, 117, 96, 29)}, {"Close", QRect(191, 117, 92, 29)}};
    for (const B& b : buttons) {
        auto* button = new TIPTButton(window);
        button->setGeometry(b.geometry);
        button->setCaption(QString::fromLatin1(b.caption));
        QFont f = uiFont(11, true);
        button->setFont(f);
        button->setFontColor(pal::Accent);
    }
    const char* glyphs[] = {Artwork::TitleMinimize, Artwork::TitleHelp, Artwork::TitleClose};
    const int lefts[] = {257, 281, 305};
    for (int i = 0; i < 3; ++i) {
        auto* b = new TIPTButtonSmall(window);
        b->setGeometry(lefts[i], 6, 18, 18);
        b->setPicture(Artwork::pixmap(QString::fromLatin1(glyphs[i])));
        b->setPicPos(ButtonEnums::pLeft);
        b->setPicOffSet(0);
    }
    return window;
}

QWidget* noticeMock() {
    auto* panel = new Painted(nullptr, QRect(0, 0, 393, 137), [](QPainter& p, QSize s) {
        drawGlyph(p, Artwork::PanelInfo, QRect(QPoint(0, 0), s));
        p.setFont(uiFont(12));
        p.setPen(pal::Ink);
        p.drawText(QRect(33, 22, 352 - 20, 59), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Your iPhone is not authorized by iTunes, Please open iTunes "
                                  "and authorize iPhone, then click 'Try Again'"));
    });
    auto* ok = new TButton2(panel);
    ok->setGeometry(98, 107, 75, 24);
    ok->setCaption(QStringLiteral("Try Again"));
    ok->resize(75, 24);
    auto* cancel = new TButton2(panel);
    cancel->setGeometry(190, 107, 118, 24);
    cancel->setCaption(QStringLiteral("Remind Me Later"));
    cancel->resize(118, 24);
    return panel;
}

// The widget is shown before rendering. Only DrawChildren is passed, without DrawWindowBackground,
// so the background comes from each Painted widget's own drawing.
void renderWidget(QPainter& p, QWidget* w, const QPoint& at) {
    w->show();
    w->render(&p, at, QRegion(), QWidget::DrawChildren);
}

// ---- the state rows ----

constexpr int kLabelWidth = 190;
constexpr int kCellWidth = 150;
constexpr int kRowHeight = 64;

void sectionTitle(QPainter& p, int y, const QString& text) {
    p.setFont(uiFont(14, true));
    p.setPen(QColor(0x1B, 0x26, 0x3A));
    p.drawText(QPoint(24, y), text);
}

void rowLabel(QPainter& p, int y, const QString& name, const QString& note) {
    p.setFont(uiFont(12, true));
    p.setPen(QColor(0x1B, 0x26, 0x3A));
    p.drawText(QPoint(24, y + 26), name);
    p.setFont(uiFont(10));
    p.setPen(QColor(0x5A, 0x64, 0x74));
    p.drawText(QPoint(24, y + 42), note);
}

// One cell: the context colour, the control drawn by `draw` centred in it, the state below.
void cell(QPainter& p, int column, int y, const QColor& back, const QSize& control,
          const QString& state, const std::function<void(QPainter&)>& draw) {
    // The cell box starts at 24 + 190 + column * 150 and is 138 x 44. The control is centred in
    // it: a 121 x 17 radio gets offset (138 - 121) / 2 = 8 and (44 - 17) / 2 = 13. The state label
    // goes just below the box.
    const QRect box(24 + kLabelWidth + column * kCellWidth, y + 4, kCellWidth - 12, 44);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(box, 6, 6);
    // save and restore keep the centring translation from leaking into the state label or the next
    // cell.
    p.save();
    p.translate(box.left() + (box.width() - control.width()) / 2,
                box.top() + (box.height() - control.height()) / 2);
    draw(p);
    p.restore();
    p.setFont(uiFont(10));
    p.setPen(QColor(0x5A, 0x64, 0x74));
    p.drawText(QRect(box.left(), box.bottom() + 2, box.width(), 14), Qt::AlignCenter, state);
}

// Indexed by frame - 1, so each label matches the frame number drawn in that cell.
const QStringList kButtonStates = {QStringLiteral("1 normal"), QStringLiteral("2 pressed"),
                                   QStringLiteral("3 disabled"), QStringLiteral("4 hot"),
                                   QStringLiteral("5 focused")};

void buttonRow(QPainter& p, int y, const QString& name, const QString& note, const char* skin,
               const QSize& size, const QColor& back, const QString& caption, const QFont& font,
               const QColor& textColor, const char* glyph = nullptr) {
    rowLabel(p, y, name, note);
    // The strip is fetched at the sheet's pixel ratio, so a scale-2 run shows the 2x artwork.
    const qreal dpr = p.device()->devicePixelRatioF();
    for (int frame = 1; frame <= 5; ++frame) {
        cell(p, frame - 1, y, back, size, kButtonStates[frame - 1], [&](QPainter& q) {
            SkinnedButtonLook look;
            look.strip = Artwork::skinStrip(QString::fromLatin1(skin), dpr);
            look.frame = frame;
            look.size = size;
            look.dpr = dpr;
            look.caption = caption;
            look.font = font;
            look.textColor = textColor;
            // Frame 3 is the disabled frame, so only that cell is drawn as disabled.
            look.enabled = frame != 3;
            look.buttonFace = QColor(0x9F, 0xAC, 0xC0);
            if (glyph) {
                look.picture = Artwork::image(QString::fromLatin1(glyph), dpr);
                look.picPos = ButtonEnums::pLeft;
                look.picOffset = 0;
            }
            paintSkinnedButton(q, look);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: artwork-sheet <output.png> [scale]\n");
        return 2;
    }
    // Scale defaults to 1. The environment variables are set before QApplication exists because Qt
    // reads them at startup; QT_SCALE_FACTOR makes the widgets report that pixel ratio.
    const int scale = argc > 2 ? QByteArray(argv[2]).toInt() : 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (scale > 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QApplication app(argc, argv);
    app.setFont(uiFont(11));

    const QSize sheetSize(1320, 1510);
    // The sheet is allocated in device pixels and tagged with the scale, so all drawing below uses
    // the logical 1320 x 1510 layout.
    QImage sheet(sheetSize * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(QColor(0xE6, 0xE8, 0xEE));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    sectionTitle(p, 40, QStringLiteral("Main window, 836 x 570"));
    QWidget* main = mainWindowMock();
    renderWidget(p, main, QPoint(24, 56));
    p.setFont(uiFont(14, true));
    p.drawText(QPoint(892, 40), QStringLiteral("Report window, 334 x 191"));
    QWidget* report = reportMock();
    renderWidget(p, report, QPoint(892, 56));
    p.setFont(uiFont(14, true));
    p.drawText(QPoint(892, 290), QStringLiteral("Notice panel, 393 x 137"));
    QWidget* notice = noticeMock();
    renderWidget(p, notice, QPoint(892, 306));

    p.setFont(uiFont(14, true));
    p.drawText(QPoint(892, 486), QStringLiteral("Selected tiles and overlays"));
    // Four tiles sit 80 pixels apart using photo indices 30 to 33; the odd ones (indices 31 and
    // 33) are drawn selected.
    for (int i = 0; i < 4; ++i) drawTile(p, QPoint(892 + i * 80, 500), 30 + i, 71, i % 2 == 1);
    {
        const QImage badge =
            Artwork::image(QString::fromLatin1(Artwork::Mask), p.device()->devicePixelRatioF());
        // The badge is stretched to 66 x 66, larger than on the tiles.
        p.drawImage(QRect(1220, 500, 66, 66), badge);
    }

    int y = 660;
    sectionTitle(p, y, QStringLiteral("Push buttons, frames 1 to 5"));
    y += 12;
    const QColor navy = pal::Chrome;
    buttonRow(p, y, QStringLiteral("TIPTButtonSmall"), QStringLiteral("IPTBUTTONSMALL 18 x 18"),
              Artwork::IPTButtonSmall, QSize(18, 18), navy, QString(), uiFont(11), pal::Ink,
              Artwork::TitleClose);
    y += kRowHeight;
    buttonRow(p, y, QStringLiteral("TXP_ButtonSmall"), QStringLiteral("XPBUTTONSMALL"),
              Artwork::XPButtonSmall, QSize(96, 20), pal::Cream, QStringLiteral("Photo Library"),
              uiFont(11, true), Qt::black);
    y += kRowHeight;
    buttonRow(p, y, QStringLiteral("TIPTButton"), QStringLiteral("IPTBUTTON on chrome"),
              Artwork::IPTButton, QSize(76, 29), navy, QStringLiteral("Copy"), uiFont(11, true),
              pal::Accent);
    y += kRowHeight;
    buttonRow(p, y, QStringLiteral("TIPTButton"), QStringLiteral("IPTBUTTON in the report"),
              Artwork::IPTButton, QSize(96, 29), pal::ReportBack, QStringLiteral("Open Directory"),
              uiFont(11, true), pal::Accent);
    y += kRowHeight;
    buttonRow(p, y, QStringLiteral("Luna"), QStringLiteral("LUNA_BUTTON"), Artwork::LunaButton,
              QSize(90, 24), pal::Cream, QStringLiteral("Camera Roll"), uiFont(11, true),
              Qt::white);
    y += kRowHeight;

    rowLabel(p, y, QStringLiteral("TButton2"), QStringLiteral("Button2, 2 frames"));
    {
        // The two-frame row is drawn directly with paintButton2, at one fixed 118 x 24 size and
        // font.
        const qreal dpr = p.device()->devicePixelRatioF();
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(8);
        f.setBold(true);
        const QStringList states = {QStringLiteral("1 normal"), QStringLiteral("2 pressed")};
        for (int frame = 1; frame <= 2; ++frame) {
            cell(p, frame - 1, y, QColor(0x1E, 0x2A, 0x40), QSize(118, 24), states[frame - 1],
                 [&](QPainter& q) {
                     Button2Look look;
                     look.strip = Artwork::skinStrip(QString::fromLatin1(Artwork::Button2), dpr);
                     look.frame = frame;
                     look.size = QSize(118, 24);
                     look.dpr = dpr;
                     look.caption = QStringLiteral("Remind Me Later");
                     look.font = f;
                     paintButton2(q, look);
                 });
        }
    }
    y += kRowHeight + 16;

    sectionTitle(p, y, QStringLiteral("Radio boxes, frames 1 to 6, and group boxes"));
    y += 12;
    rowLabel(p, y, QStringLiteral("TXP_RadioBox"), QStringLiteral("XPRADIOBOX 13 x 13"));
    {
        const QStringList states = {
            QStringLiteral("1 unchecked"), QStringLiteral("2 checked"),
            QStringLiteral("3 disabled"),  QStringLiteral("4 disabled, checked"),
            QStringLiteral("5 over"),      QStringLiteral("6 over, checked")};
        const qreal dpr = p.device()->devicePixelRatioF();
        // Frames 3 and 4 are drawn disabled and frame 2 focused; every cell shows the same caption
        // on the cream panel colour.
        for (int frame = 1; frame <= 6; ++frame) {
            cell(p, frame - 1, y, pal::Cream, QSize(121, 17), states[frame - 1], [&](QPainter& q) {
                RadioBoxLook look;
                look.strip = Artwork::skinStrip(QString::fromLatin1(Artwork::XPRadioBox), dpr);
                look.frame = frame;
                look.size = QSize(121, 17);
                look.color = pal::Cream;
                look.caption = QStringLiteral("Full Resolution");
                look.font = uiFont(11);
                look.enabled = frame != 3 && frame != 4;
                look.focused = frame == 2;
                paintRadioBox(q, look);
            });
        }
    }
    y += kRowHeight;
    rowLabel(p, y, QStringLiteral("TXP_GroupBox"), QStringLiteral("enabled, disabled, no caption"));
    {
        const QStringList captions = {QStringLiteral("backup format"),
                                      QStringLiteral("backup format"), QString()};
        for (int i = 0; i < 3; ++i) {
            // Each group box spans two cells: it is 2 * 150 - 12 = 288 wide at a 300-pixel pitch
            // and 52 high.
            const QRect box(24 + kLabelWidth + i * kCellWidth * 2, y + 4, kCellWidth * 2 - 12, 52);
            GroupBoxLook look;
            look.size = box.size();
            look.color = pal::Cream;
            look.borderColor = pal::CreamBorder;
            look.captionColor = pal::CaptionBlue;
            look.caption = captions[i];
            look.font = uiFont(11);
            look.enabled = i != 1;
            p.save();
            p.translate(box.topLeft());
            paintGroupBox(p, look);
            p.restore();
        }
    }
    y += kRowHeight + 16;

    sectionTitle(p, y, QStringLiteral("Application icon"));
    y += 16;
    int x = 24;
    // Icons run left to right with 24-pixel gaps, each centred vertically in a 256-pixel band: a
    // 32-pixel icon sits at y + 112.
    for (int size : Artwork::applicationIconSizes()) {
        const QImage icon(Artwork::applicationIconPath(size));
        p.drawImage(QRect(x, y + (256 - size) / 2, size, size), icon);
        x += size + 24;
    }
    // The painter must end before the image is saved.
    p.end();

    const QString out = QString::fromLocal8Bit(argv[1]);
    // The exit code is 2 for usage, 1 when the PNG cannot be written and 0 on success.
    if (!sheet.save(out, "PNG")) {
        std::fprintf(stderr, "artwork-sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    delete main;
    delete report;
    delete notice;
    return 0;
}
