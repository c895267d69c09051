#include "platform/host/host_input.h"

#include "platform/host/engine_services.h"
#include "platform/host/halvorn_app_delegate.h"
#include "platform/host/my_context.h"
#include "platform/host/text_fields.h"
#include "platform/host/hello_world.h"
#include "platform/host/my_player.h"

#include <SDL.h>

#include <cmath>

namespace {

HelloWorld* Layer() { return HelloWorld::SharedLayer(); }

void WindowSize(float* w, float* h) {
    int iw = 0, ih = 0;
    if (SDL_Window* window = HostDirector::Shared().Window()) SDL_GetWindowSize(window, &iw, &ih);
    *w = float(iw);
    *h = float(ih);
}

}  // namespace

int32_t HostInputMapper::KeyCode(int32_t sym, int32_t scancode) {
    if (sym >= 0 && sym < 128) return sym;
    if (scancode >= 0 && scancode < 256) return scancode;
    return -1;
}

int HostInputMapper::FingerSlot(int64_t touchId, int64_t fingerId, bool take) {
    for (int i = 0; i < kFingerSlots; ++i)
        if (fingers_[i].used && fingers_[i].touchId == touchId && fingers_[i].fingerId == fingerId) return i;
    if (!take) return -1;
    for (int i = 0; i < kFingerSlots; ++i) {
        if (!fingers_[i].used) {
            fingers_[i] = Finger{true, touchId, fingerId};
            return i;
        }
    }
    return -1;
}

void HostInputMapper::ReleaseFinger(int slot) {
    if (slot >= 0 && slot < kFingerSlots) fingers_[slot] = Finger{};
}

HostTextFields* HostInputMapper::Fields() const {
    if (fields_) return fields_;
    CMyContext* context = HostContext();
    return context ? &context->TextFields() : nullptr;
}

float HostInputMapper::ViewShift() const {
    const HostTextFields* fields = Fields();
    return fields ? std::round(fields->ViewMovedUp() * fields->Scale()) : 0.0f;
}

void HostInputMapper::BeginTick() {
    HostTextFields* fields = Fields();
    if (!fields) return;
    fields->RunPendingFocus();
    const bool editing = fields->Editing() != 0;
    if (editing != textInputStarted_) {
        textInputStarted_ = editing;
        if (editing)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
}

bool HostInputMapper::TextFieldEvent(const SDL_Event& e) {
    HostTextFields* fields = Fields();
    if (!fields) return false;
    switch (e.type) {
        case SDL_TEXTINPUT:
            return fields->Type(e.text.text);
        case SDL_KEYDOWN: {
            if (fields->Editing() == 0) return false;
            const int32_t sym = e.key.keysym.sym;
            keysTaken_[sym] = true;
            if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_RETURN2)
                fields->Return();
            else if (sym == SDLK_BACKSPACE)
                fields->Backspace();
            return true;
        }
        case SDL_KEYUP:
            return keysTaken_.erase(e.key.keysym.sym) != 0;
        case SDL_MOUSEBUTTONDOWN: {
            if (pressOnField_) return true;
            if (e.button.which == SDL_TOUCH_MOUSEID || mouseButtons_ != 0) return false;
            const int32_t id = fields->FieldAt(float(e.button.x), float(e.button.y));
            if (id == 0) return false;
            pressOnField_ = true;
            fields->Focus(id);
            return true;
        }
        case SDL_MOUSEMOTION:
            return pressOnField_;
        case SDL_MOUSEBUTTONUP:
            if (!pressOnField_) return false;
            pressOnField_ = false;
            return true;
        default:
            return false;
    }
}

bool HostInputMapper::HandleEvent(const SDL_Event& e) {
    if (TextFieldEvent(e)) return true;
    HelloWorld* layer = Layer();
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    delegate_->ApplicationWillResignActive();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    delegate_->ApplicationDidBecomeActive();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!minimized_) {
                        minimized_ = true;
                        delegate_->ApplicationDidEnterBackground();
                    }
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    if (minimized_) {
                        minimized_ = false;
                        delegate_->ApplicationWillEnterForeground();
                    }
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    return false;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!layer || e.button.which == SDL_TOUCH_MOUSEID) break;  // fingers arrive as their own events
            const uint32_t bit = e.button.button < 32 ? 1u << e.button.button : 0u;
            const bool wasDown = mouseButtons_ != 0;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                mouseButtons_ |= bit;
            else
                mouseButtons_ &= ~bit;
            const HostTouch t{kMousePointerId, float(e.button.x), float(e.button.y) + ViewShift()};
            if (!wasDown && mouseButtons_ != 0) layer->TouchesBegan({t});
            if (wasDown && mouseButtons_ == 0) layer->TouchesEnded({t});
            break;
        }
        case SDL_MOUSEMOTION:
            if (layer && mouseButtons_ != 0 && e.motion.which != SDL_TOUCH_MOUSEID)
                layer->TouchesMoved({HostTouch{kMousePointerId, float(e.motion.x), float(e.motion.y) + ViewShift()}});
            break;
        case SDL_MOUSEWHEEL: {
            if (!layer || e.wheel.which == SDL_TOUCH_MOUSEID) break;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            float delta = float(e.wheel.y);
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            if (delta != 0.0f)
                layer->Wheel(HostTouch{kMousePointerId, float(x), float(y) + ViewShift()}, mouseButtons_ != 0, delta);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (!layer) break;
            const int slot = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (slot < 0) break;
            float w, h;
            WindowSize(&w, &h);
            const HostTouch t{kFirstFingerPointerId + slot, e.tfinger.x * w, e.tfinger.y * h + ViewShift()};
            if (e.type == SDL_FINGERDOWN) layer->TouchesBegan({t});
            if (e.type == SDL_FINGERMOTION) layer->TouchesMoved({t});
            if (e.type == SDL_FINGERUP) {
                layer->TouchesEnded({t});
                ReleaseFinger(slot);
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (!layer || e.key.repeat) break;
            const int32_t code = KeyCode(e.key.keysym.sym, e.key.keysym.scancode);
            if (code >= 0) layer->Key(code, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_APP_WILLENTERBACKGROUND:
            delegate_->ApplicationDidEnterBackground();
            break;
        case SDL_APP_WILLENTERFOREGROUND:
            delegate_->ApplicationWillEnterForeground();
            break;
        case SDL_APP_LOWMEMORY:
            delegate_->ApplicationDidReceiveMemoryWarning();
            break;
        case SDL_APP_TERMINATING:
            return false;
        default:
            break;
    }
    return true;
}

void HostInputMapper::Apply(const ScriptedInput& in) {
    HelloWorld* layer = Layer();
    MyPlayer* node = layer ? layer->Player() : nullptr;
    const HostTouch t{in.id, in.x, in.y + ViewShift()};
    switch (in.kind) {
        case ScriptedInput::kDown:
            if (layer) layer->TouchesBegan({t});
            scriptedDown_[in.id] = true;
            break;
        case ScriptedInput::kMove:
            if (layer) layer->TouchesMoved({t});
            break;
        case ScriptedInput::kUp:
            if (layer) layer->TouchesEnded({t});
            scriptedDown_.erase(in.id);
            break;
        case ScriptedInput::kWheel:
            if (layer) layer->Wheel(t, scriptedDown_.count(in.id) != 0, in.delta);
            break;
        case ScriptedInput::kKey:
            if (layer) layer->Key(in.id, in.down);
            break;
        case ScriptedInput::kText: {
            HostTextFields* fields = Fields();
            if (fields && fields->Find(in.id)) {
                // The result is the line's text, as for a field that is not open: it replaces what the field held.
                fields->Focus(in.id);
                fields->SetText(in.id, "");
                fields->Type(in.text.c_str());
                fields->Return();
            } else if (node) {
                node->OnTextInputResult(in.id, in.text.c_str());
            }
            break;
        }
        case ScriptedInput::kCommand:
            if (node)
                node->AddCommand(in.text.c_str(), in.args.size() > 0 ? in.args[0].c_str() : nullptr,
                                 in.args.size() > 1 ? in.args[1].c_str() : nullptr,
                                 in.args.size() > 2 ? in.args[2].c_str() : nullptr);
            break;
        case ScriptedInput::kBackground:
            delegate_->ApplicationDidEnterBackground();
            break;
        case ScriptedInput::kForeground:
            delegate_->ApplicationWillEnterForeground();
            break;
    }
}
