// TextToSpeech over Qt TextToSpeech; on this system its engine is
// speech-dispatcher.
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>
#include <QVoice>

#include <coroutine>
#include <memory>
#include <stdexcept>

#include "app/core/clock.h"
#include "app/platform/text_to_speech.h"

namespace casoru {
namespace {

// Qt's say() answers nothing: an utterance waited for ends when the engine
// goes from speaking back to ready (spoken, unless it was stopped) or to an
// error. The waiter resumes on the event loop, never inside the signal.
struct QtSpeakWait {
    std::coroutine_handle<> handle;
    bool settled = false;
    bool speaking = false;
    bool stopped = false;
    int result = 0;
    Clock::TimerId startLimit = 0;
};

class QtSpeakAwait {
public:
    explicit QtSpeakAwait(std::shared_ptr<QtSpeakWait> wait) : wait_(std::move(wait)) {}
    bool await_ready() const noexcept { return wait_->settled; }
    void await_suspend(std::coroutine_handle<> h) noexcept { wait_->handle = h; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<QtSpeakWait> wait_;
};

void settleQtSpeak(const std::shared_ptr<QtSpeakWait>& wait, int result)
{
    if (!wait || wait->settled)
        return;
    wait->settled = true;
    wait->result = result;
    if (wait->startLimit && Clock::isAlive(&Clock::instance()))
        Clock::instance().cancel(wait->startLimit);
    if (!wait->handle)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [wait] {
            const std::coroutine_handle<> h = std::exchange(wait->handle, {});
            if (h)
                h.resume();
        },
        Qt::QueuedConnection);
}

// An engine that never starts speaking (no speech service behind it) ends
// the wait after this long.
constexpr qint64 kQtSpeakStartLimitMs = 10000;

class QtTextToSpeech final : public TextToSpeech {
public:
    QtTextToSpeech() : engine_(new QTextToSpeech(this))
    {
        connect(engine_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { onState(state); });
    }

    ~QtTextToSpeech() override { settleQtSpeak(std::exchange(current_, {}), 0); }

    QCoro::Task<> stop() override
    {
        if (current_)
            current_->stopped = true;
        if (engine_->state() == QTextToSpeech::Speaking || engine_->state() == QTextToSpeech::Paused) {
            stopRequested_ = true;
            engine_->stop();
        } else
            settleQtSpeak(std::exchange(current_, {}), 0);
        co_return;
    }

    QCoro::Task<int> speak(QString text) override
    {
        if (text.trimmed().isEmpty() || engine_->state() == QTextToSpeech::Error)
            co_return 0;
        if (!waitsForCompletion()) {
            engine_->say(text);
            co_return engine_->state() == QTextToSpeech::Error ? 0 : 1;
        }
        settleQtSpeak(std::exchange(current_, {}), 0);
        auto wait = std::make_shared<QtSpeakWait>();
        current_ = wait;
        const std::weak_ptr<QtSpeakWait> weak = wait;
        wait->startLimit = Clock::instance().schedule(kQtSpeakStartLimitMs, [weak] {
            const std::shared_ptr<QtSpeakWait> w = weak.lock();
            if (w && !w->speaking) {
                w->startLimit = 0;
                settleQtSpeak(w, 0);
            }
        });
        engine_->say(text);
        if (engine_->state() == QTextToSpeech::Error)
            settleQtSpeak(wait, 0);
        QtSpeakAwait ended(wait);
        co_await ended;
        co_return wait->result;
    }

    QList<QVariantMap> listVoices() override
    {
        QList<QVariantMap> out;
        // Without a speech service there is no list to read, which is not
        // the same as a service with no voices.
        requireUsable();
        // Qt lists the voices of the current locale only: every locale is
        // visited, and the locale and voice in force are put back.
        const QLocale locale = engine_->locale();
        const QVoice current = engine_->voice();
        QList<QVoice> all;
        for (const QLocale& each : engine_->availableLocales()) {
            engine_->setLocale(each);
            all << engine_->availableVoices();
        }
        engine_->setLocale(locale);
        engine_->setVoice(current);
        for (const QVoice& voice : all) {
            QVariantMap entry{{QStringLiteral("name"), voice.name()},
                              {QStringLiteral("locale"), voice.locale().bcp47Name()}};
            if (voice.gender() == QVoice::Male)
                entry.insert(QStringLiteral("gender"), QStringLiteral("male"));
            else if (voice.gender() == QVoice::Female)
                entry.insert(QStringLiteral("gender"), QStringLiteral("female"));
            out << entry;
        }
        return out;
    }

    void setRate(double rate) override { engine_->setRate(qBound(-1.0, rate, 1.0)); }
    void setPitch(double pitch) override { engine_->setPitch(qBound(-1.0, pitch, 1.0)); }

    void setLanguage(const QString& localeTag) override
    {
        requireUsable();
        engine_->setLocale(QLocale(localeTag));
    }

    void setVoice(const QString& name, const QString& localeTag) override
    {
        requireUsable();
        const QLocale wanted(localeTag);
        for (const QVoice& voice : engine_->availableVoices()) {
            if (voice.name() == name) {
                engine_->setVoice(voice);
                return;
            }
        }
        // No voice of that name: the first one of the locale, if any.
        for (const QVoice& voice : engine_->availableVoices()) {
            if (voice.locale() == wanted) {
                engine_->setVoice(voice);
                return;
            }
        }
    }

private:
    void onState(QTextToSpeech::State state)
    {
        const std::shared_ptr<QtSpeakWait> wait = current_;
        switch (state) {
        case QTextToSpeech::Speaking:
            if (wait)
                wait->speaking = true;
            saying_ = true;
            emit started();
            break;
        case QTextToSpeech::Ready: {
            // Also without a waiter: a page that does not wait learns from
            // these signals when its utterance ended.
            if (!saying_)
                break;
            saying_ = false;
            const bool stopped = std::exchange(stopRequested_, false) || (wait && wait->stopped);
            if (wait && wait->speaking) {
                current_.reset();
                settleQtSpeak(wait, stopped ? 0 : 1);
            }
            if (stopped)
                emit cancelled();
            else
                emit finished();
            break;
        }
        case QTextToSpeech::Error:
            current_.reset();
            saying_ = false;
            stopRequested_ = false;
            settleQtSpeak(wait, 0);
            emit errorOccurred(QStringLiteral("The speech service reported an error"));
            break;
        default: break;
        }
    }

    void requireUsable() const
    {
        if (engine_->state() == QTextToSpeech::Error)
            throw std::runtime_error("The speech service is not available");
    }

    QTextToSpeech* engine_;
    std::shared_ptr<QtSpeakWait> current_;
    // An utterance is under way (started, not yet back to ready), and
    // whether stop ended it.
    bool saying_ = false;
    bool stopRequested_ = false;
};

}  // namespace

TextToSpeechMaker::TextToSpeechMaker() : make_([] { return std::make_unique<QtTextToSpeech>(); }) {}

}  // namespace casoru
