#pragma once
// The independent AI host of tests/support/python/ai_host_peer.py (aiortc, a
// WebRTC stack of its own) in a child process, its signalling relayed through
// a fake AI host hub: a client's "WebRtcToHost" for the host goes to the
// child's standard input, and what the child answers goes back to that
// client's connection as "WebRtcFromHost". It runs in the caller's network
// namespace.
//
//   AiHostPeerProcess host(hub, {.hostId = "desk-1", .loopback = true});
//   ASSERT_TRUE(host.start()) << host.problem().toStdString();
//   host.serveOnHub();                       // the hub's "WebRtcToHost" reaches it
//   // or, behind a relay of one's own:  host.launch(); host.fromClient(connectionId, kind, payload);

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>

class QProcess;

namespace casoru::testing {

class FakeSignalRHub;

class AiHostPeerProcess : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString hostId;
        QString reply;           // the assistant's text; empty: the script's own
        bool loopback = false;   // gathers 127.0.0.1 too (a network of loopback alone)
        int maxMessageSize = 0;  // advertised to clients; 0: the stack's own (64 KiB)
    };

    // hub: not owned; outlives this.
    AiHostPeerProcess(FakeSignalRHub& hub, Options options, QObject* parent = nullptr);
    ~AiHostPeerProcess() override;

    // Starts the child and waits (real time) until it is ready.
    bool start(int timeoutMs = 20000);
    // Starts the child without waiting; signals that come before it is ready
    // wait for it. Does nothing while it runs.
    void launch();
    bool running() const;
    QString problem() const { return problem_; }
    // What the child wrote to its standard error (its log).
    QString log() const { return QString::fromUtf8(log_); }
    QString hostId() const { return options_.hostId; }

    void serveOnHub();
    void fromClient(const QString& connectionId, const QString& kind, const QString& payload);

private:
    void onOutput();

    FakeSignalRHub& hub_;
    Options options_;
    QProcess* process_;
    QByteArray pending_;
    QByteArrayList queued_;
    QByteArray log_;
    QString problem_;
    bool ready_ = false;
};

}  // namespace casoru::testing
