// What the desktop cannot open (no browser, no file manager, no viewer: a desktop without
// xdg-open) is said to the user, with the address or the folder to open or copy by hand.

#include "AppWorld.h"

#include "app/UserInteraction.h"
#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QAction>

namespace lumidrop::test {
namespace {

// The desktop's dialogs with the message box answered: what it was asked to say.
class ToldInteraction : public DesktopInteraction {
public:
    QStringList told;
    void message(QWidget*, const QString& text) override { told << text; }
};

// On the offscreen platform the desktop opens nothing, as a desktop without xdg-open: each thing
// asked for is said with where it is, in the window's language.
TEST(DesktopOpen, WhatTheDesktopCannotOpenIsShownToTheUser) {
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("help.html"));
    writeFile(page, "<html></html>");
    ToldInteraction desktop;
    desktop.openAddress(QStringLiteral("http://www.orvell-lumidrop.example/help.html"));
    EXPECT_FALSE(desktop.openLocal(dir.path()));
    EXPECT_FALSE(desktop.openLocal(page));
    ASSERT_EQ(desktop.told.size(), 3);
    EXPECT_EQ(desktop.told[0], QString(kTextNoBrowser.def.toString() +
                                       "\n\nhttp://www.orvell-lumidrop.example/help.html"));
    EXPECT_EQ(desktop.told[1], QString(kTextNoFileManager.def.toString() + "\n\n" + dir.path()));
    EXPECT_EQ(desktop.told[2], QString(kTextNoDocumentViewer.def.toString() + "\n\n" + page));

    // Nothing is said of what is never opened: a missing file, an address that is not the web's.
    desktop.told.clear();
    EXPECT_FALSE(desktop.openLocal(dir.filePath(QStringLiteral("missing"))));
    desktop.openAddress(QStringLiteral("file:///etc/passwd"));
    EXPECT_TRUE(desktop.told.isEmpty());

    // In the window's language.
    QStringList lines(kTextNoFileManager.id + 1);
    lines[kTextNoFileManager.id] = QString::fromUtf8("Kein Dateimanager. Der Ordner liegt hier:");
    const QString file = dir.filePath(QStringLiteral("de.lng"));
    writeFile(file, "\xEF\xBB\xBF" + lines.join(QLatin1Char('\n')).toUtf8());
    LanguageTable german;
    ASSERT_TRUE(german.LoadLanguageFile(file));
    desktop.useTexts(german);
    desktop.openLocal(dir.path());
    EXPECT_EQ(desktop.told,
              QStringList{lines[kTextNoFileManager.id] + QStringLiteral("\n\n") + dir.path()});
}

// The window's Help and Check Update on a desktop that opens nothing: the user is told, with the
// help page's place and the update page's address.
TEST(DesktopOpen, HelpAndCheckUpdateSayWhatTheyCouldNotOpen) {
    AppWorld world;
    world.makeDevice();
    auto desktop = std::make_shared<ToldInteraction>();
    MainWindowPlaces places = world.places();
    places.interaction = desktop;
    TFormMain form(places);
    form.show();
    form.findChild<QAction*>(QStringLiteral("Help1"))->trigger();
    ASSERT_TRUE(waitFor([&] { return !desktop->told.isEmpty(); }));
    EXPECT_TRUE(desktop->told[0].startsWith(kTextNoDocumentViewer.def.toString()));
    EXPECT_TRUE(desktop->told[0].endsWith(QStringLiteral("/docs/help.html")))
        << desktop->told[0].toStdString();

    desktop->told.clear();
    form.findChild<QAction*>(QStringLiteral("CheckUpdate1"))->trigger();
    ASSERT_EQ(desktop->told.size(), 1);
    EXPECT_TRUE(desktop->told[0].startsWith(kTextNoBrowser.def.toString()));
    EXPECT_TRUE(desktop->told[0].contains(world.web.base() + QStringLiteral("update.php")))
        << desktop->told[0].toStdString();
    form.close();
}

// "Start the iPhone service" where it cannot be started from the window: a system without
// systemd, or systemctl refusing. Each says why, and the command that starts it by hand.
TEST(DesktopOpen, AServiceThatCannotBeStartedSaysWhyAndHow) {
    QTemporaryDir root;
    ScopedEnvironment env;
    env.set("LUMIDROP_SUPPORT_ROOT", root.path());
    // A systemctl that refuses, as polkit does when the password is not given.
    const QString bin = root.filePath("bin");
    QDir().mkpath(bin);
    writeFile(bin + "/systemctl",
              "#!/bin/sh\necho 'Failed to start usbmuxd.service: Access denied' >&2\nexit 1\n");
    QFile::setPermissions(bin + "/systemctl", QFile::ReadOwner | QFile::ExeOwner);
    env.set("PATH", bin);
    const struct {
        const char* what;
        bool systemd;
        QString reason;
        QString byHand;
    } cases[] = {
        {"no systemd", false, "this system does not run systemd", "sudo usbmuxd"},
        {"systemctl refuses", true, "systemctl: Failed to start usbmuxd.service: Access denied",
         "sudo systemctl start usbmuxd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.systemd)
            QDir().mkpath(root.filePath("run/systemd/system"));
        DesktopInteraction desktop;
        QObject context;
        std::optional<UserInteraction::ServiceNotStarted> told;
        desktop.startDeviceService(
            &context, [&](const UserInteraction::ServiceNotStarted& why) { told = why; });
        EXPECT_FALSE(told);  // said later, never inside the click's handler
        ASSERT_TRUE(waitFor([&] { return told.has_value(); }));
        EXPECT_EQ(told->reason, c.reason);
        EXPECT_EQ(told->byHand, c.byHand);
    }
}

}  // namespace
}  // namespace lumidrop::test
