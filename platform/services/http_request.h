#pragma once
// An HTTP request as a script asks for it: URL, method, body and header lines, turned into what is sent.
#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string url;
    bool post = false;  // else GET without a body
    std::string body;
    // Field names as the script wrote them (trimmed), each name once, case-insensitively; values free of CR and LF.
    std::vector<std::pair<std::string, std::string>> headers;
};

// True for an absolute http or https URL with a host and no spaces or control characters.
bool IsHttpUrl(const std::string& url);

// The header text: lines split at "\n"; the first ':' splits name from value, both trimmed of spaces and tabs;
// CR and LF never reach a value. Lines without ':', empty names, names that are not HTTP tokens and
// "content-length" in any letter case are skipped; a later line replaces an earlier one of the same name.
std::vector<std::pair<std::string, std::string>> ParseHeaderLines(const std::string& text);

// The method "POST" in any letter case sends the body, with "Content-Type: application/json; charset=utf-8"
// unless the header text mentions "content-type" anywhere; every other method is a GET without a body.
HttpRequest BuildHttpRequest(const std::string& url, const std::string& method, const std::string& headerText,
                             const std::string& body);
