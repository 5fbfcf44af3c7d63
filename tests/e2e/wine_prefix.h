// A fresh Wine prefix for one test: a copy of a template that the first test of a run
// boots (wineboot -i) and prepares, so each later test costs a copy, not a boot.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class WinePrefix {
  public:
    // Fails (std::runtime_error) when the template cannot be made or copied.
    WinePrefix();
    // Ends every process of the prefix and removes it.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::string& path() const { return path_; }
    // The environment of a Wine program in this prefix on that X display (none when empty).
    std::vector<std::string> environment(const std::string& display) const;

  private:
    std::string path_;
};

}  // namespace e2e
