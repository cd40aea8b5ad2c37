#pragma once
// Hands hub records to a SignalRHubClient as if its link delivered them, with
// no network: the client is put where a start leaves it (waiting for the
// handshake answer, or connected) on a socket that never opens, so every
// answer it sends goes nowhere.
#include <QWebSocket>

#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

struct SignalRFrameProbe {
    static SignalRHubClient::Options options()
    {
        SignalRHubClient::Options o;
        o.url = QUrl(QStringLiteral("https://127.0.0.1:9/hub"));
        o.reconnectDelaysMs = {};
        return o;
    }

    // Waiting for the handshake answer, as after the socket opened.
    static void awaitHandshake(SignalRHubClient& client)
    {
        client.state_ = SignalRHubClient::State::Connecting;
        client.socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &client);
        client.handshakeDone_ = false;
    }

    // Connected, past the handshake.
    static void connect(SignalRHubClient& client)
    {
        awaitHandshake(client);
        client.handshakeDone_ = true;
        client.state_ = SignalRHubClient::State::Connected;
    }

    // The target names the client has handlers for, in a stable order.
    static QStringList targets(const SignalRHubClient& client)
    {
        QStringList names = client.handlers_.keys();
        names.sort();
        return names;
    }

    // One text message of the link (any number of records, or part of one).
    static void text(SignalRHubClient& client, const QString& message) { client.onText(message); }
};

}  // namespace casoru
