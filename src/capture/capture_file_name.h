// The name of a capture file: the save folder text, unchanged, then "Vorlik_Cap_<number>.bmp".
#pragma once

#include <cstdint>
#include <string>

namespace capture {

inline std::string captureFilePath(const std::string& folder, std::int32_t number) {
    return folder + "Vorlik_Cap_" + std::to_string(number) + ".bmp";
}

}  // namespace capture
