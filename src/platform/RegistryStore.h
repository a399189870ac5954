#pragma once

#include <QJsonObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace lumidrop {

// A failure of the settings store; the message reads like the platform's registry errors,
// for example "Invalid data type for 'RS'".
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The per-user settings key ("Software\Orvell Lumidrop" of the current user) kept as a JSON file
// under the XDG config folder. Values keep their type: strings are JSON strings, 32-bit integers
// JSON numbers, and reading one as the other throws. Every write is saved at once and atomically,
// so values written before a failure stay written.
class RegistryStore {
public:
    // The store of the current user: XDG config folder + "/orvell-lumidrop/settings.json".
    RegistryStore();
    // A store kept in the given file (tests, other set-ups).
    explicit RegistryStore(QString fileName);

    static QString defaultFileName();
    QString fileName() const { return FFileName; }

    // Opens the key; when it is absent it is created if create is true (the file with an empty
    // key is written) and otherwise the call fails. A file that cannot be read or parsed counts
    // as absent: problem() then says why, and creating the key keeps the old file beside the new
    // one with the suffix ".corrupt". Returns whether the key is open.
    bool open(bool create);
    bool isOpen() const { return FOpen; }
    // Why the last open found no usable key although a file was there; empty otherwise.
    QString problem() const { return FProblem; }
    void close();

    // Reads throw RegistryError when the value is absent, of the other type or not in range.
    bool valueExists(const QString& name) const;
    QString readString(const QString& name) const;
    qint32 readInteger(const QString& name) const;
    // Writes throw RegistryError when the key is not open or the file cannot be saved.
    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, qint32 value);

private:
    enum class LoadResult { Loaded, Absent, Unusable };
    LoadResult load();
    bool save(const QJsonObject& values);
    void write(const QString& name, const QJsonValue& value);

    QString FFileName;
    QJsonObject FValues;
    QString FProblem;
    bool FOpen = false;
};

}  // namespace lumidrop
