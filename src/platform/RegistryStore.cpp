/*
 * Keeps string and integer settings in one JSON object file, mirrored in FValues while the store
 * is open. open loads the file through load, which sorts it into loaded, absent or unusable, and
 * creates the file when asked to. Reads check the open flag and the JSON type. Writes go through
 * write, which saves a changed copy atomically before adopting it. close only drops the copy in
 * memory.
 */
#include "platform/RegistryStore.h"

#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <limits>

namespace lumidrop {
namespace {

// A settings file is a handful of short values; anything far larger is not ours.
constexpr qint64 kMaxSettingsSize = 1024 * 1024;

RegistryError invalidType(const QString& name) {
    return RegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

}  // namespace

RegistryStore::RegistryStore() : RegistryStore(defaultFileName()) {}

RegistryStore::RegistryStore(QString fileName) : FFileName(std::move(fileName)) {}

QString RegistryStore::defaultFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orvell-lumidrop/settings.json");
}

RegistryStore::LoadResult RegistryStore::load() {
    // Both are cleared first, so a failed load never leaves the values or the message of an
    // earlier load behind.
    FValues = {};
    FProblem.clear();
    const QFileInfo info(FFileName);
    if (!info.exists())
        return LoadResult::Absent;
    // A folder or an oversized file at the path is reported without being read.
    if (!info.isFile() || info.size() > kMaxSettingsSize) {
        FProblem = QStringLiteral("The settings file %1 is not a settings file").arg(FFileName);
        return LoadResult::Unusable;
    }
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        FProblem = QStringLiteral("Cannot read the settings file %1: %2")
                       .arg(FFileName, file.errorString());
        return LoadResult::Unusable;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON that is an array or a scalar is refused too, with "not an object" as the reason.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        FProblem = QStringLiteral("The settings file %1 is corrupt: %2")
                       .arg(FFileName, error.error != QJsonParseError::NoError
                                           ? error.errorString()
                                           : QStringLiteral("not an object"));
        return LoadResult::Unusable;
    }
    FValues = document.object();
    return LoadResult::Loaded;
}

bool RegistryStore::save(const QJsonObject& values) {
    // The folder is created on each save, so the first save works on a fresh account.
    if (!QDir().mkpath(QFileInfo(FFileName).absolutePath()))
        return false;
    return AtomicFileWriter::write(FFileName, QJsonDocument(values).toJson(QJsonDocument::Indented),
                                   Placement::Replace)
        .ok;
}

bool RegistryStore::open(bool create) {
    // Reopening starts again from the file and drops any values held in memory.
    close();
    const LoadResult result = load();
    if (result == LoadResult::Loaded) {
        FOpen = true;
        return true;
    }
    if (!create)
        return false;
    // Only a real file is moved aside; anything else at the path is left as it is.
    if (result == LoadResult::Unusable && QFileInfo(FFileName).isFile()) {
        // Keep the unusable file for whoever wants to look at it, rather than overwrite it.
        const QString aside = FFileName + QStringLiteral(".corrupt");
        // An older .corrupt file is removed first, because QFile::rename does not overwrite an
        // existing target.
        QFile::remove(aside);
        QFile::rename(FFileName, aside);
    }
    // FValues is empty after a failed load, so this writes an empty object.
    FOpen = save(FValues);
    return FOpen;
}

void RegistryStore::close() {
    FOpen = false;
    FValues = {};
}

bool RegistryStore::valueExists(const QString& name) const {
    return FOpen && FValues.contains(name);
}

QString RegistryStore::readString(const QString& name) const {
    const QJsonValue value = FValues.value(name);
    if (!FOpen || !value.isString())
        throw invalidType(name);
    return value.toString();
}

qint32 RegistryStore::readInteger(const QString& name) const {
    const QJsonValue value = FValues.value(name);
    if (!FOpen || !value.isDouble())
        throw invalidType(name);
    const double number = value.toDouble();
    // The negated range test also refuses NaN, and the round trip through qint32 refuses
    // fractions. For 3.5 the cast gives 3, and 3.0 differs from 3.5, so it throws. 2147483648
    // fails the range test.
    if (!(number >= std::numeric_limits<qint32>::min() &&
          number <= std::numeric_limits<qint32>::max()) ||
        number != static_cast<double>(static_cast<qint32>(number)))
        throw invalidType(name);
    return static_cast<qint32>(number);
}

void RegistryStore::write(const QString& name, const QJsonValue& value) {
    if (!FOpen)
        throw RegistryError(QStringLiteral("Failed to set data for '%1'").arg(name));
    // The change is saved from a copy and adopted only after the save succeeds, so a failed write
    // leaves memory matching the file.
    QJsonObject values = FValues;
    values.insert(name, value);
    if (!save(values))
        throw RegistryError(QStringLiteral("Failed to set data for '%1'").arg(name));
    FValues = values;
}

void RegistryStore::writeString(const QString& name, const QString& value) {
    write(name, value);
}

void RegistryStore::writeInteger(const QString& name, qint32 value) {
    write(name, value);
}

}  // namespace lumidrop
