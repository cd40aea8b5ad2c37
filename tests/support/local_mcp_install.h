#pragma once
// This computer's MCP server as the service finds it once installed: the
// package the application ships, copied into a folder, with a shell script
// standing in for the virtual environment's interpreter (so nothing makes an
// environment or runs pip), and a real server of this process started from
// it on a free loopback port.
//
//   ASSERT_TRUE(installShippedMcp(dir, "exec python3 \"$@\""));
//
//   RunningLocalMcp mcp;                  // in a test that needs it running
//   ASSERT_TRUE(mcp.start());             // stopped again when mcp goes

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace casoru::testing {

// Copies the shipped package into dir and writes ".venv/bin/python" as a
// shell script of body python; marks the dependencies installed when
// depsDone. False, with the failure recorded, when a step fails.
[[nodiscard]] bool installShippedMcp(const QString& dir, const QByteArray& python, bool depsDone = true);

// The shipped server run by this process's LocalMcpService from a temporary
// install whose interpreter is the system's python3, on a free loopback port
// put into the app configuration (tests run side by side, so never the
// fixed one). Stops the server and gives the service its environment back
// when it goes.
class RunningLocalMcp {
public:
    RunningLocalMcp() = default;
    ~RunningLocalMcp();
    RunningLocalMcp(const RunningLocalMcp&) = delete;
    RunningLocalMcp& operator=(const RunningLocalMcp&) = delete;

    // True once the server answers; false, with the failure recorded,
    // otherwise.
    [[nodiscard]] bool start();

private:
    QTemporaryDir tmp_;
    QProcessEnvironment before_;
    bool started_ = false;
};

}  // namespace casoru::testing
