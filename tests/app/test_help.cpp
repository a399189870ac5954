// The help that ships with the programs: the help page (in English and in each language it is
// translated into) names every menu entry, option and command of the window and the command
// line; and the manual page and the bash completion know every command and option.

#include "AppWorld.h"
#include "ShippedLanguages.h"

#include "app/FormMainUi.h"
#include "controls/ColumnMenu.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"
#include "export/OptionsDialog.h"
#include "platform/Paths.h"
#include "shell/LanguageText.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QMenu>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace lumidrop::test {
namespace {

const QString kDocs = QStringLiteral(LUMIDROP_SOURCE_DIR "/docs/");

// A page's text as a reader sees it: without tags, entities resolved, spaces collapsed.
QString pageText(const QString& file) {
    const QString html = QString::fromUtf8(readFile(file));
    return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

// Every caption of the window's menus and of the controls a user picks from, and every choice of
// the Options dialog, in the language of `texts`.
QStringList windowCaptions(const LanguageTable& texts) {
    QWidget form;
    FormMainUi ui;
    ui.setupLayout(&form, texts, QString());
    ui.setupMenus(&form);
    ui.applyCaptions(texts);
    QStringList captions;
    for (QAction* action : form.findChildren<QAction*>())
        if (!action->text().isEmpty())
            captions << action->text();
    for (auto* button : form.findChildren<TXP_ButtonSmall*>()) captions << button->caption();
    for (auto* box : form.findChildren<TXP_GroupBox*>()) captions << box->caption();
    for (auto* radio : form.findChildren<TXP_RadioBox*>()) captions << radio->caption();
    TOptionsDialog options(texts, ImportOptions{});
    for (auto* box : options.findChildren<QGroupBox*>()) captions << box->title();
    for (auto* button : options.findChildren<QAbstractButton*>())
        if (!qobject_cast<QDialogButtonBox*>(button->parent()))
            captions << button->text();
    captions.removeDuplicates();
    return captions;
}

struct CommandLine {
    QStringList commands;  // "list", "import", ...
    QStringList options;   // "--json", "--out", ..., "--version"
};

QString run(const QStringList& arguments) {
    QProcess process;
    process.start(binDir() + QStringLiteral("/lumidrop"), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What the command-line tool says it takes, from its own --help texts.
CommandLine commandLine() {
    CommandLine cli;
    static const QRegularExpression usage(QStringLiteral("^  lumidrop ([a-z-]+)"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    const QString overview = run({QStringLiteral("--help")});
    for (auto m = usage.globalMatch(overview); m.hasNext();) {
        const QString command = m.next().captured(1);
        if (command.startsWith(QLatin1Char('-')))
            continue;
        cli.commands << command;
        for (auto o = option.globalMatch(run({command, QStringLiteral("--help")})); o.hasNext();)
            cli.options << o.next().captured(0);
    }
    for (auto o = option.globalMatch(overview); o.hasNext();) cli.options << o.next().captured(0);
    cli.options.removeDuplicates();
    cli.options.removeAll(QStringLiteral("--help"));
    return cli;
}

// The languages with a language file, and whether each has a help page of its own.
QStringList translatedLanguages() {
    QStringList languages = shippedLanguages();
    languages.removeAll(QStringLiteral("en"));
    return languages;
}

TEST(UserGuide, ThePageNamesEveryMenuEntryOptionAndCommand) {
    const QString page = pageText(kDocs + QStringLiteral("help.html"));
    const QStringList captions = windowCaptions(LanguageTable());
    // The File menu, the grid's menu, the view buttons, the radio boxes and the Options dialog.
    EXPECT_GE(captions.size(), 25) << captions.join(QLatin1Char('|')).toStdString();
    for (const QString& caption : captions)
        EXPECT_TRUE(page.contains(caption))
            << "help.html does not name \"" << caption.toStdString() << "\"";
    const CommandLine cli = commandLine();
    EXPECT_GE(cli.commands.size(), 9);
    EXPECT_TRUE(cli.options.contains(QStringLiteral("--new-only")));
    for (const QString& command : cli.commands)
        EXPECT_TRUE(page.contains(QStringLiteral("lumidrop ") + command))
            << "help.html does not name the command " << command.toStdString();
    for (const QString& option : cli.options)
        EXPECT_TRUE(page.contains(option))
            << "help.html does not name the option " << option.toStdString();
}

// Each language file has its help page, naming the window's captions in that language and every
// command-line option, and linked from the English page.
TEST(UserGuide, EveryTranslatedPageNamesItsLanguagesCaptions) {
    const CommandLine cli = commandLine();
    const QString english = readFile(kDocs + QStringLiteral("help.html"));
    for (const QString& language : translatedLanguages()) {
        SCOPED_TRACE(language.toStdString());
        const QString file = QStringLiteral("help.") + language + QStringLiteral(".html");
        ASSERT_TRUE(QFileInfo::exists(kDocs + file)) << file.toStdString() << " is missing";
        EXPECT_TRUE(english.contains(QStringLiteral("href=\"") + file + QLatin1Char('"')));
        const QString page = pageText(kDocs + file);
        for (const QString& caption : windowCaptions(shippedTexts(language)))
            EXPECT_TRUE(page.contains(caption))
                << file.toStdString() << " does not name \"" << caption.toStdString() << "\"";
        for (const QString& option : cli.options)
            EXPECT_TRUE(page.contains(option))
                << file.toStdString() << " does not name the option " << option.toStdString();
    }
}

TEST(UserGuide, TheManualPageAndTheCompletionKnowEveryCommandAndOption) {
    const QString manual = QString::fromUtf8(readFile(kDocs + QStringLiteral("lumidrop.1")));
    const QString completion = QString::fromUtf8(
        readFile(shippedResources() + QStringLiteral("lumidrop.bash-completion")));
    const CommandLine cli = commandLine();
    // Troff spells a hyphen "\-".
    const auto troff = [](QString text) { return text.replace(QLatin1Char('-'), "\\-"); };
    for (const QString& command : cli.commands) {
        EXPECT_TRUE(manual.contains(QStringLiteral(".B ") + troff(command)))
            << "lumidrop.1 lacks " << command.toStdString();
        EXPECT_TRUE(completion.contains(command))
            << "the completion lacks " << command.toStdString();
    }
    for (const QString& option : cli.options) {
        EXPECT_TRUE(manual.contains(troff(option))) << "lumidrop.1 lacks " << option.toStdString();
        EXPECT_TRUE(completion.contains(option)) << "the completion lacks " << option.toStdString();
    }
}

TEST(UserGuide, TheHelpPageFollowsTheLanguage) {
    const QString docs = resourceFolder() + QStringLiteral("docs/");
    EXPECT_EQ(helpPage(), docs + QStringLiteral("help.html"));
    EXPECT_EQ(helpPage(QStringLiteral("en")), docs + QStringLiteral("help.html"));
    EXPECT_EQ(helpPage(QStringLiteral("de")), docs + QStringLiteral("help.de.html"));
    EXPECT_EQ(helpPage(QStringLiteral("pt-BR")), docs + QStringLiteral("help.pt-BR.html"));
    // No page of its own: English. A code that is no plain code names no file.
    EXPECT_EQ(helpPage(QStringLiteral("nl")), docs + QStringLiteral("help.html"));
    EXPECT_EQ(helpPage(QStringLiteral("../../x")), docs + QStringLiteral("help.html"));
    for (const QString& language : translatedLanguages())
        EXPECT_TRUE(QFileInfo::exists(helpPage(language))) << language.toStdString();
}

}  // namespace
}  // namespace lumidrop::test
