// HTTP through native commands in gamehost, against a server on loopback that the test runs: what the script
// receives, and what the server received.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/native_commands_test_bundle.h"
#include "tests/support/gamehost_process.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"

namespace {

using kelo_test::LoopbackHttpServer;
using kelo_test::RecordedRequest;

// 16 << 20 = 16777216 bytes, the 16 MiB named in the too-large error; /big and /bigstream are one
// byte over it and /exact is exactly on it, so the expectations pin both sides of the limit.
constexpr size_t kLimit = size_t(16) << 20;

// Server handler: maps each request path to a canned reply, and any path not listed gets status
// 500.
LoopbackHttpServer::Reply HttpAnswer(const RecordedRequest& request) {
    LoopbackHttpServer::Reply reply;
    if (request.path == "/hello") {
        reply.body = "hello body";
    } else if (request.path == "/echo") {
        reply.body = "echo:" + request.body;
    } else if (request.path == "/missing") {
        reply.status = 404;
        reply.body = "not here";
    } else if (request.path == "/slow" || request.path == "/hang") {
        // The server never answers these paths; the time-out and shutdown tests below rely on
        // that.
        reply.hang = true;
    } else if (request.path == "/big") {
        reply.body.assign(kLimit + 1, 'x');
    } else if (request.path == "/bigstream") {
        // Same oversize body as /big, but with sendLength cleared; the expected bigstream line
        // shows the size limit still applies to this reply.
        reply.body.assign(kLimit + 1, 'y');
        reply.sendLength = false;
    } else if (request.path == "/exact") {
        reply.body.assign(kLimit, 'z');
    } else if (request.path == "/binary") {
        // The explicit length 7 makes the constructor take exactly those seven bytes; the leading
        // bytes are not valid UTF-8, which is what the binary expectation checks.
        reply.body = std::string("\xff\xfe text", 7);
    } else {
        reply.status = 500;
    }
    return reply;
}

// Replaces every occurrence; the next search starts after the inserted text, so a replacement that
// itself contains `from` is not matched again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Returns the first recorded request with both this path and this body, or nullptr; the body is
// what tells the two POST /echo requests apart.
const RecordedRequest* HttpFind(const std::vector<RecordedRequest>& requests, const std::string& path,
                                const std::string& body) {
    for (const RecordedRequest& r : requests)
        if (r.path == path && r.body == body) return &r;
    return nullptr;
}

TEST(HttpInGamehost, RepliesAndRequestsAsScriptsAskedForThem) {
    LoopbackHttpServer server(HttpAnswer);
    kelo_test::TempDir dir;
    // The script lives in the source tree; an empty read means it was not found, and the next line
    // stops the test there.
    std::string lua = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/platform/lua/http_in_gamehost.lua"));
    ASSERT_FALSE(lua.empty());
    // @PORT@ becomes the live server's port and @CLOSED@ a loopback port from ClosedLoopbackPort,
    // which the "closed" line expects to fail with "Could not connect".
    lua = Replace(Replace(lua, "@PORT@", std::to_string(server.Port())), "@CLOSED@",
                  std::to_string(kelo_test::ClosedLoopbackPort()));
    std::string error;
    ASSERT_TRUE(kelo_test::MakeScriptBundle(dir, lua, &error)) << error;

    kelo_test::BackgroundRunSetup setup;
    setup.args = {"--headless", "--frames",    "100000",         "--size",
                  "64x48",      "--documents", dir.Join("docs"), dir.Join("game")};
    const std::string done = dir.Join("game/done");
    // Polled by RunGameHostUntil; the run counts as ready once game/done exists, the marker the
    // script writes when it is finished.
    setup.ready = [&] { return std::filesystem::exists(done); };
    const kelo_test::BackgroundRun run = kelo_test::RunGameHostUntil(dir, setup);
    ASSERT_TRUE(run.ready) << run.err << run.out;
    // 128 + 15 = 143, the usual status of a process ended by signal 15: the host did not exit on
    // its own but ran until it was stopped.
    EXPECT_EQ(run.status, 128 + 15) << run.err;

    std::vector<std::string> replies = kelo_test::LinesStartingWith(run.lines, "> ");
    // Replies can finish in any order, so both lists are sorted before comparing.
    std::sort(replies.begin(), replies.end());
    std::vector<std::string> expected = {
        "> onHTTPS get [hello body] []",
        "> onHTTPS post [echo:{\"a\":1}] []",
        "> onHTTPS typed [echo:k=v] []",
        // An error status is an answer: its body arrives.
        "> onHTTPS missing [not here] []",
        "> onHPPTS closed [] [Could not connect to the server.]",
        "> onHPPTS invalid [] [Invalid URL]",
        "> onHPPTS ftp [] [Invalid URL]",
        "> onHPPTS big [] [The response is larger than 16 MiB.]",
        "> onHPPTS bigstream [] [The response is larger than 16 MiB.]",
        "> onHTTPS exact [#16777216] []",
        // Bytes that are no UTF-8 text arrive as an empty string.
        "> onHTTPS binary [] []",
        "> onHPPTS short [] [Invalid URL]",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(replies, expected) << run.err;

    const std::vector<RecordedRequest> requests = server.Requests();
    std::vector<std::string> paths;
    // Method plus path, sorted, so the comparison ignores the order in which requests arrived.
    for (const RecordedRequest& r : requests) paths.push_back(r.method + " " + r.path);
    std::sort(paths.begin(), paths.end());
    // Nothing for the invalid URLs, the short command or the commands that were ignored.
    EXPECT_EQ(paths, (std::vector<std::string>{"GET /big", "GET /bigstream", "GET /binary", "GET /exact", "GET /hello",
                                               "GET /missing", "POST /echo", "POST /echo"}));

    const RecordedRequest* get = HttpFind(requests, "/hello", "");
    ASSERT_NE(get, nullptr);
    // Header returns every value sent under the name, so a list of exactly one value means the
    // header went out once.
    EXPECT_EQ(get->Header("x-token"), std::vector<std::string>{"replaced"});
    EXPECT_EQ(get->Header("authorization"), std::vector<std::string>{"Bearer s3cr3t-key"});
    // GET gets no default content type; only POST does, as MethodBodyAndContentType checks.
    EXPECT_TRUE(get->Header("content-type").empty());

    const RecordedRequest* post = HttpFind(requests, "/echo", "{\"a\":1}");
    ASSERT_NE(post, nullptr);
    // The script set no content type here, so the JSON default is sent; the body {"a":1} is 7
    // bytes, which is the content-length below.
    EXPECT_EQ(post->Header("content-type"), std::vector<std::string>{"application/json; charset=utf-8"});
    EXPECT_EQ(post->Header("content-length"), std::vector<std::string>{"7"});

    const RecordedRequest* typed = HttpFind(requests, "/echo", "k=v");
    ASSERT_NE(typed, nullptr);
    // The script's own content type replaces the default.
    EXPECT_EQ(typed->Header("content-type"), std::vector<std::string>{"text/plain"});
    // The single value "ab" means nothing in the script's value split off into a header line of
    // its own.
    EXPECT_EQ(typed->Header("x-inject"), std::vector<std::string>{"ab"});

    // No body, header value or key in the host's own output.
    for (const char* secret : {"s3cr3t", "hello body", "not here", "echo:", "replaced"})
        EXPECT_EQ(run.err.find(secret), std::string::npos) << secret << "\n" << run.err;
}

TEST(HttpInGamehost, TimeOutComesFromTheSetting) {
    LoopbackHttpServer server(HttpAnswer);
    kelo_test::TempDir dir;
    // The failure handler both traces and creates the done marker that ends the wait; no success
    // handler is defined.
    const std::string lua =
        "function onHPPTS(g, id, b, c) trace('> ' .. id .. ' [' .. b .. '] [' .. c .. ']') io.open('done', "
        "'w'):close() end\n"
        "sendCommand('HTTPS', 'slow', 'http://127.0.0.1:" +
        std::to_string(server.Port()) + "/slow', 'GET', '', '')\n";
    std::string error;
    ASSERT_TRUE(kelo_test::MakeScriptBundle(dir, lua, &error)) << error;
    kelo_test::BackgroundRunSetup setup;
    setup.args = {"--headless", "--frames",    "100000",         "--size",
                  "64x48",      "--documents", dir.Join("docs"), dir.Join("game")};
    // Half a second instead of thirty.
    setup.env = {{"KELO_HTTP_TIMEOUT", "0.5"}};
    // The relative 'done' the script opens is expected under game/, the directory the host is
    // given.
    setup.ready = [&] { return std::filesystem::exists(dir.Join("game/done")); };
    const kelo_test::BackgroundRun run = kelo_test::RunGameHostUntil(dir, setup);
    ASSERT_TRUE(run.ready) << run.err << run.out;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "> "),
              std::vector<std::string>{"> slow [] [The request timed out.]"});
    // The request did reach the server, so the failure came from waiting for the answer.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpInGamehost, ShutdownCancelsARequestStillWaitingForItsAnswer) {
    LoopbackHttpServer server(HttpAnswer);
    kelo_test::TempDir dir;
    // Either outcome would trace a line; the check at the end expects neither.
    const std::string lua =
        "function onHTTPS() trace('> reply') end function onHPPTS() trace('> failure') end\n"
        "sendCommand('HTTPS', 'hang', 'http://127.0.0.1:" +
        std::to_string(server.Port()) + "/hang', 'GET', '', '')\n";
    std::string error;
    ASSERT_TRUE(kelo_test::MakeScriptBundle(dir, lua, &error)) << error;
    kelo_test::BackgroundRunSetup setup;
    setup.args = {"--headless", "--frames",    "100000",         "--size",
                  "64x48",      "--documents", dir.Join("docs"), dir.Join("game")};
    // Ready as soon as the server has recorded the request, so the host is stopped while that
    // request is still waiting.
    setup.ready = [&] { return !server.Requests().empty(); };
    const kelo_test::BackgroundRun run = kelo_test::RunGameHostUntil(dir, setup);
    ASSERT_TRUE(run.ready) << run.err;
    // Same 143 status as above: the host ended by signal 15 and not by an error of its own.
    EXPECT_EQ(run.status, 128 + 15) << run.err;
    // The request's 30 s time-out did not hold the shutdown up.
    EXPECT_LT(run.stopSeconds, 15.0);
    // Neither callback ran: the cancelled request reported nothing to the script.
    EXPECT_TRUE(kelo_test::LinesStartingWith(run.lines, "> ").empty()) << run.out;
}

}  // namespace
