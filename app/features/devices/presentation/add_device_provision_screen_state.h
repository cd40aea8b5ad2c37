#pragma once
// The logic of AddDeviceProvisionScreen.qml: while this computer is joined
// to a new device's access point, try again and again to reach the device
// and hand it the home network and the identity issued at registration. A
// smart plug continues to naming its sockets, any other device returns to
// the dashboard. After the last failed try the page offers Retry and Cancel
// (which deletes the registration).

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/devices/data/access_point_client.h"

namespace casoru {

class Route;

class AddDeviceProvisionScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY changed)
    Q_PROPERTY(int attempts READ attempts NOTIFY changed)
    Q_PROPERTY(int maxAttempts READ maxAttempts NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool offAccessPoint READ offAccessPoint NOTIFY changed)
    Q_PROPERTY(QString joinHint READ joinHint CONSTANT)
public:
    static constexpr int kMaxAttempts = 1000;
    // How often the run looks again whether this computer joined the
    // device's network while it waits for that.
    static constexpr qint64 kJoinCheckMs = 1500;

    explicit AddDeviceProvisionScreenState(QObject* parent = nullptr);
    ~AddDeviceProvisionScreenState() override;

    // The number of tries of the pages made from now on (tests shrink it);
    // 0 restores the default.
    static void setDefaultMaxAttempts(int tries);
    // The six lines shown after the last failed try.
    static QString failureText();
    // Shown while this computer is on another Wi-Fi network than the device's.
    static QString joinHint();

    QObject* route() const;
    void setRoute(QObject* route);
    int attempts() const { return attempts_; }
    int maxAttempts() const { return maxAttempts_; }
    QString error() const { return error_; }
    bool hasError() const { return !error_.isEmpty(); }
    bool running() const { return running_; }
    // This computer is known to be on another Wi-Fi network: the run waits,
    // spending no try, until it joins the device's.
    bool offAccessPoint() const { return offAccessPoint_; }
    std::optional<int> expectedSocketCount() const { return expected_; }
    const ProvisioningValues& values() const { return values_; }
    QString localIP() const { return localIP_; }

    // Reads the route's arguments once and starts the run after the first
    // frame; later calls do nothing.
    Q_INVOKABLE void begin(const QVariant& arguments);
    // After a failed run: the run again from its first try.
    Q_INVOKABLE void retry();
    // Deletes the registration and closes the page.
    Q_INVOKABLE void cancel();

    void readArguments(const QVariant& arguments);
    QCoro::Task<> runNow();
    QCoro::Task<> cancelNow();

    void classBegin() override {}
    void componentComplete() override {}

signals:
    void changed();

private:
    static QCoro::Task<> doRun(QPointer<AddDeviceProvisionScreenState> self);
    static QCoro::Task<> doCancel(QPointer<AddDeviceProvisionScreenState> self);
    bool closed() const;
    void finishSucceeded();
    void setOffAccessPoint(bool off);

    QPointer<Route> route_;
    bool hadRoute_ = false;
    ProvisioningValues values_;
    QString localIP_;
    int attempts_ = 0;
    int maxAttempts_;
    QString error_;
    std::optional<int> expected_;
    bool started_ = false;
    bool running_ = false;
    bool offAccessPoint_ = false;
    AccessPointClient* http_;
};

}  // namespace casoru
