/*
 * Reads and writes the user's import choices in the RegistryStore settings file. read fills each
 * field through readChoice, which falls back to the field's default for a missing, unreadable or
 * out-of-range value. write stores all six values as 32-bit integers, and any RegistryError
 * becomes false with its message.
 */
#include "imports/ImportOptions.h"

#include "platform/RegistryStore.h"

namespace lumidrop {

namespace {

// The stored integer of name when it lies in [0, max]; else the default, with the reason noted.
int readChoice(const RegistryStore& store, const QString& name, int max, int fallback,
               QString* problem) {
    // A missing value is not a problem: the default comes back and problem stays untouched.
    if (!store.valueExists(name))
        return fallback;
    try {
        const qint32 value = store.readInteger(name);
        if (value >= 0 && value <= max)
            return value;
        // problem keeps only the last reason, since each later failing value overwrites it.
        // Example: ImportFolders stored as 5 with max 3 gives 0 and "'ImportFolders' is out of
        // range: 5".
        if (problem)
            *problem = QStringLiteral("'%1' is out of range: %2").arg(name).arg(value);
    } catch (const RegistryError& error) {
        if (problem)
            *problem = error.message();
    }
    return fallback;
}

}  // namespace

ImportOptions ImportSettings::read(const QString& storeFile, QString* problem) {
    ImportOptions options;
    RegistryStore store(storeFile);
    // When the store cannot be opened, every option keeps its default and only the store's own
    // reason is passed on.
    if (!store.open(false)) {
        if (problem)
            *problem = store.problem();
        return options;
    }
    // Each max passed equals the highest enumerator of its enum, so the cast never makes a value
    // outside the enum.
    options.names = OutputNames(readChoice(store, QLatin1String(kNamesKey), 1, 0, problem));
    options.folders = OutputFolders(readChoice(store, QLatin1String(kFoldersKey), 3, 0, problem));
    // For the flags, only a stored 1 counts as true.
    options.convertHeicToJpeg = readChoice(store, QLatin1String(kConvertKey), 1, 0, problem) == 1;
    options.keepLocation = readChoice(store, QLatin1String(kKeepLocationKey), 1, 0, problem) == 1;
    options.versions =
        EditedVersions(readChoice(store, QLatin1String(kVersionsKey), 2, 0, problem));
    options.allBurstFrames = readChoice(store, QLatin1String(kBurstKey), 1, 0, problem) == 1;
    return options;
}

bool ImportSettings::write(const QString& storeFile, const ImportOptions& options,
                           QString* problem) {
    try {
        RegistryStore store(storeFile);
        // An open failure with no reason of its own still reports one, naming the file.
        if (!store.open(true))
            throw RegistryError(store.problem().isEmpty()
                                    ? QStringLiteral("Failed to open key ") + storeFile
                                    : store.problem());
        // A write that throws skips the remaining writes, and the catch turns it into false.
        store.writeInteger(QLatin1String(kNamesKey), qint32(options.names));
        store.writeInteger(QLatin1String(kFoldersKey), qint32(options.folders));
        store.writeInteger(QLatin1String(kConvertKey), options.convertHeicToJpeg ? 1 : 0);
        store.writeInteger(QLatin1String(kKeepLocationKey), options.keepLocation ? 1 : 0);
        store.writeInteger(QLatin1String(kVersionsKey), qint32(options.versions));
        store.writeInteger(QLatin1String(kBurstKey), options.allBurstFrames ? 1 : 0);
        return true;
    } catch (const RegistryError& error) {
        if (problem)
            *problem = error.message();
        return false;
    }
}

}  // namespace lumidrop
