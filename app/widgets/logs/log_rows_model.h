#pragma once
// The list a log screen shows: the loaded entries, optionally narrowed by a
// filter, each turned into its row (a map of the view's roles) only when the
// view asks for it, so a long list costs only the rows on screen.
//
//   LogRowsModel rows({"pill", "tone", "title", "subtitle"});
//   rows.setFormatter([](const Json& e) { return QVariantMap{...}; });
//   rows.setEntries(entries);                  // newest first, as loaded
//   rows.setFilter([](const Json& e) { return readMoving(e); });   // or {}

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace casoru {

class LogRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using Json = nlohmann::ordered_json;
    using Formatter = std::function<QVariantMap(const Json&)>;
    using Filter = std::function<bool(const Json&)>;

    explicit LogRowsModel(QStringList roles, QObject* parent = nullptr);

    void setFormatter(Formatter formatter);
    void setEntries(QList<Json> entries);
    // None shows every entry.
    void setFilter(Filter filter);
    // Rows drawn again (the formatter reads something that changed).
    void refresh();

    const QList<Json>& entries() const { return entries_; }
    int count() const { return static_cast<int>(shown_.size()); }
    // The row as the view sees it (an empty map out of range), for tests.
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void rebuild();
    const QVariantMap& rowAt(int row) const;

    QStringList roles_;
    Formatter formatter_;
    Filter filter_;
    QList<Json> entries_;
    std::vector<qsizetype> shown_;
    mutable std::vector<std::optional<QVariantMap>> cache_;
};

}  // namespace casoru
