// Text as scripts and the keyboard hand it to the host's text fields: the UTF-8 check and UTF-16 conversion on any
// bytes, and a field fed the same bytes as its text, as typed input and through backspaces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/text_fields.h"
#include "platform/media/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // c_str() stops at the first NUL
    const std::u16string units = Utf8ToUtf16(text.c_str());
    const bool valid = IsValidUtf8(text.c_str());
    // Well-formed text never needs the replacement for a broken sequence and pairs every surrogate.
    for (size_t i = 0; valid && i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF))
            std::abort();
        if (u >= 0xD800 && u <= 0xDBFF)
            ++i;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            std::abort();
    }

    HostTextFields fields;
    fields.SetScale(2.0f);
    fields.SetKeyboardHeight(200.0f);
    const int32_t id = fields.Open(kelo::Rect{10, 300, 200, 40}, 640, text.c_str(), size & 1, nullptr, nullptr);
    if (fields.GetText(id) != (valid ? std::string(text.c_str()) : std::string())) std::abort();
    fields.RunPendingFocus();
    fields.Type(text.c_str());
    for (size_t i = 0; i < size % 7; ++i) fields.Backspace();
    if (!IsValidUtf8(fields.GetText(id).c_str())) std::abort();  // backspace removes whole characters
    fields.Return();
    fields.Close(id);
    return 0;
}
