#pragma once
// The MQTT device channel of the signed-in user. The broker client comes
// with the realtime channels; this holds whether MQTT is wanted and the
// retry count that an account change resets.

#include <QObject>

#include <qcoro/qcorotask.h>

namespace casoru {

class MqttService : public QObject {
    Q_OBJECT
public:
    static MqttService& instance();

    // Marks MQTT as wanted for the signed-in user.
    QCoro::Task<> connect();
    // Completes at once: no longer wanted, retry count reset, client dropped.
    QCoro::Task<> disconnect();

    bool isWanted() const { return wanted_; }
    int retryCount() const { return retries_; }

private:
    using QObject::QObject;
    bool wanted_ = false;
    int retries_ = 0;
};

}  // namespace casoru
