#include "update/UpdateThread.h"

#include "platform/Shell.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace lumidrop {
namespace {

// The body as text: the charset the server names, else UTF-8; a byte-order mark is skipped.
QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray parameter = part.trimmed();
        if (!parameter.toLower().startsWith("charset="))
            continue;
        const QByteArray name = parameter.mid(8).trimmed().replace('"', "");
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(body);
}

}  // namespace

TUpdateThread::TUpdateThread(QObject* parent) : QObject(parent) {}

TUpdateThread::~TUpdateThread() {
    // Whatever still runs ends here without a word: the request goes with its manager (a child),
    // and the hashing finishes on its own with nobody to hear it.
    FCancelled = true;
    if (FReply)
        FReply->disconnect(this);
    if (FBuilder)
        FBuilder->disconnect(this);
}

void TUpdateThread::Execute() {
    if (FStarted)
        return;
    FStarted = true;
    fetch();
}

void TUpdateThread::Execute(const UpdateCheck& check) {
    if (FStarted)
        return;
    FStarted = true;
    // Hashing the programs takes a processor for a good part of a second; the window must not
    // wait for it, nor share the processor with it while it starts.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    FBuilder = new QFutureWatcher<std::optional<QString>>(this);
    connect(FBuilder, &QFutureWatcherBase::finished, this, [this] {
        if (FFinished)
            return;
        const QFuture<std::optional<QString>> future = FBuilder->future();
        const std::optional<QString> address =
            future.resultCount() > 0 ? future.result() : std::nullopt;
        if (!address) {
            finish(std::nullopt);
            return;
        }
        FUpdateURL = *address;
        fetch();
    });
    FBuilder->setFuture(promise->future());
    promise->start();
    // The digests wait until the window is up, and then take only the processor time nothing
    // else wants: at the start it is the window's.
    QTimer::singleShot(kDigestDelay, this, [promise, check] {
        QThread* digests = QThread::create([promise, check] {
            promise->addResult(check.address(true));
            promise->finish();
        });
        QObject::connect(digests, &QThread::finished, digests, &QObject::deleteLater);
        digests->start(QThread::IdlePriority);
    });
}

void TUpdateThread::cancel() {
    if (FCancelled)
        return;
    FCancelled = true;
    if (!FStarted || FFinished)
        return;
    if (FReply && FReply->isRunning())
        FReply->abort();
    else
        finish(std::nullopt);
}

void TUpdateThread::fetch() {
    const QUrl url(FUpdateURL, QUrl::StrictMode);
    if (FCancelled || !isOpenableAddress(url)) {
        // Never signal from inside Execute: the caller may still be connecting.
        QMetaObject::invokeMethod(
            this, [this] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    FManager = new QNetworkAccessManager(this);
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TUpdateThread::fail);

    QNetworkRequest request(url);
    FReply = FManager->get(request);
    // Bounds what waits unread between two turns of the event loop.
    FReply->setReadBufferSize(kMaxReplySize + 1);
    connect(FReply, &QNetworkReply::metaDataChanged, this, &TUpdateThread::onMetaData);
    connect(FReply, &QIODevice::readyRead, this, &TUpdateThread::onReadyRead);
    connect(FReply, &QNetworkReply::finished, this, &TUpdateThread::onReplyFinished);
    FTimer->start(FTimeout);
}

void TUpdateThread::onMetaData() {
    if (!FReply)
        return;
    const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxReplySize)
        fail();
}

void TUpdateThread::onReadyRead() {
    if (!FReply || FFailed)
        return;
    FBody += FReply->read(kMaxReplySize + 1 - FBody.size());
    if (FBody.size() > kMaxReplySize)
        fail();
}

void TUpdateThread::fail() {
    if (FFailed || FFinished)
        return;
    FFailed = true;
    // abort() finishes the reply at once, which ends the check through onReplyFinished.
    if (FReply && FReply->isRunning())
        FReply->abort();
    else
        finish(std::nullopt);
}

void TUpdateThread::onReplyFinished() {
    QNetworkReply* reply = FReply;
    if (!reply || FFinished)
        return;
    FReply.clear();
    reply->deleteLater();
    if (FTimer)
        FTimer->stop();
    std::optional<QString> text;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!FFailed && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        FBody += reply->read(kMaxReplySize + 1 - FBody.size());
        if (FBody.size() <= kMaxReplySize)
            text =
                decodeBody(FBody, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    } else if (!FFailed && !FCancelled) {
        qDebug("update check: no reply (%s)", qPrintable(reply->errorString()));
    }
    // Handed over from the event loop rather than from inside the reply's own signal, so the
    // receiver may do anything meanwhile, even delete this check.
    QMetaObject::invokeMethod(
        this, [this, text] { finish(text); }, Qt::QueuedConnection);
}

void TUpdateThread::finish(const std::optional<QString>& text) {
    if (FFinished)
        return;
    FFinished = true;
    if (FTimer)
        FTimer->stop();
    const QPointer<TUpdateThread> self(this);
    if (text && !text->isEmpty() && !FCancelled)
        Q_EMIT replyReceived(*text);
    if (!self)
        return;
    Q_EMIT finished();
    if (self && FFreeOnTerminate)
        deleteLater();
}

}  // namespace lumidrop
