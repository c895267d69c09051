#pragma once
// TinyXML parses elements recursively, with no bound of its own, so text is measured before it reaches the parser.
namespace kelo {

// Deepest element nesting of the XML text up to its first zero byte, following TinyXML's reading of tags,
// attribute values, comments, CDATA sections, declarations and unknown nodes. Where TinyXML would stop with an error
// the count stops too. Returns limit + 1 as soon as the nesting exceeds `limit`.
int XmlNestingDepth(const char* text, int limit);

// Deepest element nesting the xml module reads or writes.
constexpr int kXmlMaxDepth = 1000;

}  // namespace kelo
