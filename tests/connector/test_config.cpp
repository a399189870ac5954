/*
 * Checks which device setting chooseDevice picks for a program folder, and what makeDeviceSource
 * builds from it. With no environment variable and no orvellpx.ini the setting is "usb". The ini's
 * Device entry overrides that, and LUMIDROP_DEVICE overrides the ini.
 */
#include "DeviceFixture.h"
#include "connector/ConnectorConfig.h"
#include "connector/FolderDeviceSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

TEST(ConnectorConfig, EnvironmentOverridesTheIniWhichOverridesUsb) {
    QTemporaryDir program;
    const QString folder = program.path() + "/";
    // Cleared first so a value from the test's own environment cannot decide the first check.
    qunsetenv("LUMIDROP_DEVICE");
    EXPECT_EQ(chooseDevice(folder).setting, "usb");

    writeFile(folder + "orvellpx.ini", "[General]\nDevice=demo-device\n");
    const DeviceChoice fromIni = chooseDevice(folder);
    EXPECT_EQ(fromIni.setting, "demo-device");
    // A relative folder counts from the program's folder.
    const auto source = makeDeviceSource(fromIni);
    const auto* folderSource = dynamic_cast<FolderDeviceSource*>(source.get());
    ASSERT_TRUE(folderSource);
    EXPECT_EQ(folderSource->root(), program.path() + "/demo-device");

    qputenv("LUMIDROP_DEVICE", "usb");
    EXPECT_EQ(chooseDevice(folder).setting, "usb");
    EXPECT_FALSE(dynamic_cast<FolderDeviceSource*>(makeDeviceSource(chooseDevice(folder)).get()));
    qunsetenv("LUMIDROP_DEVICE");
}

}  // namespace
