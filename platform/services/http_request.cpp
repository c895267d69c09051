/*
 * Turns a script's URL, method, header text and body into an HttpRequest, and checks URLs before
 * they reach curl. IsHttpUrl pairs a quick screen of characters and of "//" with curl's URL parser
 * to require an http or https scheme and a non-empty host. ParseHeaderLines cleans and
 * deduplicates header lines. BuildHttpRequest adds a default JSON content type for POST, then lets
 * the parsed headers replace it or be added.
 */
#include "platform/services/http_request.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>

namespace {

std::string Lower(std::string s) {
    // Casting to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    // Only spaces and tabs are trimmed; for example, "\t X-A \t" becomes "X-A".
    return s.substr(b, e - b);
}

std::string WithoutLineEnds(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// RFC 9110 token characters: anything else in a name would break the request line framing.
bool IsToken(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (std::isalnum(c)) continue;
        // Besides letters and digits, only these punctuation marks pass. "X-Id" is a token, and "X
        // Id" fails on the space.
        if (!std::strchr("!#$%&'*+-.^_`|~", c) || c == 0) return false;
    }
    return true;
}

}  // namespace

bool IsHttpUrl(const std::string& url) {
    if (url.empty()) return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return false;
    // The host follows "//" at once: curl would read "http:///x" as the host "x".
    const size_t slashes = url.find("://");
    if (slashes == std::string::npos || slashes + 3 >= url.size() || url[slashes + 3] == '/') return false;
    CURLU* h = curl_url();
    if (!h) return false;
    // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so the scheme test below decides the result.
    bool ok = curl_url_set(h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    if (ok) ok = curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme;
    if (ok) {
        const std::string s = Lower(scheme);
        ok = s == "http" || s == "https";
    }
    if (ok) ok = curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    // Both strings and the handle are freed on every path, including when a step failed and left a
    // pointer null.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(h);
    return ok;
}

std::vector<std::pair<std::string, std::string>> ParseHeaderLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> headers;
    size_t start = 0;
    // The <= comparison reads a last line that has no newline. An empty text gives one empty line,
    // which has no colon and is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Trim(WithoutLineEnds(line.substr(0, colon)));
        const std::string value = Trim(WithoutLineEnds(line.substr(colon + 1)));
        // Any Content-Length the script sends is dropped, because curl sets the length from the
        // body size.
        if (!IsToken(name) || Lower(name) == "content-length") continue;
        bool replaced = false;
        for (auto& header : headers)
            if (Lower(header.first) == Lower(name)) {
                // For "x-a: 1\nX-A: 2" the result is one entry, {"X-A", "2"}, kept at the place of
                // the first one.
                header = {name, value};
                replaced = true;
                break;
            }
        if (!replaced) headers.emplace_back(name, value);
    }
    return headers;
}

HttpRequest BuildHttpRequest(const std::string& url, const std::string& method, const std::string& headerText,
                             const std::string& body) {
    HttpRequest request;
    request.url = url;
    request.post = Lower(method) == "post";
    if (request.post) {
        request.body = body;
        // The raw text is searched, so even a Content-Type line that parsing later rejects keeps
        // the default out.
        if (Lower(headerText).find("content-type") == std::string::npos)
            request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    }
    for (auto& header : ParseHeaderLines(headerText)) {
        bool replaced = false;
        for (auto& existing : request.headers)
            if (Lower(existing.first) == Lower(header.first)) {
                existing = header;
                replaced = true;
            }
        if (!replaced) request.headers.push_back(std::move(header));
    }
    return request;
}
