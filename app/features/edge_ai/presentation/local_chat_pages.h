#pragma once
// The logic of the local AI hub's language-model pages: the AI chat, the
// prompt lab and the agent skills page. Each shows its inline model list
// until a LocalChatController has been activated for a chosen model; on this
// system every activation fails, so a page stays on its list and shows the
// failure as a notice ("Could not load <name>", a line break, the failure).
//
//   ChatPageState { id: st; container: scope.container }
//   InlineModelList { onSelected: (entry) => st.activate(entry.id) }
//
// A page closed during an attempt disposes the new controller silently;
// every step after a wait first checks that the page still exists.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/features/edge_ai/domain/agent_tools.h"
#include "app/features/edge_ai/domain/local_chat_controller.h"
#include "app/local_ai/model_entry.h"

namespace casoru {

class LocalAiContainer;

class LocalModelPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the language-model pages' states")
    Q_PROPERTY(casoru::LocalAiContainer* container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasController READ hasController NOTIFY changed)
    // The controller's entry as a map of its fields, or null.
    Q_PROPERTY(QVariant activeEntry READ activeEntry NOTIFY changed)
    Q_PROPERTY(QString activeId READ activeId NOTIFY changed)
    // {role: "user" | "assistant", text} per message.
    Q_PROPERTY(QVariantList messages READ messages NOTIFY changed)
public:
    // How the pages open a model; the container's manager unless a test
    // installed another (an empty opener restores it).
    static void setOpener(LocalChatController::Opener opener);

    explicit LocalModelPageState(QObject* parent = nullptr);
    ~LocalModelPageState() override;

    LocalAiContainer* container() const { return container_; }
    void setContainer(LocalAiContainer* container);
    bool busy() const { return busy_; }
    bool hasController() const { return controller_ != nullptr; }
    QVariant activeEntry() const;
    QString activeId() const;
    QVariantList messages() const;
    LocalChatController* controller() const { return controller_.get(); }

    // The catalog entry of that id (waiting for the catalog); an unknown id
    // ends in a debug line and changes nothing.
    Q_INVOKABLE void activate(const QString& modelId);
    QCoro::Task<> activateNow(QString modelId);
    QCoro::Task<> activateEntry(ModelEntry entry);

    virtual ModelTask task() const = 0;
    virtual qint64 noticeMs() const = 0;

signals:
    void containerChanged();
    void changed();

protected:
    virtual std::optional<QString> instructionFor(const QString& userPrompt, const ModelEntry& entry) const;
    virtual LocalChatController::ActivateOptions optionsFor(const ModelEntry& entry);
    // The agent skills page keeps its controller through an attempt; the
    // other pages drop it first.
    virtual bool keepsHeldDuringAttempt() const { return false; }
    void adopt(std::unique_ptr<LocalChatController> controller);

    QPointer<LocalAiContainer> container_;
    std::unique_ptr<LocalChatController> controller_;
    bool busy_ = false;
};

class ChatPageState : public casoru::LocalModelPageState {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr qint64 kNoticeMs = 8000;
    using LocalModelPageState::LocalModelPageState;
    ModelTask task() const override { return ModelTask::chat; }
    qint64 noticeMs() const override { return kNoticeMs; }
    // A fresh conversation under the default prompt read afresh.
    Q_INVOKABLE void newChat();
};

class PromptLabPageState : public casoru::LocalModelPageState {
    Q_OBJECT
    QML_ELEMENT
    // The text of the last assistant message, or empty.
    Q_PROPERTY(QString output READ output NOTIFY changed)
public:
    static constexpr qint64 kNoticeMs = 8000;
    using LocalModelPageState::LocalModelPageState;
    ModelTask task() const override { return ModelTask::promptLab; }
    qint64 noticeMs() const override { return kNoticeMs; }
    QString output() const;
};

class AgentSkillsPageState : public casoru::LocalModelPageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList toolNames READ toolNames CONSTANT)
    Q_PROPERTY(QStringList toolDescriptions READ toolDescriptions CONSTANT)
    // "13 tools available:"
    Q_PROPERTY(QString toolCountText READ toolCountText CONSTANT)
    Q_PROPERTY(bool noToolsBanner READ noToolsBanner NOTIFY changed)
    Q_PROPERTY(bool functionGemmaBanner READ functionGemmaBanner NOTIFY changed)
    Q_PROPERTY(QString tryHint READ tryHint CONSTANT)
public:
    static constexpr qint64 kNoticeMs = 6000;
    static QString baseInstruction();
    static std::optional<QString> composedSystemInstruction(const QString& userPrompt, const ModelEntry& entry);

    using LocalModelPageState::LocalModelPageState;
    ModelTask task() const override { return ModelTask::agentSkills; }
    qint64 noticeMs() const override { return kNoticeMs; }
    QStringList toolNames() const;
    QStringList toolDescriptions() const;
    QString toolCountText() const;
    bool noToolsBanner() const;
    bool functionGemmaBanner() const;
    static QString tryHint();

protected:
    std::optional<QString> instructionFor(const QString& userPrompt, const ModelEntry& entry) const override;
    LocalChatController::ActivateOptions optionsFor(const ModelEntry& entry) override;
    bool keepsHeldDuringAttempt() const override { return true; }

private:
    const QList<ToolImpl>& tools() const;
    mutable std::optional<QList<ToolImpl>> tools_;
};

// The composers' Enter key: a key-down of the main Enter key without Shift
// sends (consumed); Shift+Enter (a line break), the keypad's Enter, key-ups
// and auto-repeats go on to the field.
class ChatInputKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static bool consumes(int key, Qt::KeyboardModifiers modifiers, bool keyDown, bool autoRepeat);
    Q_INVOKABLE static bool consumesKey(int key, int modifiers, bool keyDown, bool autoRepeat)
    {
        return consumes(key, Qt::KeyboardModifiers(modifiers), keyDown, autoRepeat);
    }
};

}  // namespace casoru
