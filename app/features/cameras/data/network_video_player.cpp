#include "app/features/cameras/data/network_video_player.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "app/core/debug_print.h"
#include "app/shared/utils/completion.h"

namespace casoru {

std::unique_ptr<NetworkVideoPlayer> NetworkVideoPlayer::create()
{
    return std::make_unique<DesktopNetworkVideoPlayer>();
}

DesktopNetworkVideoPlayer::DesktopNetworkVideoPlayer(QObject* parent)
    : NetworkVideoPlayer(parent), network_(new QNetworkAccessManager(this))
{}

DesktopNetworkVideoPlayer::~DesktopNetworkVideoPlayer() = default;

QCoro::Task<> DesktopNetworkVideoPlayer::open(QUrl url, Headers headers)
{
    if (disposed_)
        throw NetworkVideoPlayerError("The player was disposed");
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        debugPrint(QStringLiteral("[Cameras] no player for ") + url.scheme() + QStringLiteral(" streams"));
        throw NetworkVideoPlayerError(kUnavailable);
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(kConnectTimeoutMs));
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    QPointer<QNetworkReply> reply = network_->get(request);
    auto answered = std::make_shared<Completion>();
    // The source's answer head is all the player learns: without a surface
    // to draw on it never reads the stream itself.
    connect(reply, &QNetworkReply::metaDataChanged, answered.get(), &Completion::finish);
    connect(reply, &QNetworkReply::readyRead, answered.get(), &Completion::finish);
    connect(reply, &QNetworkReply::finished, answered.get(), &Completion::finish);
    co_await waitFor(answered, kConnectTimeoutMs);
    int status = 0;
    QString failure;
    if (reply) {
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError)
            failure = reply->errorString();
        reply->abort();
        reply->deleteLater();
    }
    debugPrint(QStringLiteral("[Cameras] stream source answered ") + QString::number(status) +
               (failure.isEmpty() ? QString() : QStringLiteral(" (") + failure + QLatin1Char(')')));
    throw NetworkVideoPlayerError(kUnavailable);
}

QCoro::Task<> DesktopNetworkVideoPlayer::play()
{
    throw NetworkVideoPlayerError(kUnavailable);
    co_return;
}

void DesktopNetworkVideoPlayer::dispose()
{
    disposed_ = true;
}

}  // namespace casoru
