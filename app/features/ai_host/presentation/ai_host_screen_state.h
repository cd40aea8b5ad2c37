#pragma once
// The logic of AiHostScreen.qml, the "Local AI Host" page: the hosting
// switch, the four serve switches with their spinners, and what the AI
// host's status and the local MCP server's status say, as texts and kinds
// the page draws. The page keeps only its switch values and busy flags;
// everything else is read live from AiHostService and LocalMcpService, so
// a job started here goes on after the page closes and shows again when it
// opens.
//
//   AiHostScreenState { id: st }
//   st.toggle(true)              // the switch moves at once, then hosting starts
//   st.toggleTts(true)           // spinner until setServeTts has finished
//
// A serve value is not put back when its operation fails: the status line
// and the job cards carry the failure.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/ai_host/data/ai_host_status.h"
#include "app/features/ai_host/presentation/host_job_list_model.h"

namespace casoru {

struct LocalMcpStatus;

class AiHostScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hosting READ hosting NOTIFY changed)
    Q_PROPERTY(bool serveLlm READ serveLlm NOTIFY changed)
    Q_PROPERTY(bool serveStt READ serveStt NOTIFY changed)
    Q_PROPERTY(bool serveTts READ serveTts NOTIFY changed)
    Q_PROPERTY(bool serveMcp READ serveMcp NOTIFY changed)
    Q_PROPERTY(bool busyLlm READ busyLlm NOTIFY changed)
    Q_PROPERTY(bool busyStt READ busyStt NOTIFY changed)
    Q_PROPERTY(bool busyTts READ busyTts NOTIFY changed)
    Q_PROPERTY(bool busyMcp READ busyMcp NOTIFY changed)
    // "error", "connecting", "off" or "online"; the page picks icon and colour.
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QStringList backends READ backends NOTIFY changed)
    // Empty when there is nothing to list.
    Q_PROPERTY(QString modelsLine READ modelsLine NOTIFY changed)
    Q_PROPERTY(QString keptLine READ keptLine NOTIFY changed)
    Q_PROPERTY(QString busyText READ busyText NOTIFY changed)
    Q_PROPERTY(bool noEngineWarning READ noEngineWarning NOTIFY changed)
    // "" (the line is hidden), "error", "busy", "running" or "idle".
    Q_PROPERTY(QString mcpKind READ mcpKind NOTIFY changed)
    Q_PROPERTY(QString mcpText READ mcpText NOTIFY changed)
    Q_PROPERTY(QStringList speechLines READ speechLines NOTIFY changed)
    // The engine whose job the page started and waits for; "" when none.
    Q_PROPERTY(QString watchedEngine READ watchedEngine NOTIFY changed)
    // The engine whose models the models section shows.
    Q_PROPERTY(QString selectedEngine READ selectedEngine NOTIFY changed)
    Q_PROPERTY(bool otherModelOpen READ otherModelOpen NOTIFY changed)
    Q_PROPERTY(casoru::HostJobListModel* jobs READ jobs CONSTANT)
    // The running engines that hold models ("ollama", "lmstudio"), in order.
    Q_PROPERTY(QStringList modelEngines READ modelEngines NOTIFY changed)
    // [{name, served}] of the selected engine.
    Q_PROPERTY(QVariantList installedModels READ installedModels NOTIFY changed)
    // The suggested names not installed yet.
    Q_PROPERTY(QStringList curatedModels READ curatedModels NOTIFY changed)
public:
    static constexpr int kModelsShown = 8;
    static constexpr const char* kDefaultMcpUrl = "http://127.0.0.1:8081/mcp";

    enum class Serve { llm, stt, tts, mcp };

    struct Line {
        QString kind;
        QString text;
        bool operator==(const Line&) const = default;
    };

    explicit AiHostScreenState(QObject* parent = nullptr);
    ~AiHostScreenState() override;

    bool loading() const { return loading_; }
    bool hosting() const { return hosting_; }
    bool serveLlm() const { return serve_[0]; }
    bool serveStt() const { return serve_[1]; }
    bool serveTts() const { return serve_[2]; }
    bool serveMcp() const { return serve_[3]; }
    bool busyLlm() const { return busy_[0]; }
    bool busyStt() const { return busy_[1]; }
    bool busyTts() const { return busy_[2]; }
    bool busyMcp() const { return busy_[3]; }
    QString statusKind() const;
    QString statusText() const;
    bool connected() const;
    QStringList backends() const;
    QString modelsLine() const;
    QString keptLine() const;
    QString busyText() const;
    bool noEngineWarning() const;
    QString mcpKind() const;
    QString mcpText() const;
    QStringList speechLines() const;

    Q_INVOKABLE void toggle(bool value);
    Q_INVOKABLE void toggleLlm(bool value) { toggleServe(Serve::llm, value); }
    Q_INVOKABLE void toggleStt(bool value) { toggleServe(Serve::stt, value); }
    Q_INVOKABLE void toggleTts(bool value) { toggleServe(Serve::tts, value); }
    Q_INVOKABLE void toggleMcp(bool value) { toggleServe(Serve::mcp, value); }
    void toggleServe(Serve serve, bool value);
    // A one-line notice at the bottom of the window while the page lives.
    Q_INVOKABLE void snack(const QString& text);

    // What the page shows, from the records alone.
    static Line statusLine(const AiHostStatus& status);
    static QString modelsLineOf(const QStringList& models);
    static QString keptLineOf(const QStringList& keepWarm);
    static std::optional<Line> mcpLine(bool serveMcp, const LocalMcpStatus& mcp);
    static QStringList speechLinesOf(const AiHostStatus& status);

    QString watchedEngine() const { return watched_; }
    QString selectedEngine() const;
    bool otherModelOpen() const { return otherOpen_; }
    HostJobListModel* jobs() const { return jobs_; }
    QStringList modelEngines() const;
    QVariantList installedModels() const;
    QStringList curatedModels() const;

    // The suggested models, in the order they are offered.
    static const QStringList& curatedNames();
    Q_INVOKABLE static QString engineLabel(const QString& id);
    // A job card's title on this page.
    Q_INVOKABLE static QString jobTitle(const QString& backend, const QString& stage);
    // Every stage's title for a backend's card, "other" for the rest.
    Q_INVOKABLE static QVariantMap jobTitles(const QString& backend);
    Q_INVOKABLE bool hasBackend(const QString& id) const;
    // An installed model counts for a name that it equals or that it
    // extends with a tag ("llama3.2:1b" for "llama3.2").
    static bool covers(const QString& installed, const QString& name);

    struct CliAction {
        QString label, variant, icon;
        bool operator==(const CliAction&) const = default;
    };
    // The main button of an agent by its sign-in state ("" when not installed).
    static CliAction cliActionFor(const QString& status);
    // {label, variant, icon, status} of an agent.
    Q_INVOKABLE QVariantMap cliAction(const QString& backend) const;
    // The page "Get app" or "Get CLI" opens: "ollama", "lmstudio",
    // "claude-cli" or "codex-cli". A setting of the preferences store
    // ("ai_host_page_<which>") replaces the built-in address.
    Q_INVOKABLE static QString vendorPage(const QString& which);

    struct ModelsView {
        QStringList engines;
        QString selected;
        QList<QPair<QString, bool>> installed;  // name, served
        QStringList curated;
    };
    static ModelsView modelsView(const AiHostStatus& status, const QString& selected,
                                 const std::optional<QString>& active);

    Q_INVOKABLE void installEngine(const QString& backend);
    Q_INVOKABLE void installAndRun();
    Q_INVOKABLE void connectCli(const QString& backend);
    // Opens a page in the browser; an address that does not parse opens nothing.
    Q_INVOKABLE void openUrl(const QString& url);
    // Names with only spaces, or a tap while another job is watched, do nothing.
    Q_INVOKABLE void pullModel(const QString& backend, const QString& name);
    Q_INVOKABLE void activateModel(const QString& backend, const QString& model);
    // Called once the person confirmed "Remove model?".
    Q_INVOKABLE void removeModel(const QString& backend, const QString& model);
    Q_INVOKABLE void selectEngine(const QString& id);
    Q_INVOKABLE void toggleOtherModel();
    Q_INVOKABLE void closeJob(const QString& backend);

signals:
    void changed();

private:
    static QCoro::Task<> load(QPointer<AiHostScreenState> self);
    static QCoro::Task<> applyServe(QPointer<AiHostScreenState> self, Serve serve, bool value);
    static QCoro::Task<> applyHosting(bool value);

    void onTick();
    void watch(const QString& backend);

    HostJobListModel* jobs_ = nullptr;
    QString watched_;
    QDateTime watchedSince_;
    std::optional<HostJobProgress> watchedBefore_;
    QString selected_ = QStringLiteral("ollama");
    bool otherOpen_ = false;
    bool loading_ = true;
    bool hosting_ = false;
    bool serve_[4] = {true, false, false, false};
    bool busy_[4] = {false, false, false, false};
};

}  // namespace casoru
