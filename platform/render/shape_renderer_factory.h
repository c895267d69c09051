#pragma once
// Which renderer draws an element: labels get their own label renderer, Lua objects shown by Object elements the
// renderer of their kind (skeleton or particle emitter), everything else the shared shape renderer. Main thread
// only.

#include "engine/shape_renderer.h"

namespace kelo {
struct ElementHolder;
}

// Makers of the renderers that carry state of their own; their subsystems install them. The object makers are
// called with the object's Lua value on top of the stack and must leave the stack as they found it.
using ShapeRendererMaker = kelo::IShapeRenderer* (*)(kelo::ElementHolder* holder);
struct ShapeRendererMakers {
    ShapeRendererMaker label = nullptr;     // without one, labels get the shared renderer (which draws no text)
    ShapeRendererMaker skeleton = nullptr;  // "spine.skeleton" objects
    ShapeRendererMaker particle = nullptr;  // "spine.particle" objects
};
void SetShapeRendererMakers(const ShapeRendererMakers& makers);
const ShapeRendererMakers& GetShapeRendererMakers();

// The factory of the platform context: null for an Object element whose Lua object is neither a skeleton nor a
// particle emitter (it draws nothing); the shared CMyShapeRenderer for the rest.
kelo::IShapeRenderer* NewPlatformShapeRenderer(kelo::ElementHolder* holder);
