#pragma once
// Talking to one smart plug straight over the local network, without the
// service: its socket list (GET "/socket") and one socket's switch (POST
// "/status" {"socketId", "socketName", "pinNumber", "status"}), 5 s each,
// both signed with the account's LAN key ("X-CaSORU-Auth").
//
//   ExtensionLanClient lan(credentials);
//   QList<ExtensionSocket> sockets = co_await lan.sockets("192.168.1.20");   // throws LanRequestError
//   co_await lan.setSocket("192.168.1.20", sockets[0], true);                // throws LanRequestError
//
// Nothing goes to an address that is not on the local network, and nothing
// goes unsigned: without the account's key the request fails instead.

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <stdexcept>

#include "app/services/lan/plain_http.h"

namespace casoru {

class LanCredentials;

class LanRequestError : public std::runtime_error {
public:
    explicit LanRequestError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// One socket as the plug reports it.
struct ExtensionSocket {
    QString id;
    QString label;  // "socketName", else "name", else "Socket <n>"
    QString name;   // the plug's own "name", possibly empty
    bool on = false;
    int pin = 0;

    // position counts from 0. A pin that is present but not a whole number
    // fails with LanRequestError.
    static ExtensionSocket fromMap(const nlohmann::ordered_json& map, int position);
    bool operator==(const ExtensionSocket&) const = default;
};

class ExtensionLanClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTimeoutMs = 5000;

    explicit ExtensionLanClient(LanCredentials& credentials, QObject* parent = nullptr)
        : QObject(parent), credentials_(credentials)
    {}

    QCoro::Task<QList<ExtensionSocket>> sockets(QString host);
    QCoro::Task<> setSocket(QString host, ExtensionSocket socket, bool on);

    // The list a plug answered; LanRequestError when it is not a JSON list of objects.
    static QList<ExtensionSocket> readSockets(const QByteArray& body);
    // The exact body text that is sent and signed.
    static QByteArray statusBody(const ExtensionSocket& socket, bool on);

private:
    QCoro::Task<PlainHttp::Answer> send(QByteArray method, QString host, QString path, QByteArray body);

    LanCredentials& credentials_;
    PlainHttp http_;
};

}  // namespace casoru
