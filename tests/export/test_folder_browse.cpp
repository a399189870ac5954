// The folder picker, answered by the test, and the real dialog it opens.
#include "FakeHost.h"

#include "export/FolderBrowse.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

// The chooser set below stands in for the dialog, so Execute is answered by the test's `answer`
// and never opens a window.
TEST(FolderBrowse, DefaultsAndAnsweredChoices) {
    TBrowseForFolder browse;
    EXPECT_EQ(browse.Caption, "Select Folder");
    EXPECT_EQ(browse.StatusText, "Plase select folder");

    QString seenFolder, seenCaption;
    std::optional<QUrl> answer;
    // The chooser receives the current FolderName and the Caption. Its returned optional is the
    // user's answer, and an empty optional plays Cancel.
    browse.setChooser([&](const QString& folder, const QString& caption) {
        seenFolder = folder;
        seenCaption = caption;
        return answer;
    });
    browse.FolderName = "/home/u/Pictures";

    // Cancel leaves the folder as it was.
    EXPECT_FALSE(browse.Execute());
    EXPECT_EQ(seenFolder, "/home/u/Pictures");
    EXPECT_EQ(seenCaption, "Select Folder");
    EXPECT_EQ(browse.FolderName, "/home/u/Pictures");

    struct Case {
        QUrl chosen;
        QString folder, display;
    };
    // A local file gives its path and last path segment, and the root shows as "/". A URL with no
    // local path leaves FolderName empty and shows the whole URL.
    const Case cases[] = {
        {QUrl::fromLocalFile("/media/card/Photos"), "/media/card/Photos", "Photos"},
        {QUrl::fromLocalFile("/"), "/", "/"},
        {QUrl::fromLocalFile("//server/share"), "//server/share", "share"},
        // No path on this computer: the job refuses an empty folder name.
        {QUrl("smb://server/share"), "", "smb://server/share"},
        {QUrl("trash:/"), "", "trash:/"},
    };
    for (const Case& c : cases) {
        answer = c.chosen;
        // Execute reports true for any chosen URL, even one with no local path. Refusing that
        // choice is left to the copy job, as the next test shows.
        EXPECT_TRUE(browse.Execute());
        EXPECT_EQ(browse.FolderName, c.folder) << c.chosen.toString().toStdString();
        EXPECT_EQ(browse.DisplayName, c.display) << c.chosen.toString().toStdString();
    }
}

TEST(FolderBrowse, ARemoteChoiceIsRefusedByTheJob) {
    // The window's picker step: FolderName := FSavePath, Execute, the new FolderName.
    struct PickerHost : FakeHost {
        TBrowseForFolder browse;
        // Routes the window's picker step through chooseOutputFolder with this browse object, so
        // the chooser set below decides the answer.
        std::optional<QString> chooseFolder(const QString& pre) override {
            return chooseOutputFolder(browse, pre);
        }
    } host;
    host.browse.setChooser([](const QString&, const QString&) {
        return std::optional<QUrl>(QUrl("sftp://host/photos"));
    });
    host.save = "/previous";
    host.select({1});
    CopyJob job(host, host, host);
    host.attach(job);
    // The sftp choice leaves an empty folder name, so the job does not start. It posts exactly one
    // message and leaves host.save as it was.
    job.CopyOutPhotoClick();
    EXPECT_FALSE(job.copying());
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains("not a folder on this computer"));
    EXPECT_EQ(host.save, "/previous");
}

TEST(FolderBrowse, TheRealDialogOpensOnTheFolderInDirectoryMode) {
    QTemporaryDir dir;
    TBrowseForFolder browse;
    browse.FolderName = dir.path();
    bool seen = false;
    // The zero-delay callback only runs once an event loop turns, so Execute must spin one while
    // the dialog is open or `seen` would stay false.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), "Select Folder");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            // Both sides are canonicalized because the temporary directory may be reached through
            // a symbolic link.
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
            dialog->reject();
        }
    });
    // Rejecting the dialog counts as Cancel, so FolderName keeps the folder it opened on.
    EXPECT_FALSE(browse.Execute());
    EXPECT_TRUE(seen);
    EXPECT_EQ(browse.FolderName, dir.path());
}
