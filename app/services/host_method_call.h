#pragma once
// One call on a method channel of the host program, awaited: the host's
// answer (a value, an error or "not implemented") comes back as the task's
// result.
//
//   const engine::MethodResponse r =
//       co_await invokeHostMethod(messenger, "casoru/phone_lines", "listLines", engine::Value());

#include <string>

#include <qcoro/qcorotask.h>

#include "engine/method_channel.h"

namespace engine {
class BinaryMessenger;
}

namespace casoru {

QCoro::Task<engine::MethodResponse> invokeHostMethod(engine::BinaryMessenger* messenger, std::string channel,
                                                     std::string method, engine::Value arguments);

}  // namespace casoru
