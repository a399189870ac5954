// The Options dialog shows the stored choices, gives back the ones made, and keeps them in the
// settings file only when they are confirmed.
#include "common/TestFiles.h"
#include "export/OptionsDialog.h"
#include "shell/LanguageText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;

namespace {

QAbstractButton* button(QWidget& dialog, const QString& name) {
    return dialog.findChild<QAbstractButton*>(name);
}

TEST(OptionsDialog, ShowsAndGivesBackEveryChoice) {
    const LanguageTable texts;
    const ImportOptions all[] = {
        {},
        {OutputNames::DateTime, OutputFolders::Year, false, false},
        {OutputNames::AsOnPhone, OutputFolders::YearMonth, true, false},
        {OutputNames::DateTime, OutputFolders::Album, true, true},
    };
    for (const ImportOptions& options : all) {
        TOptionsDialog dialog(texts, options);
        EXPECT_TRUE(button(dialog, QStringLiteral("Names%1").arg(int(options.names)))->isChecked());
        EXPECT_TRUE(
            button(dialog, QStringLiteral("Folders%1").arg(int(options.folders)))->isChecked());
        EXPECT_EQ(button(dialog, "ConvertHeic")->isChecked(), options.convertHeicToJpeg);
        EXPECT_EQ(button(dialog, "KeepLocation")->isChecked(), options.keepLocation);
        // What a HEIC's JPEG keeps is a choice of converted copies only.
        EXPECT_EQ(button(dialog, "KeepLocation")->isEnabled(), options.convertHeicToJpeg);
        EXPECT_EQ(dialog.options(), options);
    }
    // The defaults as the user sees them, and a choice made by clicking.
    TOptionsDialog dialog(texts, {});
    EXPECT_EQ(button(dialog, "Names0")->text(), "As on the phone (IMG_0001.HEIC)");
    EXPECT_EQ(button(dialog, "ConvertHeic")->text(), "Convert HEIC to JPEG");
    EXPECT_FALSE(button(dialog, "ConvertHeic")->isChecked());
    button(dialog, "Names1")->click();
    button(dialog, "Folders3")->click();
    // Off by default, and the dialog says what the JPEG keeps then.
    EXPECT_EQ(button(dialog, "KeepLocation")->text(),
              "Keep the location (GPS) and the author in the JPEG");
    EXPECT_FALSE(button(dialog, "KeepLocation")->isChecked());
    EXPECT_EQ(dialog.findChild<QLabel*>("KeepLocationNote")->text(),
              "Off by default: the JPEG then keeps only the photo's date and camera.");
    button(dialog, "ConvertHeic")->click();
    EXPECT_EQ(dialog.options(),
              (ImportOptions{OutputNames::DateTime, OutputFolders::Album, true, false}));
    EXPECT_TRUE(button(dialog, "KeepLocation")->isEnabled());
    button(dialog, "KeepLocation")->click();
    EXPECT_TRUE(dialog.options().keepLocation);
}

TEST(OptionsDialog, OkKeepsTheChoicesCancelDropsThem) {
    QTemporaryDir dir;
    const QString store = dir.filePath("settings.json");
    const LanguageTable texts;
    QStringList log;
    QWidget owner;
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QPointer<TOptionsDialog> dialog = TOptionsDialog::editSettings(
            &owner, texts, store, [&](const QString& line) { log << line; });
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());  // shown without waiting in the caller
        button(*dialog, "Folders2")->click();
        auto* buttons = dialog->findChild<QDialogButtonBox*>("Buttons");
        buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);  // gone once closed
        EXPECT_EQ(ImportSettings::read(store).folders,
                  ok ? OutputFolders::YearMonth : OutputFolders::None);
    }
    EXPECT_EQ(log, QStringList());

    // A settings file that cannot be written: the choice is logged as not saved.
    QPointer<TOptionsDialog> dialog =
        TOptionsDialog::editSettings(&owner, texts, "/proc/orvell-lumidrop/settings.json",
                                     [&](const QString& line) { log << line; });
    dialog->findChild<QDialogButtonBox*>("Buttons")->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("Options:The options could not be saved"))
        << log[0].toStdString();
}

}  // namespace
