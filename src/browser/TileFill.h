#pragma once

#include "browser/CameraRollTiles.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QThreadPool>

#include <memory>

namespace lumidrop {

// A tile's decoded picture; null when its file could not be decoded.
struct TilePicture {
    int index = -1;
    QImage picture;
};

// Gives the tiles of a Camera Roll list their pictures: the small JPEG files the connector made
// are decoded (and fitted to the tile) on worker threads, a few tiles at a time, those in view
// first; the pictures come back in picturesDecoded on the owner's thread. Nothing decoded for a
// grid that has gone is ever handed over.
class TileFill : public QObject {
    Q_OBJECT

public:
    static constexpr int kChunk = 16;    // tiles decoded per job
    static constexpr int kInFlight = 2;  // jobs at a time

    explicit TileFill(QObject* parent = nullptr);
    // Waits for the jobs under way (a few small decodes).
    ~TileFill() override;

    // A new grid: the tiles of `list`, pictures fitted to `tileSize`.
    void begin(std::shared_ptr<const CameraRollList> list, QSize tileSize);
    // The grid has gone: nothing more is decoded or handed over for it.
    void end();
    bool active() const { return list_ != nullptr; }

    // Tiles placed and ready in the thumbnail folder, to be decoded.
    void add(const QList<int>& indices);
    // The tiles in view, decoded before the others.
    void setView(int first, int last);
    // Nothing waits and nothing is under way.
    bool idle() const { return queue_.isEmpty() && inFlight_ == 0; }

Q_SIGNALS:
    void picturesDecoded(const QList<lumidrop::TilePicture>& pictures);

private:
    void dispatch();
    void landed(quint64 generation, const QList<TilePicture>& pictures);

    std::shared_ptr<const CameraRollList> list_;
    QSize tileSize_;
    TileFillQueue queue_;
    int viewFirst_ = 0;
    int viewLast_ = -1;
    int inFlight_ = 0;
    // Counts grids, so that a job of a grid that has gone is not handed over.
    quint64 generation_ = 0;
    QThreadPool pool_;
};

}  // namespace lumidrop
