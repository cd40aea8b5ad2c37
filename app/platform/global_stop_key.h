#pragma once
// A key combination that works while any window has the focus: Ctrl+Alt+Escape,
// grabbed on the X server's root window for as long as it is armed. Remote
// control arms it while this desktop is controlled, so the person at the
// computer can take it back even when the application's window is hidden
// behind what is being controlled.
//
//   GlobalStopKey key;
//   QObject::connect(&key, &GlobalStopKey::pressed, [] { ... });
//   key.arm();      // false without an X display, or when another program holds the key
//   key.disarm();

#include <QObject>
#include <QString>

#include <memory>

namespace casoru {

class GlobalStopKey : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDescription = "Ctrl+Alt+Escape";

    explicit GlobalStopKey(QObject* parent = nullptr);
    ~GlobalStopKey() override;

    // Grabs the key on the display of $DISPLAY; true when it is armed.
    bool arm();
    void disarm();
    bool armed() const;

signals:
    void pressed();

private:
    struct X;
    void readEvents();
    std::unique_ptr<X> x_;
};

}  // namespace casoru
