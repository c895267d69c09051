#include "script/libs/xml_depth.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace kelo {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// TinyXML's name characters: bytes from 127 up count as letters (multi-byte UTF-8 names).
bool IsNameStart(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || std::isalpha(u) || c == '_';
}

bool IsNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':';
}

const char* SkipSpace(const char* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

// Past the first `c`, or at the end of the text.
const char* SkipPast(const char* p, char c) {
    const char* q = std::strchr(p, c);
    return q ? q + 1 : p + std::strlen(p);
}

const char* SkipPast(const char* p, const char* marker) {
    const char* q = std::strstr(p, marker);
    return q ? q + std::strlen(marker) : p + std::strlen(p);
}

// name = value, the value quoted or bare; null where TinyXML reports an error.
const char* ScanAttribute(const char* p) {
    if (!IsNameStart(*p)) return nullptr;
    while (IsNameChar(*p)) ++p;
    p = SkipSpace(p);
    if (*p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (*p == '"' || *p == '\'') {
        const char* end = std::strchr(p + 1, *p);
        return end ? end + 1 : nullptr;
    }
    if (!*p) return nullptr;
    for (; *p && !IsSpace(*p) && *p != '/' && *p != '>'; ++p) {
        if (*p == '"' || *p == '\'') return nullptr;
    }
    return p;
}

// A start tag from its name on: sets `empty` for <name ... />. Null where TinyXML reports an error.
const char* ScanStartTag(const char* p, bool& empty) {
    while (IsNameChar(*p)) ++p;
    for (;;) {
        p = SkipSpace(p);
        if (!*p) return nullptr;
        if (*p == '/') {
            if (p[1] != '>') return nullptr;
            empty = true;
            return p + 2;
        }
        if (*p == '>') {
            empty = false;
            return p + 1;
        }
        p = ScanAttribute(p);
        if (!p) return nullptr;
    }
}

// "<?xml": only its version, encoding and standalone values are read as attributes (quoted values may hold '>');
// any other word is passed over up to white space or '>'.
const char* SkipDeclaration(const char* p) {
    while (*p) {
        if (*p == '>') return p + 1;
        p = SkipSpace(p);
        if (strncasecmp(p, "version", 7) == 0 || strncasecmp(p, "encoding", 8) == 0 ||
            strncasecmp(p, "standalone", 10) == 0) {
            p = ScanAttribute(p);
            if (!p) return nullptr;
        } else {
            while (*p && *p != '>' && !IsSpace(*p)) ++p;
        }
    }
    return nullptr;
}

}  // namespace

int XmlNestingDepth(const char* text, int limit) {
    int depth = 0, deepest = 0;
    const char* p = text;
    while (p && *p) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (p[1] == '/') {
            // An end tag; at the top level TinyXML passes over it as an unknown node.
            if (depth > 0) --depth;
            p = SkipPast(p, '>');
        } else if (strncasecmp(p, "<?xml", 5) == 0) {
            p = SkipDeclaration(p + 5);
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            p = SkipPast(p + 4, "-->");
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            p = SkipPast(p + 9, "]]>");
        } else if (IsNameStart(p[1])) {
            bool empty = false;
            p = ScanStartTag(p + 1, empty);
            if (p && !empty && ++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return limit + 1;
            }
        } else {
            p = SkipPast(p, '>');
        }
    }
    return deepest;
}

}  // namespace kelo
