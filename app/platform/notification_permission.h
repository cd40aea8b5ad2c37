#pragma once
// Whether the application may show notifications. Desktop notifications on
// Linux ask no permission, so here it is always granted; tests replace the
// layer to see the other answers.
//
//   NotificationPermission& n = ServiceRegistry::current().get<NotificationPermission>();
//   if (n.status() == NotificationPermission::Status::granted) ...

#include <QObject>

#include <qcoro/qcorotask.h>

namespace casoru {

class NotificationPermission : public QObject {
    Q_OBJECT
public:
    enum class Status { granted, denied, deniedForever, notDetermined };
    Q_ENUM(Status)

    using QObject::QObject;

    virtual Status status() { return Status::granted; }
    virtual QCoro::Task<Status> request();
};

}  // namespace casoru
