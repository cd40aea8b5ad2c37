#pragma once
// The tool records of the Model Context Protocol as this application uses
// them: a tool a server offers, what one call of it answers, and the failure
// of one exchange.

#include <QString>

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace casoru {

struct McpToolDef {
    QString name;
    QString description;  // empty when the server gives none
    // The tool's JSON Schema ("inputSchema"); an empty object when the
    // server gives none or gives something else.
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    // The server says the tool may change or delete what cannot be got
    // back ("annotations": {"destructiveHint": true}).
    bool destructive = false;
};

struct McpToolResult {
    bool isError = false;  // only when the result's "isError" is true
    QString content;       // the first text part; empty when there is none
};

class McpException : public std::runtime_error {
public:
    explicit McpException(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace casoru
