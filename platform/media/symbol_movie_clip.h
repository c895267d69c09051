#pragma once
// The platform's movie-clip symbol: its body is a timeline, which the engine base reads, writes and measures. It
// holds no resource of its own, so it is always acquired and has nothing to invalidate.
#include "engine/symbol.h"

class CSymbolMovieClip : public kelo::CBaseSymbolMovieClip {
public:
    CSymbolMovieClip() = default;
    ~CSymbolMovieClip() override = default;
    bool Acquire() override { return true; }
    void Invalidate() override {}
};
