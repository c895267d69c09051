// The HTTP worker on its own: answers of any status, the body limit, and a stop that cancels what is under way.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/services/http_client.h"
#include "tests/support/loopback_http_server.h"

namespace {

using kelo_test::LoopbackHttpServer;

// Collects completions; waits for them with a generous time-out.
struct Results {
    // The completion runs on the client's side, not on the test thread, so `results` is only read
    // or changed under `mutex`.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<HttpClient::Result> results;

    // The lambda keeps `this`, so a Results must outlive every client that may still call it; in
    // each test it is declared before the client and so is destroyed after it.
    HttpClient::Completion Sink() {
        return [this](const HttpClient::Result& r) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(r);
            cv.notify_all();
        };
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked under the lock, so spurious wake-ups do no harm; false means
        // fewer than `count` results came within 30 seconds.
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return results.size() >= count; });
    }
};

// /limit answers with exactly 1000 bytes, /over and /over-stream with 1001 (the latter without a
// length), /gone with status 410 and a 4-byte body, and /hang never answers.
LoopbackHttpServer::Reply HttpClientAnswer(const kelo_test::RecordedRequest& request) {
    LoopbackHttpServer::Reply reply;
    if (request.path == "/hang") reply.hang = true;
    if (request.path == "/limit") reply.body.assign(1000, 'a');
    if (request.path == "/over") reply.body.assign(1001, 'b');
    if (request.path == "/over-stream") {
        reply.body.assign(1001, 'c');
        reply.sendLength = false;
    }
    if (request.path == "/gone") {
        reply.status = 410;
        reply.body = "gone";
    }
    return reply;
}

HttpRequest Get(int port, const std::string& path) {
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + path;
    return request;
}

TEST(HttpClient, BodyLimitAndStatusesOfAnswers) {
    LoopbackHttpServer server(HttpClientAnswer);
    Results results;
    // With a body limit of 1000 bytes, 1000 passes and 1001 fails whether or not the length is
    // announced, while a 410 still counts as an answer (ok, status 410).
    HttpClient client(30.0, 1000);
    struct Case {
        const char* path;
        bool ok;
        long status;
        size_t size;
    } cases[] = {
        {"/limit", true, 200, 1000}, {"/over", false, 0, 0}, {"/over-stream", false, 0, 0}, {"/gone", true, 410, 4}};
    for (const Case& c : cases) {
        client.Start(Get(server.Port(), c.path), results.Sink());
        ASSERT_TRUE(results.WaitFor(1)) << c.path;
        const HttpClient::Result r = results.results.back();
        // Emptied after each case, so the next WaitFor(1) waits for a new completion.
        results.results.clear();
        EXPECT_EQ(r.ok, c.ok) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body.size(), c.size) << c.path;
        if (!c.ok) {
            EXPECT_EQ(r.error, "The response is larger than 16 MiB.") << c.path;
        }
    }
}

TEST(HttpClient, StopCancelsRequestsUnderWayWithoutCompletingThem) {
    LoopbackHttpServer server(HttpClientAnswer);
    Results results;
    // Held by pointer so it can be destroyed before the results are checked.
    auto client = std::make_unique<HttpClient>(30.0);
    for (int i = 0; i < 3; ++i) client->Start(Get(server.Port(), "/hang"), results.Sink());
    // Waits until the server has all three requests, so Stop meets them under way.
    ASSERT_TRUE(server.WaitForRequests(3, 30.0));
    const auto start = std::chrono::steady_clock::now();
    client->Stop();
    // Well under the requests' own time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    client->Start(Get(server.Port(), "/limit"), results.Sink());  // dropped after Stop
    client.reset();
    std::lock_guard<std::mutex> lock(results.mutex);
    // Neither the cancelled requests nor the one started after Stop may call their completion.
    EXPECT_TRUE(results.results.empty());
}

TEST(HttpClient, TimeOutFromTheSetting) {
    LoopbackHttpServer server(HttpClientAnswer);
    Results results;
    // A 0.2 s time-out, while /hang never answers, so the request must end with the time-out
    // message.
    HttpClient client(0.2);
    client.Start(Get(server.Port(), "/hang"), results.Sink());
    ASSERT_TRUE(results.WaitFor(1));
    EXPECT_FALSE(results.results[0].ok);
    EXPECT_EQ(results.results[0].error, "The request timed out.");
}

}  // namespace
