#pragma once
// The logic of IRActionsScreen.qml ("IR Schedule — <label>"): the weekly
// schedule of one infrared device, slots of a time and a key per weekday,
// composed here and sent whole with PUT "/IRSchedule/upsert".
//
// Opening (open(arguments), once, after the first frame): "irId" names the
// device; GET "/IR/device" gives its label, its key names and, when the
// service keeps one, the schedule saved before ("irSchedule": the saved
// body's "enabled", "dayEnabled" and "schedule"). Without a saved schedule
// to show, the screen cannot know what a save replaces, so its first save
// asks first (confirmReplace) and sends only once confirmed.
//
// A slot's time is H:mm or HH:mm within 00:00..23:59 and is kept padded
// ("9:00" as "09:00"), so each day sorts as the clock runs; anything else is
// refused with a hint and adds nothing.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

class IRActionsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString irId READ irId NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    // "Weekdays" or "Everyday": where the next slot goes.
    Q_PROPERTY(QString targetChoice READ targetChoice WRITE setTargetChoice NOTIFY changed)
    Q_PROPERTY(QStringList targetDays READ targetDays NOTIFY changed)
    // Written on every edit of the field; the field is not redrawn from it.
    Q_PROPERTY(QString time READ time WRITE setTime NOTIFY timeHintChanged)
    Q_PROPERTY(QString timeHint READ timeHint NOTIFY timeHintChanged)
    Q_PROPERTY(QStringList keys READ keys NOTIFY changed)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY changed)
    // [{day, enabled, slots: [{id, time, key}]}], "Mon" .. "Sun"
    Q_PROPERTY(QVariantList dayCards READ dayCards NOTIFY changed)
    Q_PROPERTY(bool savedScheduleShown READ savedScheduleShown NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;

    explicit IRActionsScreenState(QObject* parent = nullptr);

    static const QStringList& days();
    static const QStringList& weekdays();
    // "HH:mm" of a typed H:mm or HH:mm time within the day; none otherwise.
    static std::optional<QString> normalisedTime(const QString& text);

    bool loading() const { return loading_; }
    QString errorText() const { return errorText_; }
    QString title() const;
    QString irId() const { return irId_; }
    QString label() const { return label_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    QString targetChoice() const;
    void setTargetChoice(const QString& choice);
    QStringList targetDays() const { return targetDays_; }
    QString time() const { return time_; }
    void setTime(const QString& text);
    QString timeHint() const { return timeHint_; }
    QStringList keys() const { return keys_; }
    QString key() const { return key_; }
    void setKey(const QString& key);
    QVariantList dayCards() const;
    bool savedScheduleShown() const { return savedScheduleShown_; }
    const QList<Json>& daySlots(const QString& day) const;
    bool dayEnabled(const QString& day) const { return dayEnabled_.value(day, true); }

    // The "/IRSchedule/upsert" body, keys in order.
    Json saveBody(const QString& timezone) const;

    // Reads "irId" (a map's entry; anything else leaves it empty), then loads.
    Q_INVOKABLE void open(const QVariant& arguments);
    QCoro::Task<> openNow(const QVariant& arguments);
    Q_INVOKABLE void addSlot();
    Q_INVOKABLE void removeSlot(const QString& day, const QString& id);
    Q_INVOKABLE void setDayEnabled(const QString& day, bool on);
    // The Save button: sends, or first asks through confirmReplace while the
    // schedule stored for the device is not known here.
    Q_INVOKABLE void requestSave();
    // Sends without asking (the confirmation's "Save").
    Q_INVOKABLE void save();
    QCoro::Task<> saveNow();

signals:
    void changed();
    void timeHintChanged();
    void confirmReplace();

private:
    static QCoro::Task<> doLoad(QPointer<IRActionsScreenState> self);
    static QCoro::Task<> doSave(QPointer<IRActionsScreenState> self);
    // The saved schedule of a device record; false when it has none or it cannot be read.
    bool applySaved(const Json& record);

    bool opened_ = false;
    bool loading_ = true;
    QString errorText_;
    QString irId_;
    QString label_;
    QStringList keys_;
    bool enabled_ = true;
    QMap<QString, bool> dayEnabled_;
    QMap<QString, QList<Json>> schedule_;
    QStringList targetDays_;
    QString time_ = QStringLiteral("08:00");
    QString timeHint_;
    QString key_ = QStringLiteral("power");
    bool savedScheduleShown_ = false;
    bool replaceConfirmed_ = false;
};

}  // namespace casoru
