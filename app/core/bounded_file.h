#pragma once
// Reads a small file named by a setting (configuration, a CA bundle) without
// trusting what the name points at: only a regular file is read, never a
// device, a pipe or a socket (which could block start-up for ever or never
// end), and only up to maxBytes.
//
//   QString why;
//   std::optional<QByteArray> pem = readBoundedRegularFile(path, 1 << 20, &why);
//   if (!pem) report(why);        // e.g. "not a regular file"

#include <QByteArray>
#include <QString>

#include <optional>

namespace casoru {

inline constexpr qint64 kSettingFileMaxBytes = 1024 * 1024;

// The whole content, or nullopt with the reason in *error. A missing file
// gives nullopt and, when missing is given, sets *missing.
std::optional<QByteArray> readBoundedRegularFile(const QString& path, qint64 maxBytes, QString* error = nullptr,
                                                 bool* missing = nullptr);

}  // namespace casoru
