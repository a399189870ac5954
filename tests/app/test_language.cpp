// The window in every shipped language: it takes the desktop's language when the settings name
// none, and every caption, status text and notice of every language fits the control that shows
// it. What cannot fit (a long album name on the status line) is cut with an ellipsis and shown
// whole as the control's hint.

#include "AppWorld.h"
#include "ShippedLanguages.h"

#include "app/FormMainUi.h"
#include "app/NoticePanel.h"
#include "browser/LoaderRules.h"
#include "controls/Button2.h"
#include "controls/IPTButton.h"
#include "controls/SunPanel.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"
#include "export/FrmReport.h"
#include "session/ConnectionStatus.h"
#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QFontMetrics>

namespace lumidrop::test {
namespace {

QString caption(QWidget* widget) {
    if (const auto* panel = qobject_cast<TSunPanel*>(widget))
        return panel->Caption();
    return widget ? widget->property("Caption").toString() : QStringLiteral("(missing)");
}

// A text with its placeholders filled as a phone would fill them.
QString filled(QString text) {
    return text.replace(QStringLiteral("%1"), QString::fromUtf8("Anna\u2019s iPhone"))
        .replace(QStringLiteral("%2"), QStringLiteral("90"))
        .replace(QStringLiteral("%3"), QStringLiteral("PasswordProtected"));
}

// The status line's texts that stand alone (no count or name is added to them).
const TextId kStatusTexts[] = {
    kTextWaitingForIPhone,  kTextNoImageInCamera, kTextNoImageInLibrary, kTextConnectedReading,
    kTextConnectionLost,    kTextCopyFinished,    kTextCopyTerminated,   kTextConnectorRestarting,
    kTextConnectorFailed,   kTextConnectCable,    kTextPhoneWaiting,     kTextUnlockPhone,
    kTextTapTrust,          kTextTrustDenied,     kTextPairingInvalid,   kTextMediaRefused,
    kTextServiceNotRunning, kTextPhoneStuck,      kTextNotAuthorized,    kTextChoosePhone,
    kTextPhotosInCamera,
};

// The notice panel's texts with the button each comes with.
const std::pair<TextId, std::optional<TextId>> kNotices[] = {
    {kTextServiceNotRunningNotice, kTextStartService},
    {kTextLockedNotice, std::nullopt},
    {kTextTrustPendingNotice, std::nullopt},
    {kTextTrustDeniedNotice, kTextTryAgain},
    {kTextPairingInvalidNotice, kTextPairAgain},
    {kTextMediaRefusedNotice, kTextTryAgain},
    {kTextStuckNotice, kTextTryAgain},
};

// A control's caption is drawn whole when it keeps no hint of ours: a cut one shows it whole.
void expectWhole(const QWidget& control, const QString& caption) {
    EXPECT_TRUE(control.toolTip().isEmpty())
        << control.objectName().toStdString() << ": \"" << caption.toStdString()
        << "\" does not fit and is cut";
}

TEST(Languages, EveryCaptionStatusAndNoticeFitsItsControl) {
    for (const QString& language : shippedLanguages()) {
        SCOPED_TRACE(language.toStdString());
        const LanguageTable texts = shippedTexts(language);
        QWidget form;
        FormMainUi ui;
        ui.setupLayout(&form, texts, QString());
        ui.setupMenus(&form);
        ui.applyCaptions(texts);
        for (const bool library : {true, false}) {
            ui.applyViewLook(viewLook(library), form.font());
            expectWhole(*ui.Buttonlibrary, ui.Buttonlibrary->caption());
            expectWhole(*ui.Buttoncamera, ui.Buttoncamera->caption());
        }
        EXPECT_EQ(ui.PanelSelect->drawnCaption(), ui.PanelSelect->Caption());
        for (const TextId& copy : {kTextCopy, kTextStop}) {
            ui.ButtonCopy->setCaption(texts.GetLangText(copy));
            expectWhole(*ui.ButtonCopy, ui.ButtonCopy->caption());
        }
        for (auto* box : {ui.GroupAlbum, ui.GroupBoxRes, ui.GroupBoxFF})
            expectWhole(*box, box->caption());
        for (auto* radio : form.findChildren<TXP_RadioBox*>())
            expectWhole(*radio, radio->caption());

        for (const TextId& status : kStatusTexts) {
            const QString text = filled(texts.GetLangText(status));
            ui.Notifier->setCaption(statusLineText(text));
            EXPECT_EQ(ui.Notifier->drawnCaption(), text)
                << "the status line cuts \"" << text.toStdString() << "\"";
            EXPECT_TRUE(ui.Notifier->toolTip().isEmpty());
        }

        TNoticePanel& notice = *ui.PanelInfo;
        const auto* title = notice.findChild<QLabel*>(QStringLiteral("PanelInfoTitle"));
        const auto* ok = notice.findChild<TButton2*>(QStringLiteral("ButtonInfoOK"));
        const auto* close = notice.findChild<TButton2*>(QStringLiteral("ButtonInfoCancel"));
        ASSERT_TRUE(title && ok && close);
        const auto expectNoticeFits = [&] {
            const QLabel& label = *title;
            const QRect needed =
                QFontMetrics(label.font())
                    .boundingRect(QRect(QPoint(0, 0), label.size()),
                                  Qt::AlignCenter | Qt::TextWordWrap, label.text());
            EXPECT_LE(needed.height(), label.height()) << label.text().toStdString();
            EXPECT_GE(QFontInfo(label.font()).pixelSize(), 8);
            for (const TButton2* button : {ok, close})
                if (button->isVisibleTo(&notice))
                    expectWhole(*button, button->caption());
        };
        for (const auto& [text, button] : kNotices) {
            ConnectionNotice shown;
            shown.action =
                button ? ConnectionNotice::Action::TryAgain : ConnectionNotice::Action::None;
            shown.text = filled(texts.GetLangText(text));
            shown.button = button ? texts.GetLangText(*button) : QString();
            notice.showConnectionNotice(shown);
            expectNoticeFits();
        }
        notice.showNotAuthorized();
        expectNoticeFits();

        TFormReport report(texts, {});
        const auto* reportCaption = report.findChild<QLabel*>(QStringLiteral("Label1"));
        ASSERT_TRUE(reportCaption);
        for (const bool stopped : {false, true}) {
            report.setStopped(stopped);
            EXPECT_LE(QFontMetrics(reportCaption->font()).horizontalAdvance(reportCaption->text()),
                      reportCaption->width())
                << reportCaption->text().toStdString();
        }
        for (const char* name : {"OpenDir", "CloseButton"}) {
            const auto* button = report.findChild<TIPTButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            expectWhole(*button, button->caption());
        }
    }
}

// What cannot fit is cut with an ellipsis and shown whole as the hint, which goes again once the
// text fits; a hint the window set for another purpose stays.
TEST(Languages, ATextTooLongIsCutAndShownWholeAsTheHint) {
    const LanguageTable texts = shippedTexts(QStringLiteral("de"));
    QWidget form;
    FormMainUi ui;
    ui.setupLayout(&form, texts, QString());
    ui.setupMenus(&form);
    ui.applyCaptions(texts);

    const QString album = QString::fromUtf8("12 Fotos im Album Sommerferien an der Nordsee");
    const QString wide = QStringLiteral("12 ") + QString::fromUtf8("写真 ").repeated(30);
    ui.Notifier->setCaption(wide);
    EXPECT_TRUE(ui.Notifier->drawnCaption().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(ui.Notifier->font()).horizontalAdvance(ui.Notifier->drawnCaption()),
              ui.Notifier->width());
    EXPECT_EQ(ui.Notifier->toolTip(), wide);
    ui.Notifier->setCaption(album.left(20));
    EXPECT_TRUE(ui.Notifier->toolTip().isEmpty());

    ui.GroupBoxRes->setCaption(QStringLiteral("Eine viel zu lange Überschrift für dieses Feld"));
    EXPECT_EQ(ui.GroupBoxRes->toolTip(), ui.GroupBoxRes->caption());
    ui.GroupBoxRes->setCaption(texts.GetLangText(kTextBackupResolution));
    EXPECT_TRUE(ui.GroupBoxRes->toolTip().isEmpty());

    // The Copy button's hint says why it is off; a caption that fits leaves it alone.
    ui.ButtonCopy->setToolTip(texts.GetLangText(kTextCopyNeedsIPhone));
    ui.ButtonCopy->setCaption(texts.GetLangText(kTextStop));
    EXPECT_EQ(ui.ButtonCopy->toolTip(), texts.GetLangText(kTextCopyNeedsIPhone));
    ui.ButtonCopy->setToolTip(QString());
    ui.ButtonCopy->setCaption(QStringLiteral("Kopieren und danach prüfen"));
    EXPECT_EQ(ui.ButtonCopy->toolTip(), ui.ButtonCopy->caption());
}

// With no language in the settings the window speaks the desktop's language when a file exists
// for it, and its web addresses follow; the settings keep no language of their own.
TEST(Languages, TheWindowTakesTheDesktopsLanguage) {
    AppWorld world;
    world.makeDevice();
    world.env.set("LANG", "de_DE.UTF-8");
    TFormMain& form = world.open();
    const LanguageTable german = shippedTexts(QStringLiteral("de"));
    EXPECT_EQ(caption(world.child<QWidget>("PanelSelect")), german.GetLangText(kTextFile));
    EXPECT_EQ(caption(world.child<QWidget>("Buttoncamera")), german.GetLangText(kTextCameraRoll));
    EXPECT_TRUE(waitFor(
        [&] { return world.statuses.contains(german.GetLangText(kTextConnectedReading)); }));
    form.close();
    EXPECT_EQ(world.storedSetting(QStringLiteral("LA")), QString());

    // A language of the user's own wins over the desktop's.
    world.setting(QStringLiteral("LA"), QStringLiteral("fr"));
    world.open();
    EXPECT_EQ(caption(world.child<QWidget>("PanelSelect")),
              shippedTexts(QStringLiteral("fr")).GetLangText(kTextFile));
}

}  // namespace
}  // namespace lumidrop::test
