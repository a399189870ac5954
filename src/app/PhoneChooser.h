#pragma once

#include "devicelink/ConnectorProtocol.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QListWidget;

namespace lumidrop {

class ConnectionStatus;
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

// Shows the chooser over window whenever the connection status wants one, keeps its list up to
// date while it is shown, closes it when the choice is over and hands the choice back.
class PhoneChooserPresenter : public QObject {
    Q_OBJECT
public:
    PhoneChooserPresenter(ConnectionStatus& status, const LanguageTable& texts, QWidget* window);

    TPhoneChooser* chooser() const { return chooser_; }

private:
    void show(const QList<protocol::StateReport>& phones, const QString& served);

    ConnectionStatus& status_;
    const LanguageTable& texts_;
    QWidget* window_;
    QPointer<TPhoneChooser> chooser_;
};

// The line of a phone in the chooser: its name, with the end of its serial number when another
// phone has the same name (or when it told none).
QString phoneLabel(const protocol::StateReport& phone, const QList<protocol::StateReport>& all,
                   const QString& unnamed);

}  // namespace lumidrop
