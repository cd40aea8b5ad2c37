// Times the chat database against the raw SQLite C API on real files:
// reading a page of 100 messages (one conversation of 100 rows in a file of
// 100,000) through getMessages, saving 10,000 messages through saveMessages
// (the raw side binds the same 27 columns in one transaction), and changing
// one message found by any of its ids (an edit) in the file of 100,000
// beside the raw update by the same ids; then, each connection alone, the
// update by any id against one by the primary key (raw, and ours against
// marking a message delivered, which goes by the primary key). Ours and raw
// alternate round by round, so both meet the same machine. Run by hand;
// nothing is asserted.
//
//   build/bin/chat_local_db_bench [folder]     (default: a temporary folder)
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/core/debug_print.h"
#include "app/services/chat_local_db.h"
#include "app/services/chat_local_db_sql.h"

namespace {

using casoru::ChatLocalDb;
using Json = ChatLocalDb::Json;

constexpr int kPeers = 1000;
constexpr int kRowsPerPeer = 100;
constexpr int kReadRounds = 30;
constexpr int kWriteCount = 10000;

template <class T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(task);
}
void await(QCoro::Task<> task)
{
    QCoro::waitFor(task);
}

Json message(int peer, int i)
{
    return Json{{"id", "m" + std::to_string(peer) + "_" + std::to_string(i)},
                {"from", "owner"},
                {"to", "peer" + std::to_string(peer)},
                {"body", "message number " + std::to_string(i) + " in a conversation of this benchmark"},
                {"timestamp", 1'700'000'000'000LL + peer * 1000LL + i},
                {"isDelivered", true},
                {"reactions", Json::array({{{"emoji", "+1"}, {"userId", "peer"}}})}};
}

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The same page through the C API: prepare, bind, step, read every column.
double rawReadMs(sqlite3* db, const std::string& peer)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, casoru::chat_sql::kListMessages, -1, &q, nullptr), db, "prepare");
    sqlite3_bind_text(q, 1, "owner", -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 2, peer.c_str(), -1, SQLITE_STATIC);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(q) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(q); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, c));
            row.emplace_back(text ? text : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(q);
    const double ms = t.nsecsElapsed() / 1e6;
    if (rows.size() != kRowsPerPeer)
        throw std::runtime_error("raw read found the wrong number of rows");
    return ms;
}

// The same rows through the C API: one prepared INSERT of every column the
// database writes, bound per row, one transaction.
double rawWriteMs(const QString& file, const std::vector<Json>& messages)
{
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    QElapsedTimer t;
    t.start();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "INSERT OR REPLACE INTO messages (id, userId, otherUserId, fromUserId, toUserId, body, audio, type, "
              "timestamp, isDelivered, isRead, isEdited, editedAt, isDeleted, deletedAt, replyToMessageId, "
              "replyToFromUserId, replyToBody, replyToType, localId, messageId, attachment, reactions, isPinned, "
              "pinnedAt, pinnedByUserId, sendStatus) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?, ?, ?, ?, ?, ?)",
              -1, &q, nullptr),
          db, "prepare");
    for (const Json& m : messages) {
        const std::string id = m["id"], to = m["to"], body = m["body"], reactions = m["reactions"].dump();
        int c = 0;
        sqlite3_bind_text(q, ++c, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, ++c, "owner", -1, SQLITE_STATIC);
        sqlite3_bind_text(q, ++c, to.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, ++c, "owner", -1, SQLITE_STATIC);
        sqlite3_bind_text(q, ++c, to.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, ++c, body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_null(q, ++c);  // audio
        sqlite3_bind_text(q, ++c, "text", -1, SQLITE_STATIC);
        sqlite3_bind_int64(q, ++c, m["timestamp"].get<long long>());
        sqlite3_bind_int(q, ++c, 1);  // isDelivered
        sqlite3_bind_int(q, ++c, 0);  // isRead
        sqlite3_bind_int(q, ++c, 0);  // isEdited
        sqlite3_bind_null(q, ++c);    // editedAt
        sqlite3_bind_int(q, ++c, 0);  // isDeleted
        for (int k = 0; k < 6; ++k)   // deletedAt, the reply's four, localId
            sqlite3_bind_null(q, ++c);
        sqlite3_bind_text(q, ++c, id.c_str(), -1, SQLITE_TRANSIENT);  // messageId
        sqlite3_bind_null(q, ++c);                                    // attachment
        sqlite3_bind_text(q, ++c, reactions.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(q, ++c, 0);  // isPinned
        for (int k = 0; k < 3; ++k)   // pinnedAt, pinnedByUserId, sendStatus
            sqlite3_bind_null(q, ++c);
        check(sqlite3_step(q), db, "insert");
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

// One edit through the C API, its own transaction as ours is.
double rawUpdateMs(sqlite3* db, const std::string& where, const std::string& id, int pairs)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, ("UPDATE messages SET body = ?, isEdited = 1, editedAt = ?" + where).c_str(), -1, &q,
                             nullptr),
          db, "prepare");
    sqlite3_bind_text(q, 1, "edited", -1, SQLITE_STATIC);
    sqlite3_bind_int64(q, 2, 1'700'000'000'000LL);
    // (owner, id) for each id the statement looks at.
    for (int k = 0; k < pairs; ++k) {
        sqlite3_bind_text(q, 3 + 2 * k, "owner", -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 4 + 2 * k, id.c_str(), -1, SQLITE_TRANSIENT);
    }
    check(sqlite3_step(q), db, "update");
    sqlite3_finalize(q);
    return t.nsecsElapsed() / 1e6;
}

void line(const char* what, double ours, double raw)
{
    std::printf("%-44s ours %9.2f ms   raw %9.2f ms   ours/raw %6.2f\n", what, ours, raw, raw > 0 ? ours / raw : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;
    casoru::silenceDebugPrint();  // as start-up does: a line per saved row is not what is measured
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    const QString readFile = QDir(folder).filePath("read/chat_cache.db");
    for (const char* sub :
         {"read", "write-ours-0", "write-ours-1", "write-ours-2", "write-raw-0", "write-raw-1", "write-raw-2"}) {
        const QString f = QDir(folder).filePath(QString::fromLatin1(sub) + "/chat_cache.db");
        QFile::remove(f);
        QFile::remove(f + "-wal");
        QFile::remove(f + "-shm");
    }

    try {
        // A file of 100,000 messages: 1000 conversations of 100 rows each.
        std::printf("filling %d messages...\n", kPeers * kRowsPerPeer);
        {
            ChatLocalDb db(readFile);
            for (int peer = 0; peer < kPeers; ++peer) {
                std::vector<Json> batch;
                for (int i = 0; i < kRowsPerPeer; ++i)
                    batch.push_back(message(peer, i));
                await(db.saveMessages("owner", "peer" + QString::number(peer), std::move(batch)));
            }
        }
        const QString peer = QStringLiteral("peer%1").arg(kPeers / 2);
        std::vector<double> ours, raw, oursUpdate, rawAnyId;
        {
            ChatLocalDb db(readFile);
            await(db.database());
            sqlite3* direct = nullptr;
            check(sqlite3_open_v2(readFile.toUtf8().constData(), &direct, SQLITE_OPEN_READWRITE, nullptr), direct,
                  "open");
            sqlite3_busy_timeout(direct, 5000);
            const auto oursRead = [&] {
                QElapsedTimer t;
                t.start();
                const std::vector<Json> page = await(db.getMessages("owner", peer));
                ours.push_back(t.nsecsElapsed() / 1e6);
                if (page.size() != kRowsPerPeer)
                    throw std::runtime_error("getMessages found the wrong number of rows");
            };
            for (int round = 0; round < kReadRounds; ++round) {
                if (round % 2 == 0) {
                    oursRead();
                    raw.push_back(rawReadMs(direct, peer.toStdString()));
                } else {
                    raw.push_back(rawReadMs(direct, peer.toStdString()));
                    oursRead();
                }
            }
            // Edits of messages across the file, each found by its id.
            for (int round = 0; round < kReadRounds; ++round) {
                const int p = (round * 37) % kPeers;
                const std::string id = "m" + std::to_string(p) + "_" + std::to_string(round % kRowsPerPeer);
                const auto oursEdit = [&] {
                    QElapsedTimer t;
                    t.start();
                    await(db.updateMessageContent("owner", QString::fromStdString(id), QStringLiteral("edited"),
                                                  QDateTime::currentDateTimeUtc()));
                    oursUpdate.push_back(t.nsecsElapsed() / 1e6);
                };
                if (round % 2 == 0)
                    oursEdit();
                rawAnyId.push_back(rawUpdateMs(direct, casoru::chat_sql::kWhereAnyIdOfOwner, id, 3));
                if (round % 2 != 0)
                    oursEdit();
            }
            // By any id against by primary key, each side on its own
            // connection alone: a write through the other connection makes
            // the next statement here read its pages again, which would be
            // charged to whichever of the two came first.
            std::vector<double> rawAlone, rawPrimaryAlone, oursAnyAlone, oursPrimaryAlone;
            const QDateTime kEditedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);
            for (int round = 0; round < kReadRounds; ++round) {
                const int p = (round * 53 + 11) % kPeers;
                const std::string id = "m" + std::to_string(p) + "_" + std::to_string((round * 7) % kRowsPerPeer);
                // This connection's pages read again, and the row edited once.
                rawUpdateMs(direct, " WHERE userId = ? AND id = ?", id, 1);
                if (round % 2 == 0) {
                    rawAlone.push_back(rawUpdateMs(direct, casoru::chat_sql::kWhereAnyIdOfOwner, id, 3));
                    rawPrimaryAlone.push_back(rawUpdateMs(direct, " WHERE userId = ? AND id = ?", id, 1));
                } else {
                    rawPrimaryAlone.push_back(rawUpdateMs(direct, " WHERE userId = ? AND id = ?", id, 1));
                    rawAlone.push_back(rawUpdateMs(direct, casoru::chat_sql::kWhereAnyIdOfOwner, id, 3));
                }
            }
            for (int round = 0; round < kReadRounds; ++round) {
                const int p = (round * 59 + 3) % kPeers;
                const QString id = QStringLiteral("m%1_%2").arg(p).arg((round * 11) % kRowsPerPeer);
                // This connection's pages read again, and the row edited once,
                // so both timed statements rewrite a row as it already is
                // (a first edit moves the row's text and costs more than
                // either lookup).
                // The edit time is one fixed instant: a row written with the
                // very bytes it holds dirties no page, so neither commit
                // writes the log or waits for the disk (a new time each edit
                // would charge a disk sync to the edit alone).
                await(db.updateMessageContent("owner", id, QStringLiteral("edited"), kEditedAt));
                const auto anyId = [&] {
                    QElapsedTimer t;
                    t.start();
                    await(db.updateMessageContent("owner", id, QStringLiteral("edited"), kEditedAt));
                    oursAnyAlone.push_back(t.nsecsElapsed() / 1e6);
                };
                // Marking delivered finds its row by the primary key alone.
                const auto primary = [&] {
                    QElapsedTimer t;
                    t.start();
                    await(db.updateMessageStatus("owner", id));
                    oursPrimaryAlone.push_back(t.nsecsElapsed() / 1e6);
                };
                if (round % 2 == 0) {
                    anyId();
                    primary();
                } else {
                    primary();
                    anyId();
                }
            }
            sqlite3_close(direct);
            line("read a page of 100 (median)", median(ours), median(raw));
            line("edit by any id in 100,000 (median)", median(oursUpdate), median(rawAnyId));
            line("raw edit: by any id / by primary key (median)", median(rawAlone), median(rawPrimaryAlone));
            std::printf("%-44s any id %7.2f ms   primary key %7.2f ms   ratio %6.2f\n",
                        "ours alone: edit by any id / by primary key", median(oursAnyAlone), median(oursPrimaryAlone),
                        median(oursPrimaryAlone) > 0 ? median(oursAnyAlone) / median(oursPrimaryAlone) : 0.0);
        }

        std::vector<Json> messages;
        for (int i = 0; i < kWriteCount; ++i)
            messages.push_back(message(i % 50, i));
        std::vector<double> oursWrites, rawWrites;
        for (int round = 0; round < 3; ++round) {
            const QString oursFile = QDir(folder).filePath(QStringLiteral("write-ours-%1/chat_cache.db").arg(round));
            const QString rawFile = QDir(folder).filePath(QStringLiteral("write-raw-%1/chat_cache.db").arg(round));
            {
                ChatLocalDb schemaOnly(rawFile);  // the same schema, created the same way
                await(schemaOnly.database());
            }
            const auto oursWrite = [&] {
                ChatLocalDb db(oursFile);
                await(db.database());
                QElapsedTimer t;
                t.start();
                await(db.saveMessages("owner", "peer", messages));
                oursWrites.push_back(t.nsecsElapsed() / 1e6);
            };
            if (round % 2 == 0)
                oursWrite();
            rawWrites.push_back(rawWriteMs(rawFile, messages));
            if (round % 2 != 0)
                oursWrite();
        }
        line("save 10,000 messages (one transaction)", median(oursWrites), median(rawWrites));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
