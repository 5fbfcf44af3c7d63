// Writes a picture as a new BMP file: whole or not at all, never over an existing file.
#pragma once

#include <functional>
#include <string>

#include "capture/bmp_encoder.h"
#include "capture/file_store.h"
#include "capture/picture.h"
#include "forms/failure.h"

namespace capture {

// Every name offered was taken.
class NameTaken : public forms::Failure {
  public:
    using forms::Failure::Failure;
};

class BmpSaver {
  public:
    // The name after a taken one; it may fail (forms::Failure) to end the search.
    using NextName = std::function<std::string()>;

    explicit BmpSaver(FileStore& files) : files_(files) {}

    // Encodes the picture once into a temporary file beside path, then gives it the name
    // path, or while that is taken the names nextName offers; fails with NameTaken when
    // there is no nextName, and with forms::Failure when the file cannot be written.
    // Nothing is left under a capture name on failure. Returns the name written.
    std::string save(const Picture& picture, const std::string& path,
                     const NextName& nextName = {});

  private:
    FileStore& files_;
    BmpEncoder encoder_;
};

}  // namespace capture
