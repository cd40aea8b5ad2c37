// The chat database's message maps: a map as the hub delivers it is stored
// and read back, then the stored attachment and reactions texts are replaced
// by any text (a damaged file) and read back again. A map that was stored
// always reads back, under its own row id.
#include <QTemporaryDir>

#include <stdexcept>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "app/services/chat_local_db.h"
#include "fuzz/fuzz_target.h"

using casoru::ChatLocalDb;
using Json = ChatLocalDb::Json;

CASORU_FUZZ_TARGET(chat_db)
{
    casoru::fuzz::Input in(data, size);
    const std::string attachmentText = in.line().toStdString();
    const std::string reactionsText = in.line().toStdString();
    const QByteArray mapText = in.rest();
    Json map = Json::parse(mapText.constData(), mapText.constData() + mapText.size(), nullptr, false);
    if (!map.is_object())
        return 0;
    // Most inputs carry a sender and recipient, so they get past the first check.
    if (!map.contains("from"))
        map["from"] = "peer";
    if (!map.contains("to"))
        map["to"] = "me";

    QTemporaryDir dir;
    CASORU_FUZZ_CHECK(dir.isValid());
    ChatLocalDb db(dir.filePath(QStringLiteral("chat_cache.db")));
    try {
        casoru::fuzz::finish(db.saveMessage(QStringLiteral("me"), map));
    } catch (const std::invalid_argument&) {
        return 0;  // no sender or recipient as texts: refused before anything is written
    }
    const std::string from = map["from"].get<std::string>();
    const std::string to = map["to"].get<std::string>();
    const QString peer = QString::fromStdString(from == "me" ? to : from);

    const std::vector<Json> stored = casoru::fuzz::finish(db.getMessages(QStringLiteral("me"), peer));
    CASORU_FUZZ_CHECK(stored.size() == 1);
    (void)stored.front().dump(-1, ' ', false, Json::error_handler_t::replace);
    (void)casoru::fuzz::finish(db.getLastVisibleMessage(QStringLiteral("me"), peer));

    casoru::fuzz::finish(db.withConnection<int>(std::function<int(SQLite::Database&)>([&](SQLite::Database& sql) {
        SQLite::Statement update(sql, "UPDATE messages SET attachment = ?, reactions = ?");
        update.bind(1, attachmentText);
        update.bind(2, reactionsText);
        return update.exec();
    })));
    const std::vector<Json> damaged = casoru::fuzz::finish(db.getMessages(QStringLiteral("me"), peer));
    CASORU_FUZZ_CHECK(damaged.size() == 1);
    CASORU_FUZZ_CHECK(damaged.front()["reactions"].is_array());
    const Json& attachment = damaged.front()["attachment"];
    CASORU_FUZZ_CHECK(attachment.is_null() || attachment.is_object());
    return 0;
}
