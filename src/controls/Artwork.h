#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The product's artwork, compiled into every program that links the controls. Each picture is
// "NAME.png" with a twice-as-large "NAME@2x.png" beside it; the loaders pick the 2x picture for
// a device pixel ratio above 1 and give it a device pixel ratio of 2, so its logical size is the
// 1x size and frame cutting works in logical pixels at every scale.
namespace lumidrop::Artwork {

// Resource names. Skin strips: five frames unless said otherwise.
inline constexpr char IPTButtonSmall[] = "IPTBUTTONSMALL";  // title-bar buttons, 18 x 18 frames
inline constexpr char XPButtonSmall[] = "XPBUTTONSMALL";    // view buttons, 21 x 20 frames
inline constexpr char IPTButton[] = "IPTBUTTON";            // Copy and report buttons, 31 x 29
inline constexpr char LunaButton[] = "LUNA_BUTTON";         // the alternative skin, 31 x 24
inline constexpr char Button2[] = "Button2";                // notice buttons, 2 frames of 30 x 24
inline constexpr char XPRadioBox[] = "XPRADIOBOX";          // radio boxes, 6 frames of 13 x 13
// Selected-tile overlays.
inline constexpr char MaskBack[] = "MASKBACKPNG";  // 1 x 1 white, alpha 151
inline constexpr char Mask[] = "MASKPNG";          // 22 x 22 red badge with a white check
// Title-button pictures, 12 x 12 (draw them with PicPos pLeft and PicOffSet 0).
inline constexpr char TitleMinimize[] = "TITLE_MINIMIZE";
inline constexpr char TitleHelp[] = "TITLE_HELP";
inline constexpr char TitleClose[] = "TITLE_CLOSE";
// The main window (836 x 570): the whole background, and its pieces in window coordinates.
inline constexpr char MainFrame[] = "MAIN_FRAME";            // 836 x 570, at (0, 0)
inline constexpr char MainTitleBar[] = "MAIN_TITLEBAR";      // 836 x 37, at (0, 0)
inline constexpr char MainSideLeft[] = "MAIN_SIDELEFT";      // 4 x 498, at (0, 37)
inline constexpr char MainSideRight[] = "MAIN_SIDERIGHT";    // 5 x 498, at (831, 37)
inline constexpr char MainBottom[] = "MAIN_BOTTOM";          // 836 x 35, at (0, 535)
inline constexpr char Notifier[] = "NOTIFIER";               // status line glyph, 345 x 24
inline constexpr char CopyCapLeft[] = "COPYCAP_LEFT";        // Image19, 13 x 29
inline constexpr char CopyCapRight[] = "COPYCAP_RIGHT";      // Image18, 13 x 29
inline constexpr char PanelSelect[] = "PANELSELECT";         // "File" panel glyph, 91 x 21
inline constexpr char RightPanel[] = "RIGHTPANEL";           // side panel glyph, 189 x 436
inline constexpr char PanelInfo[] = "PANELINFO";             // notice panel glyph, 393 x 137
inline constexpr char PanelInfoStrip[] = "PANELINFO_STRIP";  // its button strip sPanel1, 393 x 36
// The report window (334 x 191).
inline constexpr char ReportFrame[] = "REPORT_FRAME";        // 334 x 191, at (0, 0)
inline constexpr char ReportTitleBar[] = "REPORT_TITLEBAR";  // 334 x 25, at (0, 0)
inline constexpr char ReportSide[] = "REPORT_SIDE";          // 1 x 148, at (0, 25) and (333, 25)
inline constexpr char ReportBottom[] = "REPORT_BOTTOM";      // 334 x 18, at (0, 173)

// Every resource name above.
QStringList names();

// The resource path of a picture at scale 1 or 2 (":/artwork/NAME.png", ":/artwork/NAME@2x.png").
QString resourcePath(const QString& name, int scale);

// The picture for a device pixel ratio: the 2x picture (device pixel ratio 2) when `dpr` is above
// 1 and it exists, else the 1x picture. A null image when the name is unknown. A `dpr` of 0 means
// the application's device pixel ratio.
QImage image(const QString& name, qreal dpr = 0);
QPixmap pixmap(const QString& name, qreal dpr = 0);

// A skin strip for a device pixel ratio; pure magenta (0xFF00FF) pixels are transparent.
QImage skinStrip(const QString& name, qreal dpr = 0);

// The picture as an icon holding both scales, for places that choose the scale themselves.
QIcon icon(const QString& name);

// The application icon with every shipped size (16 to 256 pixels).
QIcon applicationIcon();
// The shipped application icon sizes, and the resource path of one of them.
QList<int> applicationIconSizes();
QString applicationIconPath(int size);

}  // namespace lumidrop::Artwork
