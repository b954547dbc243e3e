#pragma once

// The keyboard's streamed light frame from its key picture: UI key position i lights LED
// slot ledSlotMap[i] (255: the key has no LED and stays dark), each channel scaled by the
// key's intensity. Slots no key maps to stay 0, and the light indexes beyond the key
// positions are never streamed.

#include "lighting/frame_sender.h"
#include "lighting/key_colour_list.h"
#include "protocol/device_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zarvix::keyboard {

void buildLightFrame(std::span<const lighting::KeyColour> picture, std::span<const std::uint8_t> ledSlotMap,
                     protocol::LightFrame& frame);

// The frame sender's encoder for a keyboard whose keys light these LED slots.
lighting::FrameSender::Encoder keyboardFrameEncoder(std::vector<std::uint8_t> ledSlotMap);

}  // namespace zarvix::keyboard
