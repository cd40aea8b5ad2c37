/*
 * Keeps what the settings page shows and writes its edits to the token storage and the local AI
 * preferences. Completion of the QML component looks for a container and starts the one load.
 * Token reads, saves and clears run as spawned coroutines that set busy_, await the storage, check
 * that the page still lives and publish the result through changed(). The address and the prompts
 * take a synchronous path and answer their caller directly. As busy_ starts true, a token save or
 * clear asked for before the load ends does nothing.
 */
#include "app/features/edge_ai/presentation/local_ai_settings_page_state.h"

#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>

#include <exception>

#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/domain/model_picker_rules.h"
#include "app/features/edge_ai/presentation/local_ai_scope.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/url_opener.h"

namespace casoru {

namespace {

// Gathered in one piece so that load() applies a whole reading or none of it.
struct LocalAiSettingsTokenState {
    bool hasOverride = false;
    bool isSet = false;
    std::optional<QString> address;
};

// An exception from one of these reads leaves no partial state: it reaches load(), which then
// keeps its flags and address draft as they were.
QCoro::Task<LocalAiSettingsTokenState> localAiSettingsRead()
{
    HfTokenStorage tokens;
    LocalAiSettingsTokenState state;
    state.hasOverride = co_await tokens.hasOverride();
    state.isSet = co_await tokens.isSet();
    state.address = LocalAiPrefs().getRemoteCatalogUrl();
    co_return state;
}

QCoro::Task<bool> localAiSettingsClear()
{
    HfTokenStorage tokens;
    co_await tokens.clear();
    // Asked again after the clear, since a build-time default can still supply a token once the
    // device override is gone.
    const bool stillSet = co_await tokens.isSet();
    co_return stillSet;
}

const QList<std::pair<ModelTask, const char*>>& localAiPromptRows()
{
    static const QList<std::pair<ModelTask, const char*>> rows = {{ModelTask::chat, "AI Chat"},
                                                                  {ModelTask::askImage, "Ask Image"},
                                                                  {ModelTask::audioScribe, "Audio Scribe"},
                                                                  {ModelTask::promptLab, "Prompt Lab"},
                                                                  {ModelTask::agentSkills, "Agent Skills"}};
    return rows;
}

}  // namespace

LocalAiSettingsPageState::LocalAiSettingsPageState(QObject* parent) : QObject(parent) {}

LocalAiSettingsPageState::~LocalAiSettingsPageState() = default;

void LocalAiSettingsPageState::componentComplete()
{
    complete_ = true;
    // A container bound in QML is set before completion and wins. A parent that is no QQuickItem
    // casts to null, for which the lookup gives null.
    if (!container_)
        setContainer(LocalAiScope::of(qobject_cast<QQuickItem*>(parent())));
    load();
}

void LocalAiSettingsPageState::setContainer(LocalAiContainer* container)
{
    if (container_ == container)
        return;
    container_ = container;
    emit changed();
}

void LocalAiSettingsPageState::setTokenDraft(const QString& text)
{
    // changed() is the notify signal of most properties here, so writing back an equal text stays
    // silent; otherwise bindings would be evaluated again for nothing.
    if (tokenDraft_ == text)
        return;
    tokenDraft_ = text;
    emit changed();
}

void LocalAiSettingsPageState::setUrlDraft(const QString& text)
{
    if (urlDraft_ == text)
        return;
    urlDraft_ = text;
    emit changed();
}

// Static, so a coroutine can still report when a handler of changed() has destroyed the page.
void LocalAiSettingsPageState::notify(const QString& text)
{
    MessageService::instance()->dismiss();
    MessageService::show(text);
}

QString LocalAiSettingsPageState::statusLine() const
{
    // Tested before tokenSet_, because saving an override sets both flags: with both true the
    // device text is shown, with tokenSet_ alone the build-time one.
    if (hasOverride_)
        return QStringLiteral("A device override is saved. Enter a new token to replace it, or Clear to fall back to "
                              "the build-time default.");
    if (tokenSet_)
        return QStringLiteral(
            "Using the build-time default token. Enter a new token below to override it on this device.");
    return QStringLiteral("No token set. Required for gated models like Gemma. Generate a Read token at ") +
        appConfig().modelHubHostName + QStringLiteral("/settings/tokens.");
}

QString LocalAiSettingsPageState::tokenHint() const
{
    return tokenSet_ ? QStringLiteral("•••• already set ••••") : QStringLiteral("hf_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
}

QVariantList LocalAiSettingsPageState::promptRows() const
{
    QVariantList out;
    for (const auto& [task, label] : localAiPromptRows())
        out << QVariantMap{{QStringLiteral("task"), modelTaskName(task)},
                           {QStringLiteral("label"), QString::fromLatin1(label)}};
    return out;
}

void LocalAiSettingsPageState::load()
{
    // Repeat calls return here even after a failed read, because loadStarted_ is not put back.
    if (loadStarted_)
        return;
    loadStarted_ = true;
    busy_ = true;
    emit changed();
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            std::optional<LocalAiSettingsTokenState> read;
            QString failure;
            try {
                read = co_await localAiSettingsRead();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            // The page may have been destroyed during the wait, so self must be tested before its
            // members are touched.
            if (!self)
                co_return;
            self->busy_ = false;
            if (read) {
                self->hasOverride_ = read->hasOverride;
                self->tokenSet_ = read->isSet;
                self->urlDraft_ = read->address.value_or(QString());
            }
            emit self->changed();
            if (!read)
                notify(QStringLiteral("Could not read the token: ") + failure);
        },
        QStringLiteral("localAiSettings.load"));
}

// Surrounding blanks are dropped, so "  abc " is written as "abc"; a blank draft or a busy page
// ends the call without a message. The coroutine holds its own copy of the token, independent of
// later edits to the draft.
void LocalAiSettingsPageState::saveToken()
{
    const QString token = tokenDraft_.trimmed();
    if (token.isEmpty() || busy_)
        return;
    busy_ = true;
    emit changed();
    spawnGuarded(
        [self = QPointer(this), token]() -> QCoro::Task<> {
            QString failure;
            bool saved = false;
            try {
                HfTokenStorage tokens;
                co_await tokens.write(token);
                saved = true;
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            if (!self)
                co_return;
            self->busy_ = false;
            // A failed write keeps the draft, so the user can try again without retyping, and
            // leaves both flags alone.
            if (saved) {
                self->tokenDraft_.clear();
                self->hasOverride_ = true;
                self->tokenSet_ = true;
            }
            emit self->changed();
            notify(saved ? QStringLiteral("Token saved on this device.")
                         : QStringLiteral("Could not save the token: ") + failure);
        },
        QStringLiteral("localAiSettings.saveToken"));
}

void LocalAiSettingsPageState::clearToken()
{
    if (busy_)
        return;
    busy_ = true;
    emit changed();
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            QString failure;
            // Three outcomes: no value means the clear failed, true that a default token still
            // applies, false that none is left.
            std::optional<bool> stillSet;
            try {
                stillSet = co_await localAiSettingsClear();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            if (!self)
                co_return;
            self->busy_ = false;
            if (stillSet) {
                self->hasOverride_ = false;
                self->tokenSet_ = *stillSet;
            }
            emit self->changed();
            if (!stillSet)
                notify(QStringLiteral("Could not clear the token: ") + failure);
            else
                notify(*stillSet ? QStringLiteral("Override cleared. Falling back to build-time token.")
                                 : QStringLiteral("Token cleared."));
        },
        QStringLiteral("localAiSettings.clearToken"));
}

void LocalAiSettingsPageState::toggleObscure()
{
    obscure_ = !obscure_;
    emit changed();
}

void LocalAiSettingsPageState::openTokenPage()
{
    UrlOpener::instance().openUrl(QUrl(modelHubTokenSettingsUrl()));
}

// True means the address was stored; each false follows a message with the reason. An empty draft
// skips the check and is stored as empty.
bool LocalAiSettingsPageState::saveUrl()
{
    const QString address = urlDraft_.trimmed();
    // The address decides where catalog entries, and so downloads, come
    // from: only a secure one is taken.
    if (!address.isEmpty()) {
        // Strict parsing refuses malformed text instead of repairing it. The host is tested apart,
        // since a URL can be valid without one.
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) {
            notify(QStringLiteral("Use an https:// address."));
            return false;
        }
    }
    try {
        LocalAiPrefs().setRemoteCatalogUrl(address);
    } catch (const std::exception& e) {
        notify(QStringLiteral("Could not save the address: ") + QString::fromUtf8(e.what()));
        return false;
    }
    // Without a container the address is stored all the same, but nothing is reloaded here.
    if (container_)
        container_->reloadCatalog();
    notify(QStringLiteral("Remote catalog URL saved."));
    return true;
}

// An unknown task name and a failed read both give an empty text, without a message.
QString LocalAiSettingsPageState::promptOf(const QString& task) const
{
    const std::optional<ModelTask> t = modelTaskFromName(task);
    if (!t)
        return {};
    try {
        return LocalAiPrefs().getDefaultPrompt(*t);
    } catch (const std::exception&) {
        return {};
    }
}

bool LocalAiSettingsPageState::savePrompt(const QString& task, const QString& text)
{
    const std::optional<ModelTask> t = modelTaskFromName(task);
    if (!t)
        return false;
    try {
        LocalAiPrefs().setDefaultPrompt(*t, text);
    } catch (const std::exception& e) {
        notify(QStringLiteral("Could not save the prompt: ") + QString::fromUtf8(e.what()));
        return false;
    }
    notify(QStringLiteral("Saved."));
    return true;
}

// Resets by saving an empty text. When that fails the stored prompt is answered, so the editor can
// show what is still in force.
QString LocalAiSettingsPageState::resetPrompt(const QString& task)
{
    if (!savePrompt(task, QString()))
        return promptOf(task);
    return {};
}

}  // namespace casoru
