/*
 * Builds the Options dialog from ImportOptions and reads the choices back. Each enum choice is an
 * exclusive group of radio buttons whose ids are the enum's int values: the constructor checks the
 * button for the stored value, and options() casts checkedId back to the enum. The checkboxes map
 * straight to booleans. editSettings reads the settings file, opens the dialog without waiting,
 * and writes the choices back on OK, logging any read or write problem.
 */
#include "export/OptionsDialog.h"

#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lumidrop {

namespace {

// A group box of radio buttons, one per text, each with its value as id.
QGroupBox* radioGroup(QWidget* parent, const QString& title,
                      const QList<std::pair<TextId, int>>& choices, const LanguageTable& texts,
                      QButtonGroup* group, const QString& objectName) {
    // The box owns its layout and buttons; the QButtonGroup is only the exclusivity and id
    // bookkeeping, and its caller owns it.
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(objectName);
    auto* layout = new QVBoxLayout(box);
    for (const auto& [text, value] : choices) {
        auto* button = new QRadioButton(texts.GetLangText(text), box);
        // Each name joins the group's name and the value, so one button of a group can be found by
        // its value.
        button->setObjectName(objectName + QString::number(value));
        // The id is the enum's value, which checkedId gives back in options().
        group->addButton(button, value);
        layout->addWidget(button);
    }
    return box;
}

}  // namespace

TOptionsDialog::TOptionsDialog(const LanguageTable& texts, const ImportOptions& options,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(texts.GetLangText(kTextOptionsTitle));
    auto* layout = new QVBoxLayout(this);

    FNames = new QButtonGroup(this);
    layout->addWidget(radioGroup(this, texts.GetLangText(kTextFileNames),
                                 {{kTextNamesAsOnPhone, int(OutputNames::AsOnPhone)},
                                  {kTextNamesDateTime, int(OutputNames::DateTime)}},
                                 texts, FNames, QStringLiteral("Names")));
    FFolders = new QButtonGroup(this);
    layout->addWidget(radioGroup(this, texts.GetLangText(kTextSubfolders),
                                 {{kTextFoldersNone, int(OutputFolders::None)},
                                  {kTextFoldersYear, int(OutputFolders::Year)},
                                  {kTextFoldersYearMonth, int(OutputFolders::YearMonth)},
                                  {kTextFoldersAlbum, int(OutputFolders::Album)}},
                                 texts, FFolders, QStringLiteral("Folders")));
    FConvert = new QCheckBox(texts.GetLangText(kTextConvertHeic), this);
    FConvert->setObjectName(QStringLiteral("ConvertHeic"));
    layout->addWidget(FConvert);
    // What the JPEG keeps of the photo's details: a choice of the converted copies only.
    auto* keep = new QWidget(this);
    auto* keepLayout = new QVBoxLayout(keep);
    keepLayout->setContentsMargins(style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                                   0, 0, 0);
    FKeepLocation = new QCheckBox(texts.GetLangText(kTextKeepLocation), keep);
    FKeepLocation->setObjectName(QStringLiteral("KeepLocation"));
    keepLayout->addWidget(FKeepLocation);
    auto* note = new QLabel(texts.GetLangText(kTextKeepLocationNote), keep);
    note->setObjectName(QStringLiteral("KeepLocationNote"));
    note->setWordWrap(true);
    keepLayout->addWidget(note);
    layout->addWidget(keep);
    // The box follows the HEIC checkbox as the user toggles it.
    connect(FConvert, &QCheckBox::toggled, keep, &QWidget::setEnabled);
    FVersions = new QButtonGroup(this);
    layout->addWidget(radioGroup(this, texts.GetLangText(kTextEditedPhotos),
                                 {{kTextVersionsOriginals, int(EditedVersions::Originals)},
                                  {kTextVersionsAsSeen, int(EditedVersions::AsSeen)},
                                  {kTextVersionsBoth, int(EditedVersions::Both)}},
                                 texts, FVersions, QStringLiteral("Versions")));
    FAllFrames = new QCheckBox(texts.GetLangText(kTextAllBurstFrames), this);
    FAllFrames->setObjectName(QStringLiteral("AllBurstFrames"));
    layout->addWidget(FAllFrames);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(texts.GetLangText(kTextOk));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    FNames->button(int(options.names))->setChecked(true);
    FFolders->button(int(options.folders))->setChecked(true);
    FConvert->setChecked(options.convertHeicToJpeg);
    // The location choice is set and kept even while converting is off, so it survives turning
    // conversion off and on.
    FKeepLocation->setChecked(options.keepLocation);
    // Needed for the case where conversion is off: setChecked(false) on an unchecked box emits no
    // toggled, so the connection alone would leave this box enabled.
    keep->setEnabled(options.convertHeicToJpeg);
    FVersions->button(int(options.versions))->setChecked(true);
    FAllFrames->setChecked(options.allBurstFrames);
}

ImportOptions TOptionsDialog::options() const {
    ImportOptions chosen;
    chosen.names = OutputNames(FNames->checkedId());
    chosen.folders = OutputFolders(FFolders->checkedId());
    chosen.convertHeicToJpeg = FConvert->isChecked();
    // Read even while its box is disabled, so the last choice is saved as it stands.
    chosen.keepLocation = FKeepLocation->isChecked();
    chosen.versions = EditedVersions(FVersions->checkedId());
    chosen.allBurstFrames = FAllFrames->isChecked();
    return chosen;
}

TOptionsDialog* TOptionsDialog::editSettings(QWidget* parent, const LanguageTable& texts,
                                             const QString& storeFile,
                                             std::function<void(const QString&)> log) {
    // Whatever read returns is shown even when it reports a problem; the problem only goes to the
    // log.
    QString problem;
    const ImportOptions stored = ImportSettings::read(storeFile, &problem);
    if (!problem.isEmpty() && log)
        log(QStringLiteral("Options:") + problem);
    auto* dialog = new TOptionsDialog(texts, stored, parent);
    // Deleted once closed, so the returned pointer holds only until the user answers.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString notSaved = texts.GetLangText(kTextOptionsNotSaved);
    // The lambda holds its own copies of storeFile, log and the text, because editSettings has
    // returned long before OK; arg puts the write failure's reason into the text.
    connect(dialog, &QDialog::accepted, dialog, [dialog, storeFile, log, notSaved] {
        QString why;
        if (!ImportSettings::write(storeFile, dialog->options(), &why) && log)
            log(QStringLiteral("Options:") + notSaved.arg(why));
    });
    // open() shows the dialog modal to its window and returns at once, unlike exec().
    dialog->open();
    return dialog;
}

}  // namespace lumidrop
