#pragma once
// Push-to-talk on the AI items of the bottom bar: the user holds the item,
// speaks and lets go. A short command is carried out on the spot through the
// action registry; anything else goes to the cloud assistant as a question
// in a new AI room, and the assistant's answer is spoken.
//
//   HoldToTalkController talk;
//   spawnGuarded(talk.startListening(), "bar.talk");   // press
//   spawnGuarded(talk.stopListening(), "bar.talk");    // release
//   co_await talk.dispose();
//
// The microphone never stays open once the user has let go: a release while
// the engine is still starting stops it as soon as it is up and nothing it
// hears is used, and an engine that never hands over its final text after
// the stop ends the cycle kFinalWaitMs later with nothing sent.

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

#include "app/shared/widgets/hold_to_talk.h"

namespace casoru {

class ClockTimer;
class TextToSpeech;
class VoiceSttService;

class HoldToTalkController : public HoldToTalk {
    Q_OBJECT
public:
    static constexpr qint64 kFinalWaitMs = 5000;

    explicit HoldToTalkController(QObject* parent = nullptr);
    ~HoldToTalkController() override;

    QCoro::Task<> startListening() override;
    QCoro::Task<> stopListening() override;
    QCoro::Task<> dispose() override;

private:
    enum class Stage { idle, starting, listening, waitingForFinal, handling };

    void onFinal(std::uint64_t cycle, const QString& text);
    QCoro::Task<> handle(std::uint64_t cycle, QString text);
    QCoro::Task<> askAssistant(std::uint64_t cycle, QString question);
    QCoro::Task<> speak(std::uint64_t cycle, QString text);
    // Back to idle; only the cycle that is running may end it.
    void endCycle(std::uint64_t cycle);
    bool current(std::uint64_t cycle) const { return cycle == cycle_ && stage_ != Stage::idle; }

    std::unique_ptr<VoiceSttService> stt_;
    std::unique_ptr<TextToSpeech> tts_;
    ClockTimer* finalWait_;
    bool ttsReady_ = false;
    Stage stage_ = Stage::idle;
    // Set by a release that came while the engine was still starting.
    bool releasedEarly_ = false;
    std::uint64_t cycle_ = 0;
};

}  // namespace casoru
