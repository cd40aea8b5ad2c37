#pragma once
// The alarm and threshold rules of a detector or a temperature sensor.
//
// A rule is a JSON object and stays one: members this client does not know
// survive reading, editing and saving. Three forms meet here:
//   - as read (backend, local copy, older forms: PascalCase members, a
//     temperature condition written as "type": "hum_outside", numbers as
//     text), turned into the current form by migrate();
//   - the current form, which the screens and cards edit;
//   - as sent, where actions also carry notifyUserIds and notifyEmails.
//
// Readers count a member holding null as absent. Numbers typed as text are
// read in the C locale, whatever the user's locale.
//
//   QSet<QString> ids;
//   Json rule = AlarmRule::migrate(RuleFamily::detector, backendRule, ids);
//   if (auto problem = AlarmRule::check(RuleFamily::detector, DetectorKind::gas, rule, account))
//       showError(*problem);

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/shared/models/device_kinds.h"

namespace casoru {

enum class RuleFamily { detector, temperature };

// A rule or a list that is not of a shape any form allows (a condition that
// is no object, a recipient that is no text).
class RuleShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One reading a detector rule can watch; the label carries the unit.
struct MetricOption {
    QString key;
    QString label;
    bool isBool = false;
};

// One socket of an active smart plug, a choice of a rule's socket action.
struct SocketOption {
    QString deviceId;
    QString deviceName;
    QString socketId;
    QString socketName;
    QString icon;  // a socket icon key; "icon_default" when the plug gives none
};

// The account's own contacts, which SMS and e-mail actions need.
struct RuleAccount {
    std::optional<QString> email;
    std::optional<QString> phone;
};

// A list of rules with its list-level flag, as read from the backend or
// from the local copy. unsent: the copy was written by a save whose
// request did not go through.
struct RuleList {
    QList<Json> rules;
    bool enabled = true;
    bool unsent = false;
};

class AlarmRule {
public:
    static const QList<MetricOption>& metricOptions(DetectorKind kind);
    // A metric not in the kind's table counts as a number metric.
    static bool isBoolMetric(DetectorKind kind, const QString& metric);

    // A JSON number unchanged (30 stays whole, 30.0 real); anything else in
    // its text form, trimmed, parsed as a real number; null when that is
    // empty, no number, or the value is absent.
    static Json readNumber(const Json* value);

    // "[#" five random lower-case hexadecimal digits "]", drawn again until
    // it is not among taken; the id is added to taken.
    static QString freshId(QSet<QString>& taken);
    // The same with the five digits drawn by draw (a number below 0x100000).
    static QString freshId(QSet<QString>& taken, const std::function<quint32()>& draw);

    // The current form of a rule in any form it was stored or sent in. A
    // rule without an id, or with one already in taken, gets a fresh one;
    // ids given to rules go into taken.
    // Throws RuleShapeError.
    static Json migrate(RuleFamily family, const Json& source, QSet<QString>& taken);

    // A rule as "Add Rule" makes it.
    static Json newRule(RuleFamily family, const QString& id);

    // Two rules are duplicates when their signatures are equal: the rule
    // without its id, name and other members, recipients sorted, numbers
    // in their JSON form (30 and 30.0 differ).
    static std::string signature(RuleFamily family, const Json& rule);

    // The first save check the rule fails, as the message to show; none
    // when it passes. kind matters only for detector rules.
    static std::optional<QString> check(RuleFamily family, DetectorKind kind, const Json& rule,
                                        const RuleAccount& account);

    // The rule as sent: actions gain notifyUserIds and notifyEmails, split
    // from notifyUsers (trimmed, blanks dropped, order kept). Throws
    // RuleShapeError for a rule whose actions are not an object.
    static Json sentForm(const Json& rule);
    // What a notify entry is: a user id (hexadecimal digits and hyphens, at
    // least 16, not hyphens only), an e-mail address, or neither.
    enum class Recipient { userId, email, neither };
    static Recipient recipientOf(const QString& trimmed);

    // The rules of a backend answer's data: "rules" (else "Rules"), object
    // entries only; "enabled" (else "Enabled"), true unless it is given and
    // is not the JSON true. Throws RuleShapeError.
    static RuleList readAnswer(RuleFamily family, const Json& data);
    // The local copy's value: an object {"rules", "enabled"[, "unsent"]},
    // or a bare array of rules from older copies (the flag on). A text is
    // decoded first. Throws RuleShapeError, or Json's parse error.
    static RuleList readCopy(RuleFamily family, const Json& stored);
    // The local copy's value (JSON text) of rules in their current form.
    static QString copyText(const QList<Json>& rules, bool enabled, bool unsent);

    // The local copy's preferences key, under the signed-in user:
    // "<PathWord>Rules:<userId>:<detectorId>" or "tempRules:<userId>:<sensorId>".
    static QString storageKey(DetectorKind kind, const QString& userId, const QString& detectorId);
    static QString temperatureStorageKey(const QString& userId, const QString& sensorId);
    // The prefixes of every local rule copy, which sign-out removes.
    static QStringList storagePrefixes();

    // Smart plugs as socket choices. A plug counts when the first present of
    // isActive, IsActive, isAlive, IsAlive is the JSON true and it has a
    // device id. plugName answers "Device" for a plug without a name.
    static bool plugCounts(const Json& plug);
    static QString plugId(const Json& plug);
    static QString plugName(const Json& plug);
    // The plug's own "sockets" (else "Sockets"); none when absent or no list.
    static const Json* plugSockets(const Json& plug);
    // The options of one plug's socket list (entries that are no objects
    // still count a position).
    static QList<SocketOption> socketOptions(const QString& deviceId, const QString& deviceName, const Json& sockets);
};

}  // namespace casoru
