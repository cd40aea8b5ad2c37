#pragma once
// The on-device chat session every language-model page of the local AI hub
// holds: it gets a catalog entry opened through the model manager and keeps
// the conversation while the session lives. The runtime on this system
// refuses every model, so an activation always ends in a failure the page
// shows; the session slots stay empty.
//
//   auto c = std::make_unique<LocalChatController>(manager);
//   co_await c->activate(entry, prompt, {.tools = defs, .supportsFunctionCalls = true});  // throws
//   co_await c->closeSession();   // then delete it (dispose)
//
// A release is guarded by the releasing mark, so a dispose that does not
// wait and a running closeSession never release twice.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/features/edge_ai/domain/agent_tools.h"
#include "app/local_ai/device_ram_probe.h"
#include "app/local_ai/model_entry.h"
#include "app/local_ai/on_device_llm_runtime.h"

namespace casoru {

class ModelManager;

enum class ChatRole { user, assistant };
// "ChatRole.user"
QString chatRoleText(ChatRole role);

struct LocalChatMessage {
    ChatRole role = ChatRole::user;
    QString text;
};

// A failure whose text form (what()) is "Exception: " and the message.
class LocalChatException : public std::runtime_error {
public:
    explicit LocalChatException(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Size text of the load-failure diagnosis: "900 MB", from 1024 on "1.5 GB".
QString fmtMb(qint64 mb);
// What a failure to load the entry likely means, or none: only an engine
// creation failure (any letter case) has a diagnosis.
std::optional<QString> diagnoseLoadFailure(const QString& failureText, const ModelEntry& entry, const DeviceRamMb& ram);

class LocalChatController : public QObject {
    Q_OBJECT
public:
    // The platform this build's runtime would open models for.
    static constexpr const char* kPlatform = "linux";
    // Opens an entry for a session; by default the model manager's open.
    using Opener = std::function<QCoro::Task<InferenceModel>(ModelEntry)>;

    struct ActivateOptions {
        QList<Tool> tools;
        std::optional<bool> supportsFunctionCalls;
    };

    explicit LocalChatController(ModelManager& manager, QObject* parent = nullptr);
    LocalChatController(Opener opener, QObject* parent);
    // dispose: starts the release without waiting for it.
    ~LocalChatController() override;

    QCoro::Task<> activate(ModelEntry entry, std::optional<QString> systemInstruction, ActivateOptions options = {});
    QCoro::Task<> sendText(QString text);
    QCoro::Task<> stop();
    QCoro::Task<> reset();
    QCoro::Task<> closeSession();

    const std::optional<ModelEntry>& activeEntry() const { return activeEntry_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    bool isGenerating() const { return generating_; }
    const QList<LocalChatMessage>& messages() const { return messages_; }
    const std::optional<QString>& systemInstruction() const { return systemInstruction_; }
    void setSystemInstruction(std::optional<QString> text) { systemInstruction_ = std::move(text); }
    const QList<Tool>& tools() const { return tools_; }
    std::optional<bool> supportsFunctionCalls() const { return supportsFunctionCalls_; }
    bool releasing() const { return releasing_; }

signals:
    void changed();

private:
    void disposeSession();

    Opener opener_;
    std::optional<ModelEntry> activeEntry_;
    std::optional<QString> lastError_;
    bool generating_ = false;
    QList<LocalChatMessage> messages_;
    std::optional<QString> systemInstruction_;
    QList<Tool> tools_;
    std::optional<bool> supportsFunctionCalls_;
    std::optional<InferenceModel> model_;
    bool releasing_ = false;
};

}  // namespace casoru
