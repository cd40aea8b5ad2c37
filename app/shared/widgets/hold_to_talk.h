#pragma once
// What the bottom bar holds while an AI item is pressed: listen while held,
// then handle what was said. The bar asks the root's maker for one the first
// time an AI item is pressed; the AI feature provides the maker.
//
//   std::unique_ptr<HoldToTalk> talk = ServiceRegistry::current().get<HoldToTalkMaker>().make();
//   spawnGuarded(talk->startListening(), "bar.talk");   // a long press begins
//   spawnGuarded(talk->stopListening(), "bar.talk");    // it ends or is cancelled
//   talk->listening();                                  // the red dot

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <utility>

namespace casoru {

class HoldToTalk : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    using QObject::QObject;

    // One listen-and-handle cycle unless one runs.
    virtual QCoro::Task<> startListening() = 0;
    virtual QCoro::Task<> stopListening() = 0;
    // Lets the speech engines go; a cycle still running ends quietly.
    virtual QCoro::Task<> dispose() = 0;
    bool listening() const { return listening_; }
    bool busy() const { return busy_; }

signals:
    void listeningChanged();
    void busyChanged();

protected:
    void setListening(bool on)
    {
        if (std::exchange(listening_, on) != on)
            emit listeningChanged();
    }
    void setBusy(bool on)
    {
        if (std::exchange(busy_, on) != on)
            emit busyChanged();
    }

private:
    bool listening_ = false;
    bool busy_ = false;
};

class HoldToTalkMaker {
public:
    using Make = std::function<std::unique_ptr<HoldToTalk>()>;
    explicit HoldToTalkMaker(Make make) : make_(std::move(make)) {}
    std::unique_ptr<HoldToTalk> make() const { return make_(); }

private:
    Make make_;
};

}  // namespace casoru
