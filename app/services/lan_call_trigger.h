#pragma once
// Keeps the LAN call listener in step with the connection mode: wanted
// whenever the local network can be reached (online or localOnly).

#include <QObject>

#include "app/platform/conn_mode.h"

namespace casoru {

class ConnectivityController;

class LanCallTrigger : public QObject {
    Q_OBJECT
public:
    static LanCallTrigger& instance();
    explicit LanCallTrigger(QObject* parent = nullptr) : QObject(parent) {}

    // Listens to `controller` (the app's by default) once; a second call does nothing.
    void attach(ConnectivityController* controller = nullptr);
    bool isAttached() const { return attached_; }
    bool listenerWanted() const { return listenerWanted_; }

private:
    void reconcile(ConnMode mode);
    bool attached_ = false;
    bool listenerWanted_ = false;
};

}  // namespace casoru
