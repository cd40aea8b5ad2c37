#pragma once
// The logout screen: signs the current account out of this computer once,
// from its opening, then opens the dashboard of the next saved account or
// the login screen. The other saved accounts stay signed in.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcoro/qcorotask.h>

namespace casoru {

class LogoutScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    using QObject::QObject;

    bool running() const { return running_; }
    // Starts the sequence; later calls do nothing.
    Q_INVOKABLE void start();

    // The logout sequence. `shown` tells whether the screen still shows (it
    // navigates only then); answers the route it chose, "/dashboard" or
    // "/login". Finishes even when the backend does not answer (the logout
    // request gives up after a bounded wait).
    static QCoro::Task<QString> logout(std::function<bool()> shown);

signals:
    void runningChanged();

private:
    bool started_ = false;
    bool running_ = false;
};

}  // namespace casoru
