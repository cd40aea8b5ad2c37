#pragma once
// A one-shot delay for QML on the application's clock (so tests advance
// virtual time instead of waiting): `fired` after `interval` ms once
// started; destroying it cancels it.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/core/clock.h"

namespace casoru {

class CasoruDelay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
public:
    explicit CasoruDelay(QObject* parent = nullptr);
    int interval() const { return interval_; }
    void setInterval(int ms);
    bool pending() const { return timer_.isActive(); }
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

signals:
    void fired();
    void intervalChanged();
    void pendingChanged();

private:
    int interval_ = 0;
    ClockTimer timer_;
};

}  // namespace casoru
