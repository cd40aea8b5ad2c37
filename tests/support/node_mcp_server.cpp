/*
 * Launches the MCP server script under Node, learns its port from the first output line and later
 * collects the tool calls reported on the same channel. No signals are connected: output is read
 * only while start polls or when calls() is asked. When start returns false, errors() holds the
 * reason.
 */
#include "tests/support/node_mcp_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"

namespace casoru::testing {

NodeMcpServer::~NodeMcpServer()
{
    stop();
}

bool NodeMcpServer::start(const QStringList& arguments)
{
    // Besides ending an earlier process, this sets port_ back to 0, which the check after the wait
    // relies on.
    stop();
    errors_.clear();
    out_.clear();
    calls_.clear();
    const QString dir = sourcePath("/tests/support/node");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFile::exists(dir + "/node_modules/@modelcontextprotocol/sdk/package.json")) {
        errors_ = "node or the npm packages are missing; scripts/deps installs them";
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->start(node, QStringList{dir + "/mcp_server.js"} + arguments);
    if (!process_->waitForStarted(10000)) {
        errors_ = "the MCP server did not start";
        process_.reset();
        return false;
    }
    QByteArray out;
    const bool listening = waitUntil(
        [&] {
            out += process_->readAllStandardOutput();
            errors_ += process_->readAllStandardError();
            const qsizetype end = out.indexOf('\n');
            // Without a full line yet, the wait goes on unless the process has exited; port_ is
            // then still 0 and start fails without sitting out the 15 seconds.
            if (end < 0)
                return process_->state() == QProcess::NotRunning;
            // The same read may already contain call reports, so the bytes after the first line
            // are kept for calls().
            out_ = out.mid(end + 1);
            const auto line = nlohmann::json::parse(out.left(end).toStdString(), nullptr, false);
            if (line.is_object() && line.value("event", "") == "listening")
                port_ = quint16(line.value("port", 0));
            return true;
        },
        15000);
    if (!listening || port_ == 0) {
        errors_ += "\nthe MCP server did not listen";
        stop();
        return false;
    }
    return true;
}

QList<nlohmann::ordered_json> NodeMcpServer::calls()
{
    if (process_)
        out_ += process_->readAllStandardOutput();
    qsizetype end = -1;
    // Takes whole lines only; an unfinished one stays in out_ for the next call. Results add up in
    // calls_ until the next start.
    while ((end = out_.indexOf('\n')) >= 0) {
        const auto line = nlohmann::ordered_json::parse(out_.left(end).toStdString(), nullptr, false);
        out_.remove(0, end + 1);
        if (line.is_object() && line.value("event", "") == "call")
            calls_.append(
                nlohmann::ordered_json{{"name", line.value("name", "")},
                                       {"arguments", line.value("arguments", nlohmann::ordered_json::object())}});
    }
    return calls_;
}

void NodeMcpServer::stop()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        // The script gets 3 seconds to exit after its input closes, and is killed if it has not.
        process_->closeWriteChannel();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
    port_ = 0;
}

}  // namespace casoru::testing
