#pragma once
// Tells assistive technology a short outcome ("Turned off Desk lamp.")
// without moving focus. Qt 6.4 has no announcement event of its own, so the
// desktop form names a hidden live item in the focused window and raises the
// name-change and alert events on it, which the AT-SPI bridge reads out.
//
//   ServiceRegistry::current().get<Announcer>().announce("Done.");

#include <QPointer>
#include <QString>

class QQuickItem;

namespace casoru {

class Announcer {
public:
    virtual ~Announcer() = default;
    // Left-to-right text, read once.
    virtual void announce(const QString& text) = 0;
};

class AccessibleAnnouncer : public Announcer {
public:
    AccessibleAnnouncer();
    ~AccessibleAnnouncer() override;
    void announce(const QString& text) override;
    // What was announced last (shown by no screen).
    QString last() const { return last_; }

private:
    QPointer<QQuickItem> live_;
    QString last_;
};

}  // namespace casoru
