#pragma once
// A long-lived child (the face recogniser, the local AI runner) must not
// outlive the application: the application kills and reaps its children
// when it closes, and the kernel ends them when it cannot (a crash, a kill
// from outside). Call before start().
//
//   QProcess process;
//   endWithThisProcess(process);
//   process.start();

class QProcess;

namespace casoru {

// The child gets SIGKILL as soon as the thread that starts it ends, which
// for the UI thread is the application's end however it comes.
void endWithThisProcess(QProcess& process);

}  // namespace casoru
