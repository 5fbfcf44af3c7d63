// What the compositor scenarios use to drive and watch a session: programs started with argument
// vectors, their output, sway's tree, pictures of the screen from grim, and a drag until it shows.
#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wayland_e2e {

struct Point {
    int x = 0, y = 0;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

std::ostream& operator<<(std::ostream& out, const Rect& rect);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
    std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
    Image crop(int x, int y, int w, int h) const;
    Image crop(const Rect& rect) const { return crop(rect.x, rect.y, rect.width, rect.height); }
};

// How long a test waits for what should soon hold: two overloaded cores running many
// programs at once may take this long, and a passing run never waits it out.
inline constexpr double kEventually = 15;

// Polls condition every few milliseconds until it holds or timeoutSeconds pass.
bool waitFor(double timeoutSeconds, const std::function<bool()>& condition);

// Runs a program to its end; its standard output, nothing when it failed.
std::optional<std::string> run(const std::vector<std::string>& argv);

// A program the test talks to over its standard input and output, ended by its process id.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
          const std::string& errorFile = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void send(const std::string& line);
    // The next line of output, nothing when none comes within timeoutSeconds.
    std::optional<std::string> line(double timeoutSeconds);
    // Reads lines until one equals expected.
    bool waitForLine(const std::string& expected, double timeoutSeconds);
    bool running();
    // The exit status once it ends by itself within timeoutSeconds, -1 otherwise.
    int waitForExit(double timeoutSeconds);
    void stop();
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    bool ended_ = false;
    int status_ = -1;
};

// The picture a program writes to its standard output as a binary PPM; nothing when it fails.
std::optional<Image> ppmFrom(const std::vector<std::string>& argv);
// The whole layout, one output, or a rectangle, as grim reads it; nothing when it fails.
std::optional<Image> grim(const std::vector<std::string>& arguments = {});
std::optional<Image> readBmpFile(const std::string& path);

// sway's layout tree; the first window whose field (app_id, name) has this value.
QJsonObject swayTree();
std::optional<QJsonObject> swayWindow(const std::string& field, const std::string& value);
bool swayCommand(const std::string& command);

// wtype with these arguments.
bool type(const std::vector<std::string>& arguments);

// The position of the first pixel where two pictures differ, or "" when they are equal.
std::string firstDifference(const Image& actual, const Image& expected);

// Whether the picture shows the selection's red outline one pixel outside rect, and not on it.
bool outlines(const Image& screen, const Rect& rect);

// How a case moves the pointer and reads the screen while it drags out a selection.
struct Dragging {
    std::function<void(int x, int y)> moveTo;      // in the compositor's units
    std::function<std::optional<Image>()> screen;  // in grab's desktop pixels
    int unit = 1;                                  // device pixels per unit of moveTo
    double secondsPerTry = 1;                      // how long a taken move may take to show
};

// Moves the pressed pointer to (x, y) until the overlay outlines rect. The selection takes a
// move only 20 ms after the last one it took, and a move to where the pointer is already is no
// move: a try that is not taken is made again from one unit aside, once that shows. A loaded
// machine may draw a taken move only a while later, so each try waits for its outline.
bool dragUntilOutlined(const Dragging& dragging, int x, int y, const Rect& rect);

}  // namespace wayland_e2e
