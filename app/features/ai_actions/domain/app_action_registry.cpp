/*
 * Checks a request to run a named app action, runs it, and turns the outcome into a
 * ClientActionResult. A request passes four gates in a fixed order: the name must be in the action
 * table, the arguments must fit its row, no confirmation may be needed, and an executor must
 * exist. Only then does the executor run, and what it throws becomes a failure text. The executor
 * map is filled at construction and only read afterwards.
 */
#include "app/features/ai_actions/domain/app_action_registry.h"

#include <QStringList>

#include "app/core/service_registry.h"
#include "app/features/ai_actions/domain/ko_ui_actions.h"

namespace casoru {

namespace {

using RegistryJson = nlohmann::ordered_json;

// A text as it is, anything else as its JSON text.
QString actionValueText(const RegistryJson& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // The default error handler throws on invalid UTF-8, and this runs while an error message is
    // being built; replace writes a substitute character instead.
    return QString::fromStdString(value.dump(-1, ' ', false, RegistryJson::error_handler_t::replace));
}

bool actionValueInList(const RegistryJson& value, const QStringList& allowed)
{
    return value.is_string() && allowed.contains(QString::fromStdString(value.get<std::string>()));
}

QString quotedActionKey(const QString& key)
{
    return QLatin1Char('"') + key + QLatin1Char('"');
}

// Settings whose "on" lets more of the user's life leave the home: history
// and logs kept on the server, the location tracked, being found by others.
bool widensSharing(const QString& key)
{
    // The names must match the keys of the toggle_setting row exactly. allowPush, showVoiceButton
    // and allowChatNotification are in that row but not here, so a model may switch them on
    // without confirmation.
    return key == QLatin1String("useAiHistory") || key == QLatin1String("saveLog") ||
        key == QLatin1String("trackUserLocation") || key == QLatin1String("allowSearch");
}

}  // namespace

ClientActionResult ClientActionResult::fail(QString error)
{
    ClientActionResult r;
    r.error = std::move(error);
    return r;
}

ClientActionResult ClientActionResult::success(Json value)
{
    ClientActionResult r;
    r.ok = true;
    // Null stands for no value: the optional stays empty and toJson gives {"ok":true} with no
    // "value" key.
    if (!value.is_null())
        r.value = std::move(value);
    return r;
}

ClientActionResult::Json ClientActionResult::toJson() const
{
    Json out = Json::object();
    out["ok"] = ok;
    if (value)
        out["value"] = *value;
    if (error)
        out["error"] = error->toStdString();
    return out;
}

QString ClientActionResult::toCompactJson() const
{
    // A model's arguments may hold broken UTF-8; the answer stays valid JSON.
    return QString::fromStdString(toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
}

// what_ is built from message_, since the parameter has been moved from by then; this relies on
// message_ being declared before what_.
ActionValidationError::ActionValidationError(QString message)
    : message_(std::move(message)), what_(("ActionValidationError: " + message_).toStdString())
{}

AppActionRegistry& AppActionRegistry::instance()
{
    return ServiceRegistry::current().get<AppActionRegistry>();
}

AppActionRegistry::AppActionRegistry(std::map<QString, Executor> executors) : executors_(std::move(executors)) {}

void AppActionRegistry::validateArgs(const QString& name, const Json& args)
{
    const KoAction* row = koUiActionsByName().find(name);
    if (!row)
        throw ActionValidationError(QStringLiteral("unknown action: ") + name);
    const bool isMap = args.is_object();
    // A non-object counts as holding no arguments: null is refused for set_theme_mode, which needs
    // mode, and accepted for go_back, which needs nothing. Missing arguments are looked for before
    // unknown ones, so a call with both reports the missing one.
    for (const KoActionParam& p : row->params) {
        if (p.required && (!isMap || !args.contains(p.name.toStdString())))
            throw ActionValidationError(name + QStringLiteral(": missing required arg ") + quotedActionKey(p.name));
    }
    if (!isMap)
        return;
    for (const auto& [rawKey, value] : args.items()) {
        const QString key = QString::fromStdString(rawKey);
        const KoActionParam* p = row->param(key);
        if (!p)
            throw ActionValidationError(name + QStringLiteral(": unknown arg ") + quotedActionKey(key));
        const QString where = name + QLatin1Char('.') + p->name;
        // The list is checked before the type, so the number 5 for mode gives:
        // set_theme_mode.mode: "5" not in [light, dark, system].
        if (p->enumValues && !actionValueInList(value, *p->enumValues))
            throw ActionValidationError(where + QStringLiteral(": \"") + actionValueText(value) +
                                        QStringLiteral("\" not in [") + p->enumValues->join(QStringLiteral(", ")) +
                                        QLatin1Char(']'));
        // Nothing is converted: the text "true" is refused where a boolean is expected. A
        // parameter of a type other than these two gets no type check here.
        if (p->type == QLatin1String("boolean") && !value.is_boolean())
            throw ActionValidationError(where + QStringLiteral(": expected boolean"));
        if (p->type == QLatin1String("string") && !value.is_string())
            throw ActionValidationError(where + QStringLiteral(": expected string"));
    }
}

bool AppActionRegistry::needsConfirmation(const KoAction& action, const Json& args, ActionOrigin origin)
{
    if (action.risk == KoActionRisk::sensitive)
        return true;
    if (origin != ActionOrigin::model)
        return false;
    if (action.name == QLatin1String("set_ai_provider"))
        return true;
    if (action.name == QLatin1String("toggle_setting")) {
        // Example: a model sending key saveLog with value true needs confirmation, with value
        // false it does not. The type tests come before get because this method can also be called
        // with arguments that were never validated.
        const auto key = args.find("key");
        const auto value = args.find("value");
        return key != args.end() && key->is_string() && value != args.end() && value->is_boolean() &&
            value->get<bool>() && widensSharing(QString::fromStdString(key->get<std::string>()));
    }
    return false;
}

QCoro::Task<ClientActionResult> AppActionRegistry::perform(QString name, Json args, ActionOrigin origin)
{
    const KoAction* row = koUiActionsByName().find(name);
    if (!row)
        co_return ClientActionResult::fail(QStringLiteral("unknown action: ") + name);
    std::optional<QString> invalid;
    try {
        validateArgs(name, args);
    } catch (const ActionValidationError& e) {
        invalid = e.message();
    }
    if (invalid)
        co_return ClientActionResult::fail(*invalid);
    // Past validation only an action without required arguments can still have a non-object here,
    // so the executor can count on an object.
    if (!args.is_object())
        args = Json::object();
    if (needsConfirmation(*row, args, origin))
        co_return ClientActionResult::fail(name + QStringLiteral(" requires user confirmation"));
    const auto found = executors_.find(name);
    if (found == executors_.end())
        co_return ClientActionResult::fail(QStringLiteral("no executor wired for ") + quotedActionKey(name));
    // A copy: the executor's frame refers to it, and it lives here until the
    // executor ends, whatever happens to the registry meanwhile.
    const Executor executor = found->second;
    Json value;
    std::optional<QString> failure;
    try {
        value = co_await executor(std::move(args), origin);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (failure)
        co_return ClientActionResult::fail(name + QStringLiteral(" failed: ") + *failure);
    co_return ClientActionResult::success(std::move(value));
}

}  // namespace casoru
