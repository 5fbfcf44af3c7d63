/*
 * Makes one blocking exchange with sway over its Unix socket. A message is the magic, a four-byte
 * length, a four-byte type and the payload, in both directions and in the machine's own byte
 * order. Any failure throws, and the Socket guard closes the connection on the way out.
 */
#include "platform/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "forms/failure.h"

namespace wayland {

namespace {

constexpr char Magic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 bytes of magic and two four-byte numbers: 14.
constexpr std::size_t HeaderSize = sizeof(Magic) + 8;
// Far more than any layout tree; a longer answer is not sway's.
constexpr std::uint32_t LargestAnswer = 64u << 20;
// Limits the wait for each piece, not for the whole answer.
constexpr int AnswerTimeoutMs = 2000;

struct Socket {
    int fd;
    ~Socket() { close(fd); }
};

void sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send() may take only part, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error instead of a SIGPIPE that would end the process.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) throw forms::Failure("cannot write to the sway socket");
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// A stream may deliver 14 bytes as 6 and then 8, so this reads until size is filled. A size of 0
// returns without waiting.
void receiveAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, AnswerTimeoutMs);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) throw forms::Failure("sway did not answer");
        const ssize_t got = recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the peer closed before everything came.
        if (got <= 0) throw forms::Failure("the sway answer was cut short");
        data += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace

std::string swaySocketPath() {
    const char* path = std::getenv("SWAYSOCK");
    return path ? path : "";
}

std::string swayRequest(const std::string& socketPath, std::uint32_t type,
                        const std::string& payload) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path exactly is refused too, which leaves room for the ending zero
    // from address{}.
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path)) {
        throw forms::Failure("no sway socket");
    }
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const Socket socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0 ||
        connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        throw forms::Failure("cannot connect to the sway socket");
    }
    // The size is given because Magic has no ending zero.
    std::string message(Magic, sizeof(Magic));
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    sendAll(socket.fd, message.data(), message.size());

    char header[HeaderSize];
    receiveAll(socket.fd, header, sizeof(header));
    if (std::memcmp(header, Magic, sizeof(Magic)) != 0) {
        throw forms::Failure("the sway socket gave no IPC answer");
    }
    std::uint32_t answerLength = 0;
    std::memcpy(&answerLength, header + sizeof(Magic), 4);
    // Checked before the length is used to allocate.
    if (answerLength > LargestAnswer) throw forms::Failure("the sway answer is too long");
    std::string answer(answerLength, '\0');
    receiveAll(socket.fd, answer.data(), answer.size());
    return answer;
}

}  // namespace wayland
