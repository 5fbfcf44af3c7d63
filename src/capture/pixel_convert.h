// The hot loop of every save: 0x00RRGGBB pixels to the B, G, R bytes of a BMP row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace capture {

// Writes 3 * count bytes at out; out may not overlap in.
void pixelsToBgr(const std::uint32_t* in, std::uint8_t* out, std::size_t count);
// The same without processor extensions; pixelsToBgr falls back to it.
void pixelsToBgrPortable(const std::uint32_t* in, std::uint8_t* out, std::size_t count);

}  // namespace capture
