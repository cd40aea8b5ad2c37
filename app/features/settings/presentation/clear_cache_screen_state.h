#pragma once
// The logic of ClearCacheScreen.qml: each kind of cache with its size and a
// clear per kind, "Clear all cache" (the QML asks first), and the on-device
// AI models found on disk with a delete each (asked first too). Sizes are
// measured on opening, after each clear for that kind, and all anew after a
// clear-all.
//
//   ClearCacheScreenState { id: st }
//   st.tiles      // {kind, title, description, icon, sizeText, empty, busy, enabled}
//   st.clearOne(kind); st.clearAll(); st.deleteModel(id)

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

#include "app/features/settings/data/cache_maintenance_service.h"
#include "app/local_ai/model_entry.h"

namespace casoru {

class LocalAiContainer;

class ClearCacheScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool clearingAll READ clearingAll NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    // "loading", "hint" or "list".
    Q_PROPERTY(QString modelsPhase READ modelsPhase NOTIFY modelsChanged)
    Q_PROPERTY(QString modelsHint READ modelsHint NOTIFY modelsChanged)
    // {id, name, subtitle, busy}
    Q_PROPERTY(QVariantList models READ models NOTIFY modelsChanged)
    // False: nothing loads by itself (tests drive loadNow).
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    static constexpr const char* kCatalogFailed = "Couldn't read installed models.";
    static constexpr const char* kNoModels = "No on-device AI models are downloaded. Install one from the AI Provider "
                                             "models page \u2014 it downloads on demand.";

    using CatalogLoader = std::function<QCoro::Task<QList<ModelEntry>>()>;
    // Deletes one model's files; throws when it could not.
    using ModelDeleter = std::function<QCoro::Task<>(ModelEntry entry)>;

    explicit ClearCacheScreenState(QObject* parent = nullptr);
    ~ClearCacheScreenState() override;

    static QString titleOf(CacheKind kind);

    bool loading() const { return loading_; }
    bool clearingAll() const { return clearingAll_; }
    QString totalText() const;
    QVariantList tiles() const;
    QString modelsPhase() const;
    QString modelsHint() const;
    QVariantList models() const;
    std::optional<qint64> sizeOf(CacheKind kind) const;

    // Tests give the catalog and the deletion; the screen's own go through
    // its local AI container.
    void setCatalogLoader(CatalogLoader loader) { catalogLoader_ = std::move(loader); }
    void setModelDeleter(ModelDeleter deleter) { modelDeleter_ = std::move(deleter); }

    void classBegin() override {}
    void componentComplete() override;

    QCoro::Task<> loadNow();
    QCoro::Task<> loadModelsNow();
    Q_INVOKABLE void clearOne(int kind);
    QCoro::Task<> clearOneNow(CacheKind kind);
    // After the person confirmed.
    Q_INVOKABLE void clearAll();
    QCoro::Task<> clearAllNow();
    Q_INVOKABLE QString deleteTitle(const QString& modelId) const;
    // After the person confirmed.
    Q_INVOKABLE void deleteModel(const QString& modelId);
    QCoro::Task<> deleteModelNow(QString modelId);

signals:
    void changed();
    void modelsChanged();

private:
    struct Installed {
        ModelEntry entry;
        std::optional<qint64> bytes;
    };
    QCoro::Task<> probe();
    QList<Installed> installedModels() const;

    CacheMaintenanceService service_;
    CacheMaintenanceService::Sizes sizes_;
    bool loading_ = true;
    QSet<int> clearing_;
    bool clearingAll_ = false;
    bool autoLoad_ = true;

    LocalAiContainer* container_ = nullptr;
    CatalogLoader catalogLoader_;
    ModelDeleter modelDeleter_;
    std::optional<QList<ModelEntry>> catalog_;
    bool catalogFailed_ = false;
    bool probed_ = false;
    QSet<QString> installedNames_;
    QMap<QString, qint64> installedSizes_;
    QSet<QString> deleting_;
};

}  // namespace casoru
