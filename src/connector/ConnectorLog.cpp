#include "connector/ConnectorLog.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>

namespace lumidrop {

void ConnectorLog::write(const QString& line) {
    QString flat = line;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray entry = (QDateTime::currentDateTime().toString(Qt::ISODate) +
                              QLatin1Char(' ') + flat + QLatin1Char('\n'))
                                 .toUtf8();
    QMutexLocker lock(&mutex_);
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kPermissions))
        return;
    // A log made by an earlier version may still be readable by others.
    file.setPermissions(kPermissions);
    file.write(entry);
}

}  // namespace lumidrop
