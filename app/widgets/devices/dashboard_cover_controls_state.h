#pragma once
// The logic of DashboardCoverControls.qml, the compact control on a cover
// tile of the dashboard: a position slider with its percentage and open,
// stop and close, each sent as one cover command, one at a time per tile.
//
// The tile hands over the kind (its value name, "garageDoor"), the user id,
// the cover's id and the reported position. The slider follows the reported
// position; while dragged, and after a release until the cover reports a new
// position, it shows the dragged value (a failed command or a button press
// hands it back to the report). A failed command shows
// "Command failed" for 4 seconds in the control's own notice (the page's
// notice area, never the application's message service). Nothing reloads:
// the tile's status shows what the cover reports back.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/shared/models/device_kinds.h"
#include "app/shared/services/api_client_devices.h"

namespace casoru {

class ClockTimer;

class DashboardCoverControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY changed)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY changed)
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY changed)
    Q_PROPERTY(double shownValue READ shownValue NOTIFY changed)
    Q_PROPERTY(QString valueText READ valueText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
public:
    static constexpr qint64 kNoticeMs = 4000;
    static constexpr qint64 kStepSettleMs = 600;

    explicit DashboardCoverControlsState(QObject* parent = nullptr);

    CoverKind kind() const { return kind_; }
    void setKind(CoverKind kind);
    QString kindName() const { return valueName(kind_); }
    void setKindName(const QString& name);
    QString userId() const { return userId_; }
    void setUserId(const QString& id);
    QString deviceId() const { return deviceId_; }
    void setDeviceId(const QString& id);
    int position() const { return position_; }
    void setPosition(int position);
    std::optional<double> dragValue() const { return drag_; }
    double shownValue() const;
    QString valueText() const;
    bool busy() const { return busy_; }
    QString notice() const { return notice_; }

    // A slider change while not busy.
    Q_INVOKABLE void drag(double value);
    // The slider let go at value: setPosition with it rounded.
    Q_INVOKABLE void release(double value);
    // A change by the keyboard or the wheel, which has no release: shown at
    // once, sent as one position once the changes have paused for
    // kStepSettleMs.
    Q_INVOKABLE void step(double value);
    Q_INVOKABLE void openCover();
    Q_INVOKABLE void stopCover();
    Q_INVOKABLE void closeCover();

    // The same, awaited (tests).
    QCoro::Task<> runNow(CoverCommand command, int position = 0);

signals:
    void changed();

private:
    static QCoro::Task<> doRun(QPointer<DashboardCoverControlsState> self, CoverCommand command, int position);
    void run(CoverCommand command, int position = 0);
    void showNotice(const QString& text);

    CoverKind kind_ = CoverKind::curtain;
    QString userId_;
    QString deviceId_;
    int position_ = 0;
    std::optional<double> drag_;
    bool busy_ = false;
    QString notice_;
    int noticeSerial_ = 0;
    QPointer<ClockTimer> stepTimer_;
};

}  // namespace casoru
