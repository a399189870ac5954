#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace lumidrop {

// Where the settings look for things outside themselves; tests point these at temporary folders.
struct SettingsPlaces {
    QString storeFile;        // the settings key's file
    QString installedPath;    // the installation folder, also where errors are logged
    QString documentsFolder;  // the user's documents folder; empty when it cannot be determined
    // Where language files lie, and the languages the desktop asks for, most wanted first: without
    // a language of the user's own ("LA" absent or empty) the first of these with a file is taken.
    QStringList languageFolders{};
    QStringList desktopLanguages{};

    // The current user's store, the installation folder and the documents folder.
    static SettingsPlaces fromPlatform();
};

// The main window's persisted choices with their reading and writing. Read once before the
// window's start-up work, written once when it closes; failures are logged, never raised.
class RegistrySettings {
public:
    explicit RegistrySettings(SettingsPlaces places = SettingsPlaces::fromPlatform());

    // Reads "LA", "UD", "SP", "RS" and "FF", creating the key when missing, and fixes the
    // installation folder. Without "LA" (or with it empty) the language is the desktop's when a
    // language file exists for it, else "en". A failure stops the reading at that value and logs
    // "ReadRegistry:" with its message; values not yet read keep their initial (empty, 0) values.
    void ReadRegistry();
    // Writes "LA", "SP", "UD", "RS", "FF" in that order into the existing key; "LA" stays empty
    // while the language is the desktop's. A failure stops the
    // writing and logs "WriteRegistry:" with its message; values written before it stay written.
    void WriteRegistry() const;

    const SettingsPlaces& places() const { return FPlaces; }

    QString FLanguage;
    // The language taken from the desktop for want of the user's own; empty when "LA" named one.
    // While FLanguage is this one it is not written back, so the program follows the desktop when
    // its language changes.
    QString FDesktopLanguage;
    QString FSavePath;
    QDate UpdatedDate;
    qint32 FResolution = 0;
    qint32 FFileFormat = 0;
    // The installation folder, always ending in one "/". Set even when reading fails, because
    // every data file, the language file and the log live there.
    QString FInstalledPath;

private:
    SettingsPlaces FPlaces;
};

// The resolution and format the window's radio boxes can show: a stored number outside them
// (edited by hand, or written by another version) gives the layout's own choice, full resolution
// and JPEG, so that the job always uses what the window shows.
qint32 ShownResolution(qint32 stored);
qint32 ShownFileFormat(qint32 stored);

// Documents folder + "/Orvell/Orvell Lumidrop/"; empty when the documents folder is unknown.
QString DefaultSavePath(const QString& documentsFolder);

// The date the settings keep when "UD" is absent or unreadable: 29 April 2007.
QDate DefaultUpdatedDate();

// A date as text in the user's short date format, and back. Two-digit years are placed within
// fifty years of today, so a written date reads back as the same day. An unreadable text gives
// an invalid date.
QString FormatShortDate(const QDate& date);
QDate ParseShortDate(const QString& text);

}  // namespace lumidrop
