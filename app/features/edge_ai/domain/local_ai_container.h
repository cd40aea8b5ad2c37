#pragma once
// The scoped state a local AI page lives in: its preferences, hub token
// storage, model manager, the catalog (loaded on first use, kept until
// reloadCatalog) and one install notifier per model id. A fresh container
// means a fresh catalog load and install states starting at NotInstalled
// (unless the model is installing somewhere in the root). Values built from
// another are rebuilt with it: a reloaded catalog is a new list; the
// notifiers keep following the container's one manager.
//
//   LocalAiContainer c;
//   QList<ModelEntry> list = co_await c.catalog();    // one load per container
//   InstallStatusNotifier& n = c.installStatus(entry.id);
//   c.reloadCatalog();                                // the next read loads again
//   c.end();                                          // disposes every notifier

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/model_entry.h"

namespace casoru {

class HfTokenStorage;
class InstallStatusNotifier;
class ModelManager;

class LocalAiContainer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by LocalAiScope")
    Q_PROPERTY(bool catalogLoading READ catalogLoading NOTIFY catalogChanged)
    Q_PROPERTY(bool catalogReady READ catalogReady NOTIFY catalogChanged)
    Q_PROPERTY(QString catalogError READ catalogError NOTIFY catalogChanged)
    // Each entry as a map of its fields (id, name, publisher, sizeMb, …).
    Q_PROPERTY(QVariantList catalogEntries READ catalogEntries NOTIFY catalogChanged)
public:
    struct Load;

    explicit LocalAiContainer(QObject* parent = nullptr);
    ~LocalAiContainer() override;

    LocalAiPrefs& prefs() { return prefs_; }
    HfTokenStorage& tokenStorage();
    ModelManager& manager();
    // The same manager, kept alive by whoever holds it: for work that may
    // outlast the container (a check still running when its page closes).
    std::shared_ptr<ModelManager> sharedManager();
    // The catalog; concurrent first reads share one load. A failed load is
    // thrown to every reader and tried again at the next read.
    QCoro::Task<QList<ModelEntry>> catalog();
    // Forgets the loaded list; the next read (and the pages showing it) load anew.
    Q_INVOKABLE void reloadCatalog();
    // Starts the catalog's load for QML readers (nothing when it is loaded or loading).
    Q_INVOKABLE void loadCatalog();
    // The id's notifier, made on first use; lives as long as the container.
    InstallStatusNotifier& installStatus(const QString& modelId);
    Q_INVOKABLE QObject* installStatusOf(const QString& modelId);
    // The loaded catalog's entry of that id, or none.
    std::optional<ModelEntry> entryOf(const QString& modelId) const;
    // The loaded catalog (empty until it is ready).
    const QList<ModelEntry>& loadedEntries() const { return entries_; }
    // The loaded entry of that id as a map of its fields, or null.
    Q_INVOKABLE QVariant entryMapOf(const QString& modelId) const;
    // The model stored as the choice of a task key ("tts"), or empty.
    Q_INVOKABLE QString activeModelOf(const QString& taskKey) const;
    Q_INVOKABLE void install(const QString& modelId);
    Q_INVOKABLE void refresh(const QString& modelId);
    Q_INVOKABLE void deleteModel(const QString& modelId);
    int catalogLoads() const { return loads_; }
    // Disposes every notifier; a later late answer changes nothing.
    void end();
    bool ended() const { return ended_; }

    bool catalogLoading() const { return loading_ != nullptr; }
    bool catalogReady() const { return ready_; }
    QString catalogError() const { return error_; }
    QVariantList catalogEntries() const;

signals:
    void catalogChanged();
    // A delete failed at its engine: the row says so.
    void deleteFailed(const QString& modelId, const QString& message);

private:
    struct Engines;
    static QCoro::Task<> runLoad(QPointer<LocalAiContainer> self, std::shared_ptr<Load> load,
                                 std::optional<QString> remote);
    LocalAiPrefs prefs_;
    std::shared_ptr<Engines> engines_;
    std::map<QString, InstallStatusNotifier*> notifiers_;
    QList<ModelEntry> entries_;
    bool ready_ = false;
    QString error_;
    // The load in flight; a reload forgets it, and its late answer goes
    // only to those already waiting on it.
    std::shared_ptr<Load> loading_;
    int loads_ = 0;
    bool ended_ = false;
};

}  // namespace casoru
