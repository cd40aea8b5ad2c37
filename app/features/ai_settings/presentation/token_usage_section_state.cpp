#include "app/features/ai_settings/presentation/token_usage_section_state.h"

#include <exception>

#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"

namespace casoru {

TokenUsageSectionState::TokenUsageSectionState(QObject* parent)
    : QObject(parent), model_(new RowListModel({QStringLiteral("provider"), QStringLiteral("line")}, {}, this))
{}

void TokenUsageSectionState::componentComplete()
{
    if (autoLoad_)
        spawnGuarded(doLoad(QPointer(this)), "tokenUsage.load");
}

QString TokenUsageSectionState::subtitle() const
{
    if (loading_)
        return QStringLiteral("Loading…");
    if (!hasItems())
        return QStringLiteral("No usage yet (your own provider keys)");
    return QStringLiteral("%1 provider(s)").arg(usage_->providers.size());
}

QString TokenUsageSectionState::fmt(qint64 n)
{
    if (n >= 1'000'000)
        return QString::number(static_cast<double>(n) / 1'000'000.0, 'f', 1) + QLatin1Char('M');
    if (n < 1000)
        return QString::number(n);
    return QString::number(static_cast<double>(n) / 1000.0, 'f', 1) + QLatin1Char('K');
}

QCoro::Task<> TokenUsageSectionState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> TokenUsageSectionState::doLoad(QPointer<TokenUsageSectionState> self)
{
    if (!self)
        co_return;
    std::optional<AiByoUsage> usage;
    try {
        usage = co_await AiProviderApi::getByoUsage();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    self->usage_ = usage;
    QList<QVariantMap> rows;
    if (usage) {
        for (const AiByoUsageItem& item : usage->providers) {
            rows.append(QVariantMap{{QStringLiteral("provider"), item.provider},
                                    {QStringLiteral("line"),
                                     QStringLiteral("%1 tokens · %2 in / %3 out · %4 chats")
                                         .arg(fmt(item.totalTokens), fmt(item.promptTokens), fmt(item.completionTokens),
                                              QString::number(item.chatRoomCount))}});
        }
    }
    self->model_->setRows(std::move(rows));
    self->loading_ = false;
    emit self->changed();
}

}  // namespace casoru
