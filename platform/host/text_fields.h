#pragma once
// The host's native text fields: an edit box per field laid over the game, keyboard focus, the view moved up while
// the on-screen keyboard would cover a field, and the engine callback at every end of editing. Frames are in
// points with the origin at the top left (pixels = points x scale). Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/context.h"

struct TextFieldFrame {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

class HostTextFields {
public:
    struct Field {
        int32_t id = 0;
        TextFieldFrame frame;   // points
        float fontSize = 0.0f;  // points
        std::string text;
        bool secure = false;
        kelo::TextInputCallback callback = nullptr;
        void* userData = nullptr;
    };

    // Pixels per point, and the on-screen keyboard's height in points (0: the keyboard is a physical one and
    // never covers a field).
    void SetScale(float scale) { scale_ = scale > 0.0f ? scale : 1.0f; }
    float Scale() const { return scale_; }
    void SetKeyboardHeight(float points) { keyboardHeight_ = points > 0.0f ? points : 0.0f; }
    float KeyboardHeight() const { return keyboardHeight_; }

    // rect: screen pixels, origin at the bottom left, y the top edge; screenHeight in pixels. The field takes the
    // focus on the next RunPendingFocus. Ids start at 1 and are never reused. Text that is not valid UTF-8 opens
    // an empty field.
    int32_t Open(const kelo::Rect& rect, float screenHeight, const char* text, bool secure,
                 kelo::TextInputCallback callback, void* userData);
    // Ends editing first (the callback runs while the field is still listed), then removes the field.
    void Close(int32_t id);
    // Empty for an unknown id.
    std::string GetText(int32_t id) const;
    void SetText(int32_t id, const char* text);

    // Focus requests of fields opened since the last call.
    void RunPendingFocus();
    // Makes the field the one being edited; the one edited before ends its editing.
    void Focus(int32_t id);
    // Ends editing of the focused field: the view moves back, then the field's callback runs.
    void EndEditing();
    // Keyboard input to the focused field; false when no field is being edited.
    bool Type(const char* utf8);
    bool Backspace();
    bool Return();

    int32_t Editing() const { return editing_; }
    // How far the view is moved up, in points.
    float ViewMovedUp() const { return viewMovedUp_; }
    // The field under a point in window pixels (y down), with the view's move applied; 0 when none.
    int32_t FieldAt(float x, float y) const;
    const std::vector<Field>& Fields() const { return fields_; }
    const Field* Find(int32_t id) const;

private:
    Field* FindField(int32_t id);
    // Every open field checks whether the keyboard covers it; the last one that is covered sets the move.
    void KeyboardWillShow();

    std::vector<Field> fields_;
    std::vector<int32_t> pendingFocus_;
    int32_t lastId_ = 0;
    int32_t editing_ = 0;
    float scale_ = 1.0f;
    float keyboardHeight_ = 0.0f;
    float screenHeight_ = 0.0f;  // points, as of the last open
    float viewMovedUp_ = 0.0f;
};
