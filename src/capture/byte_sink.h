// Where encoded bytes go, a part at a time.
#pragma once

#include <cstddef>

namespace capture {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes size bytes; fails (forms::Failure) when they cannot be kept, e.g. a full disk.
    virtual void write(const void* data, std::size_t size) = 0;
};

}  // namespace capture
