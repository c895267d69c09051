// The HTTP command's script-supplied text: header lines, method and URL. The first byte picks the method; the rest
// up to the first NUL is the header text, after it the URL. What would be sent must hold no CR or LF, no
// content-length, and each field name once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/services/http_request.h"
#include "platform/services/native_command_bridge.h"
#include "platform/services/url_opener.h"
#include "platform/services/utf8_check.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string method = (data[0] & 1) ? "post" : "GET";
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    const std::string headers = rest.substr(0, nul);
    const std::string url = nul == std::string::npos ? "" : rest.substr(nul + 1);
    const HttpRequest request = BuildHttpRequest(url, method, headers, rest);
    for (size_t i = 0; i < request.headers.size(); ++i) {
        const auto& h = request.headers[i];
        if (h.first.empty() || h.first.find_first_of("\r\n:") != std::string::npos ||
            h.second.find_first_of("\r\n") != std::string::npos || Lower(h.first) == "content-length")
            __builtin_trap();
        for (size_t j = 0; j < i; ++j)
            if (Lower(request.headers[j].first) == Lower(h.first)) __builtin_trap();
    }
    if (IsHttpUrl(url) && url.find_first_of(" \r\n") != std::string::npos) __builtin_trap();
    if (IsOpenableUrl(url) && url[0] == '-') __builtin_trap();
    LeadingInt32(headers);
    IsValidUtf8(rest);
    return 0;
}
