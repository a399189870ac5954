#include "update/HelpPage.h"

#include "update/UpdateSettings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace lumidrop {

HelpPage::HelpPage(QString webAddress, QString localPage, QObject* parent)
    : QObject(parent),
      FWebAddress(std::move(webAddress)),
      FLocalPage(std::move(localPage)),
      FNetwork(new QNetworkAccessManager(this)) {}

bool HelpPage::isPlaceholder(const QString& address) {
    const QString host = QUrl(address).host();
    const QString placeholder = QString::fromLatin1(UpdateSettings::kDefaultHost);
    return host == placeholder || host.endsWith(QLatin1Char('.') + placeholder);
}

void HelpPage::open() {
    if (isPlaceholder(FWebAddress)) {
        Q_EMIT openLocalPage(FLocalPage);
        return;
    }
    // Only the answer's head is asked for: whether the page is there, not the page itself.
    QNetworkRequest request{QUrl(FWebAddress)};
    request.setTransferTimeout(kProbeMilliseconds);
    QNetworkReply* reply = FNetwork->head(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A server that takes no HEAD requests still has its pages.
        const bool answers = reply->error() == QNetworkReply::NoError || status == 405;
        if (answers)
            Q_EMIT openWebPage(FWebAddress);
        else
            Q_EMIT openLocalPage(FLocalPage);
    });
}

}  // namespace lumidrop
