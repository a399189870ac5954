#pragma once

#include "devicelink/PhotoItem.h"
#include "devicelink/RequestGateway.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace lumidrop {

class LanguageTable;

// What the preview shows beside the picture.
struct PreviewCaption {
    QString name;     // "IMG_0001.HEIC"
    QString details;  // capture time, size, dimensions and camera, as plain text
};

// The preview's rules, without widgets: which photo of the grid it shows, the request that asks
// the connector for it at screen size (Preview, bound to the phone served, through the same
// gateway as the copy: the connector serves it between two copy requests), the picture and its
// caption when it comes, the next and previous photo, and the photo's selection. It reports by
// signals; the window draws.
class PhotoPreview : public QObject {
    Q_OBJECT
public:
    // selected: whether a grid tile is selected now.
    PhotoPreview(RequestGateway& gateway, const LanguageTable& texts,
                 std::function<bool(int gridIndex)> selected, QObject* parent = nullptr);
    ~PhotoPreview() override;

    // The photos it moves among (the grid's, in its order) and the one to show, by grid index;
    // false when that tile shows nothing the connector can render (a library picture of the
    // oldest phones, an original only in iCloud).
    bool open(const PhotoItems& grid, int gridIndex, int screenSide);
    void next() { step(+1); }
    void previous() { step(-1); }
    void toggleSelection();
    void close();

    bool isOpen() const { return current_ >= 0; }
    int currentGridIndex() const;
    // Whether a tile can be previewed.
    static bool canPreview(const PhotoItem& item);
    static PreviewCaption captionOf(const PhotoItem& item, const QString& camera,
                                    const LanguageTable& texts);

Q_SIGNALS:
    // A photo is asked for: its caption so far, and whether it is selected.
    void showing(const PreviewCaption& caption, bool selected);
    void pictureReady(const QImage& picture, const PreviewCaption& caption);
    void failed(const QString& text);
    // Space: the window's selection of this tile is to change.
    void selectionToggleWanted(int gridIndex);
    void selectionShown(bool selected);
    void closed();

private:
    void step(int delta);
    void request();
    void onEnded(RequestHandle* handle, const RequestOutcome& outcome);
    void cancelRequest();

    RequestGateway& gateway_;
    const LanguageTable& texts_;
    std::function<bool(int)> selected_;
    QTemporaryDir folder_;  // the connector writes the pictures here
    PhotoItems items_;      // those that can be previewed
    int current_ = -1;      // in items_
    int screenSide_ = 0;
    int asked_ = 0;  // a new name per picture, so a late write never shows as the next one
    QPointer<RequestHandle> handle_;
};

}  // namespace lumidrop
