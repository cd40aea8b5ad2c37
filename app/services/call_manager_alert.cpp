// The call engine's alerts: who a call is with, the chime and vibration of
// a ringing call, the ringback while a call is placed, and the missed call
// a ringing call leaves when nobody answered it.
#include <QPointer>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/haptics.h"
#include "app/services/call_history_store.h"
#include "app/services/call_manager.h"
#include "app/services/caller_name_cache.h"
#include "app/services/calls/call_audio_router.h"
#include "app/services/calls/call_sounds.h"
#include "app/services/calls/caller_identity.h"

namespace casoru {

// --- who the call is with -------------------------------------------------------------------------

void CallManager::registerPeerLabel(const QString& userId, const std::optional<QString>& label)
{
    if (userId.isEmpty() || !label)
        return;
    const QString trimmed = label->trimmed();
    if (trimmed.isEmpty())
        return;
    peerLabels_.insert(userId, trimmed);
}

std::optional<QString> CallManager::peerLabelFor(const QString& userId) const
{
    const QString label = peerLabels_.value(userId).trimmed();
    if (label.isEmpty())
        return std::nullopt;
    return label;
}

QString CallManager::displayLabelFor(const QString& userId) const
{
    std::optional<QString> label = peerLabelFor(userId);
    if (!label) {
        // A person who never sent a name may still be known from the
        // connections list of an earlier run.
        const QString cached = CallerNameCache::nameFor(userId);
        if (!cached.isEmpty())
            label = cached;
    }
    return friendlyCallerName(label);
}

std::optional<QString> CallManager::incomingCallerLabel() const
{
    if (!pendingOffer_)
        return std::nullopt;
    return displayLabelFor(pendingOffer_->from);
}

// --- the ringing call's alert ---------------------------------------------------------------------

QCoro::Task<> CallManager::startIncomingAlert()
{
    if (incomingAlertActive_)
        co_return;
    // Set before the first wait: a second start for the same ringing call
    // finds it and does nothing.
    incomingAlertActive_ = true;
    const quint64 alert = ++alertEpoch_;
    QPointer<CallManager> self(this);
    ChimeTone tone = ChimeTone::casoru;
    try {
        tone = co_await CallRingtoneSettings::load();
    } catch (const std::exception&) {
        // The call rings with the default chime.
    }
    // A stop while the choice was read leaves the call silent.
    if (!self || !incomingAlertActive_ || alertEpoch_ != alert)
        co_return;
    chime_->setTone(playableTone(tone));
    try {
        co_await chime_->start();
    } catch (const std::exception&) {
        // The card still shows; the call rings without sound.
    }
    if (!self || !incomingAlertActive_ || alertEpoch_ != alert)
        co_return;
    alertVibrationTimer_->stop();
    alertVibrationTimer_->start();
    triggerVibration();
}

void CallManager::triggerVibration()
{
    try {
        Haptics* haptics = ServiceRegistry::current().tryGet<Haptics>();
        if (!haptics || !haptics->hasVibrator())
            return;
        haptics->vibrate(kAlertVibrationMs, haptics->hasAmplitudeControl() ? kAlertVibrationAmplitude : -1);
    } catch (const std::exception&) {
        // A vibrator that fails never stops the alert.
    }
}

void CallManager::stopIncomingAlert()
{
    if (!incomingAlertActive_)
        return;
    incomingAlertActive_ = false;
    ++alertEpoch_;
    alertVibrationTimer_->stop();
    spawnGuarded(chime_->stop(), QStringLiteral("calls.alert.stop"));
    try {
        if (Haptics* haptics = ServiceRegistry::current().tryGet<Haptics>())
            haptics->cancelVibration();
    } catch (const std::exception&) {
        // Nothing vibrates on without the alert; a failing cancel changes nothing.
    }
}

// --- the ringback ---------------------------------------------------------------------------------

void CallManager::followRingback()
{
    if (phase_ == CallPhase::calling) {
        if (!CallAudioRouter::outputMuted())
            spawnGuarded(ringback_->start(), QStringLiteral("calls.ringback"));
        return;
    }
    if (ringback_->playing())
        spawnGuarded(ringback_->stop(), QStringLiteral("calls.ringback"));
}

// --- missed calls ---------------------------------------------------------------------------------

void CallManager::notifyMissedIncoming(bool isVideo, const QString& peerId, const std::optional<QString>& callId)
{
    if (peerId.isEmpty())
        return;
    const QString id = callId && !callId->isEmpty()
        ? *callId
        : QStringLiteral("missed_%1_%2").arg(peerId).arg(Clock::instance().now().toMSecsSinceEpoch());
    if (missedRecorded_.contains(id))
        return;
    missedRecorded_.insert(id);
    try {
        CallHistoryStore::instance().recordMissed(id, isVideo, peerId, displayLabelFor(peerId),
                                                  Clock::instance().now());
    } catch (const std::exception&) {
        // The call history simply lacks the entry.
    }
}

}  // namespace casoru
