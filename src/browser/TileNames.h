#pragma once

#include <QSet>
#include <QString>

namespace lumidrop {

// The object names of one grid's tiles: only ASCII letters, digits and "_", and unique within the
// grid. Device paths hold dots, spaces and any other character; they stay in the tile's own field.
class TileNameRegistry {
public:
    // Every other character becomes "_"; a name already given out gets "_2", "_3", ... appended;
    // an empty name becomes "Image".
    QString take(const QString& wanted);
    // The name is free again (its tile was freed).
    void release(const QString& name) { used_.remove(name); }
    void clear() { used_.clear(); }
    bool contains(const QString& name) const { return used_.contains(name); }

    // The character rule alone.
    static QString safe(const QString& wanted);

private:
    QSet<QString> used_;
};

}  // namespace lumidrop
