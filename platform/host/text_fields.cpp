#include "platform/host/text_fields.h"

#include <algorithm>

#include "platform/media/utf8_text.h"

namespace {

// The margin kept between a field's bottom and the keyboard, in pixels.
constexpr float kKeyboardMarginPixels = 10.0f;
// Far beyond any screen: a field's numbers are kept within this many pixels, so that nothing derived from them (the
// font size in whole pixels above all) leaves the range of its type.
constexpr float kMaxFieldPixels = float(1 << 20);

float Bounded(float v, float low) { return v == v ? std::min(std::max(v, low), kMaxFieldPixels) : 0.0f; }

}  // namespace

HostTextFields::Field* HostTextFields::FindField(int32_t id) {
    for (Field& field : fields_)
        if (field.id == id) return &field;
    return nullptr;
}

const HostTextFields::Field* HostTextFields::Find(int32_t id) const {
    for (const Field& field : fields_)
        if (field.id == id) return &field;
    return nullptr;
}

int32_t HostTextFields::Open(const kelo::Rect& rect, float screenHeight, const char* text, bool secure,
                             kelo::TextInputCallback callback, void* userData) {
    Field field;
    // Scripts give any number: a field of negative size is an empty one.
    const float x = Bounded(rect.x, -kMaxFieldPixels), y = Bounded(rect.y, -kMaxFieldPixels);
    const float w = Bounded(rect.width, 0.0f), h = Bounded(rect.height, 0.0f);
    field.frame = TextFieldFrame{x / scale_, (screenHeight - y) / scale_, w / scale_, h / scale_};
    field.fontSize = h * 9.0f / 10.0f / scale_;
    field.text = text && IsValidUtf8(text) ? text : "";
    field.secure = secure;
    field.callback = callback;
    field.userData = userData;
    field.id = ++lastId_;
    screenHeight_ = screenHeight / scale_;
    fields_.push_back(field);
    // The focus comes after the opening call has returned, as the keyboard would.
    pendingFocus_.push_back(field.id);
    return field.id;
}

void HostTextFields::Close(int32_t id) {
    if (!FindField(id)) return;
    if (editing_ == id) EndEditing();
    // The callback may have closed it already.
    const auto it = std::find_if(fields_.begin(), fields_.end(), [id](const Field& f) { return f.id == id; });
    if (it != fields_.end()) fields_.erase(it);
    pendingFocus_.erase(std::remove(pendingFocus_.begin(), pendingFocus_.end(), id), pendingFocus_.end());
}

std::string HostTextFields::GetText(int32_t id) const {
    const Field* field = Find(id);
    return field ? field->text : std::string();
}

void HostTextFields::SetText(int32_t id, const char* text) {
    if (Field* field = FindField(id)) field->text = text && IsValidUtf8(text) ? text : "";
}

void HostTextFields::RunPendingFocus() {
    std::vector<int32_t> pending;
    pending.swap(pendingFocus_);
    for (int32_t id : pending)
        if (FindField(id)) Focus(id);
}

void HostTextFields::Focus(int32_t id) {
    if (editing_ == id || !FindField(id)) return;
    if (editing_ != 0) EndEditing();
    if (!FindField(id)) return;  // closed by the callback of the field that lost the focus
    editing_ = id;
    if (keyboardHeight_ > 0.0f) KeyboardWillShow();
}

void HostTextFields::KeyboardWillShow() {
    const float keyboardTop = screenHeight_ - keyboardHeight_;
    for (const Field& field : fields_) {
        const float bottom = field.frame.y + field.frame.height + kKeyboardMarginPixels / scale_;
        if (bottom > keyboardTop) viewMovedUp_ = bottom - keyboardTop;
    }
}

void HostTextFields::EndEditing() {
    const Field* field = FindField(editing_);
    const int32_t id = editing_;
    editing_ = 0;
    viewMovedUp_ = 0.0f;
    if (!field || !field->callback) return;
    // Copied first: the callback may open or close fields.
    const kelo::TextInputCallback callback = field->callback;
    void* userData = field->userData;
    callback(userData, id);
}

bool HostTextFields::Type(const char* utf8) {
    Field* field = FindField(editing_);
    if (!field) return false;
    if (utf8 && IsValidUtf8(utf8)) field->text += utf8;
    return true;
}

bool HostTextFields::Backspace() {
    Field* field = FindField(editing_);
    if (!field) return false;
    std::string& text = field->text;
    // One code point: the continuation bytes, then their lead.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
    return true;
}

bool HostTextFields::Return() {
    if (!FindField(editing_)) return false;
    EndEditing();
    return true;
}

int32_t HostTextFields::FieldAt(float x, float y) const {
    const float px = x / scale_, py = y / scale_ + viewMovedUp_;
    // The last opened lies on top.
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
        const TextFieldFrame& f = it->frame;
        if (px >= f.x && px < f.x + f.width && py >= f.y && py < f.y + f.height) return it->id;
    }
    return 0;
}
