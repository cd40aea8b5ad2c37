#pragma once
// Whether a file that came with a direct message may be handed to the
// desktop's default application. Files that run code when opened (programs,
// scripts, desktop launchers, installers and self-running archives) are only
// ever shown in their folder: a peer chooses both the bytes and the name.
//
//   if (mayOpenWithDefaultApp(path, attachment.fileName)) opener.openUrl(QUrl::fromLocalFile(path));
//   else ... offer "Show in folder" only

#include <QString>

namespace casoru::messages {

// Judged by the content of the file at `path`, by its own name and by the
// name it was sent under; any one that looks runnable refuses. A file that
// cannot be read is refused too.
bool mayOpenWithDefaultApp(const QString& path, const QString& sentName = {});

// By name alone ("tool.sh", "setup.exe", "a.desktop", ...).
bool nameLooksRunnable(const QString& fileName);

// A sent name as it may be shown: the controls that reorder text (embeddings,
// overrides and isolates, U+202A to U+202E and U+2066 to U+2069) become
// visible marks such as "[U+202E]", so "photo\u202Egpj.exe" cannot pass for
// "photoexe.jpg".
QString visibleFileName(const QString& fileName);

// The ending the file really has, lower case without its dot ("exe"); "" when
// the name has none.
QString realExtension(const QString& fileName);

}  // namespace casoru::messages
