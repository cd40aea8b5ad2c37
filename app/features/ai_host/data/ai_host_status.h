#pragma once
// What the AI host shows about itself: the status record of the hosting
// session and the progress record of one job, keyed by backend. Both are
// immutable values; a new status comes from copyWith, which keeps every
// field it is not given except `error` and `busy`: those clear unless the
// copy restates them, so a new step never shows an old failure.
//
//   status = status.copyWith({.connecting = true});             // error cleared
//   HostJobProgress p = HostJobProgress::fromRelay("ollama", "pulling", R"({"pct":42.6})");

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace casoru {

struct AiHostStatus {
    bool connecting = false;
    bool connected = false;
    QStringList backends;
    QStringList models;
    QMap<QString, QStringList> modelsByBackend;
    QMap<QString, QString> cliStatus;
    QStringList keepWarm;
    QStringList loadedModels;
    std::optional<QString> error;
    std::optional<QString> busy;
    bool serveLlm = true;
    bool serveStt = false;
    bool serveTts = false;
    bool serveMcp = false;
    bool sttAvailable = false;
    bool ttsAvailable = false;
    std::optional<QString> ttsEngine;
    bool mcpRunning = false;
    std::optional<QString> mcpUrl;

    struct Changes {
        std::optional<bool> connecting;
        std::optional<bool> connected;
        std::optional<QStringList> backends;
        std::optional<QStringList> models;
        std::optional<QMap<QString, QStringList>> modelsByBackend;
        std::optional<QStringList> keepWarm;
        std::optional<QStringList> loadedModels;
        std::optional<QString> error;
        std::optional<QString> busy;
    };

    AiHostStatus copyWith(const Changes& changes) const;

    bool operator==(const AiHostStatus&) const = default;
};

struct HostJobProgress {
    QString backend;
    QString stage;
    QString label;
    std::optional<int> pct;
    std::optional<qint64> doneBytes;
    std::optional<qint64> totalBytes;
    QDateTime at;  // local time

    // The record of one progress step whose detail is a plain line or the
    // text of a JSON object with "label", "pct", "done" and "total".
    static HostJobProgress fromRelay(const QString& backend, const QString& stage, const QString& detail);

    // What a job card draws, alike for this computer's jobs and relayed
    // ones. "needs_install" and "fallback" are neither running nor ended.
    bool isError() const;
    bool isRunning() const;
    bool isTerminal() const;
    // pct as a share of 1, held to 0.0 … 1.0; none without a pct.
    std::optional<double> fraction() const;
    // "50.0 MB of 100.0 MB"; empty unless both byte counts are known and the
    // total is above 0.
    QString bytesLabel() const;

    bool operator==(const HostJobProgress&) const = default;
};

}  // namespace casoru
