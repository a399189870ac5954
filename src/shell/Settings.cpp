/*
 * Holds the main window's persisted choices. SettingsPlaces::fromPlatform gathers where the store,
 * the installation, the documents and the language files are. RegistrySettings reads and writes
 * the values through a RegistryStore, falling back to defaults for anything absent or unusable.
 * When no language is stored, it is chosen from the desktop, and the date is kept as short-format
 * text that ParseShortDate reads back. Failures are logged with TLogClass into the installation
 * folder rather than raised.
 */
#include "shell/Settings.h"

#include "platform/Paths.h"
#include "platform/RegistryStore.h"
#include "shell/DesktopLanguage.h"
#include "shell/LogClass.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

namespace lumidrop {
namespace {

const QString kLanguage = QStringLiteral("LA");
const QString kSavePath = QStringLiteral("SP");
const QString kUpdatedDate = QStringLiteral("UD");
const QString kResolution = QStringLiteral("RS");
const QString kFileFormat = QStringLiteral("FF");

// The variables desktopLanguages reads; only when none of them is set does the platform's own list
// replace its result.
constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

constexpr qint32 kDefaultResolution = 1;  // full resolution
constexpr qint32 kDefaultFileFormat = 2;  // JPEG

// Only an absolute path names a folder; an empty or relative one would depend on the working
// folder of the moment.
bool isExistingFolder(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

void createFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return;
    // A folder that cannot be made is left to the copy job, which asks for a folder anyway.
    QDir().mkpath(path);
}

}  // namespace

SettingsPlaces SettingsPlaces::fromPlatform() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList desktop = lumidrop::desktopLanguages(environment);
    // Where no locale variable is set at all, the platform may still know the user's languages.
    const bool localeSet = std::any_of(
        std::begin(kLocaleVariables), std::end(kLocaleVariables),
        [&](const char* name) { return environment.contains(QString::fromLatin1(name)); });
    if (!localeSet)
        desktop = QLocale::system().uiLanguages();
    return {RegistryStore::defaultFileName(),
            installationFolder(),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            {installationFolder(), resourceFolder()},
            desktop};
}

qint32 ShownResolution(qint32 stored) {
    // Example: 3 stays 3, while 0 or 5 gives 1.
    return stored >= 1 && stored <= 4 ? stored : kDefaultResolution;
}

qint32 ShownFileFormat(qint32 stored) {
    // Example: 1 and 2 stay, while 3 gives 2.
    return stored == 1 || stored == 2 ? stored : kDefaultFileFormat;
}

QString DefaultSavePath(const QString& documentsFolder) {
    if (documentsFolder.isEmpty())
        return {};
    return withTrailingSeparator(documentsFolder + QStringLiteral("/Orvell/Orvell Lumidrop"));
}

QDate DefaultUpdatedDate() {
    return QDate(2007, 4, 29);
}

QString FormatShortDate(const QDate& date) {
    if (!date.isValid())
        return {};
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QDate ParseShortDate(const QString& text) {
    if (text.trimmed().isEmpty())
        return {};
    const QLocale locale = QLocale::system();
    QDate date = locale.toDate(text.trimmed(), QLocale::ShortFormat);
    if (!date.isValid())
        return {};
    // Qt reads "yy" as 19yy; the platform's rule is the century window around today.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // Only a two-digit year is moved. Example: in 2025, first is 1975, so "07" read as 1907
    // becomes 2007 and "99" stays 1999; every year ends in 1975 to 2074.
    if (format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyy"))) {
        const int first = QDate::currentDate().year() - 50;
        while (date.isValid() && date.year() < first) date = date.addYears(100);
        while (date.isValid() && date.year() >= first + 100) date = date.addYears(-100);
    }
    return date;
}

RegistrySettings::RegistrySettings(SettingsPlaces places) : FPlaces(std::move(places)) {}

void RegistrySettings::ReadRegistry() {
    // Set before the store is opened, so a later failure can still be logged in this folder.
    FInstalledPath = withTrailingSeparator(FPlaces.installedPath);
    try {
        RegistryStore key(FPlaces.storeFile);
        // The problem text is logged in preference to the generic message. Neither stops the
        // reading.
        const bool opened = key.open(true);
        if (!key.problem().isEmpty())
            TLogClass::CreateErrorLog(FInstalledPath,
                                      QStringLiteral("ReadRegistry:") + key.problem());
        else if (!opened)
            TLogClass::CreateErrorLog(
                FInstalledPath,
                QStringLiteral("ReadRegistry:Failed to create key ") + key.fileName());
        // A key that could not be opened reads as empty, so every value takes its default.

        FLanguage = key.valueExists(kLanguage) ? key.readString(kLanguage) : QString();
        // Only an empty or absent "LA" sets FDesktopLanguage. "en" is taken even when no "en" file
        // exists.
        if (FLanguage.isEmpty()) {
            FDesktopLanguage = chooseLanguage(FPlaces.desktopLanguages,
                                              availableLanguages(FPlaces.languageFolders));
            if (FDesktopLanguage.isEmpty())
                FDesktopLanguage = QStringLiteral("en");
            FLanguage = FDesktopLanguage;
        }

        const QDate stored =
            key.valueExists(kUpdatedDate) ? ParseShortDate(key.readString(kUpdatedDate)) : QDate();
        UpdatedDate = stored.isValid() ? stored : DefaultUpdatedDate();

        const QString defaultSavePath = DefaultSavePath(FPlaces.documentsFolder);
        // A stored folder that does not exist is replaced by the default. When the documents
        // folder is unknown, the stored path is kept and creating it is attempted; createFolder
        // skips empty and relative paths.
        if (key.valueExists(kSavePath)) {
            FSavePath = key.readString(kSavePath);
            if (!isExistingFolder(FSavePath)) {
                if (!defaultSavePath.isEmpty())
                    FSavePath = defaultSavePath;
                createFolder(FSavePath);
            }
        } else {
            FSavePath = defaultSavePath;
            createFolder(FSavePath);
        }

        // Kept as stored, without the range check of ShownResolution and ShownFileFormat.
        FResolution =
            key.valueExists(kResolution) ? key.readInteger(kResolution) : kDefaultResolution;
        FFileFormat =
            key.valueExists(kFileFormat) ? key.readInteger(kFileFormat) : kDefaultFileFormat;
        key.close();
    } catch (const std::exception& error) {
        TLogClass::CreateErrorLog(
            FInstalledPath, QStringLiteral("ReadRegistry:") + QString::fromUtf8(error.what()));
    }
}

void RegistrySettings::WriteRegistry() const {
    // Derived from the places rather than FInstalledPath, so writing logs into the right folder
    // even if ReadRegistry never ran.
    const QString logFolder = withTrailingSeparator(FPlaces.installedPath);
    try {
        RegistryStore key(FPlaces.storeFile);
        // Opened without creating. A failure is thrown so that it reaches the single catch below
        // with a message.
        if (!key.open(false))
            throw RegistryError(!key.problem().isEmpty()
                                    ? key.problem()
                                    : QStringLiteral("Failed to open key ") + key.fileName());
        // Example: the desktop gave "de" and it is still in use, so "" is written and the next
        // read follows the desktop again; a chosen "fr" is written as "fr".
        key.writeString(kLanguage, FLanguage == FDesktopLanguage ? QString() : FLanguage);
        key.writeString(kSavePath, FSavePath);
        // An invalid date writes empty text, which reads back as DefaultUpdatedDate.
        key.writeString(kUpdatedDate, FormatShortDate(UpdatedDate));
        key.writeInteger(kResolution, FResolution);
        key.writeInteger(kFileFormat, FFileFormat);
        key.close();
    } catch (const std::exception& error) {
        TLogClass::CreateErrorLog(
            logFolder, QStringLiteral("WriteRegistry:") + QString::fromUtf8(error.what()));
    }
}

}  // namespace lumidrop
