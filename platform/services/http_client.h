#pragma once
// HTTP transfers over libcurl on one worker thread that drives every request at once. Completions run on that
// thread. Stop cancels whatever is queued or in flight (their completions never run) and joins the worker.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/http_request.h"

class HttpClient {
public:
    // A response body larger than this is a failure, never a cut-off success.
    static constexpr size_t kMaxResponseBody = size_t(16) << 20;

    struct Result {
        bool ok = false;    // an answer arrived, whatever its status
        long status = 0;    // HTTP status when ok
        std::string body;   // when ok
        std::string error;  // a description for people when not ok
    };
    using Completion = std::function<void(const Result&)>;

    explicit HttpClient(double timeoutSeconds = 30.0, size_t maxResponseBody = kMaxResponseBody);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The request must carry an http or https URL (IsHttpUrl). After Stop the request is dropped.
    void Start(HttpRequest request, Completion done);
    void Stop();

private:
    struct Transfer;
    void Run();
    // False when the transfer could not be set up.
    bool Begin(Transfer* transfer);
    void Finish(Transfer* transfer, int code);

    const long timeoutMs_;
    const size_t maxBody_;
    void* multi_ = nullptr;  // CURLM
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;  // under mutex_
    bool stopping_ = false;                            // under mutex_
    std::vector<std::unique_ptr<Transfer>> active_;    // worker only
    std::thread worker_;
};
