/*
 * Holds one block of shared memory, mapped here and wrapped in a wl_buffer for the compositor.
 * fit() replaces both together when the size, stride or format changes, and release() gives them
 * up.
 */
#include "platform/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "forms/failure.h"

namespace wayland {

ShmBuffer::~ShmBuffer() { release(); }

// Clears what it frees, so a second call does nothing.
void ShmBuffer::release() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (memory_) munmap(memory_, size_);
    buffer_ = nullptr;
    memory_ = nullptr;
    size_ = 0;
}

void ShmBuffer::fit(wl_shm* shm, int width, int height, int stride, std::uint32_t format) {
    if (buffer_ && width == width_ && height == height_ && stride == stride_ &&
        format == format_) {
        return;
    }
    // Runs before the checks, so a failed fit() leaves no buffer and the next call starts anew.
    release();
    // Allows for four bytes a pixel: a width of 100 needs a stride of at least 400.
    if (width <= 0 || height <= 0 || stride < width * 4) {
        throw forms::Failure("the compositor asks for an unusable frame size");
    }
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("grab-frame", MFD_CLOEXEC);
    if (fd < 0) throw forms::Failure("cannot make shared memory for a frame");
    // Closes the descriptor on each way out; the mapping and the pool outlast it.
    struct Close {
        int fd;
        ~Close() { close(fd); }
    } closeFd{fd};
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        throw forms::Failure("cannot size shared memory for a frame");
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) throw forms::Failure("cannot map shared memory for a frame");
    memory_ = memory;
    size_ = size;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The buffer keeps the pool's memory alive.
    wl_shm_pool_destroy(pool);
    width_ = width;
    height_ = height;
    stride_ = stride;
    format_ = format;
}

}  // namespace wayland
