/*
 * Puts fakes in place of the root's recorder and player makers, for a test to steer and inspect.
 * Recorders from one install() share a state that outlives them, and stop() writes its bytes to
 * the path given to start(), so the code under test finds a real file. Players make no sound: a
 * play call emits started or failed at once, and the end comes only when the test calls finish()
 * or fail(). Both installs act on the current registry, so they belong before the code that asks
 * it for a maker.
 */
#pragma once
// A voice-note recorder that hands over a known file and players that only
// keep a record, for tests of voice notes and spoken answers.
//
//   auto recorder = FakeVoiceRecorder::install();   // the root's maker makes it
//   recorder->recording = "known bytes";             // what a stop writes into the file
//   recorder->startHold = std::make_shared<Completion>();   // a slow start
//   auto players = FakeAudioPlayers::install();
//   players->all[0]->finish();                      // the first playback played to its end

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "app/core/service_registry.h"
#include "app/platform/audio_player.h"
#include "app/platform/voice_note_recorder.h"
#include "app/shared/utils/completion.h"

namespace casoru::testing {

// A change here also reaches recorders already made, since they hold this same object.
struct FakeVoiceRecorderState {
    QByteArray recording = QByteArrayLiteral("\x00\x00\x00\x20"
                                             "ftypM4A voice-note");
    bool permission = true;
    // stop() still writes the file and counts, but answers no path.
    bool reportNoPath = false;
    // While this is set and not completed, start() waits before it records the path or sets
    // running, so isRecording() stays false.
    std::shared_ptr<Completion> startHold;
    QStringList startedPaths;
    int stops = 0;
    bool running = false;
};

class FakeVoiceRecorder final : public VoiceNoteRecorder {
public:
    explicit FakeVoiceRecorder(std::shared_ptr<FakeVoiceRecorderState> state) : state_(std::move(state)) {}
    ~FakeVoiceRecorder() override
    {
        // A recorder dropped in mid-recording counts as a stop; one that was already stopped is
        // not counted twice.
        if (state_->running)
            ++state_->stops;
        state_->running = false;
    }

    // Makes the root's maker hand out recorders sharing one state.
    static std::shared_ptr<FakeVoiceRecorderState> install()
    {
        auto state = std::make_shared<FakeVoiceRecorderState>();
        ServiceRegistry::current().provide<VoiceNoteRecorderMaker>(
            std::make_unique<VoiceNoteRecorderMaker>([state] { return std::make_unique<FakeVoiceRecorder>(state); }));
        return state;
    }

    QCoro::Task<bool> hasPermission() override { co_return state_->permission; }
    QCoro::Task<> start(QString path) override
    {
        std::shared_ptr<FakeVoiceRecorderState> state = state_;
        if (state->startHold)
            co_await waitFor(state->startHold);
        state->startedPaths << path;
        path_ = path;
        state->running = true;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!state_->running)
            co_return std::nullopt;
        state_->running = false;
        ++state_->stops;
        QFile out(path_);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(state_->recording);
        out.close();
        if (state_->reportNoPath)
            co_return std::nullopt;
        co_return path_;
    }
    bool isRecording() const override { return state_->running; }

private:
    std::shared_ptr<FakeVoiceRecorderState> state_;
    QString path_;
};

class FakeAudioPlayer final : public AudioPlayer {
public:
    void playFile(const QString& path) override
    {
        file = path;
        // Extension and content are kept at play time, so a test can check them after the file has
        // been deleted. An unreadable file leaves fileBytes empty.
        fileExtension = QFileInfo(path).suffix();
        fileBytes.clear();
        QFile in(path);
        if (in.open(QIODevice::ReadOnly))
            fileBytes = in.readAll();
        begin();
    }
    void playData(const QByteArray& bytes) override
    {
        // An empty path marks playback from memory; begin() goes by it to pick the refusal flag.
        file.clear();
        data = bytes;
        ++memoryPlays;
        begin();
    }
    void stop() override
    {
        // No signal is emitted: finished is kept for a playback that ran to its end.
        playing = false;
        ++stops;
    }
    void setVolume(double v) override { volume = v; }

    void finish()
    {
        // Cleared before the signal, so a slot that starts the next playback does not have its
        // playing flag reset afterwards.
        playing = false;
        emit finished();
    }
    void fail(const QString& why)
    {
        playing = false;
        emit failed(why);
    }

    // A file that cannot be played fails at once (the rest start).
    bool refuseFiles = false;
    bool refuseMemory = false;
    bool playing = false;
    QString file;
    QString fileExtension;
    QByteArray fileBytes;
    QByteArray data;
    int memoryPlays = 0;
    int stops = 0;
    double volume = 1.0;

private:
    void begin()
    {
        // With refuseMemory set, playData() leaves file empty, so failed is emitted and started is
        // not; playFile() on the same player still starts.
        if ((refuseFiles && !file.isEmpty()) || (refuseMemory && file.isEmpty())) {
            emit failed(QStringLiteral("unplayable"));
            return;
        }
        playing = true;
        emit started();
    }
};

struct FakeAudioPlayers {
    // In order of making. An entry turns null when its player is destroyed but keeps its place, so
    // the indexes of the others hold.
    std::vector<QPointer<FakeAudioPlayer>> all;
    // Copied into a player when it is made: a later change affects only the players made after it.
    bool refuseFiles = false;
    bool refuseMemory = false;

    static std::shared_ptr<FakeAudioPlayers> install()
    {
        auto players = std::make_shared<FakeAudioPlayers>();
        ServiceRegistry::current().provide<AudioPlayerMaker>(std::make_unique<AudioPlayerMaker>([players] {
            auto p = std::make_unique<FakeAudioPlayer>();
            p->refuseFiles = players->refuseFiles;
            p->refuseMemory = players->refuseMemory;
            players->all.push_back(p.get());
            return p;
        }));
        return players;
    }
    int playingCount() const
    {
        // Destroyed players count as silent: of three made, with one destroyed and one stopped,
        // the result is 1 if the third plays.
        int n = 0;
        for (const auto& p : all)
            n += p && p->playing ? 1 : 0;
        return n;
    }
};

}  // namespace casoru::testing
