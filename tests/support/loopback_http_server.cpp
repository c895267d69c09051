#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kelo_test {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Waits until fd is readable; false when the stop pipe fires first.
bool WaitReadable(int fd, int stopFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP))) return false;
        if (fds[0].revents) return true;
    }
}

void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client went away
        sent += size_t(n);
    }
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

std::vector<std::string> RecordedRequest::Header(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& h : headers)
        if (Lower(h.first) == Lower(name)) values.push_back(h.second);
    return values;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    if (pipe(stopPipe_) != 0) std::abort();
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 64) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        std::abort();
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread(&LoopbackHttpServer::Accept, this);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    const char stop = 1;
    (void)!write(stopPipe_[1], &stop, 1);
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& t : connections) t.join();
    close(listenFd_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return requests_.size() >= count; });
}

void LoopbackHttpServer::Accept() {
    while (WaitReadable(listenFd_, stopPipe_[0])) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back(&LoopbackHttpServer::Serve, this, fd);
    }
}

void LoopbackHttpServer::Serve(int fd) {
    std::string data;
    char buffer[65536];
    size_t headerEnd = std::string::npos;
    auto readMore = [&] {
        if (!WaitReadable(fd, stopPipe_[0])) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, size_t(n));
        return true;
    };
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!readMore()) {
            close(fd);
            return;
        }
    RecordedRequest request;
    size_t lineEnd = data.find("\r\n");
    const std::string first = data.substr(0, lineEnd);
    const size_t s1 = first.find(' '), s2 = first.find(' ', s1 + 1);
    request.method = first.substr(0, s1);
    request.path = first.substr(s1 + 1, s2 - s1 - 1);
    size_t length = 0;
    for (size_t pos = lineEnd + 2; pos < headerEnd;) {
        const size_t end = data.find("\r\n", pos);
        const std::string line = data.substr(pos, end - pos);
        pos = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value[0] == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
        if (Lower(line.substr(0, colon)) == "content-length") length = std::strtoul(value.c_str(), nullptr, 10);
    }
    while (data.size() < headerEnd + 4 + length)
        if (!readMore()) break;
    request.body = data.substr(headerEnd + 4, length);
    const Reply reply = handler_(request);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    arrived_.notify_all();
    if (reply.hang) {
        pollfd stop = {stopPipe_[0], POLLIN, 0};
        while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
        }
    } else {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
        if (reply.sendLength) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "Content-Type: text/plain\r\nConnection: close\r\n\r\n";
        SendAll(fd, head);
        SendAll(fd, reply.body);
    }
    close(fd);
}

int ClosedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace kelo_test
