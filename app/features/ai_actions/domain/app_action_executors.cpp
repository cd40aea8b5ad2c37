/*
 * Carries out named app actions: defaultAppActionExecutors() pairs each name with a coroutine that
 * takes JSON arguments and the origin of the call and returns JSON. The executors keep no state of
 * their own; they act on the theme, the navigator, the scroll registry, the AI configuration and
 * the user's settings. Depending on the action, the answer is a plain boolean or a small object,
 * such as the previous theme mode. Input that cannot be carried out leads to false, a fallback or
 * an exception, so a caller has to expect all three.
 */
#include "app/features/ai_actions/domain/app_action_executors.h"

#include <QPointer>

#include <memory>
#include <stdexcept>

#include "app/core/navigation/navigator.h"
#include "app/design_system/app_theme.h"
#include "app/features/ai_actions/domain/scroll_controller_registry.h"
#include "app/features/ai_settings/domain/ai_config_save.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/completion.h"

namespace casoru {

namespace {

using ExecutorJson = nlohmann::ordered_json;

// A missing key, a value of another type and arguments that are not an object all give a null
// QString, so callers cannot tell these cases apart. find() returns end() on a non-object and does
// not throw.
QString executorText(const ExecutorJson& args, const char* key)
{
    const auto it = args.find(key);
    return it != args.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Pushes route and, for a person, waits until that page is closed again; a
// model's turn goes on once the page is open. False without a navigator.
QCoro::Task<bool> pushAndMaybeWait(QString route, ActionOrigin origin)
{
    NavigatorState* navigator = AppNavigator::key();
    if (!navigator)
        co_return false;
    Route* pushed = navigator->pushNamed(route);
    if (!pushed || origin == ActionOrigin::model)
        co_return pushed != nullptr;
    // The lambdas below hold copies of this pointer, so the Completion lives at least as long as
    // the route's connections to it.
    auto closed = std::make_shared<Completion>();
    QObject::connect(pushed, &Route::finished, closed.get(), [closed] { closed->finish(); });
    // A page that goes without finishing (the navigator torn down) ends the wait too.
    QObject::connect(pushed, &QObject::destroyed, closed.get(), [closed] { closed->finish(); });
    co_await waitFor(closed);
    co_return true;
}

QCoro::Task<ExecutorJson> setThemeModeExecutor(ExecutorJson args, ActionOrigin)
{
    // Read before the change, as the answer reports the mode that was replaced.
    const QString previous = AppTheme::instance().modeName();
    const QString mode = executorText(args, "mode");
    // An unknown or missing mode selects system and is no error, unlike an unknown design, which
    // throws.
    AppTheme::setMode(mode == QLatin1String("light")      ? ThemeMode::light
                          : mode == QLatin1String("dark") ? ThemeMode::dark
                                                          : ThemeMode::system);
    co_return ExecutorJson{{"previous", previous.toStdString()}};
}

QCoro::Task<ExecutorJson> setDesignExecutor(ExecutorJson args, ActionOrigin)
{
    const QString previous = CasoruDesignMeta::name(AppTheme::instance().design());
    const QString name = executorText(args, "design");
    const std::optional<CasoruDesign> design = CasoruDesignMeta::fromName(name);
    // The check stands before setDesign(), so an unknown name leaves the current design in place.
    if (!design)
        throw std::runtime_error(("no design named " + name).toStdString());
    AppTheme::setDesign(*design);
    co_return ExecutorJson{{"previous", previous.toStdString()}};
}

QCoro::Task<ExecutorJson> navigateExecutor(ExecutorJson args, ActionOrigin origin)
{
    const bool done = co_await pushAndMaybeWait(executorText(args, "route"), origin);
    // Parentheses keep this a JSON boolean; with braces nlohmann may build an array of one
    // element.
    co_return ExecutorJson(done);
}

QCoro::Task<ExecutorJson> goBackExecutor(ExecutorJson, ActionOrigin)
{
    NavigatorState* navigator = AppNavigator::key();
    // Without a navigator the && stops before pop() and the answer is false.
    co_return ExecutorJson(navigator && navigator->pop());
}

QCoro::Task<ExecutorJson> scrollExecutor(ExecutorJson args, ActionOrigin)
{
    QString amount = executorText(args, "amount");
    // Only an absent amount means a page. One that is present but not a string has become an empty
    // text above and is passed on like that.
    if (!args.contains("amount"))
        amount = QStringLiteral("page");
    const bool moved =
        co_await ScrollControllerRegistry::instance().scrollActive(executorText(args, "direction"), amount);
    co_return ExecutorJson(moved);
}

QCoro::Task<ExecutorJson> scrollToExecutor(ExecutorJson args, ActionOrigin)
{
    const bool moved = co_await ScrollControllerRegistry::instance().scrollToAnchor(executorText(args, "section"));
    co_return ExecutorJson(moved);
}

QCoro::Task<ExecutorJson> setAiProviderExecutor(ExecutorJson args, ActionOrigin origin)
{
    const QString provider = executorText(args, "provider");
    // An id left empty marks a provider this action cannot switch to by itself. The names in the
    // arguments can differ from the ids saved: vek_ai becomes casoru and computer becomes local.
    // Device control is turned on for hub and computer only.
    QString id;
    bool deviceControl = false;
    if (provider == QLatin1String("vek_ai")) {
        id = QStringLiteral("casoru");
    } else if (provider == QLatin1String("hub")) {
        id = QStringLiteral("hub");
        deviceControl = true;
    } else if (provider == QLatin1String("computer")) {
        id = QStringLiteral("local");
        deviceControl = true;
    }
    if (id.isEmpty()) {
        // Keys, addresses and models are entered on the settings screens only.
        co_await pushAndMaybeWait(QStringLiteral("/dashboard/settings"), origin);
        // For a person this answer comes after the opened settings page has closed, for a model as
        // soon as the page has been pushed.
        co_return ExecutorJson{{"needsSetup", provider.toStdString()}};
    }
    const bool saved = co_await AiConfigSave::save(id, deviceControl);
    co_return ExecutorJson(saved);
}

// Not a coroutine itself: it hands on the task of the matching setter, and an unknown key throws
// at the call, before there is a task to await. Keys must match in letter case too.
QCoro::Task<bool> applySetting(const QString& key, const QString& userId, bool value)
{
    if (key == QLatin1String("useAiHistory"))
        return SettingsService::setAiHistory(userId, value);
    if (key == QLatin1String("saveLog"))
        return SettingsService::setSaveLog(userId, value);
    if (key == QLatin1String("allowPush"))
        return SettingsService::setAllowPush(userId, value);
    if (key == QLatin1String("showVoiceButton"))
        return SettingsService::setShowVoiceButton(userId, value);
    if (key == QLatin1String("allowChatNotification"))
        return SettingsService::setAllowChatNotification(userId, value);
    if (key == QLatin1String("trackUserLocation"))
        return SettingsService::setTrackUserLocation(userId, value);
    if (key == QLatin1String("allowSearch"))
        return SettingsService::setAllowSearch(userId, value);
    throw std::runtime_error(("unsupported setting key: " + key).toStdString());
}

QCoro::Task<ExecutorJson> toggleSettingExecutor(ExecutorJson args, ActionOrigin)
{
    const QString key = executorText(args, "key");
    // A missing value means false; one that is not a boolean makes nlohmann throw, before the
    // session is read.
    const bool value = args.value("value", false);
    const SessionRecord session = co_await AuthStorage::read();
    // An absent id and one made of blanks both count as signed out, so no setter is called without
    // a user. This check also comes before the one on the key.
    const QString userId = session.userId.value_or(QString()).trimmed();
    if (userId.isEmpty())
        throw std::runtime_error("not signed in");
    co_await applySetting(key, userId, value);
    co_return ExecutorJson{{"key", key.toStdString()}, {"value", value}};
}

}  // namespace

std::map<QString, AppActionRegistry::Executor> defaultAppActionExecutors()
{
    // The entries are plain function pointers without captured state, so the map can be built anew
    // on each call.
    return {
        {QStringLiteral("set_theme_mode"), &setThemeModeExecutor},
        {QStringLiteral("set_design"), &setDesignExecutor},
        {QStringLiteral("navigate"), &navigateExecutor},
        {QStringLiteral("go_back"), &goBackExecutor},
        {QStringLiteral("scroll"), &scrollExecutor},
        {QStringLiteral("scroll_to"), &scrollToExecutor},
        {QStringLiteral("set_ai_provider"), &setAiProviderExecutor},
        {QStringLiteral("toggle_setting"), &toggleSettingExecutor},
    };
}

}  // namespace casoru
