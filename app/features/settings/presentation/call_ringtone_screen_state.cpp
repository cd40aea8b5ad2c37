/*
 * Tracks the chosen ringtone, stores a new choice and plays it once as a preview. The constructor
 * starts with the current setting and loads the stored one in the background; choose() maps a name
 * to a tone and hands over to doChoose(). The coroutines test their QPointer after an await before
 * touching the object, and the player is handed to a coroutine of its own when the page goes.
 */
#include "app/features/settings/presentation/call_ringtone_screen_state.h"

#include <QVariantMap>

#include "app/core/spawn.h"

namespace casoru {

CallRingtoneScreenState::CallRingtoneScreenState(QObject* parent)
    : QObject(parent), chime_(std::make_unique<CallChimePlayer>(ChimeTone::casoru)),
      selected_(CallRingtoneSettings::current())
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("ringtone.load"));
}

CallRingtoneScreenState::~CallRingtoneScreenState()
{
    // The player outlives the page until its release has run.
    CallChimePlayer* chime = chime_.release();
    spawnGuarded(
        [chime]() -> QCoro::Task<> {
            // Captures live in the lambda object, but locals live in the coroutine frame, so
            // ownership moves into a local before the first suspension and the player is deleted
            // when the coroutine ends.
            const std::unique_ptr<CallChimePlayer> owned(chime);
            co_await owned->dispose();
        },
        QStringLiteral("ringtone.dispose"));
}

QVariantList CallRingtoneScreenState::tones()
{
    const auto row = [](ChimeTone tone, const QString& title, const QString& description) {
        // choose() turns this same name back into a tone, so the page can pass it on unchanged.
        return QVariantMap{{QStringLiteral("tone"), chimeToneName(tone)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("icon"), tone == ChimeTone::system ? QStringLiteral("assets/icons/ui/notifications_active.svg")
                                                                              : QStringLiteral("assets/icons/ui/play.svg")}};
    };
    return {
        row(ChimeTone::system, QStringLiteral("System default"),
            QStringLiteral("Your phone\u2019s ringtone on mobile; the CaSORU Chime on desktop and web")),
        row(ChimeTone::casoru, QStringLiteral("CaSORU Chime"), QStringLiteral("A warm rising two-note CaSORU tone")),
        row(ChimeTone::bright, QStringLiteral("Bright"), QStringLiteral("A brighter, higher two-note ping")),
        row(ChimeTone::calm, QStringLiteral("Calm"), QStringLiteral("A calm, lower two-note motif")),
    };
}

QCoro::Task<> CallRingtoneScreenState::doLoad(QPointer<CallRingtoneScreenState> self)
{
    const ChimeTone tone = co_await CallRingtoneSettings::load();
    if (!self)
        co_return;
    self->selected_ = tone;
    self->loading_ = false;
    emit self->changed();
}

void CallRingtoneScreenState::choose(const QString& tone)
{
    const std::optional<ChimeTone> t = chimeToneFromName(tone);
    if (t)
        spawnGuarded(doChoose(QPointer(this), *t), QStringLiteral("ringtone.choose"));
}

QCoro::Task<> CallRingtoneScreenState::chooseTone(ChimeTone tone)
{
    return doChoose(QPointer(this), tone);
}

QCoro::Task<> CallRingtoneScreenState::doChoose(QPointer<CallRingtoneScreenState> self, ChimeTone tone)
{
    // Both callers pass the live object and a QCoro task runs at once up to its first suspension,
    // so self needs no test until after the await.
    self->selected_ = tone;
    emit self->changed();
    co_await CallRingtoneSettings::setTone(tone);
    if (!self)
        co_return;
    self->chime_->setTone(playableTone(tone));
    // Nothing reads self after this await, so no further test follows.
    co_await self->chime_->preview();
}

}  // namespace casoru
