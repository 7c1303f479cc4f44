// Statuses in tests: the message of a failure, or nullopt when the call succeeded, so that an
// expectation names the exact words; and the status printed whole when one fails.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "common/status.h"

inline std::optional<std::string> FailureOf(const Status& status) {
  if (status.ok()) return std::nullopt;
  return status.message();
}

inline void PrintTo(const Status& status, std::ostream* out) {
  *out << (status.ok() ? "ok"
                       : "kind " + std::to_string(static_cast<int>(status.kind())) + ": " +
                             status.message());
}
