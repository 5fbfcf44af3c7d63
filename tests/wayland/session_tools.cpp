/*
 * Starts programs with posix_spawnp and turns what they print or write into strings, lines, JSON
 * or Image values that tests can compare. run() serves programs that finish by themselves, and the
 * grim, swaymsg and wtype helpers are built on it. Child serves programs that stay up: it keeps
 * their pipes, buffers their output into lines and records their exit once. Waiting is mostly
 * built on waitFor, which polls a condition against a steady clock. Failures come back as empty
 * values, false or -1 rather than as exceptions, so a caller can simply try again.
 */
#include "session_tools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "fakes/bmp_reader.h"

extern char** environ;

namespace wayland_e2e {

namespace {

// Builds the null-terminated array that posix_spawnp expects. The entries point into strings,
// which must outlive the result and stay unchanged while it is used.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// The test's environment with the entries of extra added, or in place of those of the
// same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> all;
    // The name ends at the first equals sign, so "A=b=c" is named "A".
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry; ++entry) {
        const std::string name = nameOf(*entry);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
            return nameOf(e) == name;
        });
        if (!replaced) all.emplace_back(*entry);
    }
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

// Accepts only binary PPM with 8-bit channels. A header that does not parse leaves a value at zero
// or the magic wrong, and is refused with the rest.
std::optional<Image> decodePpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    if (magic != "P6" || maxValue != 255 || width <= 0 || height <= 0) return std::nullopt;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like blanks.
    in.get();
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    // Three bytes a pixel: a 2x1 picture needs 6 bytes after the header. Extra bytes at the end
    // are ignored.
    if (bytes.size() < start + static_cast<std::size_t>(width) * height * 3) return std::nullopt;
    Image image{width, height, {}};
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start);
    for (std::size_t i = 0; i < image.pixels.size(); ++i, p += 3) {
        image.pixels[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    return image;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

// The result is always w by h. Places outside the source keep the 0 they were filled with, so a
// crop from x = -1 has a black first column.
Image Image::crop(int x, int y, int w, int h) const {
    Image part{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0)};
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            const int sx = x + column, sy = y + row;
            if (sx >= 0 && sy >= 0 && sx < width && sy < height) {
                part.pixels[static_cast<std::size_t>(row) * w + column] = pixel(sx, sy);
            }
        }
    }
    return part;
}

bool waitFor(double timeoutSeconds, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(timeoutSeconds);
    // The condition is tested before the clock, so a timeout of 0 still gives it one chance. A
    // test under way is not interrupted, so a slow condition can run past the deadline.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<std::string> run(const std::vector<std::string>& argv) {
    int pipeFds[2];
    // With O_CLOEXEC the program receives only the copy that dup2 makes on its standard output,
    // not the pipe's original descriptors.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> args = argv;
    auto argp = pointers(args);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read below sees the end of output only when no write end is open, and this process would
    // otherwise hold one itself.
    close(pipeFds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[65536];
        // Output is drained before waitpid: a program that prints more than the pipe holds would
        // block and never exit if it were waited for first.
        for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(pipeFds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    // An end by a signal or a nonzero status discards the output, even if some was read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// Connects the program's standard input and output to two pipes. If the spawn fails, pid_ stays
// -1: running() is then false, and waitForExit() returns -1 at once.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& errorFile) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Without an error file the program shares the test's own standard error.
    if (!errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> args = argv;
    auto argp = pointers(args);
    std::vector<std::string> env = environmentWith(environment);
    auto envp = pointers(env);
    if (posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The program's ends are closed here so that output_ reports the end once the program has
    // gone, and so that closing input_ can reach it as end of input.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

Child::~Child() {
    stop();
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

void Child::send(const std::string& text) {
    const std::string data = text + "\n";
    if (write(input_, data.data(), data.size()) < 0) return;
}

// Output arrives in arbitrary pieces, so pending_ keeps what follows the returned line. After
// reading "ok\npain", this returns "ok" and leaves "pain" for the next call to complete. A line
// already buffered is returned even when the timeout is 0; text without a newline is not returned
// when the output ends.
std::optional<std::string> Child::line(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string first = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return first;
        }
        // Whole milliseconds, as poll takes them: a remainder below 1 ms counts as time run out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Lines that do not match are consumed and lost to later calls. One deadline covers them together,
// so steady chatter does not extend the wait.
bool Child::waitForLine(const std::string& expected, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const double left = std::chrono::duration<double>(
                                deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        const auto got = line(left);
        if (!got) return false;
        if (*got == expected) return true;
    }
}

// Collects the exit status without blocking; waitpid returns 0 while the program still runs. A
// child can be collected only once, so ended_ keeps later calls from asking again, and status_
// keeps the answer. An end by a signal is recorded as -1.
bool Child::running() {
    if (pid_ <= 0 || ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !ended_;
}

int Child::waitForExit(double timeoutSeconds) {
    if (!waitFor(timeoutSeconds, [&] { return !running(); })) return -1;
    return status_;
}

// Asks with SIGTERM, and after 5 seconds forces the end with SIGKILL. The check first means that a
// program already collected is not signalled, as its process id may by then belong to another.
// Calling this again does nothing.
void Child::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (!waitFor(5, [&] { return !running(); })) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
    }
}

std::optional<Image> ppmFrom(const std::vector<std::string>& argv) {
    const auto out = run(argv);
    if (!out) return std::nullopt;
    return decodePpm(*out);
}

std::optional<Image> grim(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"grim", "-t", "ppm"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The file name "-" makes grim write the picture to standard output, where run() collects it.
    argv.push_back("-");
    return ppmFrom(argv);
}

std::optional<Image> readBmpFile(const std::string& path) {
    // Opened at the end so that tellg gives the size for the buffer; the seek below goes back for
    // the read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    // In one read: a whole-screen file byte by byte takes longer than a 60 Hz capture.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    const auto size = static_cast<std::streamsize>(bytes.size());
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    const auto bmp = fakes::readBmp(bytes);
    if (!bmp) return std::nullopt;
    return Image{bmp->width, bmp->height, bmp->pixels};
}

QJsonObject swayTree() {
    const auto out = run({"swaymsg", "-r", "-t", "get_tree"});
    if (!out) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(*out)).object();
}

// Searches depth first, a node before its children and tiled children before floating ones. Once
// found is set, the remaining calls return at once, so the first match stays.
std::optional<QJsonObject> swayWindow(const std::string& field, const std::string& value) {
    std::optional<QJsonObject> found;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (found) return;
        if ((node.value("type") == "con" || node.value("type") == "floating_con") &&
            node.value(QString::fromStdString(field)).toString().toStdString() == value) {
            found = node;
            return;
        }
        for (const char* key : {"nodes", "floating_nodes"}) {
            for (const QJsonValue& child : node.value(key).toArray()) walk(child.toObject());
        }
    };
    walk(swayTree());
    return found;
}

bool swayCommand(const std::string& command) { return run({"swaymsg", command}).has_value(); }

bool type(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"wtype"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv).has_value();
}

// Sizes are compared first, since the loops use one picture's bounds to index both. Pixels are
// then compared row by row from the top, giving text such as "(3,0): ff0000 instead of 000000".
std::string firstDifference(const Image& actual, const Image& expected) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               " instead of " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    }
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d,%d): %06x instead of %06x", x, y,
                              actual.pixel(x, y), expected.pixel(x, y));
                return text;
            }
        }
    }
    return "";
}

// Samples six pixels. For {100, 100, 200, 150} red is needed at (99,175), (300,175), (150,99) and
// (150,250), and must be absent from the corners (100,100) and (299,249). The outline must lie
// inside the picture, because pixel() checks no bounds.
bool outlines(const Image& screen, const Rect& rect) {
    constexpr std::uint32_t Red = 0xFF0000;
    const int middle = rect.y + rect.height / 2;
    const int quarter = rect.x + rect.width / 4;
    return screen.pixel(rect.x - 1, middle) == Red &&
           screen.pixel(rect.x + rect.width, middle) == Red &&
           screen.pixel(quarter, rect.y - 1) == Red &&
           screen.pixel(quarter, rect.y + rect.height) == Red &&
           screen.pixel(rect.x, rect.y) != Red &&
           screen.pixel(rect.x + rect.width - 1, rect.y + rect.height - 1) != Red;
}

bool dragUntilOutlined(const Dragging& dragging, int x, int y, const Rect& rect) {
    const auto shown = [&](const Rect& outline) {
        return waitFor(dragging.secondsPerTry, [&] {
            const auto screen = dragging.screen();
            return screen && outlines(*screen, outline);
        });
    };
    // One pointer unit to the right widens the expected outline by unit pixels: at 2 pixels a
    // unit, a width of 200 becomes 202.
    const Rect aside{rect.x, rect.y, rect.width + dragging.unit, rect.height};
    return waitFor(kEventually, [&] {
        dragging.moveTo(x, y);
        if (shown(rect)) return true;
        dragging.moveTo(x + 1, y);
        // The result is not needed: the wait gives the move aside time to be taken, and returning
        // false makes the next round move back to (x, y), now a real move.
        shown(aside);
        return false;
    });
}

}  // namespace wayland_e2e
