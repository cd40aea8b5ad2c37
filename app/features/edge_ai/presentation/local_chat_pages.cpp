/*
 * Backs the pages that talk to a loaded on-device model. activate() spawns activateNow(), which
 * finds the catalog entry, and activateEntry() then builds a new LocalChatController, activates it
 * and hands it to adopt(), from where its changes reach QML through the page's own changed().
 * Derived pages shape the session by overriding the instruction and the options. Each wait can
 * outlive the page, so the coroutines hold a QPointer to it and test it before touching members
 * again.
 */
#include "app/features/edge_ai/presentation/local_chat_pages.h"

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/local_ai/model_manager.h"
#include "app/observability/message_service.h"

namespace casoru {
namespace {

// One opener for all pages of the process. While it is empty, activateEntry() opens models through
// the container's ModelManager.
LocalChatController::Opener& openerOverride()
{
    static LocalChatController::Opener opener;
    return opener;
}

}  // namespace

// Takes effect at the next activation, as a running one works with its own copy. An empty opener
// brings back the ModelManager.
void LocalModelPageState::setOpener(LocalChatController::Opener opener)
{
    openerOverride() = std::move(opener);
}

LocalModelPageState::LocalModelPageState(QObject* parent) : QObject(parent) {}

LocalModelPageState::~LocalModelPageState() = default;

void LocalModelPageState::setContainer(LocalAiContainer* container)
{
    if (container_ == container)
        return;
    container_ = container;
    emit containerChanged();
}

// An invalid QVariant, undefined in QML, stands for no loaded model or no container.
QVariant LocalModelPageState::activeEntry() const
{
    if (!controller_ || !controller_->activeEntry() || !container_)
        return {};
    return container_->entryMapOf(controller_->activeEntry()->id);
}

QString LocalModelPageState::activeId() const
{
    return controller_ && controller_->activeEntry() ? controller_->activeEntry()->id : QString();
}

QVariantList LocalModelPageState::messages() const
{
    QVariantList out;
    if (!controller_)
        return out;
    // A role other than user is reported as assistant.
    for (const LocalChatMessage& m : controller_->messages())
        out << QVariantMap{
            {QStringLiteral("role"), m.role == ChatRole::user ? QStringLiteral("user") : QStringLiteral("assistant")},
            {QStringLiteral("text"), m.text}};
    return out;
}

void LocalModelPageState::activate(const QString& modelId)
{
    spawnGuarded(activateNow(modelId), QStringLiteral("local_ai.page.activate"));
}

// The id is taken by value because the coroutine can outlive the caller's string across the wait.
QCoro::Task<> LocalModelPageState::activateNow(QString modelId)
{
    if (!container_)
        co_return;
    QPointer<LocalModelPageState> self(this);
    std::optional<ModelEntry> entry = container_->entryOf(modelId);
    // The catalog is awaited just when the entry is missing and the catalog is not ready yet. With
    // a ready catalog a missing id is final.
    if (!entry && !container_->catalogReady()) {
        QPointer<LocalAiContainer> container = container_;
        QList<ModelEntry> all;
        std::exception_ptr failure;
        try {
            all = co_await container->catalog();
        } catch (...) {
            // Kept until the page has been checked: a failure after the page closed is dropped,
            // otherwise it goes on to the caller.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            std::rethrow_exception(failure);
        for (const ModelEntry& e : all)
            if (e.id == modelId)
                entry = e;
    }
    if (!entry) {
        debugPrint(QStringLiteral("LocalAI: no catalog entry ") + modelId + QStringLiteral(" to load."));
        co_return;
    }
    co_await activateEntry(*entry);
}

// The base page passes the stored prompt on unchanged, even when it is empty; AgentSkillsPageState
// composes its own.
std::optional<QString> LocalModelPageState::instructionFor(const QString& userPrompt, const ModelEntry&) const
{
    return userPrompt;
}

LocalChatController::ActivateOptions LocalModelPageState::optionsFor(const ModelEntry&)
{
    return {};
}

void LocalModelPageState::adopt(std::unique_ptr<LocalChatController> controller)
{
    // Cut off before the assignment below destroys the old controller, so nothing it emits on its
    // way out reaches the page. A null controller leaves the page without a model.
    if (controller_)
        disconnect(controller_.get(), nullptr, this, nullptr);
    controller_ = std::move(controller);
    if (controller_)
        connect(controller_.get(), &LocalChatController::changed, this, &LocalModelPageState::changed);
    emit changed();
}

QCoro::Task<> LocalModelPageState::activateEntry(ModelEntry entry)
{
    if (!container_)
        co_return;
    QPointer<LocalModelPageState> self(this);
    busy_ = true;
    emit changed();
    // Pages that don't keep the held model close it before the new one opens, so the two are not
    // held together, but a failed load then leaves no model. Pages that keep it fall back on it
    // after a failure, since adopt() is not reached.
    if (!keepsHeldDuringAttempt() && controller_) {
        // Moved into the coroutine, so QML sees no model during the close and the close can finish
        // even if the page goes away.
        std::unique_ptr<LocalChatController> old = std::move(controller_);
        disconnect(old.get(), nullptr, this, nullptr);
        emit changed();
        co_await old->closeSession();
        old.reset();
        if (!self)
            co_return;
    }
    LocalChatController::Opener opener = openerOverride();
    if (!opener) {
        // The manager is shared, so an open still running when the page
        // closes keeps what it uses.
        std::shared_ptr<ModelManager> manager = container_->sharedManager();
        opener = [manager](ModelEntry e) { return manager->open(std::move(e)); };
    }
    auto fresh = std::make_unique<LocalChatController>(opener, nullptr);
    // Prompt, instruction and options come from the page and its container, so they are gathered
    // before the long wait for the model.
    const QString prompt = container_->prefs().getDefaultPrompt(task());
    const std::optional<QString> instruction = instructionFor(prompt, entry);
    const LocalChatController::ActivateOptions options = optionsFor(entry);
    const qint64 noticeFor = noticeMs();
    std::exception_ptr failure;
    try {
        co_await fresh->activate(entry, instruction, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        fresh.reset();
        if (!self)
            co_return;
        busy_ = false;
        emit changed();
        MessageService::instance()->dismiss();
        MessageService::showFor(
            QStringLiteral("Could not load ") + entry.name + QLatin1Char('\n') + describeException(failure), noticeFor);
        co_return;
    }
    // With the page gone, the new controller is destroyed together with this coroutine.
    if (!self)
        co_return;
    // Cleared first, so the changed() sent by adopt() shows the new model and the end of the busy
    // state together.
    busy_ = false;
    adopt(std::move(fresh));
}

void ChatPageState::newChat()
{
    if (!controller_ || !container_)
        return;
    // Read again instead of reusing the text given at activation, so a default prompt edited since
    // then is picked up. It is set before the reset starts.
    controller_->setSystemInstruction(container_->prefs().getDefaultPrompt(ModelTask::chat));
    spawnGuarded(controller_->reset(), QStringLiteral("local_ai.chat.reset"));
}

QString PromptLabPageState::output() const
{
    if (!controller_)
        return {};
    const QList<LocalChatMessage>& all = controller_->messages();
    // Searched from the end for the newest answer: after user, assistant "A", user, the output is
    // still "A".
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->role == ChatRole::assistant)
            return it->text;
    return {};
}

QString AgentSkillsPageState::baseInstruction()
{
    return QStringLiteral(
        "You are an agent with access to a toolkit. Whenever the user asks for information or an action a tool can "
        "perform, call the matching tool. After a tool returns its result, write one short sentence summarising "
        "what you did or what the tool found. Never reply with empty text.");
}

// For most model types "  Be brief " becomes the base instruction, a blank line and "Be brief",
// and a blank prompt gives the base alone. A functionGemma entry gets just "Be brief", or no
// instruction at all when the prompt is blank.
std::optional<QString> AgentSkillsPageState::composedSystemInstruction(const QString& userPrompt,
                                                                       const ModelEntry& entry)
{
    const QString trimmed = userPrompt.trimmed();
    if (entry.modelType == CatalogModelType::functionGemma)
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (trimmed.isEmpty())
        return baseInstruction();
    return baseInstruction() + QStringLiteral("\n\n") + trimmed;
}

std::optional<QString> AgentSkillsPageState::instructionFor(const QString& userPrompt, const ModelEntry& entry) const
{
    return composedSystemInstruction(userPrompt, entry);
}

LocalChatController::ActivateOptions AgentSkillsPageState::optionsFor(const ModelEntry&)
{
    LocalChatController::ActivateOptions options;
    // The controller is given the definitions alone; the implementations stay in tools_.
    for (const ToolImpl& t : tools())
        options.tools << t.definition;
    options.supportsFunctionCalls = true;
    return options;
}

const QList<ToolImpl>& AgentSkillsPageState::tools() const
{
    // Built on first use and then kept, so names, descriptions and options list the same tools in
    // the same order.
    if (!tools_)
        tools_ = buildAgentTools();
    return *tools_;
}

QStringList AgentSkillsPageState::toolNames() const
{
    QStringList names;
    for (const ToolImpl& t : tools())
        names << t.name();
    return names;
}

QStringList AgentSkillsPageState::toolDescriptions() const
{
    QStringList out;
    for (const ToolImpl& t : tools())
        out << t.definition.description;
    return out;
}

QString AgentSkillsPageState::toolCountText() const
{
    return QString::number(tools().size()) + QStringLiteral(" tools available:");
}

// False while no model is loaded, so the banner waits for an active entry that lacks function
// calling.
bool AgentSkillsPageState::noToolsBanner() const
{
    return controller_ && controller_->activeEntry() &&
        !controller_->activeEntry()->modalities.contains(ModelModality::functionCalling);
}

bool AgentSkillsPageState::functionGemmaBanner() const
{
    return controller_ && controller_->activeEntry() &&
        controller_->activeEntry()->modelType == CatalogModelType::functionGemma;
}

QString AgentSkillsPageState::tryHint()
{
    return QStringLiteral(
        "Try: \"Find pizza near me on the map\", \"Directions from Tokyo Station to Shibuya\", \"What's the weather "
        "in London?\", \"What is (12 * 7) + 3?\", \"Search YouTube for guitar tutorials\".");
}

// True means the key press is taken instead of reaching the text field: a plain Return is, while
// Shift+Return, a held key's repeats and key releases are not.
bool ChatInputKeys::consumes(int key, Qt::KeyboardModifiers modifiers, bool keyDown, bool autoRepeat)
{
    // The keypad's Enter arrives as Key_Enter with the keypad modifier; the
    // main Enter key as Key_Return.
    return keyDown && !autoRepeat && key == Qt::Key_Return && !modifiers.testFlag(Qt::ShiftModifier) &&
        !modifiers.testFlag(Qt::KeypadModifier);
}

}  // namespace casoru
