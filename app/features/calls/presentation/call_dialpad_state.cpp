/*
 * Holds a typed number that changes one key at a time and plays a tone for each accepted key. A
 * press is checked against the fixed key list, sounded, appended and then announced. Sound is
 * optional throughout: with no player, no clip or a failed playback, typing goes on as before.
 */
#include "app/features/calls/presentation/call_dialpad_state.h"

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/audio_player.h"

namespace casoru {

const QStringList& CallDialpadState::keys()
{
    static const QStringList kKeys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                   QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                   QStringLiteral("9"), QStringLiteral("*"), QStringLiteral("0"), QStringLiteral("#")};
    return kKeys;
}

CallDialpadState::CallDialpadState(QObject* parent) : QObject(parent)
{
    try {
        player_ = ServiceRegistry::current().get<AudioPlayerMaker>().make();
    } catch (const std::exception& e) {
        // Without a sound output the keys still type.
        debugPrint(QStringLiteral("[Dialpad] no tone player: ") + QString::fromUtf8(e.what()));
    }
}

CallDialpadState::~CallDialpadState() = default;

void CallDialpadState::setCallEnabled(bool on)
{
    if (callEnabled_ == on)
        return;
    callEnabled_ = on;
    // The call key's enabled state depends on this flag too and shares this notify signal, so the
    // number itself need not have changed.
    emit numberChanged();
}

void CallDialpadState::press(const QString& key)
{
    if (!keys().contains(key))
        return;
    // The number is updated before digit goes out, so a slot on digit already reads a number that
    // ends in this key.
    playTone(key);
    number_ += key;
    emit numberChanged();
    emit digit(key);
}

void CallDialpadState::backspace()
{
    if (number_.isEmpty())
        return;
    number_.chop(1);
    emit numberChanged();
}

void CallDialpadState::call()
{
    if (!callKeyEnabled())
        return;
    // The copy keeps the emitted text unchanged even if a slot edits the number while the signal
    // runs; the number is not cleared here.
    const QString typed = number_;
    emit callRequested(typed);
}

void CallDialpadState::playTone(const QString& key)
{
    const QByteArray clip = tones_.clip(key);
    if (clip.isEmpty() || !player_)
        return;
    try {
        player_->stop();
        player_->playData(clip);
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Dialpad] tone failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace casoru
