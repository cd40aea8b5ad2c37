#pragma once
// What the phone lines screen watches: the lines of the native gateway, or
// the simulated ones when the native side lists none, kept up to date from
// the active gateway's events, and the commands on them. Both gateways are
// made with the controller (the simulated one starts ticking at once) and
// go with dispose().
//
//   PhoneLinesController c;               // the host program's channels
//   co_await c.load();
//   c.lines(); c.usingSimulated(); c.error();
//   c.dial("sim-line-0", " 0207 ");       // trimmed; blanks do nothing

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/features/phone_lines/data/phone_line.h"

namespace casoru {

class PhoneLinesController : public QObject {
    Q_OBJECT
public:
    // The host program's messenger (when start-up lent one) and an
    // unseeded simulated gateway.
    explicit PhoneLinesController(QObject* parent = nullptr);
    PhoneLinesController(std::unique_ptr<PhoneLineGateway> native, std::unique_ptr<PhoneLineGateway> simulated,
                         QObject* parent = nullptr);
    ~PhoneLinesController() override;

    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const QList<PhoneLine>& lines() const { return lines_; }
    bool hasLines() const { return !lines_.isEmpty(); }
    bool usingSimulated() const { return active_ ? active_->isSimulated() : true; }
    bool disposed() const { return disposed_; }
    PhoneLineGateway* activeGateway() const { return active_; }
    PhoneLineGateway& nativeGateway() const { return *native_; }
    PhoneLineGateway& simulatedGateway() const { return *simulated_; }

    // Lists the lines again; a failure stays in error() and keeps the
    // previous gateway and lines, without events until a later load works.
    QCoro::Task<> load();
    QCoro::Task<> dial(QString lineId, QString number);
    QCoro::Task<> answer(QString lineId);
    QCoro::Task<> hangup(QString lineId);
    // Stops listening and disposes both gateways; nothing is told after.
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<> loadLines();
    void onEvent(const PhoneLineEvent& event);
    void notify();

    std::unique_ptr<PhoneLineGateway> native_;
    std::unique_ptr<PhoneLineGateway> simulated_;
    PhoneLineGateway* active_ = nullptr;
    QMetaObject::Connection subscription_;
    bool loading_ = true;
    std::optional<QString> error_;
    QList<PhoneLine> lines_;
    bool disposed_ = false;
};

}  // namespace casoru
