// gamehost's --input parser on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/input_script.h"

// Builds a std::string of exactly size bytes, zero bytes included, and never checks the parse's
// outcome, events or error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ScriptedInput> events;
    std::string error;
    ParseInputScript(std::string(reinterpret_cast<const char*>(data), size), &events, &error);
    return 0;
}
