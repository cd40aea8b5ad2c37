/*
 * Builds an installed copy of the MCP server in a folder and can run it through the process's
 * LocalMcpService. start() installs, picks a port, puts it into the app configuration, points the
 * service's environment at the folder and waits until it is ready. The destructor undoes the
 * environment and stops the server.
 */
#include "tests/support/local_mcp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/platform/app_config.h"
#include "tests/support/async_test.h"

namespace casoru::testing {

namespace {

bool writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return false;
    }
    f.close();
    return !executable || f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

bool installShippedMcp(const QString& dir, const QByteArray& python, bool depsDone)
{
    if (!LocalMcpService::copyTree(QStringLiteral(":/assets/local_mcp"), dir)) {
        ADD_FAILURE() << "the shipped package did not copy into " << dir.toStdString();
        return false;
    }
    const QDir install(dir);
    // With the body exec python3 "$@" the script hands all its arguments to the system's
    // interpreter and is replaced by it.
    if (!writeFile(install.filePath(QStringLiteral(".venv/bin/python")), "#!/bin/sh\n" + python + "\n", true))
        return false;
    return !depsDone || writeFile(install.filePath(QStringLiteral(".venv/.deps_ok")), "2026-01-01T00:00:00", false);
}

RunningLocalMcp::~RunningLocalMcp()
{
    if (!started_)
        return;
    LocalMcpService& mcp = LocalMcpService::instance();
    // The server stops while its files still exist: tmp_ is removed only after this destructor's
    // body.
    runSync(mcp.stop(), 10000);
    mcp.setEnvironment(before_);
}

bool RunningLocalMcp::start()
{
    if (!tmp_.isValid()) {
        ADD_FAILURE() << "no temporary folder for the server";
        return false;
    }
    const QString dir = tmp_.filePath(QStringLiteral("mcp"));
    if (!installShippedMcp(dir, "exec python3 \"$@\""))
        return false;

    quint16 port = 0;
    {
        // Listening on port 0 makes the system choose a free port; the block closes the probe so
        // that the server can bind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    AppConfig config = appConfig();
    config.localMcp.address = QStringLiteral("127.0.0.1:") + QString::number(port);
    installAppConfig(config);

    LocalMcpService& mcp = LocalMcpService::instance();
    before_ = mcp.environment();
    // Set before the server is tried, so a failed ensureReady() is still cleaned up. Returns above
    // this leave it false, and the destructor then does not install a before_ that was never
    // filled.
    started_ = true;
    QProcessEnvironment env = before_;
    env.insert(QStringLiteral("CASORU_MCP_DIR"), dir);
    env.remove(QStringLiteral("CASORU_MCP_SRC"));
    mcp.setEnvironment(env);
    if (!runSync(mcp.ensureReady(), 60000)) {
        ADD_FAILURE() << "this computer's server did not start: "
                      << mcp.status().error.value_or(QString()).toStdString();
        return false;
    }
    return true;
}

}  // namespace casoru::testing
