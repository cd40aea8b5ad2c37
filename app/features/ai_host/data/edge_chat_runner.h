#pragma once
// A chat turn or a test prompt on an in-app model: a chat model of the
// catalog, not a platform engine, whose file lies on this computer. The
// on-device runtime refuses to open every language model here, so a turn
// ends without an answer and a test run reports why; nothing here ever
// generates text. Nothing here throws.
//
//   if (EdgeChatRunner::isDefaultEdge()) ...                       // false
//   std::optional<QString> a = co_await EdgeChatRunner::tryAsk("hello");   // none: host or cloud
//   EdgeRunAnswer r = co_await EdgeChatRunner::runModelById("gemma3-1b-it", "Hi");
//   show(r.answer ? *r.answer : *r.error);

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/ai_host/data/edge_inventory_probe.h"

namespace casoru {

// Exactly one of the two is set.
struct EdgeRunAnswer {
    std::optional<QString> answer;
    std::optional<QString> error;
};

class EdgeChatRunner {
public:
    static constexpr qint64 kTurnLimitMs = 180'000;

    static QString blankPromptText();
    static QString notDownloadedText();
    static QString emptyReplyText();
    static QString unavailableText();
    static QString timedOutText();
    // "Could not run the model: " + why.
    static QString failedText(const QString& why);

    // Whether the in-app runtime answers chat turns by default: never here.
    static bool isDefaultEdge() { return false; }

    // The catalog both steps read; by default the local catalog with the
    // stored remote address (tests give theirs).
    using CatalogLoader = EdgeInventoryProbe::CatalogLoader;

    // An edge turn for the tool loop: none for a blank text, with on-device
    // AI off, without an installed model, or when the turn fails or takes
    // longer than 180 s on the clock.
    static QCoro::Task<std::optional<QString>> tryAsk(QString text, CatalogLoader loader = {});
    // One test prompt on the named model, whose file must be on disk.
    static QCoro::Task<EdgeRunAnswer> runModelById(QString id, QString prompt, CatalogLoader loader = {});
};

}  // namespace casoru
