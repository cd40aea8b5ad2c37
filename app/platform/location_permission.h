#pragma once
// Whether the user lets this computer read its location. The desktop has no
// system question for it, so this layer keeps its own: the grant is the
// user's yes to the application's own pre-prompt, stored per computer
// ("location_permission_granted"), and it is always "always" access; there
// is no "while in use" here. Without any position source the answer is
// that the service is off.
//
//   LocationPermission& p = ServiceRegistry::current().get<LocationPermission>();
//   LocationPermission::Status s = p.status();
//   s = co_await p.request();   // asks through the pre-prompt the UI installed

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

namespace casoru {

class LocationPermission : public QObject {
    Q_OBJECT
public:
    enum class Status { denied, deniedForever, whileInUse, always };
    Q_ENUM(Status)

    static constexpr const char* kGrantedKey = "location_permission_granted";

    // The pre-prompt: answers whether the user said yes.
    using Asker = std::function<QCoro::Task<bool>()>;

    // `serviceProbe` says whether a position source can be made; by
    // default it tries to make this computer's.
    explicit LocationPermission(std::function<bool()> serviceProbe = {}, QObject* parent = nullptr);

    // A position source can be made on this computer.
    virtual bool serviceEnabled();
    virtual Status status();
    // Asks through the pre-prompt and stores a yes; without one installed
    // (no window yet) the answer is what is stored.
    virtual QCoro::Task<Status> request();

    void setAsker(Asker asker) { asker_ = std::move(asker); }

    // The user said yes to the application's own pre-prompt. On this
    // desktop that yes is the grant itself: no system question follows.
    virtual QCoro::Task<Status> requestAfterPrePrompt();
    // Opens this application's page in the system settings; false when
    // there is none (this desktop has no such page).
    virtual bool openAppSettings();

private:
    std::function<bool()> serviceProbe_;
    Asker asker_;
    bool grantedThisRun_ = false;
};

}  // namespace casoru
