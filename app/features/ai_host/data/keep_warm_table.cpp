/*
 * Keeps an ordered list of backend and model pairs in memory and stores it as one JSON object in
 * the preferences. Lookups are linear scans by backend name, and set() keeps each name to one
 * entry. Changes stay in memory until save() is called; load() replaces the whole list with the
 * stored one.
 */
#include "app/features/ai_host/data/keep_warm_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

#include "app/core/json_depth.h"
#include "app/platform/preferences_store.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

QString keepWarmText(const Json& value)
{
    // A string is taken raw because dump() would keep its JSON quotes; other values become their
    // JSON text, so 5 gives "5" and null gives "null".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

}  // namespace

std::optional<QString> KeepWarmTable::modelFor(const QString& backend) const
{
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == backend; });
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

void KeepWarmTable::set(const QString& backend, const QString& model)
{
    // A known backend keeps its position and only its model changes; a new one goes to the end.
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == backend; });
    if (it != entries_.end())
        it->second = model;
    else
        entries_.emplace_back(backend, model);
}

std::optional<QString> KeepWarmTable::remove(const QString& backend)
{
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == backend; });
    if (it == entries_.end())
        return std::nullopt;
    // Moved out before the erase, which invalidates the iterator.
    QString model = std::move(it->second);
    entries_.erase(it);
    return model;
}

QStringList KeepWarmTable::models() const
{
    // Follows entry order, and a model shared by two backends appears twice.
    QStringList out;
    for (const Entry& e : entries_)
        out.append(e.second);
    return out;
}

QString KeepWarmTable::toJsonText() const
{
    Json object = Json::object();
    for (const Entry& e : entries_)
        object[e.first.toStdString()] = e.second.toStdString();
    return QString::fromStdString(object.dump());
}

std::optional<std::vector<KeepWarmTable::Entry>> KeepWarmTable::parse(const QString& text)
{
    const Json value = parseJsonBounded(text.toStdString());
    // Text such as [1] gives nullopt, while {} gives an empty list.
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    std::vector<Entry> out;
    for (const auto& [key, model] : value.items())
        out.emplace_back(QString::fromStdString(key), keepWarmText(model));
    return out;
}

bool KeepWarmTable::load()
{
    std::optional<QString> stored;
    try {
        stored = PreferencesStore::instance().getString(QLatin1String(kPreferenceKey));
    } catch (const std::exception&) {
        return false;
    }
    if (!stored || stored->isEmpty())
        return false;
    std::optional<std::vector<Entry>> parsed = parse(*stored);
    if (!parsed)
        return false;
    // Reached only after a full parse, so each failure above leaves the current entries as they
    // were. A stored {} counts as success and empties the table.
    entries_ = std::move(*parsed);
    return true;
}

bool KeepWarmTable::save() const
{
    try {
        PreferencesStore::instance().setString(QLatin1String(kPreferenceKey), toJsonText());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace casoru
