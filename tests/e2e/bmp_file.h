// Reads the BMP files the program writes: 24-bit, uncompressed, either row order.
#pragma once

#include <string>
#include <vector>

#include "e2e/x_session.h"

namespace e2e {

// Fails (std::runtime_error) for a file that is not such a BMP or is cut short.
Pixels readBmp(const std::string& path);

// The whole file's bytes.
std::vector<unsigned char> fileBytes(const std::string& path);
// The bytes both programs write for these pixels (0xRRGGBB), built here by hand: 24-bit,
// bottom row first, rows padded to 4 bytes, no resolution, no palette.
std::vector<unsigned char> expectedBmp(const Pixels& pixels);

}  // namespace e2e
