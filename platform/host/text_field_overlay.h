#pragma once
// The open text fields drawn over the game: a white box with a thin frame (blue while edited) and the field's text
// (dots for a secure field), in the frame's pixels (the frame moves with the view). The text uses the engine's FreeType
// font: until the game has loaded one, fields show as empty boxes. Main thread, GL context current.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/texture_record.h"

class HostTextFields;
class KeloRenderer;
struct FontEntry;

class TextFieldOverlay {
public:
    TextFieldOverlay() = default;
    ~TextFieldOverlay();
    TextFieldOverlay(const TextFieldOverlay&) = delete;
    TextFieldOverlay& operator=(const TextFieldOverlay&) = delete;

    // The framebuffer's size in pixels. Text textures of closed fields are let go.
    void Draw(KeloRenderer& renderer, const HostTextFields& fields, float frameWidth, float frameHeight);

private:
    struct Label {
        std::string text;
        int32_t fontPx = 0;
        float boxWidth = 0, boxHeight = 0;
        const FontEntry* font = nullptr;  // the engine's font when it was rendered
        TextureRecord record;
        float rect[4] = {0, 0, 0, 0};
        bool drawn = false;  // false: no font, or no ink
    };
    static void Free(Label& label);
    std::map<int32_t, Label> labels_;
};
