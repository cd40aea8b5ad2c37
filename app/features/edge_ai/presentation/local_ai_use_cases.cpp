/*
 * Describes the hub's use cases in one static table and turns a tapped card into a pushed screen.
 * items() copies the table into maps for QML, and the card's task name comes back through open(),
 * which resolves it to a ModelTask, finds its row and pushes the screen that screenFor() names.
 * Nothing here changes after the table is built, so the static methods need no instance.
 */
#include "app/features/edge_ai/presentation/local_ai_use_cases.h"

#include <QVariantMap>

#include "app/core/navigation/navigator.h"

namespace casoru {

LocalAiUseCases::LocalAiUseCases(QObject* parent) : QObject(parent) {}

const QList<UseCaseDef>& LocalAiUseCases::all()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The order of the rows is the order of the cards.
    static const QList<UseCaseDef> table = {
        {ModelTask::chat, QStringLiteral("AI Chat"), QStringLiteral("Multi-turn conversation with thinking mode"),
         QStringLiteral("chat_bubble_outline"), QStringLiteral("#0E4AC0")},
        {ModelTask::askImage, QStringLiteral("Ask Image"), QStringLiteral("Identify, describe and reason about images"),
         QStringLiteral("image_search"), QStringLiteral("#34C759")},
        {ModelTask::audioScribe, QStringLiteral("Audio Scribe"),
         QStringLiteral("Transcribe and translate voice on-device"), QStringLiteral("graphic_eq"),
         QStringLiteral("#7A0C23")},
        {ModelTask::promptLab, QStringLiteral("Prompt Lab"),
         QStringLiteral("Single-shot generation with full controls"), QStringLiteral("science"),
         QStringLiteral("#5AC8FA")},
        {ModelTask::agentSkills, QStringLiteral("Agent Skills"), QStringLiteral("Function-calling tools and tool use"),
         QStringLiteral("extension"), QStringLiteral("#FF9500")},
        {ModelTask::stt, QStringLiteral("Speech to Text"),
         QStringLiteral("Microphone → text. Built-in engine; Whisper next."), QStringLiteral("mic_none"),
         QStringLiteral("#8E44AD")},
        {ModelTask::tts, QStringLiteral("Text to Speech"), QStringLiteral("Type text → speak it out loud"),
         QStringLiteral("record_voice_over"), QStringLiteral("#E67E22")},
        {ModelTask::faceDetection, QStringLiteral("Face Detection"),
         QStringLiteral("Detect & recognize enrolled faces on-device"), QStringLiteral("face_retouching_natural"),
         QStringLiteral("#22B07D")},
        {ModelTask::objectDetection, QStringLiteral("Object Detection"),
         QStringLiteral("Detect & label objects in a photo on-device"), QStringLiteral("center_focus_strong"),
         QStringLiteral("#EF5DA8")},
    };
    return table;
}

// Each task in the table has a branch of its own; the shared page at the end takes a task that is
// not listed here. A new use case therefore opens the shared page until a branch is added.
QString LocalAiUseCases::screenFor(ModelTask task)
{
    if (task == ModelTask::chat)
        return QStringLiteral("ChatPage");
    if (task == ModelTask::promptLab)
        return QStringLiteral("PromptLabPage");
    if (task == ModelTask::agentSkills)
        return QStringLiteral("AgentSkillsPage");
    if (task == ModelTask::stt)
        return QStringLiteral("SttPage");
    if (task == ModelTask::audioScribe)
        return QStringLiteral("AudioScribePage");
    if (task == ModelTask::tts)
        return QStringLiteral("TtsPage");
    if (task == ModelTask::askImage)
        return QStringLiteral("AskImagePage");
    if (task == ModelTask::faceDetection)
        return QStringLiteral("FaceDetectionPage");
    if (task == ModelTask::objectDetection)
        return QStringLiteral("ObjectDetectionPage");
    return QStringLiteral("LocalAiUseCasePage");
}

QVariantList LocalAiUseCases::items() const
{
    QVariantList out;
    // The "task" value is the name that open() parses back, so a card must hand over that one and
    // not "taskKey".
    for (const UseCaseDef& d : all())
        out << QVariantMap{{QStringLiteral("task"), modelTaskName(d.task)},
                           {QStringLiteral("taskKey"), modelTaskKey(d.task)},
                           {QStringLiteral("title"), d.title},
                           {QStringLiteral("subtitle"), d.subtitle},
                           {QStringLiteral("icon"), d.icon},
                           {QStringLiteral("color"), d.color}};
    return out;
}

// The limits belong to the wider layout: 599 gives 2 columns, 600 gives 3, 899 still 3 and 900
// gives 4.
int LocalAiUseCases::columnsFor(double width)
{
    if (width < 600)
        return 2;
    if (width < 900)
        return 3;
    return 4;
}

bool LocalAiUseCases::open(const QString& task)
{
    const std::optional<ModelTask> known = modelTaskFromName(task);
    NavigatorState* navigator = NavigatorState::root();
    // An unknown name or a missing root navigator is answered with false before anything is
    // pushed.
    if (!known || !navigator)
        return false;
    for (const UseCaseDef& d : all()) {
        if (d.task != *known)
            continue;
        navigator->pushScreen(screenFor(d.task),
                              {{QStringLiteral("task"), modelTaskName(d.task)},
                               {QStringLiteral("taskKey"), modelTaskKey(d.task)},
                               {QStringLiteral("title"), d.title}});
        return true;
    }
    // Reached when the name is a valid task that has no row in the table.
    return false;
}

bool LocalAiUseCases::openSettings()
{
    NavigatorState* navigator = NavigatorState::root();
    // False means there is no root navigator yet or any more; the settings page takes no
    // arguments.
    if (!navigator)
        return false;
    navigator->pushScreen(QStringLiteral("LocalAiSettingsPage"));
    return true;
}

}  // namespace casoru
