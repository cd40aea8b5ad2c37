#pragma once
// The install state of one catalog model and the holder that drives it
// through the model manager. A notifier sets states only while alive: after
// dispose, late progress, errors and results are dropped. A notifier made
// while its model is installing anywhere in the root follows that install,
// so two views of one model never offer a second download.
//
//   InstallStatusNotifier n(manager, entry.id);
//   n.install(entry);                      // Downloading(0) … Installed / InstallFailed
//   co_await n.deleteModel(entry);         // NotInstalled; an engine failure throws
//   n.refresh(entry);

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/local_ai/model_entry.h"
#include "app/local_ai/progress_stream.h"

namespace casoru {

class ModelManager;

struct InstallStatus {
    Q_GADGET
public:
    enum class Kind { NotInstalled, Downloading, Installed, InstallFailed };
    Q_ENUM(Kind)

    Kind kind = Kind::NotInstalled;
    int percent = 0;
    QString message;

    static InstallStatus notInstalled() { return {}; }
    static InstallStatus downloading(int percent) { return {Kind::Downloading, percent, {}}; }
    static InstallStatus installed() { return {Kind::Installed, 0, {}}; }
    static InstallStatus failed(const QString& message) { return {Kind::InstallFailed, 0, message}; }

    bool operator==(const InstallStatus&) const = default;
    // "Downloading(37)", "InstallFailed(…)": for logs and test failures.
    QString describe() const;
};

// Listeners hear every state set, also one equal to the last.
class InstallStatusNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the local AI container")
    Q_PROPERTY(InstallStatus::Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString modelId READ modelId CONSTANT)
public:
    // The manager is shared: a refresh or delete still running when the
    // container ends keeps it alive to its end.
    InstallStatusNotifier(std::shared_ptr<ModelManager> manager, QString modelId, QObject* parent = nullptr);
    ~InstallStatusNotifier() override;

    const InstallStatus& state() const { return state_; }
    InstallStatus::Kind kind() const { return state_.kind; }
    int percent() const { return state_.percent; }
    QString message() const { return state_.message; }
    QString modelId() const { return modelId_; }
    bool isAlive() const { return alive_; }

    void install(const ModelEntry& entry);
    // Detaches from a running install, deletes (the manager waits for that
    // install to end first) and reports NotInstalled. A voice engine's
    // failure reaches the caller and leaves the state as it was.
    QCoro::Task<> deleteModel(ModelEntry entry);
    void refresh(const ModelEntry& entry);
    void dispose();

signals:
    void changed();

private:
    void set(const InstallStatus& next);
    void listenTo(ProgressStream stream);
    void detach();

    std::shared_ptr<ModelManager> manager_;
    QString modelId_;
    InstallStatus state_;
    std::optional<ProgressStream> subscription_;
    // Each listen gets its own token, so a detached stream's late events
    // can be told apart from the current one's.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    bool alive_ = true;
    quint64 installsStarted_ = 0;
};

}  // namespace casoru
