#pragma once
// The models this computer keeps loaded, one per backend, in the order the
// backends were first kept. Phones pick a host for a model that answers at
// once, so the table outlives hosting: it is read back from the preference
// "ai_host_keep_warm" (a JSON object text, backend id to model name) at each
// hub start and written after every change.
//
//   KeepWarmTable& table = AiHostService::instance().keepWarm();
//   std::optional<QString> kept = table.modelFor("ollama");
//   table.set("ollama", "llama3.2:1b");   // replaces, never reorders
//   table.save();
//
// Not thread-safe: the UI thread owns it, like the service it belongs to.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace casoru {

class KeepWarmTable {
public:
    static constexpr const char* kPreferenceKey = "ai_host_keep_warm";

    using Entry = std::pair<QString, QString>;

    // The kept model of a backend, or none.
    std::optional<QString> modelFor(const QString& backend) const;
    // An existing backend keeps its place; a new one goes last.
    void set(const QString& backend, const QString& model);
    // The model that was kept for the backend, or none when it had none.
    std::optional<QString> remove(const QString& backend);

    const std::vector<Entry>& entries() const { return entries_; }
    // The model names in table order, as the status record lists them.
    QStringList models() const;
    bool isEmpty() const { return entries_.empty(); }

    // Reads the preference. A missing or empty value, text that is not
    // JSON, or JSON that is not an object leaves the table as it was: a
    // damaged setting must not make this computer forget what it keeps.
    // True when the table was replaced by the stored one.
    bool load();
    // Writes the table as a JSON object text; false when the store refused,
    // and the table in memory stays in force either way.
    bool save() const;

    // The JSON object text of the table, keys in table order.
    QString toJsonText() const;
    // The table a JSON object text describes, or none when the text is not
    // one. Non-text values take their JSON text, as keys always are text.
    static std::optional<std::vector<Entry>> parse(const QString& text);

private:
    std::vector<Entry> entries_;
};

}  // namespace casoru
