// Methods of image shapes: their texture and their CPU pixel buffers.
#include <algorithm>
#include <cstdint>

#include "engine/stack_blur.h"
#include "engine/tree_shape.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

uint32_t SwapRedBlue(uint32_t argb) { return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16); }

int SetImage(lua_State* L, TreeItemShapeImage& self) {
    return pushBool(L, self.SetImage(getString(L, 2), getBool(L, 3) != 0));
}

int NewImage(lua_State* L, TreeItemShapeImage& self) { return pushBool(L, self.NewImage(getInt(L, 2), getInt(L, 3))); }

int FillBuffer(lua_State* L, TreeItemShapeImage& self) {
    self.FillBuffer(getInt(L, 2), getInt(L, 3), getInt(L, 4), getInt(L, 5), uint32_t(getInt(L, 6)), getInt(L, 7));
    return 0;
}

int DotBuffer(lua_State* L, TreeItemShapeImage& self) {
    const int32_t x = getInt(L, 2), y = getInt(L, 3);
    uint32_t* buffer = self.Buffer(getInt(L, 5));
    if (!buffer || x < 0 || y < 0 || x >= self.width || y >= self.height) return 0;
    buffer[size_t(y) * size_t(self.width) + size_t(x)] = SwapRedBlue(uint32_t(getInt(L, 4)));
    return 0;
}

int DotBuffers(lua_State* L, TreeItemShapeImage& self) {
    self.DotBuffers(L, 2, uint32_t(getInt(L, 3)), getInt(L, 4));
    return 0;
}

int GaussianBlur(lua_State* L, TreeItemShapeImage& self) {
    return pushInt(
        L,
        self.GaussianBlur(getInt(L, 2), getInt(L, 3), getInt(L, 4), getInt(L, 5), getInt(L, 6), getInt(L, 7)) ? 1 : 0);
}

// The region is clipped to the buffers before the blur sees it.
int StackBlur(lua_State* L, TreeItemShapeImage& self) {
    const int32_t radius = getInt(L, 6);
    uint32_t* a = self.Buffer(getInt(L, 7));
    uint32_t* b = self.Buffer(getInt(L, 8));
    if (radius < kStackBlurMinRadius || radius > kStackBlurMaxRadius || !a || !b) return pushInt(L, 0);
    const TreeItemShapeImage::PixelSpan s =
        self.ClipSizedToBuffers(getInt(L, 2), getInt(L, 3), getInt(L, 4), getInt(L, 5));
    if (!s.Empty()) {
        const size_t first = size_t(s.y0) * size_t(self.width) + size_t(s.x0);
        kelo::StackBlur(reinterpret_cast<const uint8_t*>(a + first), reinterpret_cast<uint8_t*>(b + first), s.Width(),
                        s.Height(), self.width * 4, radius);
    }
    return pushInt(L, 1);
}

int AddBuffer(lua_State* L, TreeItemShapeImage& self) {
    return pushInt(L, self.AddBuffer(getInt(L, 2), uint32_t(getInt(L, 3))));
}

int CaptureBuffer(lua_State* L, TreeItemShapeImage& self) { return pushInt(L, self.CaptureBuffer(getInt(L, 2))); }

int SwapBuffer(lua_State* L, TreeItemShapeImage& self) {
    return pushInt(L, self.SwapBuffer(getInt(L, 2), getInt(L, 3)) ? 1 : 0);
}

int MergeBuffer(lua_State* L, TreeItemShapeImage& self) {
    return pushBool(L, self.MergeBuffer(getInt(L, 2), getInt(L, 3), getInt(L, 4), getInt(L, 5), getInt(L, 6),
                                        getInt(L, 7), getInt(L, 8), getInt(L, 9)));
}

int DrawBuffer(lua_State* L, TreeItemShapeImage& self) {
    return pushBool(
        L, self.DrawBuffer(getInt(L, 2), getInt(L, 3), getInt(L, 4), getInt(L, 5), getInt(L, 6), getInt(L, 7)));
}

int DrawMaskBuffer(lua_State* L, TreeItemShapeImage& self) {
    return pushBool(
        L, self.DrawMaskBuffer(getInt(L, 2), getInt(L, 3), getInt(L, 4), getInt(L, 5), getInt(L, 6), getInt(L, 7)));
}

int MakeImage(lua_State* L, TreeItemShapeImage& self) { return pushBool(L, self.MakeImage(getInt(L, 2))); }

}  // namespace

const luaL_Reg kImageMethods[] = {
    {"SetImage", MethodStringsFirst<TreeItemShapeImage, SetImage, 2>},
    {"NewImage", Method<TreeItemShapeImage, NewImage>},
    {"FillBuffer", Method<TreeItemShapeImage, FillBuffer>},
    {"DotBuffer", Method<TreeItemShapeImage, DotBuffer>},
    {"DotBuffers", Method<TreeItemShapeImage, DotBuffers>},
    {"GaussianBlur", Method<TreeItemShapeImage, GaussianBlur>},
    {"StackBlur", Method<TreeItemShapeImage, StackBlur>},
    {"AddBuffer", Method<TreeItemShapeImage, AddBuffer>},
    {"CaptureBuffer", Method<TreeItemShapeImage, CaptureBuffer>},
    {"SwapBuffer", Method<TreeItemShapeImage, SwapBuffer>},
    {"MergeBuffer", Method<TreeItemShapeImage, MergeBuffer>},
    {"DrawBuffer", Method<TreeItemShapeImage, DrawBuffer>},
    {"DrawMaskBuffer", Method<TreeItemShapeImage, DrawMaskBuffer>},
    {"MakeImage", Method<TreeItemShapeImage, MakeImage>},
    {nullptr, nullptr},
};

}  // namespace kelo
