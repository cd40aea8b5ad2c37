#pragma once
// The controlled side's view of remote control: whether the consent dialog
// is asking, with what label, and the banner while this desktop is being
// controlled. The overlay binds to it; its answers go to the service.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace casoru {

class GlobalStopKey;
class RemoteControlService;

class RemoteControlOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY changed)
    Q_PROPERTY(QString dialogText READ dialogText NOTIFY changed)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)

public:
    explicit RemoteControlOverlayState(QObject* parent = nullptr);
    ~RemoteControlOverlayState() override;

    bool shown() const { return shown_; }
    void setShown(bool shown);
    bool dialogOpen() const { return dialogOpen_; }
    // The requester's name (once resolved) and user id, then the question.
    QString dialogText() const { return dialogText_; }
    bool bannerVisible() const;
    QString bannerText() const;

    // The dialog is on screen: its label is fixed from now on.
    Q_INVOKABLE void dialogShown();
    // Allow (true) or Deny (false); any other way of closing is Deny.
    Q_INVOKABLE void answer(bool allow);
    // The banner's and the Stop window's "Stop".
    Q_INVOKABLE void stop();
    // Where the always-on-top Stop window of this size goes on a screen
    // (both in desktop coordinates): at the screen's top centre, unless the
    // application window's banner is there; then beside the banner, or below
    // it, so that neither covers the other's Stop.
    Q_INVOKABLE static QPointF stopWindowPlace(const QRectF& screen, const QRectF& banner, const QSizeF& size);
    // Ctrl+Alt+Escape, grabbed for the whole desktop while controlled.
    GlobalStopKey& stopKey() { return *stopKey_; }

signals:
    void changed();
    // The consent dialog should open now.
    void consentDue();

private:
    void onServiceChanged();
    QString label() const;
    QString consentText() const;

    RemoteControlService* service_;
    GlobalStopKey* stopKey_;
    bool shown_ = false;
    bool dialogOpen_ = false;
    bool dialogStale_ = false;  // open, but its request has ended
    QString dialogText_;
    std::optional<QString> peerLabel_;
    int request_ = 0;
};

}  // namespace casoru
