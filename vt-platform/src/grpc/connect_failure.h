// Why a daemon channel could not be set up, with the I/O error underneath when there is one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/client/io_error.h"

namespace vt::platform {

struct ConnectFailure {
  enum class Stage : std::uint8_t { connect, handshake };

  Stage stage = Stage::connect;
  std::optional<IoError> io;  // the first I/O error in the chain of causes
  std::string detail;         // the protocol-level reason when there is no I/O error

  // Names the failure's stage and its cause, e.g.
  // ConnectFailure { stage: Connect, source: IoError { kind: NotFound, os_error: 2, ... } }
  std::string debug_text() const;
};

}  // namespace vt::platform
