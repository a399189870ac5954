#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace lumidrop {

// Where Help leads: the maker's help page when the web address is a real one that answers, and
// otherwise the help page shipped with the program. The built-in placeholder host resolves
// nowhere, so no request is made for it.
class HelpPage : public QObject {
    Q_OBJECT
public:
    // How long the maker's page may take to answer before the shipped page is shown instead.
    static constexpr int kProbeMilliseconds = 3000;

    HelpPage(QString webAddress, QString localPage, QObject* parent = nullptr);

    // Decides where help leads and reports it by one of the signals (at once for the placeholder,
    // else when the maker's server has answered or the wait is over). Never blocks.
    void open();

    // Whether address names the built-in placeholder host (in any language's form of it).
    static bool isPlaceholder(const QString& address);

Q_SIGNALS:
    void openWebPage(const QString& address);
    void openLocalPage(const QString& path);

private:
    QString FWebAddress;
    QString FLocalPage;
    QNetworkAccessManager* FNetwork = nullptr;
};

}  // namespace lumidrop
