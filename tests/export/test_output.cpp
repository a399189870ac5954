// Output names and the placement rule of the user's folder: names never leave the folder, a
// network folder keeps its leading separators, a taken name is never replaced.
#include "FakeHost.h"

#include "export/OutputNames.h"
#include "iPhonecomponent/LibraryPhotoWriter.h"
#include "iPhonecomponent/OutputFile.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

// Every file below root, relative to it, sorted.
QStringList filesBelow(const QString& root) {
    // Includes hidden files and subfolders, so stray temporary files or files written outside the
    // expected folder show up in the comparisons.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

}  // namespace

// "DCIM" is removed in any letter case and anywhere in the name, and separators are dropped. An
// extensionless camera tile gains ".JPG", as in "/DCIM/100APPLE/IMG_0002" →
// "100APPLEIMG_0002.JPG".
TEST(OutputNames, CameraNamesLoseDcimInAnyCaseAndEverySeparator) {
    struct Case {
        QString devicePath, name;
    };
    const Case cases[] = {
        {"DCIM/100APPLE/IMG_0001.JPG", "100APPLEIMG_0001.JPG"},
        {"dcim/100apple/img_0001.jpg", "100appleimg_0001.jpg"},
        {"DcIm/101APPLE/IMG_dcim_7.JPG", "101APPLEIMG__7.JPG"},  // in the file name too
        {"/DCIM/100APPLE/IMG_0002", "100APPLEIMG_0002.JPG"},     // a camera-folder tile
        {"PhotoData/Sync/100SYNCD/IMG_0101.JPG", "PhotoDataSync100SYNCDIMG_0101.JPG"},
        // Hostile paths stay plain names inside the folder.
        {"DCIM/../../etc/passwd", "....etcpasswd.JPG"},
        {"../", "_.."},
        {"DCIM/", "_"},
        {"..", "_.."},
        {"DCIM.", "_."},
        {QString::fromLatin1("IMG\0/../x", 9), "IMG..x.JPG"},
    };
    // Besides the exact name, each result is checked for the properties that keep it inside the
    // folder: no '/', and neither "." nor "..".
    for (const Case& c : cases) {
        const QString name = cameraOutputName(c.devicePath);
        EXPECT_EQ(name, c.name) << c.devicePath.toStdString();
        EXPECT_FALSE(name.contains('/'));
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
}

// Runs of separators collapse to one, except that exactly two leading ones are kept for a network
// folder. Three leading ones collapse, so "///tmp" gives "/tmp/a.JPG".
TEST(OutputNames, TargetsCollapseDoubledSeparatorsButKeepANetworkFolder) {
    struct Case {
        QString folder, name, target;
    };
    const Case cases[] = {
        {"/home/u/Pictures", "100APPLEIMG_0001.JPG", "/home/u/Pictures/100APPLEIMG_0001.JPG"},
        {"/home/u/Pictures/", "a.JPG", "/home/u/Pictures/a.JPG"},
        {"/", "a.JPG", "/a.JPG"},
        {"/home//u///x", "a.JPG", "/home/u/x/a.JPG"},
        {"//server/share", "a.JPG", "//server/share/a.JPG"},
        {"//server/share/", "a.JPG", "//server/share/a.JPG"},
        {"//server//share", "a.JPG", "//server/share/a.JPG"},
        {"///tmp", "a.JPG", "/tmp/a.JPG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinOutputPath(c.folder, c.name), c.target) << c.folder.toStdString();
}

// The number goes before the last dot ("a.b.c" → "a.b (2).c"). A name whose only dot leads it
// counts as having no extension.
TEST(OutputNames, NumberedNamesKeepTheExtension) {
    EXPECT_EQ(numberedFileName("0.jpg", 1), "0 (1).jpg");
    EXPECT_EQ(numberedFileName("100APPLEIMG_0001.JPG", 12), "100APPLEIMG_0001 (12).JPG");
    EXPECT_EQ(numberedFileName("a.b.c", 2), "a.b (2).c");
    EXPECT_EQ(numberedFileName("noext", 1), "noext (1)");
    EXPECT_EQ(numberedFileName(".hidden", 1), ".hidden (1)");
}

TEST(OutputNames, FoldersThatCannotTakePhotosAreNamed) {
    QTemporaryDir dir;
    // An empty result means the folder can take photos. Empty, relative and missing paths, and a
    // path naming a file, each get a reason.
    EXPECT_TRUE(outputFolderProblem(dir.path()).isEmpty());
    // Two leading slashes name the same local folder here.
    EXPECT_TRUE(outputFolderProblem("//" + dir.path()).isEmpty());  // same folder, two slashes
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "the writability probe leaves nothing";
    EXPECT_FALSE(outputFolderProblem("").isEmpty());
    EXPECT_FALSE(outputFolderProblem("relative/folder").isEmpty());
    EXPECT_FALSE(outputFolderProblem(dir.filePath("missing")).isEmpty());
    writeBytes(dir.filePath("file"), "x");
    EXPECT_FALSE(outputFolderProblem(dir.filePath("file")).isEmpty());
}

// The rule every output photo follows. It holds for this placement and for the platform
// writer's keep-existing placement alike.
TEST(OutputPlacement, ATakenNameIsNeverReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("0.jpg");

    // The result converts to true on success. `path` is where the bytes are, and `alreadyThere`
    // marks identical content found in place of a new write.
    OutputFile first = placeOutputFile(path, "first");
    ASSERT_TRUE(first) << first.error.toStdString();
    EXPECT_EQ(first.path, path);
    EXPECT_FALSE(first.alreadyThere);

    // Identical content counts as copied and is not written again.
    const OutputFile same = placeOutputFile(path, "first");
    ASSERT_TRUE(same);
    EXPECT_TRUE(same.alreadyThere);
    EXPECT_EQ(same.path, path);

    // Other content takes the next free name; the earlier file keeps its bytes.
    const OutputFile second = placeOutputFile(path, "second");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.path, dir.filePath("0 (1).jpg"));
    const OutputFile third = placeOutputFile(path, "third");
    EXPECT_EQ(third.path, dir.filePath("0 (2).jpg"));
    // Identical content is also matched among the numbered names, so "second" is found at "0
    // (1).jpg" rather than written a third time.
    const OutputFile secondAgain = placeOutputFile(path, "second");
    EXPECT_TRUE(secondAgain.alreadyThere);
    EXPECT_EQ(secondAgain.path, dir.filePath("0 (1).jpg"));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "first");
    // Only the three placed files remain: writing leaves no temporary files behind.
    EXPECT_EQ(filesBelow(dir.path()), (QStringList{"0 (1).jpg", "0 (2).jpg", "0.jpg"}))
        << "no temporary files are left";
    EXPECT_TRUE(outputFilePresent(path));
    EXPECT_FALSE(outputFilePresent(dir.filePath("1.jpg")));
}

TEST(OutputPlacement, AFailedWriteLeavesNothingAndSaysWhy) {
    QTemporaryDir dir;
    // Placement fails when the parent folder is missing. It creates nothing, not even that folder,
    // and returns its reason in `error`.
    const OutputFile r = placeOutputFile(dir.filePath("missing/0.jpg"), "bytes");
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(OutputPlacement, HostileFullResolutionNamesStayInsideTheFolder) {
    QTemporaryDir root;
    const QString folder = root.filePath("out");
    QDir().mkpath(folder);
    struct Case {
        QString tile, extension, name;
    };
    const Case cases[] = {
        {"3", "/../../evil.JPG", "3....evil.JPG"},
        {"4", "/etc/passwd", "4etcpasswd"},
        {"5", ".JPG", "5.JPG"},
        {"", "", "_"},
        {"", ".", "_."},
        {"..", "", "_.."},
    };
    // Each tile and extension pair is flattened into one name, which must also be where write
    // actually puts the file, directly in `folder`.
    for (const Case& c : cases) {
        const FetchedPhoto photo{QByteArrayView("master bytes"), true, c.extension, 0, 0};
        EXPECT_EQ(LibraryPhotoWriter::outputName(c.tile, photo, PhotoFileFormat::Jpeg), c.name);
        const OutputFile written =
            LibraryPhotoWriter::write(photo, PhotoFileFormat::Jpeg, folder, c.tile);
        ASSERT_TRUE(written) << written.error.toStdString();
        EXPECT_EQ(QFileInfo(written.path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    }
    // Any file outside "out/" would mean a name escaped the chosen folder.
    for (const QString& f : filesBelow(root.path()))
        EXPECT_TRUE(f.startsWith("out/")) << f.toStdString();
}
