// The update check through the main window, against a real HTTP server on 127.0.0.1.
#include "AppWorld.h"

#include "update/UpdateSettings.h"

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

QString unscramble(const QString& hex) {
    const UpdateKey key = UpdateSettings::kDefaultKey;
    QString text;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        text += QChar(quint8(hex.mid(i, 2).toUInt(nullptr, 16)) ^ key[std::size_t((i / 2) % 8)]);
    return text;
}

// The query of an update address (or request target) "...update.php??=HEX".
QString queryOf(const QString& address) {
    const qsizetype at = address.indexOf(
        "update.php?"
        "?=");
    return at < 0 ? QString() : unscramble(address.mid(at + 13));
}

QByteArray reply(const QStringList& lines) {
    return lines.join("\r\n").toUtf8() + "\r\n";
}

class UpdateCheck : public ::testing::Test {
protected:
    // Opens the window with the server answering `body`, and waits for the connector (so that
    // a window that closes has one to stop).
    TFormMain& openWithReply(const QStringList& lines) {
        world.makeDevice();
        world.web.status = 200;
        world.web.body = reply(lines);
        TFormMain& form = world.open();
        EXPECT_TRUE(waitFor([&] { return world.connectorSockets().size() == 1; }));
        return form;
    }

    QLabel* label3() { return world.child<QLabel>("Label3"); }
    QWidget* panel() { return world.child<QWidget>("PanelInfo"); }

    AppWorld world;
};

TEST_F(UpdateCheck, SixLinesChangeTheLinkLabelOnly) {
    const QString news = world.web.base() + "news.html";
    TFormMain& form =
        openWithReply({"0", "0", "Version 2 is out", news, "Get it now", world.web.base() + "dl"});
    EXPECT_EQ(label3()->text(), world.web.base());  // the base address until the reply
    ASSERT_TRUE(waitFor([&] { return label3()->text() == "Version 2 is out"; }));

    ASSERT_EQ(world.web.targets.size(), 1);
    EXPECT_EQ(world.web.methods[0], "GET");
    const QString query = queryOf(QString::fromLatin1(world.web.targets[0]));
    EXPECT_TRUE(query.startsWith("a1=a&a2=t&a3=4&a4=")) << query.toStdString();
    EXPECT_TRUE(query.endsWith("?&a5=1&a6=&a7=&a8=en")) << query.toStdString();
    EXPECT_TRUE(query.contains("orvellpx*")) << query.toStdString();
    EXPECT_FALSE(query.contains("test_app")) << query.toStdString();

    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(label3(), Qt::LeftButton);
    EXPECT_EQ(world.ui->addresses, QStringList{news});
}

TEST_F(UpdateCheck, AnOfferIsShownAndOkOpensTheDownloadAndCloses) {
    const QString download = world.web.base() + "download.html";
    TFormMain& form =
        openWithReply({"1", "0", "News", world.web.base(), "Version 2 is ready", download});
    ASSERT_TRUE(waitFor([&] { return panel()->isVisible(); }));
    EXPECT_EQ(form.panelInfoType(), 1);
    EXPECT_EQ(world.child<QLabel>("PanelInfoTitle")->text(), "Version 2 is ready");
    auto* ok = world.child<QWidget>("ButtonInfoOK");
    EXPECT_EQ(ok->property("Caption").toString(), "Ok");
    EXPECT_EQ(world.child<QWidget>("ButtonInfoCancel")->property("Caption").toString(),
              "Remind Me Later");
    EXPECT_TRUE(world.ui->addresses.isEmpty());

    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(world.ui->addresses, QStringList{download});
    EXPECT_FALSE(form.isVisible());
    // Closed the ordinary way: the connector was stopped.
    EXPECT_TRUE(world.connectorSockets().isEmpty());
}

TEST_F(UpdateCheck, AddressesThatAreNotWebAddressesAreNeverOpened) {
    TFormMain& form = openWithReply(
        {"1", "0", "Click me", "javascript:alert(1)", "Version 2", "javascript:alert(2)"});
    // The reply is handled in one step: the link is set by the handler that would show the offer.
    ASSERT_TRUE(waitFor([&] { return label3()->text() == "Click me"; }));
    // No offer without a download address it could open; the label opens nothing.
    EXPECT_FALSE(panel()->isVisible());
    QTest::mouseClick(label3(), Qt::LeftButton);
    EXPECT_TRUE(world.ui->addresses.isEmpty()) << world.ui->addresses.join("\n").toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(world.logText().contains("UpdateReply:")) << world.logText().toStdString();
}

TEST_F(UpdateCheck, ARequiredUpdateSaysSoOpensTheManualCheckAndCloses) {
    TFormMain& form = openWithReply({"0", "1", "News", world.web.base(), "", ""});
    ASSERT_TRUE(waitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(world.ui->messages, QStringList{"You Must Download New Version, Click Ok to Start."});
    ASSERT_EQ(world.ui->addresses.size(), 1);
    EXPECT_TRUE(world.ui->addresses[0].startsWith(world.web.base() + "update.php?"
                                                                     "?="));
    EXPECT_TRUE(queryOf(world.ui->addresses[0]).startsWith("a1=a&a2=w&a3=4&a4="));
    EXPECT_TRUE(world.connectorSockets().isEmpty());
}

// Help: the title bar's "?", F1 and the report's help button lead to the maker's page when it
// answers, else to the page shipped with the program; the placeholder host is never asked.
class Help : public ::testing::Test {
protected:
    TFormMain& open() {
        // No update check: the only requests the server sees are Help's.
        const QString store = world.config + "/orvell-lumidrop/settings.json";
        QDir().mkpath(QFileInfo(store).absolutePath());
        writeFile(store, R"({"AutoUpdateCheck": 0})");
        return world.open();
    }
    // Asks for help in each of the three ways; each must lead where `opened` says.
    void askEachWay(TFormMain& form, const std::function<QStringList()>& opened) {
        auto* report = form.findChild<TFormReport*>("FormReport");
        ASSERT_TRUE(report);
        const std::function<void()> ways[] = {
            [&] { QTest::mouseClick(world.child<QWidget>("XP_ButtonSmall2"), Qt::LeftButton); },
            [&] { QTest::keyClick(&form, Qt::Key_F1); },
            [&] {
                report->show();
                QTest::mouseClick(report->findChild<QWidget*>("IPTButtonSmall3"), Qt::LeftButton);
                report->hide();
            },
        };
        int asked = 0;
        for (const auto& way : ways) {
            way();
            ++asked;
            ASSERT_TRUE(waitFor([&] { return opened().size() == asked; }, 10000)) << asked;
        }
    }
    QString shipped() const { return QDir(binDir()).absoluteFilePath("docs/help.html"); }

    AppWorld world;
};

TEST_F(Help, TheMakersPageWhenItAnswers) {
    world.web.status = 200;
    world.web.body = "<html>help</html>";
    world.web.contentType = "text/html";
    TFormMain& form = open();
    askEachWay(form, [&] { return world.ui->addresses; });
    const QString page = world.web.base() + "how-to-transfer-photo-from-iphone-to-computer.html";
    EXPECT_EQ(world.ui->addresses, QStringList(3, page));
    EXPECT_TRUE(world.ui->locals.isEmpty());
    EXPECT_EQ(world.web.methods, QList<QByteArray>(3, "HEAD"));
}

TEST_F(Help, TheShippedPageWhenTheMakersPageCannotBeReached) {
    const struct {
        HttpTestServer::Mode mode;
        int status;
    } servers[] = {{HttpTestServer::Mode::Answer, 404}, {HttpTestServer::Mode::Reset, 200}};
    for (const auto& server : servers) {
        SCOPED_TRACE(server.status);
        world.web.mode = server.mode;
        world.web.status = server.status;
        world.ui->locals.clear();
        TFormMain& form = open();
        askEachWay(form, [&] { return world.ui->locals; });
        EXPECT_EQ(world.ui->locals, QStringList(3, shipped()));
        EXPECT_TRUE(world.ui->addresses.isEmpty());
        world.form.reset();
    }
    EXPECT_TRUE(QFile(shipped()).open(QIODevice::ReadOnly));
    EXPECT_TRUE(readFile(shipped()).contains("Using a real iPhone"));
}

TEST_F(Help, TheShippedPageAtOnceForThePlaceholderHost) {
    world.env.unset("LUMIDROP_WEB_BASE");
    TFormMain& form = open();
    EXPECT_TRUE(
        world.child<QWidget>("XP_ButtonSmall2")->toolTip().contains("orvell-lumidrop.example"));
    QTest::mouseClick(world.child<QWidget>("XP_ButtonSmall2"), Qt::LeftButton);
    EXPECT_EQ(world.ui->locals, QStringList{shipped()});
    askEachWay(form, [&] { return world.ui->locals.mid(1); });
    EXPECT_TRUE(world.ui->addresses.isEmpty());
    EXPECT_TRUE(world.web.targets.isEmpty());
}

}  // namespace
