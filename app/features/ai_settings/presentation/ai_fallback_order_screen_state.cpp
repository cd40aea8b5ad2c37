/*
 * Holds the editable order in which AI providers are tried, from loading it to writing it back.
 * entries_ is the working list that gets saved, and model_ shows it as rows: adding and removing
 * change entries_ and republish the rows, while a reorder goes through the model, whose moved
 * signal updates entries_. openAddSheet stores the offers that addOption then picks from by index,
 * so it has to run first. Loading and saving are coroutines that hold a QPointer and test it after
 * their awaits, because the screen may be gone by then.
 */
#include "app/features/ai_settings/presentation/ai_fallback_order_screen_state.h"

#include <QMetaEnum>

#include <exception>

#include "app/core/screen_action.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/observability/message_service.h"

namespace casoru {

namespace {

const QString kFallbackLocal = QStringLiteral("local");
const QString kFallbackShared = QStringLiteral("shared");
const QString kFallbackManaged = QStringLiteral("casoru");

QString fallbackText(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// The configuration writes a missing value as an empty string, a hop as an absent optional. The
// difference matters in publishRows, where a present but empty host id would be chosen over the
// shared id.
std::optional<QString> fallbackPresent(const QString& value)
{
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

bool fallbackHasManaged(const QList<AiChainHop>& hops)
{
    return std::any_of(hops.begin(), hops.end(), [](const AiChainHop& h) { return h.provider == kFallbackManaged; });
}

// The hop the configuration stands for, when the chain is still empty.
AiChainHop fallbackHopFromConfig(const AiProviderConfig& config)
{
    AiChainHop hop;
    hop.provider = config.provider;
    hop.model = fallbackPresent(config.model);
    hop.hostDeviceId = fallbackPresent(config.hostDeviceId);
    hop.backend = fallbackPresent(config.backend);
    hop.sharedProviderId = fallbackPresent(config.sharedProviderId);
    hop.hasApiKey = config.hasApiKey;
    hop.keepModelLoaded = false;
    return hop;
}

}  // namespace

AiFallbackOrderScreenState::AiFallbackOrderScreenState(QObject* parent)
    : QObject(parent),
      model_(new ReorderListModel({QStringLiteral("key"), QStringLiteral("position"), QStringLiteral("icon"),
                                   QStringLiteral("title"), QStringLiteral("subtitle")},
                                  QStringLiteral("key"), this))
{
    // Mirrors a move in the model into entries_, which is what save reads; without this the old
    // order would be sent. Moving row 0 to 2 turns A, B, C into B, C, A, and republishing numbers
    // them 1 to 3 again.
    connect(model_, &ReorderListModel::moved, this, [this](int from, int to) {
        entries_.move(from, to);
        publishRows();
    });
}

void AiFallbackOrderScreenState::componentComplete()
{
    // Read here and not in the constructor, so a value set between the two still counts.
    if (autoLoad_)
        load();
}

void AiFallbackOrderScreenState::setAlwaysManaged(bool on)
{
    if (alwaysManaged_ == on)
        return;
    alwaysManaged_ = on;
    emit changed();
}

QList<AiChainHop> AiFallbackOrderScreenState::chainHops() const
{
    QList<AiChainHop> hops;
    for (const Entry& e : entries_)
        hops.append(e.hop);
    return hops;
}

QString AiFallbackOrderScreenState::iconOf(const QString& provider)
{
    if (provider == kFallbackLocal)
        return QStringLiteral("assets/icons/ui/desktop.svg");
    if (provider == kFallbackShared)
        return QStringLiteral("assets/icons/ui/group.svg");
    if (provider == kFallbackManaged)
        return QStringLiteral("assets/icons/ui/sparkle.svg");
    return QStringLiteral("assets/icons/ui/cloud.svg");
}

QString AiFallbackOrderScreenState::titleOf(const AiChainHop& hop) const
{
    if (hop.provider == kFallbackLocal) {
        // A hop may name no host, or one that the loaded list does not contain; both fall through
        // to the generic title.
        for (const AiHost& h : hosts_) {
            if (hop.hostDeviceId && h.deviceId == *hop.hostDeviceId)
                return h.name;
        }
        return QStringLiteral("Your computer");
    }
    if (hop.provider == kFallbackShared) {
        for (const SharedProvider& p : shared_) {
            if (hop.sharedProviderId && p.id == *hop.sharedProviderId)
                return p.displayName;
        }
        return QStringLiteral("Shared AI");
    }
    if (hop.provider == kFallbackManaged)
        return QStringLiteral("CaSORU AI");
    // Any other provider shows its id with the first letter raised, so "openai" becomes "Openai".
    return hop.provider.left(1).toUpper() + hop.provider.mid(1);
}

QString AiFallbackOrderScreenState::subtitleOf(const AiChainHop& hop) const
{
    if (hop.provider == kFallbackLocal) {
        // Backend "ollama" with model "llama3" gives "ollama · llama3"; if one is absent or empty,
        // the other stands alone without a separator.
        QStringList parts;
        for (const std::optional<QString>& part : {hop.backend, hop.model}) {
            if (part && !part->isEmpty())
                parts << *part;
        }
        return parts.isEmpty() ? QStringLiteral("Your computer") : parts.join(QStringLiteral(" · "));
    }
    if (hop.provider == kFallbackShared) {
        for (const SharedProvider& p : shared_) {
            if (hop.sharedProviderId && p.id == *hop.sharedProviderId)
                return QStringLiteral("Shared by ") + p.ownerName;
        }
        return QStringLiteral("A provider shared with you");
    }
    if (hop.provider == kFallbackManaged)
        return QStringLiteral("Free managed AI (always available)");
    if (hop.model && !hop.model->isEmpty())
        return QStringLiteral("Bring-your-own · ") + *hop.model;
    return QStringLiteral("Bring-your-own");
}

void AiFallbackOrderScreenState::append(AiChainHop hop)
{
    // A hop saved without a provider is the managed AI, as everywhere else.
    if (hop.provider.isEmpty())
        hop.provider = kFallbackManaged;
    // The serial stays with its entry through moves and removals and is not restarted by a load,
    // so two otherwise equal hops still get different row keys.
    entries_.append(Entry{std::move(hop), nextSerial_++});
}

void AiFallbackOrderScreenState::publishRows()
{
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const AiChainHop& hop = entries_.at(i).hop;
        // A hop is placed by its host if it has one, otherwise by its share; a hop with neither
        // leaves this part of the key empty.
        const QString place = hop.hostDeviceId ? *hop.hostDeviceId : fallbackText(hop.sharedProviderId);
        // For example, provider "local", host "pc1", backend "ollama", model "llama3" and serial 4
        // give "hop_local_pc1_ollama_llama3_4".
        const QString key = QStringLiteral("hop_%1_%2_%3_%4_%5")
                                .arg(hop.provider, place, fallbackText(hop.backend), fallbackText(hop.model))
                                .arg(entries_.at(i).serial);
        rows.append(QVariantMap{{QStringLiteral("key"), key},
                                {QStringLiteral("position"), static_cast<int>(i) + 1},
                                {QStringLiteral("icon"), iconOf(hop.provider)},
                                {QStringLiteral("title"), titleOf(hop)},
                                {QStringLiteral("subtitle"), subtitleOf(hop)}});
    }
    model_->setRows(std::move(rows));
}

QList<AiFallbackOrderScreenState::AddOption> AiFallbackOrderScreenState::addOptions() const
{
    // Offers come in a fixed order: host engines, then shares, then the managed AI. Whatever the
    // current entries already contain is left out, so removing a hop makes it available again the
    // next time the list is built, provided its host or share is still loaded.
    const QList<AiChainHop> hops = chainHops();
    QList<AddOption> options;
    for (const AiHost& host : hosts_) {
        for (const AiHostBackend& backend : host.backends) {
            // Speech backends, such as those of kind "stt" or "tts", are not offered as chat
            // providers.
            if (backend.kind != QLatin1String("engine") && backend.kind != QLatin1String("cli"))
                continue;
            // An engine that reports no models still gets one offer, with an empty model: its
            // title is then the backend id and its hop carries no model.
            const QStringList models = backend.models.isEmpty() ? QStringList{QString()} : backend.models;
            for (const QString& model : models) {
                // Host, backend and model must all match, so a second model of a listed engine is
                // still offered. fallbackText makes an absent model equal to the empty one used
                // above.
                const bool listed = std::any_of(hops.begin(), hops.end(), [&](const AiChainHop& h) {
                    return h.provider == kFallbackLocal && h.hostDeviceId == host.deviceId && h.backend == backend.id &&
                        fallbackText(h.model) == model;
                });
                if (listed)
                    continue;
                AddOption o;
                o.kind = AddKind::host;
                o.title = model.isEmpty() ? backend.id : model;
                o.subtitle = host.name + QStringLiteral(" · ") + backend.id +
                    (host.online ? QString() : QStringLiteral(" (offline)"));
                o.hop.provider = kFallbackLocal;
                o.hop.model = fallbackPresent(model);
                o.hop.hostDeviceId = host.deviceId;
                o.hop.backend = backend.id;
                options.append(o);
            }
        }
    }
    for (const SharedProvider& p : shared_) {
        const bool listed = std::any_of(hops.begin(), hops.end(), [&](const AiChainHop& h) {
            return h.provider == kFallbackShared && h.sharedProviderId == p.id;
        });
        if (listed)
            continue;
        AddOption o;
        o.kind = AddKind::shared;
        o.title = p.displayName;
        o.subtitle = QStringLiteral("Shared by ") + p.ownerName;
        o.hop.provider = kFallbackShared;
        o.hop.sharedProviderId = p.id;
        options.append(o);
    }
    // With alwaysManaged_ on, the managed AI already follows the last hop, so it is offered only
    // when that is off and no hop names it.
    if (!alwaysManaged_ && !fallbackHasManaged(hops)) {
        AddOption o;
        o.kind = AddKind::managed;
        o.title = QStringLiteral("CaSORU AI");
        o.subtitle = QStringLiteral("Free managed AI");
        o.hop.provider = kFallbackManaged;
        options.append(o);
    }
    return options;
}

QVariantList AiFallbackOrderScreenState::openAddSheet()
{
    // The offers are kept because the caller gets only display fields back and answers with an
    // index; that index must refer to this same list, even if the entries change in between.
    offered_ = addOptions();
    const QMetaEnum kinds = QMetaEnum::fromType<AddKind>();
    QVariantList out;
    for (const AddOption& o : offered_) {
        out.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kinds.valueToKey(int(o.kind)))},
                               {QStringLiteral("icon"), iconOf(o.hop.provider)},
                               {QStringLiteral("title"), o.title},
                               {QStringLiteral("subtitle"), o.subtitle}});
    }
    return out;
}

void AiFallbackOrderScreenState::addOption(int index)
{
    // The offers are emptied after one pick and after a successful load, so a repeated or late
    // call with an old index ends here and adds nothing.
    if (index < 0 || index >= offered_.size())
        return;
    append(offered_.at(index).hop);
    offered_.clear();
    publishRows();
    emit changed();
}

void AiFallbackOrderScreenState::removeHop(int index)
{
    if (index < 0 || index >= entries_.size())
        return;
    entries_.removeAt(index);
    publishRows();
    emit changed();
}

bool AiFallbackOrderScreenState::moveHop(int from, int to)
{
    // Only the model is told to move; the handler connected in the constructor changes entries_.
    // Moving the entry here as well would apply the move twice.
    return model_->move(from, to);
}

void AiFallbackOrderScreenState::load()
{
    startScreenAction<AiFallbackOrderScreenState>(this, QStringLiteral("aiFallbackOrder.load"), &doLoad);
}

QCoro::Task<> AiFallbackOrderScreenState::loadNow()
{
    // Hands the caller the same coroutine that load starts as a screen action, so it can be
    // awaited directly.
    return doLoad(QPointer(this));
}

QCoro::Task<> AiFallbackOrderScreenState::doLoad(QPointer<AiFallbackOrderScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    // The four are asked at once; each is awaited, so none is left running
    // when another fails.
    auto chainRequest = AiProviderApi::getChain();
    auto configRequest = AiProviderApi::getConfig();
    auto hostsRequest = AiProviderApi::hosts();
    auto sharedRequest = AiProviderApi::sharedWithMe();
    // Failures are collected in a flag and not returned at once, so the remaining requests are
    // still awaited.
    bool failed = false;
    AiChain chain;
    AiProviderConfig config;
    QList<AiHost> hosts;
    QList<SharedProvider> shared;
    try {
        chain = co_await chainRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        config = co_await configRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        hosts = co_await hostsRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        shared = co_await sharedRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    self->loading_ = false;
    // One failed request out of four is enough to discard the other answers: the earlier hosts,
    // shares and entries stay, and only the error text is set.
    if (failed) {
        self->error_ = QStringLiteral("Could not load your AI fallback order.");
        emit self->changed();
        co_return;
    }
    // Hosts and shares must be in place before publishRows, because titles and subtitles look up
    // their names there.
    self->hosts_ = hosts;
    self->shared_ = shared;
    self->entries_.clear();
    self->offered_.clear();
    // An empty chain is shown as one hop made from the current configuration, so the list starts
    // with the provider the user has chosen.
    if (chain.chain.isEmpty()) {
        self->append(fallbackHopFromConfig(config));
    } else {
        for (const AiChainHop& hop : chain.chain)
            self->append(hop);
    }
    // Worked out after the hops are appended, since append may turn an empty provider into the
    // managed one. With the fallback not disabled, a chain of just "openai" gives true, while one
    // that already contains "casoru" gives false, as the managed AI then has its own place in the
    // order.
    self->alwaysManaged_ = !chain.disableManagedFallback && !fallbackHasManaged(self->chainHops());
    self->publishRows();
    emit self->changed();
}

void AiFallbackOrderScreenState::save()
{
    // A save during a load is ignored, because the load may be about to replace the entries.
    if (saving_ || loading_)
        return;
    startScreenAction<AiFallbackOrderScreenState>(this, QStringLiteral("aiFallbackOrder.save"), &doSave);
}

QCoro::Task<> AiFallbackOrderScreenState::saveNow()
{
    return doSave(QPointer(this));
}

QCoro::Task<> AiFallbackOrderScreenState::doSave(QPointer<AiFallbackOrderScreenState> self)
{
    // saving_ is tested here as well because saveNow does not pass through save.
    if (!self || self->saving_)
        co_return;
    self->saving_ = true;
    emit self->changed();
    AiChain chain;
    // The hops are copied before the await, so edits made while the save is running are not part
    // of what is sent.
    chain.chain = self->chainHops();
    chain.disableManagedFallback = !self->alwaysManaged_;
    // Three outcomes are told apart: absent when the call threw, true when the save was accepted,
    // false when it was not.
    std::optional<bool> saved;
    try {
        saved = co_await AiProviderApi::saveChain(chain);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (!saved)
        MessageService::show(QStringLiteral("Could not save the fallback order."));
    else if (*saved)
        MessageService::show(QStringLiteral("AI fallback order saved."), false);
    else
        MessageService::show(QStringLiteral("Could not save."));
    self->saving_ = false;
    emit self->changed();
    // Only an accepted save asks to close; after a failure the screen stays open with its entries,
    // so the user can try again.
    if (saved.value_or(false))
        emit self->closeRequested();
}

}  // namespace casoru
