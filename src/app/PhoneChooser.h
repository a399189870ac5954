#pragma once

#include "devicelink/ConnectorProtocol.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;

namespace lumidrop {

class LanguageTable;

// The small chooser shown when several phones are plugged in: their names (the serial number's
// end beside names that are the same), the served one selected. Shown with open(), so no event
// loop of its own runs; the choice comes by signal.
class TPhoneChooser : public QDialog {
    Q_OBJECT
public:
    TPhoneChooser(const LanguageTable& texts, QWidget* parent);

    // The phones to list; the one selected stays so, else served is (else the first).
    void setPhones(const QList<protocol::StateReport>& phones, const QString& served);
    QStringList labels() const;

Q_SIGNALS:
    void chosen(const QString& serial);

private:
    QLabel* text_ = nullptr;
    QListWidget* list_ = nullptr;
    QString unnamed_;  // the line of a phone that told no name
};

// The line of a phone in the chooser: its name, with the end of its serial number when another
// phone has the same name (or when it told none).
QString phoneLabel(const protocol::StateReport& phone, const QList<protocol::StateReport>& all,
                   const QString& unnamed);

}  // namespace lumidrop
