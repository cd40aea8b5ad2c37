#include "app/features/ai_settings/presentation/provider_health_view_state.h"

#include <QHash>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"

namespace casoru {

ProviderHealthViewState::ProviderHealthViewState(QObject* parent)
    : QObject(parent),
      timer_(new ClockTimer(this)),
      model_(new RowListModel({QStringLiteral("line"), QStringLiteral("fails")}, {}, this))
{
    timer_->setInterval(kRefreshMs);
    connect(timer_, &ClockTimer::timeout, this, &ProviderHealthViewState::refresh);
}

void ProviderHealthViewState::setShown(bool shown)
{
    if (shown_ == shown)
        return;
    shown_ = shown;
    if (shown_) {
        refresh();
        timer_->start();
    } else {
        timer_->stop();
    }
    emit shownChanged();
}

QString ProviderHealthViewState::countText() const
{
    return QStringLiteral("%1 cooling down").arg(health_.coolingDown().size());
}

QString ProviderHealthViewState::label(const QString& provider)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("casoru"), QStringLiteral("CaSORU AI")},
        {QStringLiteral("openai"), QStringLiteral("OpenAI")},
        {QStringLiteral("anthropic"), QStringLiteral("Claude (Anthropic)")},
        {QStringLiteral("gemini"), QStringLiteral("Google Gemini")},
        {QStringLiteral("deepseek"), QStringLiteral("DeepSeek")},
        {QStringLiteral("local"), QStringLiteral("My computer")},
        {QStringLiteral("hub"), QStringLiteral("Hub")},
        {QStringLiteral("custom"), QStringLiteral("Custom endpoint")},
    };
    if (provider.isEmpty())
        return QStringLiteral("Provider");
    return labels.value(provider, provider);
}

QString ProviderHealthViewState::relTime(const QDateTime& at, const QDateTime& now)
{
    // Whole seconds, cut toward zero: 1.9 s ahead is still "soon".
    const qint64 seconds = now.toUTC().msecsTo(at.toUTC()) / 1000;
    if (seconds <= 1)
        return QStringLiteral("soon");
    if (seconds < 60)
        return QStringLiteral("in %1s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("in %1m").arg(minutes);
    return QStringLiteral("in %1h").arg(minutes / 60);
}

void ProviderHealthViewState::refresh()
{
    // A read still on its way is not doubled by the next tick.
    if (inFlight_)
        return;
    spawnGuarded(doLoad(QPointer(this)), "providerHealth.load");
}

QCoro::Task<> ProviderHealthViewState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> ProviderHealthViewState::doLoad(QPointer<ProviderHealthViewState> self)
{
    if (!self)
        co_return;
    self->inFlight_ = true;
    const AiProviderHealth health = co_await AiProviderApi::getProviderHealth();
    if (!self)
        co_return;
    self->inFlight_ = false;
    self->health_ = health;
    self->loaded_ = true;
    self->publishRows();
    emit self->changed();
}

void ProviderHealthViewState::publishRows()
{
    const QDateTime now = Clock::instance().now();
    QList<QVariantMap> rows;
    for (const ProviderHealthState& p : health_.coolingDown()) {
        QString line = label(p.provider);
        if (p.openUntil)
            line += QStringLiteral(" · resumes ") + relTime(*p.openUntil, now);
        rows.append(QVariantMap{
            {QStringLiteral("line"), line},
            {QStringLiteral("fails"),
             p.consecutiveFailures > 0 ? QStringLiteral("%1 fails").arg(p.consecutiveFailures) : QString()}});
    }
    model_->setRows(std::move(rows));
}

}  // namespace casoru
