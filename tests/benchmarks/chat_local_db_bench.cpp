// Times the chat database against the raw SQLite C API on real files:
// reading a page of 100 messages (one conversation of 100 rows in a file of
// 100,000) through getMessages, and saving 10,000 messages through
// saveMessages, each beside the same statements prepared, bound and run in
// one transaction with sqlite3 directly. Run by hand; nothing is asserted.
//
//   build/bin/chat_local_db_bench [folder]     (default: a temporary folder)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
double rawReadMs(const QString& file, const std::string& peer)
{
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    std::vector<double> times;
    for (int round = 0; round < kReadRounds; ++round) {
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
        times.push_back(t.nsecsElapsed() / 1e6);
        if (rows.size() != kRowsPerPeer)
            throw std::runtime_error("raw read found the wrong number of rows");
    }
    sqlite3_close(db);
    return median(times);
}

// The same rows through the C API: one prepared INSERT, bound per row, one
// transaction.
double rawWriteMs(const QString& file, const std::vector<Json>& messages)
{
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    QElapsedTimer t;
    t.start();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT OR REPLACE INTO messages (id, userId, otherUserId, fromUserId, toUserId, body, "
                             "type, timestamp, isDelivered, reactions) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             -1, &q, nullptr),
          db, "prepare");
    for (const Json& m : messages) {
        const std::string id = m["id"], to = m["to"], body = m["body"], reactions = m["reactions"].dump();
        sqlite3_bind_text(q, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 2, "owner", -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 3, to.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 4, "owner", -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 5, to.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 6, body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 7, "text", -1, SQLITE_STATIC);
        sqlite3_bind_int64(q, 8, m["timestamp"].get<long long>());
        sqlite3_bind_int(q, 9, 1);
        sqlite3_bind_text(q, 10, reactions.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(q), db, "insert");
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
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
    const QString ourWriteFile = QDir(folder).filePath("write-ours/chat_cache.db");
    const QString rawWriteFile = QDir(folder).filePath("write-raw/chat_cache.db");
    for (const QString& f : {readFile, ourWriteFile, rawWriteFile}) {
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
        std::vector<double> ours;
        {
            ChatLocalDb db(readFile);
            await(db.database());
            for (int round = 0; round < kReadRounds; ++round) {
                QElapsedTimer t;
                t.start();
                const std::vector<Json> page = await(db.getMessages("owner", peer));
                ours.push_back(t.nsecsElapsed() / 1e6);
                if (page.size() != kRowsPerPeer)
                    throw std::runtime_error("getMessages found the wrong number of rows");
            }
        }
        line("read a page of 100 (median)", median(ours), rawReadMs(readFile, peer.toStdString()));

        std::vector<Json> messages;
        for (int i = 0; i < kWriteCount; ++i)
            messages.push_back(message(i % 50, i));
        double oursWrite = 0;
        {
            ChatLocalDb db(ourWriteFile);
            await(db.database());
            QElapsedTimer t;
            t.start();
            await(db.saveMessages("owner", "peer", messages));
            oursWrite = t.nsecsElapsed() / 1e6;
        }
        {
            ChatLocalDb schemaOnly(rawWriteFile);  // the same schema, created the same way
            await(schemaOnly.database());
        }
        line("save 10,000 messages (one transaction)", oursWrite, rawWriteMs(rawWriteFile, messages));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
