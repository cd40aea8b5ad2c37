#pragma once
// The logic of one rule card (DetectorRuleCard.qml, TemperatureRuleCard.qml):
// a working copy of one rule that every control edits, handing the whole
// rule on after each change. Edits build new maps (patch, patchCond,
// patchAct); nothing is changed in place.
//
// The card is locked while its rule or the whole list is switched off:
// the condition and action controls keep showing their values but take no
// input; the header, "Active", the name and the delete button stay usable.
//
// Each text field has its own key and its text lives here, not in the
// view, so it survives the view's delegates being made again when other
// rules come and go. A field starts from its own member of the rule (an
// entry field starts empty); when its control is hidden or shown again the
// typed text is dropped, and a rule reloaded from outside starts every
// field again.
//
// Recipients are checked as they are entered: SMS numbers in international
// form (+15551234567), e-mail addresses, and for "notify" a user id or an
// e-mail address; an entry already on the list is refused too. A refused
// entry stays in its field with the reason beside it; an accepted one
// leaves the field empty.
//
// The rule screens make one card per rule id (RuleListScreenState::cardFor),
// so a card stays with its rule when rules are added, removed or reloaded.

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/features/devices/domain/alarm_rule.h"

namespace casoru {

class RuleCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each rule screen makes the cards of its rules")
    Q_PROPERTY(QString ruleId READ ruleId CONSTANT)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString metric READ metric NOTIFY changed)
    Q_PROPERTY(QString comparison READ comparison NOTIFY changed)
    // The values the two dropdowns show; empty for no selection.
    Q_PROPERTY(QString metricChoice READ metricChoice NOTIFY changed)
    Q_PROPERTY(QString comparisonChoice READ comparisonChoice NOTIFY changed)
    Q_PROPERTY(bool boolMetric READ boolMetric NOTIFY changed)
    // [{value, label}] of the metric dropdown; the comparisons of the metric.
    Q_PROPERTY(QVariantList metricChoices READ metricChoices NOTIFY changed)
    Q_PROPERTY(QVariantList comparisonChoices READ comparisonChoices NOTIFY changed)
    Q_PROPERTY(QString unit READ unit NOTIFY changed)
    // Which number fields the condition row shows.
    Q_PROPERTY(bool thresholdShown READ thresholdShown NOTIFY changed)
    Q_PROPERTY(bool rangeShown READ rangeShown NOTIFY changed)
    Q_PROPERTY(bool notify READ notify NOTIFY changed)
    Q_PROPERTY(bool sms READ sms NOTIFY changed)
    Q_PROPERTY(bool email READ email NOTIFY changed)
    Q_PROPERTY(bool alarm READ alarm NOTIFY changed)
    Q_PROPERTY(bool deviceAction READ deviceAction NOTIFY changed)
    Q_PROPERTY(QStringList notifyUsers READ notifyUsers NOTIFY changed)
    Q_PROPERTY(QStringList smsTo READ smsTo NOTIFY changed)
    Q_PROPERTY(QStringList emailTo READ emailTo NOTIFY changed)
    // The text of each field: value, min, max, durationMin and the entry
    // fields notifyUsers, smsTo, emailTo.
    Q_PROPERTY(QVariantMap fields READ fields NOTIFY changed)
    // Why an entry field's text was refused, by list; absent when it was not.
    Q_PROPERTY(QVariantMap refusals READ refusals NOTIFY changed)
    Q_PROPERTY(QString socketKey READ socketKey NOTIFY changed)
    Q_PROPERTY(QString socketAction READ socketAction NOTIFY changed)
    // [{value, label, icon}] of the socket dropdown.
    Q_PROPERTY(QVariantList socketChoices READ socketChoices NOTIFY changed)
    Q_PROPERTY(bool accountWarning READ accountWarning NOTIFY changed)
public:
    struct Context {
        QList<MetricOption> metrics;  // detector cards only
        RuleAccount account;
        QList<SocketOption> sockets;
        bool listEnabled = true;
    };

    RuleCardState(RuleFamily family, Json rule, Context context, QObject* parent = nullptr);

    const Json& rule() const { return r_; }
    // The screen's copy of the rule or its surroundings changed. A rule
    // that differs from the working copy came from outside (a reload):
    // every field starts again from it.
    void update(const Json& rule, const Context& context);

    QString ruleId() const { return ruleId_; }
    QString summary() const { return summaryOf(family_, r_, context_.metrics, context_.sockets); }
    bool expanded() const { return expanded_; }
    void setExpanded(bool on);
    bool active() const;
    bool locked() const { return !active() || !context_.listEnabled; }
    QString name() const;
    QString metric() const;
    QString comparison() const;
    QString metricChoice() const;
    QString comparisonChoice() const;
    bool boolMetric() const;
    QVariantList metricChoices() const;
    QVariantList comparisonChoices() const;
    QString unit() const;
    bool thresholdShown() const;
    bool rangeShown() const;
    bool notify() const;
    bool sms() const;
    bool email() const;
    bool alarm() const;
    bool deviceAction() const;
    QStringList notifyUsers() const { return texts("notifyUsers"); }
    QStringList smsTo() const { return texts("smsTo"); }
    QStringList emailTo() const { return texts("emailTo"); }
    QVariantMap fields() const;
    QVariantMap refusals() const;
    QString socketKey() const;
    QString socketAction() const;
    QVariantList socketChoices() const;
    bool accountWarning() const;

    // The text a field shows (see fields).
    Q_INVOKABLE QString fieldText(const QString& key) const;

    Q_INVOKABLE void setActive(bool on);
    Q_INVOKABLE void setName(const QString& text);
    Q_INVOKABLE void setMetric(const QString& metric);
    Q_INVOKABLE void setComparison(const QString& op);
    // value, min, max or durationMin typed: the field keeps the text and
    // the member gets it as a real number (C locale), or null for text
    // that is no number.
    Q_INVOKABLE void typeNumber(const QString& key, const QString& text);
    // notify, sms, email or alarm.
    Q_INVOKABLE void setAction(const QString& key, bool on);
    Q_INVOKABLE void setDeviceAction(bool on);
    Q_INVOKABLE void pickSocket(const QString& key);
    Q_INVOKABLE void setSocketAction(const QString& action);
    // An entry field of notifyUsers, smsTo or emailTo typed.
    Q_INVOKABLE void typeEntry(const QString& list, const QString& text);
    // Enter in an entry field: adds its text to the list (true), or keeps
    // it with the refusal.
    Q_INVOKABLE bool submitEntry(const QString& list);
    Q_INVOKABLE void removeRecipient(const QString& list, int index);
    Q_INVOKABLE void remove();

    // The header line of a rule.
    static QString summaryOf(RuleFamily family, const Json& rule, const QList<MetricOption>& metrics,
                             const QList<SocketOption>& sockets);

signals:
    void changed();
    void edited(const QString& ruleId, const nlohmann::ordered_json& rule);
    void removeRequested(const QString& ruleId);

private:
    void patch(const Json& changes);
    void patchCond(const Json& changes);
    void patchAct(const Json& changes);
    Json section(const char* key) const;
    QStringList texts(const char* key) const;
    // The keys of the text fields shown now (the name's aside).
    QSet<QString> shownFields() const;
    // Empty when text may join the list, else why not.
    QString refusalOf(const QString& list, const QString& entry) const;

    RuleFamily family_;
    QString ruleId_;
    Json r_;
    Context context_;
    bool expanded_ = true;
    QVariantMap typed_;
    QVariantMap refusals_;
};

}  // namespace casoru
