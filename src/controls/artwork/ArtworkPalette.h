#pragma once

#include <QColor>

// The colours of the product's look: a calm dark chrome with one yellow accent around light
// content areas.
namespace lumidrop::palette {

inline QColor rgba(int r, int g, int b, int a = 255) {
    return QColor(r, g, b, a);
}

inline const QColor ChromeTop = rgba(0x27, 0x35, 0x4E);   // title bar, top
inline const QColor Chrome = rgba(0x1B, 0x26, 0x3A);      // window body
inline const QColor ChromeDeep = rgba(0x14, 0x1C, 0x2C);  // bottom strip
inline const QColor Inset = rgba(0x0C, 0x12, 0x1D);       // recessed status line
inline const QColor Edge = rgba(0x0A, 0x0F, 0x18);        // outlines of dark buttons
inline const QColor Ink = rgba(0xE3, 0xE9, 0xF2);         // light text and glyphs on chrome
inline const QColor InkDim = rgba(0x9F, 0xAC, 0xC0);      // secondary text on chrome
inline const QColor Accent = rgba(245, 255, 91);          // the yellow accent
inline const QColor Content = rgba(0xF0, 0xF8, 0xF8);     // thumbnail area
inline const QColor ContentBorder = rgba(0x8D, 0x8D, 0x8D);
inline const QColor Cream = rgba(0xF8, 0xF6, 0xE6);  // side panel, group and radio boxes
inline const QColor CreamBorder = rgba(0xD0, 0xD0, 0xBF);
inline const QColor CaptionBlue = rgba(0x02, 0x46, 0xCF);
inline const QColor ReportBack = rgba(219, 219, 229);
inline const QColor ActionBlue = rgba(0x2F, 0x66, 0xD6);  // bright buttons with white text

}  // namespace lumidrop::palette
