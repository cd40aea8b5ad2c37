#pragma once
// Avatar pictures of one messages screen: each address is fetched at most
// once for the life of the cache, however often rows are rebuilt or
// scrolled, and what it gave (bytes, or nothing after a failure) is kept.
// Views load them through the engine's async image provider
// "image://casoru-avatar/…"; an address that gave nothing makes the Image
// fail, so the avatar keeps its initials.
//
//   AvatarCache avatars;                          // one per screen state
//   image.source = avatars.imageSource(pictureUrl);
//
// The signed-in user's bearer goes only to the API's own origin over https;
// other https hosts are asked without credentials, and plain http (or any
// other scheme) is never fetched. Redirects are not followed and a body is
// capped at kMaxBytes.

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

class QQmlEngine;

namespace casoru::messages {

class AvatarCache : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kProviderId = "casoru-avatar";
    static constexpr qint64 kMaxBytes = 5LL * 1024 * 1024;
    static constexpr int kTimeoutMs = 15000;

    explicit AvatarCache(QObject* parent = nullptr);
    ~AvatarCache() override;

    // The Image source for a picture address; "" for none.
    QString imageSource(const QString& url) const;
    // `done` gets the bytes (empty when the address gave nothing): at once
    // when known, else when the one fetch of the address ends, and only
    // while `context` exists.
    void request(const QString& url, QObject* context, std::function<void(const QByteArray&)> done);
    bool hasResult(const QString& url) const;

    // Which addresses are fetched, and which of them carry the bearer.
    static bool isFetchable(const QUrl& url);
    static bool carriesBearer(const QUrl& url);

    // The cache an image id names, on the thread that owns caches.
    static AvatarCache* byId(int id);
    int id() const { return id_; }
    // Adds the image provider to an engine that has none yet.
    static void installProvider(QQmlEngine* engine);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QByteArray&)> done;
    };
    struct Entry {
        bool done = false;
        QByteArray bytes;
        std::vector<Waiter> waiters;
    };
    void fetch(const QString& url);
    void complete(const QString& url, const QByteArray& bytes);

    int id_ = 0;
    int imageSource_ = 0;
    QNetworkAccessManager network_;
    QHash<QString, Entry> entries_;
};

class AvatarImageProvider : public QQuickAsyncImageProvider {
public:
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
};

}  // namespace casoru::messages
