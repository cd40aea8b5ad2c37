#pragma once
// Haptic feedback: a light or medium tap of the pointing device, and the
// vibration a ringing call pulses. Desktop hardware here has no actuator and
// no vibrator, so the default taps nothing and reports no vibrator; the
// composition root holds one (ServiceRegistry), which tests replace with a
// recording one.
//
//   ServiceRegistry::current().get<Haptics>().lightImpact();
//   Haptics& h = ServiceRegistry::current().get<Haptics>();
//   if (h.hasVibrator()) h.vibrate(600, h.hasAmplitudeControl() ? 192 : -1);

namespace casoru {

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void lightImpact() {}
    virtual void mediumImpact() {}

    // Whether the device can vibrate at all; false when it cannot tell.
    virtual bool hasVibrator() { return false; }
    // Whether a vibration can be given an amplitude of its own.
    virtual bool hasAmplitudeControl() { return false; }
    // One vibration of durationMs; amplitude 1..255, or -1 for the device's
    // default strength.
    virtual void vibrate(int durationMs, int amplitude)
    {
        (void)durationMs;
        (void)amplitude;
    }
    // Ends a vibration that still runs.
    virtual void cancelVibration() {}
};

}  // namespace casoru
