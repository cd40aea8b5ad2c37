#pragma once
// The one place where a request to perform an app action is checked against
// the action table and carried out. Requests come from a model's tool call,
// a spoken command and a typed command; every outcome, good or bad, is a
// ClientActionResult, never an exception.
//
//   const ClientActionResult r = co_await AppActionRegistry::instance().perform(
//       QStringLiteral("set_theme_mode"), Json{{"mode", "dark"}}, ActionOrigin::user);
//   if (!r.ok) show(*r.error);

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace casoru {

struct KoAction;

// Who asked. A model's words are outside input: they may change what the
// application shows, but nothing that widens what leaves the home without
// the user's own confirmation, and a model's turn is not held open by a
// screen it opened.
enum class ActionOrigin { user, model };

struct ClientActionResult {
    using Json = nlohmann::ordered_json;

    bool ok = false;
    std::optional<Json> value;
    std::optional<QString> error;

    static ClientActionResult fail(QString error);
    static ClientActionResult success(Json value);

    // {"ok", then "value" when present, then "error" when present}.
    Json toJson() const;
    // The same, written without any space between tokens.
    QString toCompactJson() const;
};

class ActionValidationError : public std::exception {
public:
    explicit ActionValidationError(QString message);
    const QString& message() const { return message_; }
    // "ActionValidationError: " and the message.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

class AppActionRegistry {
public:
    using Json = nlohmann::ordered_json;
    // The argument map has passed validateArgs. The result is the action's
    // value (null for none); a throw becomes "<name> failed: <text>".
    using Executor = std::function<QCoro::Task<Json>(Json args, ActionOrigin origin)>;

    // The application's registry, with the default executors.
    static AppActionRegistry& instance();

    explicit AppActionRegistry(std::map<QString, Executor> executors);

    // Never throws.
    QCoro::Task<ClientActionResult> perform(QString name, Json args, ActionOrigin origin);

    // Throws ActionValidationError when the arguments do not fit the action.
    static void validateArgs(const QString& name, const Json& args);
    // The sensitive rows always, and from a model also what would widen
    // access: choosing who answers the AI, and switching a privacy or
    // sharing setting on.
    static bool needsConfirmation(const KoAction& action, const Json& args, ActionOrigin origin);

    bool hasExecutor(const QString& name) const { return executors_.count(name) > 0; }

private:
    std::map<QString, Executor> executors_;
};

}  // namespace casoru
