// One PipeWire buffer of a screen cast as a frame grab can place: its bytes checked against the
// memory they lie in, and cut to the crop region the compositor names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/wayland/output_layout.h"

namespace wayland {

struct CastBuffer {
    const std::uint8_t* data = nullptr;  // the mapped memory
    std::size_t mapped = 0;
    std::size_t offset = 0;  // of the chunk that holds the frame
    std::size_t size = 0;
    int stride = 0;
};

struct CastCrop {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The frame's visible pixels (width x height, shmFormat a wl_shm format, cut to crop), or
// nothing for a buffer that holds no picture: an empty chunk comes when only the pointer moved.
// Fails (forms::Failure) when the chunk does not fit in its memory or is too short.
std::optional<FrameView> castFrameView(const CastBuffer& buffer, int width, int height,
                                       std::uint32_t shmFormat,
                                       const std::optional<CastCrop>& crop);

}  // namespace wayland
