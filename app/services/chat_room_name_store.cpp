/*
 * Builds short room titles and reads or writes them under a key that depends on the current
 * account. get, save and remove turn away empty input first, then await keyFor and make one
 * synchronous preferences call. deriveTitle needs neither store nor scope.
 */
#include "app/services/chat_room_name_store.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/platform/preferences_store.h"
#include "app/shared/services/account_store.h"

namespace casoru {

ChatRoomNameStore::ChatRoomNameStore(PreferencesStore& prefs, ScopeSource scope)
    : prefs_(prefs), scope_(scope ? std::move(scope) : ScopeSource(&activeUserScope))
{}

QCoro::Task<QString> ChatRoomNameStore::keyFor(QString roomId)
{
    // The room id comes by value because the coroutine may be suspended here; a reference could
    // outlive the caller's string.
    const QString scope = co_await scope_();
    co_return QString::fromLatin1(kKeyPrefix) + scope + QLatin1Char('_') + roomId;
}

QCoro::Task<std::optional<QString>> ChatRoomNameStore::get(QString roomId)
{
    if (roomId.isEmpty())
        co_return std::nullopt;
    const QString key = co_await keyFor(roomId);
    co_return prefs_.getString(key);
}

QCoro::Task<> ChatRoomNameStore::save(QString roomId, QString title)
{
    if (roomId.isEmpty() || title.isEmpty())
        co_return;
    const QString key = co_await keyFor(roomId);
    prefs_.setString(key, title);
}

QCoro::Task<> ChatRoomNameStore::remove(QString roomId)
{
    if (roomId.isEmpty())
        co_return;
    const QString key = co_await keyFor(roomId);
    prefs_.remove(key);
}

std::optional<QString> ChatRoomNameStore::deriveTitle(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = trimmed.split(whiteSpace, Qt::SkipEmptyParts);
    const QString joined = words.mid(0, 6).join(QLatin1Char(' '));
    if (joined.size() <= 50)
        return joined;
    // Never cut a character in two: a surrogate pair stays whole or goes.
    qsizetype keep = 47;
    // The last unit kept is index 46. If it is a high surrogate, its low half sits at 47, so only
    // 46 units stay and the title has 49 units instead of 50.
    if (joined.at(keep - 1).isHighSurrogate())
        --keep;
    return joined.left(keep) + QStringLiteral("...");
}

}  // namespace casoru
