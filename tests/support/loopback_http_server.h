#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it records every request and answers each with what the test's
// handler returns. One thread accepts, one thread serves each connection; all are joined when the server goes.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelo_test {

struct RecordedRequest {
    std::string method, path, body;
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    // Every value of the field, compared case-insensitively by name.
    std::vector<std::string> Header(const std::string& name) const;
};

class LoopbackHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        bool sendLength = true;  // else the body ends when the connection closes
        bool hang = false;       // never answer; the connection stays open until the server stops
    };
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return port_; }
    std::vector<RecordedRequest> Requests();
    // True once at least `count` requests were read whole; false after `seconds`.
    bool WaitForRequests(size_t count, double seconds);

private:
    void Accept();
    void Serve(int fd);

    Handler handler_;
    int listenFd_ = -1, port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> connections_;  // under mutex_
    std::thread acceptor_;
};

// A loopback port nothing listens on (bound once, then closed).
int ClosedLoopbackPort();

}  // namespace kelo_test
