// Copies cef_settings_t into the UTF-8 record tests read.
#pragma once

#include "include/internal/cef_types.h"

#include "standin/control.h"

namespace vt::standin {

RecordedSettings record_settings(const cef_settings_t& settings);

}  // namespace vt::standin
