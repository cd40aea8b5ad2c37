#pragma once
// The logic of CoverControlScreen.qml ("<Kind> Control"): the user's covers
// of one kind in a picker, the chosen cover's state, position and connection,
// and the four commands.
//
// Route arguments: "cover" (else "deviceType") names the kind, curtain when
// it names none; "deviceId" (else the kind's id parameter, "blindId" and the
// like) preselects a cover, else the first listed one is chosen.
//
// A command shows its outcome at once (the row's state word, moving unless
// stopped) and, when it succeeded, reloads the chosen cover 3 seconds later;
// a failed one leaves that state and says "Command failed". One command at a
// time. The dragged slider position stays where it was released until the
// chosen cover is reloaded or another is chosen.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/shared/models/device_kinds.h"
#include "app/shared/services/api_client_devices.h"

namespace casoru {

class CoverControlScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY changed)
    Q_PROPERTY(QString kindName READ kindName NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // [{id, name}]
    Q_PROPERTY(QVariantList covers READ covers NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(bool alive READ alive NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(double shownPosition READ shownPosition NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    // "danger", "success" or "neutral"
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    // "info" while moving, else the status tone
    Q_PROPERTY(QString pillTone READ pillTone NOTIFY changed)
    Q_PROPERTY(bool obstruction READ obstruction NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;

    struct Cover {
        QString id;
        QString name;
    };

    explicit CoverControlScreenState(QObject* parent = nullptr);

    CoverKind kind() const { return kind_; }
    QString title() const;
    QString kindLabel() const { return displayLabel(kind_); }
    QString kindName() const { return valueName(kind_); }
    QString icon() const { return iconOf(kind_); }
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    QVariantList covers() const;
    const QList<Cover>& coverList() const { return covers_; }
    QString selectedId() const { return selectedId_; }
    QString selectedName() const;
    bool hasSelection() const { return !selectedId_.isEmpty(); }
    bool alive() const { return alive_; }
    const Json& record() const { return record_; }
    std::optional<double> dragPosition() const { return drag_; }
    QString emptyText() const;
    double shownPosition() const;
    QString positionText() const;
    QString caption() const;
    QString stateText() const;
    QString statusTone() const;
    QString pillTone() const;
    bool obstruction() const;

    static QString displayLabel(CoverKind kind);
    static QString iconOf(CoverKind kind);
    // The first of "isAlive", "IsAlive", "isActive", "IsActive" present, is the JSON true.
    static bool aliveOf(const Json& record);

    // First show: reads the arguments and loads; later calls do nothing.
    Q_INVOKABLE void open(const QVariant& arguments);
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void drag(double value);
    Q_INVOKABLE void release(double value);
    Q_INVOKABLE void openCover();
    Q_INVOKABLE void stopCover();
    Q_INVOKABLE void closeCover();
    Q_INVOKABLE void openHistory();

    // Awaitable forms (tests).
    QCoro::Task<> openNow(QVariant arguments);
    QCoro::Task<> reloadNow();
    QCoro::Task<> runNow(CoverCommand command, int position = 0);

signals:
    void changed();

private:
    static QCoro::Task<> doOpen(QPointer<CoverControlScreenState> self, QVariant arguments);
    static QCoro::Task<> doReload(QPointer<CoverControlScreenState> self);
    static QCoro::Task<> doRun(QPointer<CoverControlScreenState> self, CoverCommand command, int position);
    void run(CoverCommand command, int position = 0);
    Json recordFor(const QList<Json>& records) const;

    CoverKind kind_ = CoverKind::curtain;
    bool opened_ = false;
    QString userId_;
    QString selectedId_;
    QList<Cover> covers_;
    bool loading_ = true;
    bool busy_ = false;
    QString error_;
    Json record_ = Json::object();
    bool alive_ = false;
    std::optional<double> drag_;
};

}  // namespace casoru
