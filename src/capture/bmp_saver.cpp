// The encoding goes to a temporary file first, so trying another name costs only a rename.
#include "capture/bmp_saver.h"

namespace capture {

std::string BmpSaver::save(const Picture& picture, const std::string& path,
                           const NextName& nextName) {
    bmpFileSize(picture.width(), picture.height());  // refuses before any file is made
    const std::unique_ptr<NewFile> file = files_.create(path);
    encoder_.write(picture, *file);
    file->close();
    std::string name = path;
    while (!file->publish(name)) {
        if (!nextName) throw NameTaken("a file named " + name + " exists");
        name = nextName();
    }
    return name;
}

}  // namespace capture
