// What a hub sends over the link: the input is cut into two text messages,
// so a record may span them, and read from the handshake answer on, with a
// handler on every target name and a call waiting for its completion.
#include <qcoro/qcorotask.h>

#include "fuzz/fuzz_target.h"
#include "fuzz/signalr_probe.h"

using casoru::SignalRFrameProbe;
using casoru::SignalRHubClient;

namespace {

// A call that waits for its completion, whichever way it ends.
QCoro::Task<> waitingCall(SignalRHubClient* client)
{
    try {
        (void)co_await client->invoke(QStringLiteral("Ping"));
    } catch (const casoru::SignalRError&) {
    }
}

}  // namespace

CASORU_FUZZ_TARGET(signalr_frames)
{
    casoru::fuzz::Input in(data, size);
    const bool handshake = in.byte() & 1;
    const QByteArray bytes = in.rest();
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(quint8(bytes.front())) % (bytes.size() + 1);

    auto client = std::make_unique<SignalRHubClient>(SignalRFrameProbe::options());
    int calls = 0;
    for (const char* target : {"ReceiveMessage", "updateExtensionAliveStatusInfo", "x"})
        client->on(QString::fromLatin1(target), [&calls](const SignalRHubClient::Json& arguments) {
            CASORU_FUZZ_CHECK(arguments.is_array());
            ++calls;
        });
    if (handshake) {
        SignalRFrameProbe::awaitHandshake(*client);
    } else {
        SignalRFrameProbe::connect(*client);
        // Completions for ids 0 and 1 find a waiting call.
        for (int i = 0; i < 2; ++i)
            (void)waitingCall(client.get());
    }
    SignalRFrameProbe::text(*client, QString::fromUtf8(bytes.left(cut)));
    SignalRFrameProbe::text(*client, QString::fromUtf8(bytes.mid(cut)));
    client.reset();
    // The waiting calls resume (failed) on the event loop.
    casoru::fuzz::drainEvents();
    return 0;
}
