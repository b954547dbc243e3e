#pragma once

// The factory key code of every UI key position. A position is found in the device's
// key table by this code, and new profiles start from it.

#include "core/key_code.h"
#include "lighting/key_colour_list.h"

#include <array>

namespace zarvix::keyboard {

const std::array<core::KeyCode, lighting::kKeyPositionCount>& defaultKeyTable();

}  // namespace zarvix::keyboard
