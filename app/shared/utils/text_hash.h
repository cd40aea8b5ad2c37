#pragma once
// A 30-bit hash of a text's UTF-16 code units, stable across runs and
// installations. Message keys and generated chat row ids embed it in decimal,
// so it must never change: rows written by an earlier version keep their ids.
//
//   textHash(QStringLiteral("abc")) == 756227931
//   textHash(QString()) == 1          // never 0

#include <QString>

#include <cstdint>

namespace casoru {

std::uint32_t textHash(const QString& text);

}  // namespace casoru
