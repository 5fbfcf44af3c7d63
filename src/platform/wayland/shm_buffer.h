// One shared-memory wl_buffer, made for a frame's size and format and kept while they last.
#pragma once

#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;

namespace wayland {

class ShmBuffer {
  public:
    ShmBuffer() = default;
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // Makes the buffer fit; keeps the one there when it already does. Fails (forms::Failure).
    void fit(wl_shm* shm, int width, int height, int stride, std::uint32_t format);
    wl_buffer* buffer() const { return buffer_; }
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(memory_); }
    std::uint8_t* data() { return static_cast<std::uint8_t*>(memory_); }

  private:
    void release();

    wl_buffer* buffer_ = nullptr;
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::uint32_t format_ = 0;
};

}  // namespace wayland
