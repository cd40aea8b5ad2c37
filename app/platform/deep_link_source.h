#pragma once
// Where the links handed to the application come from: the link that
// launched it and every link delivered while it runs. On Linux the desktop
// starts "casoru <link>" (see packaging/linux/casoru.desktop); a running
// instance listens on a local socket in the user's runtime folder, and a
// second launch hands its link over and exits.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace casoru {

class DeepLinkSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The link that launched the application, if any.
    virtual std::optional<QUrl> initialLink() const = 0;
    // Links that arrived before this call are delivered now (queued), later
    // ones as they come.
    virtual void start() = 0;

signals:
    void linkReceived(const QUrl& link);
    void streamError(const QString& error);
};

class LocalDeepLinkSource final : public DeepLinkSource {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process handles links (listening when it could)
        Forwarded,  // the link went to the running instance: exit now
    };

    // A link is longer than this only when someone is up to no good.
    static constexpr int kMaxLinkBytes = 8 * 1024;

    explicit LocalDeepLinkSource(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~LocalDeepLinkSource() override;

    // The source start-up and the link service share.
    static LocalDeepLinkSource& instance();

    // "<runtime folder>/casoru-links".
    static QString defaultSocketPath();
    // The first argument that is a link with the scheme "casoru".
    static std::optional<QUrl> launchLinkFromArguments(const QStringList& args);
    // Hands one link to the instance listening on socketPath; true once the
    // running instance confirmed it.
    static bool forwardLink(const QUrl& link, const QString& socketPath, int timeoutMs = 3000);

    // Takes the launch link from the arguments. With a link and another
    // instance running, forwards it and answers Forwarded; otherwise becomes
    // the listening instance when no other one listens.
    Role claim(const QStringList& args);
    bool claimed() const { return claimed_; }

    std::optional<QUrl> initialLink() const override { return initialLink_; }
    void start() override;
    bool isListening() const;
    QString socketPath() const { return socketPath_; }

private:
    bool listen();
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void deliver(const QUrl& link);

    QString socketPath_;
    std::optional<QUrl> initialLink_;
    QPointer<QLocalServer> server_;
    bool started_ = false;
    bool claimed_ = false;
    QList<QUrl> early_;
};

}  // namespace casoru
