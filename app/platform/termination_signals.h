#pragma once
// A desktop session ends its programs with SIGTERM (SIGHUP, SIGINT from a
// terminal). Without a handler the process just vanishes: nothing is closed,
// and the link socket stays behind. quitOnTerminationSignals() turns these
// signals into an ordinary quit of the event loop, so that everything that
// listens for aboutToQuit gets its turn. Call it once, on the UI thread,
// after the application object exists.

namespace casoru {

void quitOnTerminationSignals();

}  // namespace casoru
