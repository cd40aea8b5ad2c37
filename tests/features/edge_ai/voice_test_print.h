#pragma once
// Readable test output for the voice command answers.
#include <ostream>

#include "app/features/edge_ai/domain/iot_command_grammar.h"

namespace casoru {
inline void PrintTo(const IotCommandResult& r, std::ostream* os)
{
    *os << (r.ok ? "{ok, \"" : "{not ok, \"") << r.spoken.toStdString() << "\"}";
}
}  // namespace casoru
