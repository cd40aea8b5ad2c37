#pragma once
// Short local titles of AI chat rooms (the service's rooms carry none), kept
// per account in the preferences store under
// "chat_room_title_<account scope>_<room id>". Sign-out removes every key
// with that prefix, so the prefix must not change.
//
//   ChatRoomNameStore titles(prefs);
//   if (auto title = ChatRoomNameStore::deriveTitle(firstText))
//       co_await titles.save(roomId, *title);
//   std::optional<QString> shown = co_await titles.get(roomId);
//
// The scope (the signed-in user's id, "anon" without one) is read on every
// call, so an account switch needs nothing here. Failures of the preferences
// store reach the caller.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace casoru {

class PreferencesStore;

class ChatRoomNameStore {
public:
    using ScopeSource = std::function<QCoro::Task<QString>()>;

    static constexpr const char* kKeyPrefix = "chat_room_title_";

    // scope defaults to activeUserScope.
    explicit ChatRoomNameStore(PreferencesStore& prefs, ScopeSource scope = {});

    // Null for an empty room id (the store is not read) and when none is stored.
    QCoro::Task<std::optional<QString>> get(QString roomId);
    // Nothing when the room id or the title is empty.
    QCoro::Task<> save(QString roomId, QString title);
    QCoro::Task<> remove(QString roomId);
    // The room's key under the current account scope.
    QCoro::Task<QString> keyFor(QString roomId);

    // The title for a room's first message: its first six words joined by
    // single spaces, cut to 47 code units and "..." past 50; null for a text
    // of white space only.
    static std::optional<QString> deriveTitle(const QString& text);

private:
    PreferencesStore& prefs_;
    ScopeSource scope_;
};

}  // namespace casoru
