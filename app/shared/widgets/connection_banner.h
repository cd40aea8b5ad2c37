#pragma once
// What KoConnectionBanner shows for the application's connection mode: a
// line while the app works on the local network only or offline, the
// screen's own reconnecting line while the app is online but that screen's
// live channel is down, and nothing (no space at all) otherwise.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/platform/conn_mode.h"

namespace casoru {

class ConnectivityController;

class ConnectionBannerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool reconnecting READ reconnecting WRITE setReconnecting NOTIFY changed)
    Q_PROPERTY(QString reconnectingMessage READ reconnectingMessage WRITE setReconnectingMessage NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The colour token of the state: "warning" or "textMuted".
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    struct Look {
        bool shown = false;
        QString tone;
        QString icon;
        QString text;
    };
    static Look lookFor(ConnMode mode, bool reconnecting, const QString& reconnectingMessage);

    explicit ConnectionBannerState(QObject* parent = nullptr);
    // Follows another controller than the application's (tests).
    void setController(ConnectivityController* controller);

    bool reconnecting() const { return reconnecting_; }
    void setReconnecting(bool value);
    QString reconnectingMessage() const { return reconnectingMessage_; }
    void setReconnectingMessage(const QString& message);

    bool shown() const { return look().shown; }
    QString tone() const { return look().tone; }
    QString icon() const { return look().icon; }
    QString text() const { return look().text; }

signals:
    void changed();

private:
    Look look() const;

    QPointer<ConnectivityController> controller_;
    QMetaObject::Connection connection_;
    bool reconnecting_ = false;
    QString reconnectingMessage_;
};

}  // namespace casoru
