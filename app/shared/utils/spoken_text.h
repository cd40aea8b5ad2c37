#pragma once
// An assistant's answer made fit to be spoken: markdown marks dropped, blank
// lines and runs of spaces collapsed, and a long answer cut at its last
// sentence end when that end is past `minCut`, else at `max` characters,
// followed by " …".
//
//   concise(answer, 280, 140)   // the shortcut runner
//   concise(answer, 400, 200)   // the car channel

#include <QString>

namespace casoru {

QString concise(const QString& text, int max, int minCut);

}  // namespace casoru
