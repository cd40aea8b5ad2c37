#pragma once
// The app actions an assistant may ask this application to perform: one
// constant table, read by the action registry (validation and execution),
// the model's action tool (its description and schema) and the short-command
// matcher. Nothing changes it at run time.
//
//   if (const KoAction* a = koUiActionsByName().find(u"set_theme_mode"))
//       for (const KoActionParam& p : a->params) ...
//   for (const KoAction& a : koUiActionsByName()) ...   // in table order

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace casoru {

// The member's name is shown to a model; readOnly is kept for a surface
// that offers looking without changing, and no row of this table uses it.
enum class KoActionRisk { readOnly, reversible, sensitive };
QString koActionRiskName(KoActionRisk risk);

struct KoActionParam {
    QString name;
    QString type;  // "string" or "boolean"
    bool required = false;
    std::optional<QStringList> enumValues;
    QString description;
};

struct KoAction {
    QString name;
    QString description;
    KoActionRisk risk = KoActionRisk::reversible;
    QString scope;        // "none", "profile" or "calls"
    QStringList targets;  // of "app", "web", "support"
    QList<KoActionParam> params;

    const KoActionParam* param(QStringView key) const;
    bool offeredOn(QStringView surface) const { return targets.contains(surface); }
};

// An insertion-ordered, read-only map from name to row.
class KoActionTable {
public:
    explicit KoActionTable(QList<KoAction> rows) : rows_(std::move(rows)) {}

    // Exact, case-sensitive name; null for any other text.
    const KoAction* find(QStringView name) const;
    qsizetype size() const { return rows_.size(); }
    QList<KoAction>::const_iterator begin() const { return rows_.cbegin(); }
    QList<KoAction>::const_iterator end() const { return rows_.cend(); }
    const KoAction& at(qsizetype i) const { return rows_.at(i); }

private:
    QList<KoAction> rows_;
};

const KoActionTable& koUiActionsByName();

}  // namespace casoru
