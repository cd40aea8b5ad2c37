#pragma once
// Where the links handed to the application come from: the link that
// launched it and every link delivered while it runs. On Linux the desktop
// starts "casoru <link>" (see packaging/linux/casoru.desktop); a running
// instance listens on a local socket in the user's runtime folder, and a
// second launch hands its link over and exits.
//
// One instance per profile: a launch first connects to the socket. When an
// instance answers, the launch hands over what it has (its link, or nothing,
// which just brings that instance to the front) and exits, whatever the link
// was. Only when nobody answers does it take the profile's lock (held until
// the process ends, so also released by a crash) and listen, replacing a
// socket file that a killed instance left behind.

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
        Primary,     // this process handles links (listening when it could)
        Forwarded,   // another instance answered and got the launch: exit now
        Unanswered,  // another instance holds the profile but never answered: exit now
    };

    // A link is longer than this only when someone is up to no good.
    static constexpr int kMaxLinkBytes = 8 * 1024;

    // lockPath: the file whose lock makes this process the profile's one
    // instance; empty: beside the socket.
    explicit LocalDeepLinkSource(QString socketPath = defaultSocketPath(), QString lockPath = {},
                                 QObject* parent = nullptr);
    ~LocalDeepLinkSource() override;

    // The source start-up and the link service share.
    static LocalDeepLinkSource& instance();

    // "<runtime folder>/casoru-links".
    static QString defaultSocketPath();
    // "instance.lock" in the profile's own folder, so that two launches that
    // see different runtime folders still never share the profile.
    static QString defaultLockPath();
    // The first argument that is a valid link with the scheme "casoru" and
    // at most kMaxLinkBytes long.
    static std::optional<QUrl> launchLinkFromArguments(const QStringList& args);
    // Hands one link to the instance listening on socketPath; true once the
    // running instance confirmed it.
    static bool forwardLink(const QUrl& link, const QString& socketPath, int timeoutMs = 3000);

    // Takes the launch link from the arguments, then either hands the launch
    // to the instance that answers on the socket (Forwarded), or becomes the
    // one instance and listens (Primary). Answers Unanswered when another
    // live instance holds the profile but does not answer within a few
    // seconds.
    Role claim(const QStringList& args);
    bool claimed() const { return claimed_; }

    std::optional<QUrl> initialLink() const override { return initialLink_; }
    void start() override;
    bool isListening() const;
    QString socketPath() const { return socketPath_; }

private:
    bool listen();
    bool lockProfile();
    void stopListening();
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void deliver(const QUrl& link);
    static void raiseWindows();

    QString socketPath_;
    QString lockPath_;
    std::optional<QUrl> initialLink_;
    QPointer<QLocalServer> server_;
    bool started_ = false;
    bool claimed_ = false;
    int lockFd_ = -1;
    QList<QUrl> early_;
};

}  // namespace casoru
