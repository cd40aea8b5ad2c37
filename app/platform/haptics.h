#pragma once
// Haptic feedback: a light or medium tap of the pointing device. Desktop
// hardware here has no actuator, so the default taps nothing; the
// composition root holds one (ServiceRegistry), which tests replace with a
// recording one.
//
//   ServiceRegistry::current().get<Haptics>().lightImpact();

namespace casoru {

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void lightImpact() {}
    virtual void mediumImpact() {}
};

}  // namespace casoru
