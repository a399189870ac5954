#pragma once

#include "update/UpdateCheck.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
template <typename T>
class QFutureWatcher;

namespace lumidrop {

// One automatic update check in the background. It lives on the window's thread and never
// blocks it: the program list is hashed on a thread of its own at the lowest priority, after
// the window is shown, and the GET is Qt Network's
// asynchronous request. A non-empty reply body is handed over by replyReceived, emitted on the
// owner's thread, so the receiver handles it before the check goes on (and the text stays valid
// meanwhile). Every failure (no server, an HTTP error, the time-out, a body over the cap, a reset
// connection) ends the check with nothing delivered. After cancel() nothing is delivered either,
// and no call ever waits for the check, so closing the window is never held up by it.
class TUpdateThread : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{15'000};
    static constexpr qint64 kMaxReplySize = 64 * 1024;
    // How long after Execute the program list is hashed: the window is shown by then.
    static constexpr std::chrono::milliseconds kDigestDelay{500};

    explicit TUpdateThread(QObject* parent = nullptr);
    ~TUpdateThread() override;

    QString UpdateURL() const { return FUpdateURL; }
    void setUpdateURL(const QString& UpdateURL) { FUpdateURL = UpdateURL; }
    // The whole request, from sending to the last byte, must end within this time.
    void setTimeout(std::chrono::milliseconds timeout) { FTimeout = timeout; }
    // Delete itself (deleteLater) once finished has been emitted.
    void setFreeOnTerminate(bool free) { FFreeOnTerminate = free; }

    // Fetches UpdateURL. Returns at once; one request per object (later calls do nothing).
    void Execute();
    // Builds check's automatic address on a thread of its own at the lowest priority, started
    // kDigestDelay later, then fetches it as Execute does.
    void Execute(const UpdateCheck& check);

    // From now on nothing is delivered; a running request is aborted. Safe at any time, also
    // from the receiver's own handler.
    void cancel();
    bool isCancelled() const { return FCancelled; }
    // Between Execute and finished.
    bool isRunning() const { return FStarted && !FFinished; }

Q_SIGNALS:
    // The reply body as text (never empty); the window's handler of the update reply. The
    // handler may cancel the check or delete it (directly or through its owner).
    void replyReceived(const QString& text);
    // Once per Execute, after replyReceived when there was a reply; not when deleted first.
    void finished();

private:
    void fetch();
    void onReadyRead();
    void onMetaData();
    void onReplyFinished();
    void fail();
    void finish(const std::optional<QString>& text);

    QString FUpdateURL;
    std::chrono::milliseconds FTimeout = kDefaultTimeout;
    bool FFreeOnTerminate = false;
    bool FStarted = false;
    bool FFinished = false;
    bool FCancelled = false;
    bool FFailed = false;
    QByteArray FBody;
    QNetworkAccessManager* FManager = nullptr;
    QPointer<QNetworkReply> FReply;
    QTimer* FTimer = nullptr;
    QFutureWatcher<std::optional<QString>>* FBuilder = nullptr;
};

}  // namespace lumidrop
