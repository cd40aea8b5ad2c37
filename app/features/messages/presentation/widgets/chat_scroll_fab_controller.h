#pragma once
// The scroll-to-bottom button of a message list: shown once the list is
// scrolled up more than one and a half viewports, with a count of the
// messages that arrived meanwhile, cleared within 200 px of the bottom.
//
//   fab.updateScroll(offset, viewportHeight);   // on every scroll
//   fab.onNewMessageWhileAway();                 // a message while scrolled up
//   fab.reset();                                 // the button was tapped

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru::messages {

class ChatScrollFabController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the open chat owns it")
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
public:
    static constexpr double kShowAfterViewports = 1.5;
    static constexpr double kNearBottomPx = 200;

    using QObject::QObject;

    bool isVisible() const { return visible_; }
    int unseenCount() const { return unseen_; }
    // "" for none, the count, or "99+" from 100 on.
    QString badgeText() const;

    // offset: distance from the newest message (0 at the bottom).
    Q_INVOKABLE void updateScroll(double offset, double viewportHeight);
    Q_INVOKABLE void onNewMessageWhileAway();
    Q_INVOKABLE void reset();

signals:
    void changed();

private:
    bool visible_ = false;
    int unseen_ = 0;
};

}  // namespace casoru::messages
