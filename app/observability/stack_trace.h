#pragma once
// The calling thread's stack as text, innermost frame first, one frame a
// line ("#0 casoru::CallManager::endCall(bool, bool) +0x4c"), for reports
// that want to say where something was asked for. Frames of functions
// without a symbol show their module and address.

#include <QString>

namespace casoru {

// skip: frames left out above the caller's own (this function is never shown).
QString currentStackTrace(int skip = 0, int maxFrames = 48);

}  // namespace casoru
