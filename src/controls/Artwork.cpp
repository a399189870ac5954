/*
 * Loads the product's pictures from Qt resources compiled into this library. Each function that
 * reads a picture first calls ensureResources, whose function-local static runs the resource
 * registration once. image chooses between the 2x and 1x files by device pixel ratio, and pixmap
 * and skinStrip build on it, while icon and applicationIcon assemble QIcons from resource paths.
 * Application icons come from a fixed list of sizes, each with its own path.
 */
#include "controls/Artwork.h"

#include "controls/SkinImage.h"

#include <QFile>
#include <QGuiApplication>

// The resources live in this static library; registering them from here makes every program
// that uses the artwork link them in.
static bool registerArtworkResources() {
    Q_INIT_RESOURCE(artwork);
    return true;
}

namespace lumidrop::Artwork {

namespace {

// A function-local static is initialized once, even with several threads, so Q_INIT_RESOURCE runs
// only on the first call.
void ensureResources() {
    static const bool registered = registerArtworkResources();
    Q_UNUSED(registered);
}

// A positive ratio is used as given; zero or a negative value falls back to the application's
// ratio, or 1.0 when no QGuiApplication exists and qGuiApp is null.
qreal effectiveDpr(qreal dpr) {
    if (dpr > 0)
        return dpr;
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

}  // namespace

QStringList names() {
    return {QString::fromLatin1(IPTButtonSmall), QString::fromLatin1(XPButtonSmall),
            QString::fromLatin1(IPTButton),      QString::fromLatin1(LunaButton),
            QString::fromLatin1(Button2),        QString::fromLatin1(XPRadioBox),
            QString::fromLatin1(MaskBack),       QString::fromLatin1(Mask),
            QString::fromLatin1(TitleMinimize),  QString::fromLatin1(TitleHelp),
            QString::fromLatin1(TitleClose),     QString::fromLatin1(MainFrame),
            QString::fromLatin1(MainTitleBar),   QString::fromLatin1(MainSideLeft),
            QString::fromLatin1(MainSideRight),  QString::fromLatin1(MainBottom),
            QString::fromLatin1(Notifier),       QString::fromLatin1(CopyCapLeft),
            QString::fromLatin1(CopyCapRight),   QString::fromLatin1(PanelSelect),
            QString::fromLatin1(RightPanel),     QString::fromLatin1(PanelInfo),
            QString::fromLatin1(PanelInfoStrip), QString::fromLatin1(ReportFrame),
            QString::fromLatin1(ReportTitleBar), QString::fromLatin1(ReportSide),
            QString::fromLatin1(ReportBottom)};
}

QString resourcePath(const QString& name, int scale) {
    if (scale > 1)
        return QStringLiteral(":/artwork/%1@%2x.png").arg(name).arg(scale);
    return QStringLiteral(":/artwork/%1.png").arg(name);
}

QImage image(const QString& name, qreal dpr) {
    ensureResources();
    // Any ratio above 1, such as 1.25, already takes the 2x picture.
    if (effectiveDpr(dpr) > 1.0) {
        const QString path2x = resourcePath(name, 2);
        if (QFile::exists(path2x)) {
            QImage hi(path2x);
            // The "@2x" name gives the ratio already; set it so that it never depends on that.
            hi.setDevicePixelRatio(2.0);
            // A 2x file that exists but does not decode falls through to the 1x picture.
            if (!hi.isNull())
                return hi;
        }
    }
    // An unknown name gives a null QImage here.
    QImage lo(resourcePath(name, 1));
    lo.setDevicePixelRatio(1.0);
    return lo;
}

QPixmap pixmap(const QString& name, qreal dpr) {
    return QPixmap::fromImage(image(name, dpr));
}

QImage skinStrip(const QString& name, qreal dpr) {
    // Keying runs after loading, so it applies to whichever scale image chose.
    return keyedOut(image(name, dpr), QColor(0xFF, 0x00, 0xFF));
}

QIcon icon(const QString& name) {
    ensureResources();
    QIcon result;
    // QIcon looks for "@2x" files only for the application's own ratio; offer both.
    result.addFile(resourcePath(name, 1));
    // The 1x path is added unconditionally; the 2x one only when its file exists.
    if (QFile::exists(resourcePath(name, 2)))
        result.addFile(resourcePath(name, 2));
    return result;
}

QList<int> applicationIconSizes() {
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

QString applicationIconPath(int size) {
    return QStringLiteral(":/artwork/icons/orvelllumidrop-%1.png").arg(size);
}

QIcon applicationIcon() {
    ensureResources();
    QIcon result;
    // Each file is added with its nominal size, so QIcon knows which file serves which size.
    for (int size : applicationIconSizes())
        result.addFile(applicationIconPath(size), QSize(size, size));
    return result;
}

}  // namespace lumidrop::Artwork
