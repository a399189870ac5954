/*
 * Exercises three groups of platform services. The per-user instance lock is checked inside one
 * process and against a second process, including takeover from a killed owner and refusal of an
 * unsafe runtime folder. Support-software detection runs under a fake system root chosen through
 * environment variables, which each case saves and restores. The shell helpers are checked to open
 * only web addresses and to start a program hidden in a given working folder.
 */
#include "TestSupport.h"
#include "platform/InstanceLock.h"
#include "platform/Shell.h"
#include "platform/SupportSoftware.h"

#include <QDir>
#include <QFileInfo>

using namespace lumidrop;
using lumidrop::test::Peer;
using lumidrop::test::pumpUntil;

namespace {

// The cases use the private runtime folder that RuntimeFolderTest prepares, through runtime_ and
// runtimePath.
class InstanceLockTest : public lumidrop::test::RuntimeFolderTest {};

TEST_F(InstanceLockTest, SecondLockFailsWhileTheFirstIsHeldAndWorksAfterRelease) {
    InstanceLock first;
    InstanceLock second;
    EXPECT_EQ(first.acquire(), InstanceLock::State::First);
    // While the first object holds the lock, a second object in the same process also counts as a
    // second instance.
    EXPECT_EQ(second.acquire(), InstanceLock::State::Second);
    // With no name given, the lock file in the runtime folder is named Orvell Lumidrop.lock.
    EXPECT_TRUE(QFileInfo::exists(runtimePath("Orvell Lumidrop.lock")));
    first.unlock();
    // After the first holder unlocks, the object that was refused can take the lock at once.
    EXPECT_TRUE(second.tryLock());
    EXPECT_TRUE(second.isLocked());
    // Another name is another lock.
    EXPECT_TRUE(InstanceLock("Other").tryLock());
}

TEST_F(InstanceLockTest, LockIsPerUserAcrossProcessesAndTakenOverFromADeadOwner) {
    Peer owner;
    // The peer prints first only after it holds the lock, so it owns the lock before this process
    // tries.
    ASSERT_EQ(owner.start({"lock", "Orvell Lumidrop"}), "first");
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(), InstanceLock::State::Second);
    owner.kill();  // its lock file stays behind
    ASSERT_TRUE(QFileInfo::exists(runtimePath("Orvell Lumidrop.lock")));
    // A lock file left behind does not block by itself; once its owner is dead, the lock is taken
    // over.
    EXPECT_EQ(lock.acquire(), InstanceLock::State::First);

    Peer late;
    // This process now holds the lock, so a fresh peer reports itself as second.
    EXPECT_EQ(late.start({"lock", "Orvell Lumidrop"}), "second");
}

TEST_F(InstanceLockTest, UnsafeRuntimeFolderFailsTheLock) {
    // Sets mode 0707, which makes the folder writable by others; the lock then fails and its error
    // names the required mode 0700.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::WriteOther |
                                               QFile::ExeOther);
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(), InstanceLock::State::Failed);
    EXPECT_TRUE(lock.errorString().contains("0700")) << lock.errorString().toStdString();
}

// A fake system root per case; the environment is restored afterwards.
class SupportSoftwareTest : public ::testing::Test {
protected:
    // Each variable's old value is saved before it is cleared, so no value from the outer
    // environment leaks into a case. The support root is then pointed at this case's temporary
    // folder.
    void SetUp() override {
        for (const char* name : {"LUMIDROP_SUPPORT_ROOT", "LUMIDROP_DEVICE"}) {
            saved_.append({name, qgetenv(name)});
            qunsetenv(name);
        }
        qputenv("LUMIDROP_SUPPORT_ROOT", QFile::encodeName(root_.path()));
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // qgetenv gives a null array for a variable that was unset, so such a variable is
            // removed again rather than set to an empty value.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // Creates an empty file under the fake root together with its parent folders. The executable
    // flag decides only the owner execute bit.
    void addFile(const QString& relative, bool executable) {
        const QString path = root_.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                            (executable ? QFile::ExeOwner : QFile::Permissions()));
    }

    QTemporaryDir root_;
    QList<std::pair<const char*, QByteArray>> saved_;
};

TEST_F(SupportSoftwareTest, BareSystemFailsAndAConfiguredFolderDeviceNeedsNothing) {
    // A usbmuxd without the execute bit, plus only the libusbmuxd library, is not enough for the
    // check to pass.
    addFile("usr/sbin/usbmuxd", false);  // not a program
    addFile("usr/lib/x86_64-linux-gnu/libusbmuxd.so.6", false);
    EXPECT_FALSE(checkSupportSoftware().installed);

    // Naming usb as the device still requires the support stack.
    qputenv("LUMIDROP_DEVICE", "usb");
    EXPECT_FALSE(checkSupportSoftware().installed);

    // A device given as a folder path needs no support software, and the connector then gets no
    // working folder.
    qputenv("LUMIDROP_DEVICE", "/home/someone/device folder");
    const SupportSoftwareCheck check = checkSupportSoftware();
    EXPECT_TRUE(check.installed);
    EXPECT_EQ(check.connectorWorkingFolder, QString());

    qunsetenv("LUMIDROP_DEVICE");
    // With the variable unset, an ini file whose Device line names a folder also counts as
    // installed.
    QTemporaryDir program;
    QFile ini(program.filePath("orvellpx.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("Device=/media/demo-device\n");
    ini.close();
    EXPECT_TRUE(checkSupportSoftware(ini.fileName()).installed);
}

TEST_F(SupportSoftwareTest, InstalledStackGivesTheConnectorsWorkingFolder) {
    // With only the libimobiledevice library present, the check passes. The connector's working
    // folder is then the library's folder, cleaned and ending in a slash.
    addFile("usr/lib/x86_64-linux-gnu/libimobiledevice-1.0.so.6", false);
    SupportSoftwareCheck check = checkSupportSoftware();
    EXPECT_TRUE(check.installed);
    EXPECT_EQ(check.connectorWorkingFolder,
              QDir::cleanPath(root_.filePath("usr/lib/x86_64-linux-gnu")) + "/");

    // Once an executable usbmuxd is present as well, the working folder comes back empty.
    addFile("usr/sbin/usbmuxd", true);
    check = checkSupportSoftware();
    EXPECT_TRUE(check.installed);
    EXPECT_EQ(check.connectorWorkingFolder, QString());
}

TEST(Shell, OnlyWebAddressesAreOpened) {
    const struct {
        const char* address;
        bool openable;
    } cases[] = {
        {"http://www.example.com/help.html", true},
        {"HTTPS://www.example.com/update?a=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"smb://server/share", false},
        {"http://", false},
        {"www.example.com", false},
        {"", false},
    };
    // Only http and https with a host pass, and the scheme is matched regardless of case. An empty
    // host, a missing scheme, any other scheme and empty input are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(isOpenableAddress(QUrl(c.address, QUrl::StrictMode)), c.openable) << c.address;
    // openAddress refuses a file URL and a bare program path, and openFolder fails for a folder
    // that does not exist.
    EXPECT_FALSE(openAddress("file:///etc/passwd"));
    EXPECT_FALSE(openAddress("/usr/bin/xterm"));
    EXPECT_FALSE(openFolder(QDir::tempPath() + "/no such folder here"));
}

TEST(Shell, LaunchHiddenStartsTheProgramInItsWorkingFolder) {
    lumidrop::test::ensureApplication();
    QTemporaryDir folder;
    // The peer's cwd mode writes its working folder into cwd.txt.part and then renames it. Once
    // cwd.txt exists, its content is therefore complete.
    ASSERT_TRUE(launchHidden(lumidrop::test::peerProgram(), "cwd", folder.path()));
    const QString written = folder.filePath("cwd.txt");
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(written); }));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Canonical paths are compared so that symbolic links in the temporary path do not cause a
    // mismatch.
    EXPECT_EQ(QFileInfo(QString::fromUtf8(file.readAll())).canonicalFilePath(),
              QFileInfo(folder.path()).canonicalFilePath());

    // Launching fails both for a program that does not exist and for a working folder that does
    // not exist.
    EXPECT_FALSE(launchHidden(folder.filePath("no-such-program"), "ShellExecute", {}));
    EXPECT_FALSE(launchHidden(lumidrop::test::peerProgram(), "cwd", folder.filePath("missing")));
}

}  // namespace
