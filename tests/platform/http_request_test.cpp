// What a script's HTTP command turns into: the URL check, header lines and the method's body and content type.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/services/http_request.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Names and values are trimmed of spaces and tabs while inner spaces stay; Content-Length lines
// are dropped in any case; lines with no colon, an empty name or a name with a space are dropped;
// a repeated name (case ignored) keeps the later line's spelling and value, and the value starts
// after the first colon only.
TEST(HttpRequest, HeaderLines) {
    struct Case {
        const char* text;
        Headers expected;
    } cases[] = {
        {"", {}},
        {"  X-A \t:\t one two  ", {{"X-A", "one two"}}},
        // CR and LF never reach a value, wherever they were.
        {"X-A: a\r\nX-B: b\rc\r\n", {{"X-A", "a"}, {"X-B", "bc"}}},
        {"Content-Length: 5\ncontent-LENGTH: 6\nX: 1", {{"X", "1"}}},
        {"no colon\n: empty name\nbad name: v\nok:", {{"ok", ""}}},
        {"X-A: 1\nx-a: 2\nY: 3", {{"x-a", "2"}, {"Y", "3"}}},
        {"Authorization: Bearer a:b:c", {{"Authorization", "Bearer a:b:c"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHeaderLines(c.text), c.expected) << c.text;
}

// The method is matched to POST ignoring case; only POST keeps the body and gets the JSON content
// type put first; "content-type" anywhere in the header text, even inside a value, removes that
// default.
TEST(HttpRequest, MethodBodyAndContentType) {
    struct Case {
        const char* method;
        const char* headers;
        bool post;
        const char* body;
        Headers expected;
    } cases[] = {
        {"POST", "", true, "B", {{"Content-Type", "application/json; charset=utf-8"}}},
        {"post", "X: 1", true, "B", {{"Content-Type", "application/json; charset=utf-8"}, {"X", "1"}}},
        {"Post", "content-type: text/plain", true, "B", {{"content-type", "text/plain"}}},
        // Mentioning the content type anywhere drops the default, even without setting one.
        {"POST", "X-Note: content-type later", true, "B", {{"X-Note", "content-type later"}}},
        {"GET", "", false, "", {}},
        {"", "X: 1", false, "", {{"X", "1"}}},
        {"PUT", "", false, "", {}},
    };
    for (const Case& c : cases) {
        // The body passed is always "B"; c.body is what should survive, which is empty for
        // anything but POST.
        const HttpRequest r = BuildHttpRequest("http://h/", c.method, c.headers, "B");
        EXPECT_EQ(r.post, c.post) << c.method;
        EXPECT_EQ(r.body, c.body) << c.method;
        EXPECT_EQ(r.headers, c.expected) << c.method << " " << c.headers;
    }
}

// The scheme is matched ignoring case, and a host is required; spaces, CR/LF, an empty host and
// other schemes are rejected.
TEST(HttpRequest, OnlyHttpAndHttpsUrlsWithAHost) {
    for (const char* url : {"http://127.0.0.1:8080/a?b=c", "https://example.com", "HTTPS://example.com/x#y"})
        EXPECT_TRUE(IsHttpUrl(url)) << url;
    for (const char* url : {"", "not a url", "example.com/path", "ftp://example.com/", "file:///etc/passwd", "http://",
                            "http://exa mple.com/", "http://example.com/\r\nX: y", "http:///path"})
        EXPECT_FALSE(IsHttpUrl(url)) << url;
}

}  // namespace
