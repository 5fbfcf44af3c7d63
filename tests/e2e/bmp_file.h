// Reads the BMP files the program writes: 24-bit, uncompressed, either row order.
#pragma once

#include <string>

#include "e2e/x_session.h"

namespace e2e {

// Fails (std::runtime_error) for a file that is not such a BMP or is cut short.
Pixels readBmp(const std::string& path);

}  // namespace e2e
