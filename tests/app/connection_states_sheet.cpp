// Draws docs/connection-states.png: the real window in each connection state, over the real
// connector and the simulated phone, on the offscreen platform. Not part of the test suite (it
// takes a minute); run it after changing what a state shows:
//
//   LUMIDROP_SHEET=docs/connection-states.png build/bin/connection_states_sheet
//
// Each picture is taken the moment the window shows the state (its status line changes), so
// nothing later can stand in for it.
#include "AppWorld.h"

#include "app/NoticePanel.h"
#include "app/PhoneChooser.h"
#include "platform/SupportSoftware.h"

#include <QMessageBox>
#include <QPainter>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

const QString kAnna = "00008030-000A11CE0000A001";
const QString kBen = "00008030-000B0B000000B002";
const QString kAnnasName = QString::fromUtf8("Anna\u2019s iPhone");

struct Shot {
    QString title;  // the state
    QString hint;   // what the user does
    QImage picture;
};

// A dialog drawn over the middle of the window's picture, as the desktop shows it.
QImage withDialog(QImage window, QWidget& dialog) {
    if (!dialog.isVisible())
        dialog.adjustSize();
    const QImage box = dialog.grab().toImage();
    QPainter p(&window);
    const QPoint at((window.width() - box.width()) / 2, (window.height() - box.height()) / 2);
    p.fillRect(QRect(at + QPoint(4, 4), box.size()), QColor(0, 0, 0, 70));  // its shadow
    p.drawImage(at, box);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawRect(QRect(at, box.size()).adjusted(0, 0, -1, -1));
    return window;
}

// Opens the window on a phone set up by `setup`, and takes its picture the first time the status
// line says `status` (and the notice, when one is awaited, shows).
// The window as a user has it: the maker's address in its corner, no update check run.
void asAUserHasIt(AppWorld& world) {
    world.env.unset("LUMIDROP_WEB_BASE");
    world.setting("AutoUpdateCheck", 0);
}

QImage shoot(const QString& status, const std::function<void(AppWorld&)>& setup,
             const std::function<void(AppWorld&)>& then = {}) {
    AppWorld world;
    asAUserHasIt(world);
    world.makeDevice();
    setup(world);
    QImage picture;
    TFormMain& form = world.open();
    const auto take = [&] {
        if (picture.isNull() && form.statusText() == status)
            picture = form.grab().toImage();
    };
    world.onStatus = [&](const QString&) {
        // The notice of a state comes with its status line; both are drawn once the window
        // has had its turn.
        QTimer::singleShot(50, &form, take);
    };
    take();
    if (!waitFor([&] { return !picture.isNull(); }, 120000))
        ADD_FAILURE() << "never showed " << status.toStdString() << "; last "
                      << world.lastStatus().toStdString();
    if (then)
        then(world);
    return picture;
}

QImage sheet(const QList<Shot>& shots) {
    // The part of the window where the states show: the status line at the top, the notice and
    // the dialogs over the grid; large enough to read.
    const QRect kPart(0, 0, 836, 420);
    constexpr int kColumns = 2;
    constexpr int kTileWidth = 700;
    constexpr int kTileHeight = 352;
    constexpr int kCaption = 44;
    constexpr int kMargin = 24;
    const int rows = int((shots.size() + kColumns - 1) / kColumns);
    QImage page(kMargin + kColumns * (kTileWidth + kMargin),
                kMargin + 40 + rows * (kTileHeight + kCaption + kMargin), QImage::Format_RGB32);
    page.fill(QColor(0xF4, 0xF5, 0xF7));
    QPainter p(&page);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont heading(QStringLiteral("DejaVu Sans"));
    heading.setPixelSize(20);
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(QColor(0x1F, 0x2A, 0x37));
    p.drawText(QRect(kMargin, 12, page.width() - 2 * kMargin, 36), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Orvell Lumidrop: connecting an iPhone, state by state"));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(14);
    title.setBold(true);
    QFont hint(QStringLiteral("DejaVu Sans"));
    hint.setPixelSize(12);
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const int x = kMargin + int(i % kColumns) * (kTileWidth + kMargin);
        const int y = kMargin + 40 + int(i / kColumns) * (kTileHeight + kCaption + kMargin);
        p.setFont(title);
        p.setPen(QColor(0x1F, 0x2A, 0x37));
        p.drawText(QRect(x, y, kTileWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(i + 1) + QStringLiteral(". ") + shots[i].title);
        p.setFont(hint);
        p.setPen(QColor(0x4A, 0x55, 0x68));
        p.drawText(QRect(x, y + 20, kTileWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   shots[i].hint);
        const QRect tile(x, y + kCaption, kTileWidth, kTileHeight);
        p.drawImage(tile, shots[i].picture.copy(kPart).scaled(tile.size(), Qt::KeepAspectRatio,
                                                              Qt::SmoothTransformation));
        p.setPen(QColor(0xB0, 0xB6, 0xC0));
        p.drawRect(tile.adjusted(0, 0, -1, -1));
    }
    return page;
}

TEST(ConnectionStatesSheet, Draw) {
    QList<Shot> shots;
    const auto phone = [](QStringList options, QStringList before = {}) {
        return [options, before](AppWorld& world) {
            SimulatedIphone& p =
                world.usePhone(QStringList{"--udid", kAnna, "--name", kAnnasName} + options);
            ASSERT_TRUE(p.isReady());
            for (const QString& command : before) ASSERT_TRUE(p.command(command));
        };
    };

    {
        // No USB stack: the message the window shows, over it.
        AppWorld world;
        asAUserHasIt(world);
        world.withoutUsbStack();
        world.env.set("LUMIDROP_DEVICE", "usb");
        TFormMain& form = world.open();
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Orvell Lumidrop"),
                        QString::fromLatin1(kSupportSoftwareMissingText), QMessageBox::Ok);
        shots << Shot{"No USB support installed", "Install usbmuxd and libimobiledevice",
                      withDialog(form.grab().toImage(), box)};
    }
    shots << Shot{"usbmuxd not running", "Start the iPhone service",
                  shoot("iPhone service (usbmuxd) is not running", phone({"--no-usbmuxd"}))};
    shots << Shot{"No phone found", "Connect the iPhone with a data cable",
                  shoot("Connect your iPhone with a data cable", phone({"--unplugged"}))};
    shots << Shot{
        "Phone getting ready", "Wait; it goes on by itself",
        shoot("iPhone found, waiting for it to be ready...", phone({"--slow-lockdown", "3600"}))};
    shots << Shot{"Phone stuck past the wait limit", "Unplug, restart, plug in, Try Again",
                  shoot("iPhone does not answer", [&](AppWorld& world) {
                      world.setting("PhoneWaitLimit", 2);
                      phone({"--slow-lockdown", "3600"})(world);
                  })};
    shots << Shot{"Locked with a passcode", "Unlock the iPhone; it goes on by itself",
                  shoot("Unlock your iPhone", phone({"--untrusted", "--locked"}))};
    shots << Shot{"Waiting for Trust", "Tap Trust on the iPhone; it goes on by itself",
                  shoot("Tap Trust on your iPhone", phone({"--untrusted"}))};
    shots << Shot{"Trust refused", "Try Again, then tap Trust",
                  shoot("iPhone did not trust this computer", phone({"--untrusted"}, {"deny"}))};
    shots << Shot{"Pairing no longer valid on the phone", "Pair Again, then tap Trust",
                  shoot("iPhone no longer knows this computer", phone({}, {"untrust"}))};
    shots << Shot{"Media service refused", "Restart the iPhone, then Try Again",
                  shoot("iPhone refused access to its photos", phone({}, {"refuse-media on"}))};
    {
        QImage picture;
        // The first phone is served meanwhile; the chooser stays until the user answers.
        shoot(
            "Photos in iPhone Camera.",
            [&](AppWorld& world) {
                const QString bens = world.root.path() + "/ben";
                world.makeDevice({}, bens);
                ASSERT_TRUE(world
                                .usePhone({"--udid", kAnna, "--name", kAnnasName, "--also", kBen,
                                           "Ben's iPhone", bens})
                                .isReady());
            },
            [&](AppWorld& world) {
                TPhoneChooser* chooser = nullptr;
                ASSERT_TRUE(waitFor([&] {
                    chooser = world.form->findChild<TPhoneChooser*>("PhoneChooser");
                    return chooser && chooser->labels() ==
                                          QStringList({kAnnasName, QStringLiteral("Ben's iPhone")});
                }));
                EXPECT_TRUE(world.statuses.contains("Several iPhones: choose one"));
                picture = withDialog(world.form->grab().toImage(), *chooser);
            });
        shots << Shot{"Two iPhones", "Choose one; the choice is kept", picture};
    }
    shots << Shot{"Connected", "The phone's name, then its photos",
                  shoot(kAnnasName + " connected, reading data...", phone({}))};

    const QImage page = sheet(shots);
    QString out = qEnvironmentVariable("LUMIDROP_SHEET");
    if (out.isEmpty())
        out = binDir() + "/connection-states.png";
    ASSERT_TRUE(page.save(out));
    std::printf("wrote %s (%dx%d)\n", qPrintable(out), page.width(), page.height());
}

}  // namespace
