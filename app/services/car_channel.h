#pragma once
// The car companion channel "casoru/car". On the desktop no companion calls
// it; the channel is registered so that a call gets a clear answer instead of
// none.

namespace engine {
class BinaryMessenger;
}

namespace casoru {

inline constexpr const char* kCarChannelName = "casoru/car";

// Installs the channel's handler on `messenger` (start-up calls it once).
// Every method is answered as not implemented on this platform.
void registerCarChannel(engine::BinaryMessenger* messenger);

}  // namespace casoru
