#pragma once
// The state of this computer's MCP server as the screens show it: an
// immutable record, replaced through copyWith. A copy keeps every field it
// is not given except `busy` and `error`, which clear unless restated, so a
// new step never shows an old failure.
//
//   status = status.copyWith({.installed = true, .busy = QStringLiteral("Starting…")});

#include <QString>

#include <optional>

namespace casoru {

struct LocalMcpStatus {
    bool installed = false;
    bool running = false;
    std::optional<QString> busy;   // the current preparation step or output line
    std::optional<QString> error;  // the failure of the last run
    std::optional<QString> url;    // the endpoint once running
    QString authMode = QStringLiteral("api-verify");

    struct Changes {
        std::optional<bool> installed;
        std::optional<bool> running;
        std::optional<QString> busy;
        std::optional<QString> error;
        std::optional<QString> url;
        std::optional<QString> authMode;
    };

    LocalMcpStatus copyWith(const Changes& changes) const
    {
        LocalMcpStatus next = *this;
        if (changes.installed)
            next.installed = *changes.installed;
        if (changes.running)
            next.running = *changes.running;
        next.busy = changes.busy;
        next.error = changes.error;
        if (changes.url)
            next.url = changes.url;
        if (changes.authMode)
            next.authMode = *changes.authMode;
        return next;
    }

    bool operator==(const LocalMcpStatus&) const = default;
};

}  // namespace casoru
