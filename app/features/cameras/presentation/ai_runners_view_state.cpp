#include "app/features/cameras/presentation/ai_runners_view_state.h"

#include <QVariantMap>

#include <algorithm>

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/platform/platform_info.h"
#include "app/services/billing_service.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace {

bool runnersMentionSupported(const AiModelDto& model)
{
    for (const ModelRunnerOperatingSystemDto& os : model.detectorRunners) {
        for (const ModelRunnerItemDto& r : os.runners) {
            const QString name = r.runnerName.toLower();
            if (name.contains(QLatin1String("video")) || name.contains(QLatin1String("face")))
                return true;
        }
    }
    return false;
}

QString runnersErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

AiRunnersViewState::AiRunnersViewState(QObject* parent) : QObject(parent) {}

void AiRunnersViewState::setUnavailableCameraIds(const QStringList& ids)
{
    if (ids == unavailable_)
        return;
    unavailable_ = ids;
    emit unavailableCameraIdsChanged();
}

void AiRunnersViewState::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    emit loadingChanged();
}

QVariantList AiRunnersViewState::modelsVariant() const
{
    QVariantList out;
    const QString os = platformName();
    for (const AiModelDto& m : models_) {
        QVariantMap row;
        row[QStringLiteral("id")] = m.id;
        row[QStringLiteral("modelName")] = m.modelName;
        row[QStringLiteral("versionText")] =
            m.version && !m.version->isEmpty() ? *m.version : QStringLiteral("No version");
        row[QStringLiteral("runsHere")] = !m.runnersFor(os).isEmpty();
        out.append(row);
    }
    return out;
}

void AiRunnersViewState::componentComplete()
{
    loadModels();
}

void AiRunnersViewState::loadModels()
{
    spawnGuarded(load(QPointer(this)), QStringLiteral("AiRunnersViewState::load"));
}

QCoro::Task<QStringList> AiRunnersViewState::gatherProductIds()
{
    QStringList ids;
    const SessionRecord session = co_await AuthStorage::read();
    if (session.userId.value_or(QString()).isEmpty())
        co_return ids;
    try {
        const QList<Subscription> active = co_await BillingService::current().listActive();
        for (const Subscription& s : active) {
            if (!s.productId.isEmpty() && !ids.contains(s.productId))
                ids.append(s.productId);
        }
    } catch (...) {
        // Without products there is nothing to list; the view says so.
    }
    co_return ids;
}

QList<AiModelDto> AiRunnersViewState::filterSupported(const QList<AiModelDto>& models)
{
    QList<AiModelDto> out;
    for (const AiModelDto& m : models) {
        const QString text = (m.modelType.value_or(QString()) + QLatin1Char(' ') + m.modelName).toLower();
        if (text.contains(QLatin1String("video")) || text.contains(QLatin1String("face")) || runnersMentionSupported(m))
            out.append(m);
    }
    return out;
}

QList<AiModelDto> AiRunnersViewState::mergeById(const QList<QList<AiModelDto>>& perProduct)
{
    QList<AiModelDto> merged;
    for (const QList<AiModelDto>& list : perProduct) {
        for (const AiModelDto& m : list) {
            if (m.id.isEmpty())
                continue;
            auto it = std::find_if(merged.begin(), merged.end(), [&](const AiModelDto& k) { return k.id == m.id; });
            if (it != merged.end())
                *it = m;
            else
                merged.append(m);
        }
    }
    return merged;
}

QCoro::Task<> AiRunnersViewState::load(QPointer<AiRunnersViewState> self)
{
    if (!self)
        co_return;
    self->setLoading(true);
    try {
        const QStringList ids = co_await gatherProductIds();
        if (!self)
            co_return;
        if (ids.isEmpty()) {
            self->models_.clear();
            emit self->modelsChanged();
            self->setLoading(false);
            co_return;
        }
        // Every product is asked at once; each answer is awaited so that
        // none is left running when one fails.
        std::vector<QCoro::Task<QList<AiModelDto>>> requests;
        for (const QString& id : ids)
            requests.push_back(AiModelsService::listByProductId(id));
        QList<QList<AiModelDto>> answers;
        std::exception_ptr firstError;
        for (auto& request : requests) {
            try {
                answers.append(filterSupported(co_await request));
            } catch (...) {
                if (!firstError)
                    firstError = std::current_exception();
            }
        }
        if (firstError)
            std::rethrow_exception(firstError);
        if (!self)
            co_return;
        self->models_ = mergeById(answers);
        emit self->modelsChanged();
        self->setLoading(false);
    } catch (...) {
        debugPrint(QStringLiteral("[AIRunners] Failed to load models: ") + runnersErrorText(std::current_exception()));
        if (self)
            self->setLoading(false);
    }
}

void AiRunnersViewState::openModelDetail(int index)
{
    if (index < 0 || index >= models_.size())
        return;
    NavigatorState* navigator = NavigatorState::root();
    if (!navigator)
        return;
    QVariantMap args;
    args[QStringLiteral("modelJson")] = QString::fromStdString(models_.at(index).toMap().dump());
    args[QStringLiteral("unavailableCameraIds")] = unavailable_;
    navigator->pushScreen(QStringLiteral("AiModelDetailScreen"), args);
}

}  // namespace casoru
