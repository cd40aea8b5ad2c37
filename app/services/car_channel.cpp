/*
 * Answers each call that arrives on the car channel with not-implemented, after writing the
 * method's name to the debug log; with a null messenger it registers nothing.
 */
#include "app/services/car_channel.h"

#include "app/core/debug_print.h"
#include "engine/method_channel.h"

namespace casoru {

void registerCarChannel(engine::BinaryMessenger* messenger)
{
    if (!messenger)
        return;
    engine::MethodChannel channel(messenger, kCarChannelName);
    channel.setMethodCallHandler([](const engine::MethodCall& call, std::shared_ptr<engine::MethodResult> result) {
        debugPrint(QStringLiteral("[Car] no car companion on the desktop: ") + QString::fromStdString(call.method));
        result->notImplemented();
    });
}

}  // namespace casoru
