/*
 * Checks cameraFolderName and its inverse, pathBelowDcim: '/' is written as 'SLASH', a literal '%'
 * becomes '%25', and an 's' or 'S' that begins 'slash' in any case becomes '%73' or '%53'. As a
 * result every path reads back unchanged and distinct paths get distinct names, while older names,
 * decoded from 'slash' in any case, still read as before.
 */
#include "devicelink/CameraFolderNames.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace lumidrop;

namespace {

// Each path below DCIM/ has a name that reads back as that path and as no other; paths without
// "%" and "slash" keep the plain names earlier connectors wrote.
TEST(CameraFolderNames, EveryPathReadsBackAsItselfAndNamesNeverCollide) {
    // 'S/lash' and 'slas/h' form a 'slash' only once SLASH is inserted; these are left unescaped
    // and still read back correctly.
    const struct {
        QString path;
        QString name;
    } cases[] = {
        {"100APPLE/IMG_0001.THM", "100APPLESLASHIMG_0001.THM"},
        {"100APPLE/sub/IMG_0002.JPG", "100APPLESLASHsubSLASHIMG_0002.JPG"},
        {"100APPLE/IMG_slash_1.JPG", "100APPLESLASHIMG_%73lash_1.JPG"},
        {"100APPLE/IMG_SLASH_1.JPG", "100APPLESLASHIMG_%53LASH_1.JPG"},
        {"100APPLE/IMG/_1.JPG", "100APPLESLASHIMGSLASH_1.JPG"},
        {"SlAsHy/sslash", "%53lAsHySLASHs%73lash"},
        {"100%/a%73b", "100%25SLASHa%2573b"},
        {"S/lash", "SSLASHlash"},
        {"slas/h", "slasSLASHh"},
        {"/lead//double/", "SLASHleadSLASHSLASHdoubleSLASH"},
        {"", ""},
    };
    QSet<QString> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(cameraFolderName(c.path), c.name);
        EXPECT_EQ(pathBelowDcim(cameraFolderName(c.path)), c.path);
        names.insert(cameraFolderName(c.path));
    }
    EXPECT_EQ(names.size(), qsizetype(std::size(cases)));
}

TEST(CameraFolderNames, NamesOfEarlierConnectorsReadAsBefore) {
    EXPECT_EQ(pathBelowDcim("100APPLESLASHIMG_0001"), "100APPLE/IMG_0001");
    EXPECT_EQ(pathBelowDcim("100appleslashIMG"), "100apple/IMG");
    EXPECT_EQ(pathBelowDcim("aSlAsHb"), "a/b");
}

}  // namespace
