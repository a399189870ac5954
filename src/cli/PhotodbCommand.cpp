#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "iPhonecomponent/TiPhone.h"

#include <QFileInfo>
#include <QJsonArray>

namespace lumidrop::cli {

// lumidrop photodb FILE: albums with their items' image IDs, and images with record positions.
int runPhotodb(const QStringList& args) {
    requireArgumentCount(args, 1, "photodb FILE");
    if (!QFileInfo(args[0]).isFile())
        throw CliError(QStringLiteral("no such file: %1").arg(args[0]));
    TiPhone iphone;
    QString readError;
    if (!iphone.readPhotoDatabaseFile(args[0], &readError))
        throw CliError(readError);

    QJsonArray albums;
    for (qsizetype i = 0; i < iphone.PhotoAlbums.size(); ++i) {
        QJsonArray ids;
        const QStringList& items = iphone.PhotoAlbumsItems[i];
        // Each album's item list is read from index 1, so its first entry never appears among the
        // IDs; an entry that is not a number becomes 0.
        for (qsizetype k = 1; k < items.size(); ++k) ids.append(items[k].toLongLong());
        albums.append(QJsonObject{{"name", iphone.PhotoAlbums[i]}, {"ids", ids}});
    }
    QJsonArray images;
    // IDs and positions are paired by index.
    for (qsizetype i = 0; i < iphone.PhotoImagesIDList.size(); ++i)
        images.append(QJsonObject{{"id", iphone.PhotoImagesIDList[i].toLongLong()},
                                  {"pos", iphone.PhotoImagesPOSList[i].toLongLong()}});
    printJson({{"albums", albums}, {"images", images}});
    return 0;
}

}  // namespace lumidrop::cli
