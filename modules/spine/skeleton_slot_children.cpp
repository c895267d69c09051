// Slot children: child skeletons and particle emitters kept in per-slot lists under string keys, updated by their
// skeleton's update and drawn after their slot. The child node classes come with the particle emitters; until
// then no slot ever holds a child, setChild makes none and the hooks below have nothing to walk.
#include "modules/spine/skeleton.h"

namespace spine {

int32_t Skeleton::SetChild(const char*, kelo::LuaStackRef) { return 0; }

int32_t Skeleton::FindChild(const char*, const char*) { return 0; }

int32_t Skeleton::DelChild(const char*, const char*) { return 0; }

void Skeleton::UpdateSlotChildren(float) {}

void Skeleton::DrawSlotChildren(int32_t, const kelo::RenderState&, const kelo::RenderState&, const float*,
                                kelo::IRenderer*, int32_t, int32_t) {}

void Skeleton::DeleteSlotChildren() { slotChildren_.clear(); }

}  // namespace spine
