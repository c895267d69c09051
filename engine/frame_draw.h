#pragma once
// What a frame's draw holds outlives the renderer's flush. The draw hands the renderer pointers that it reads only
// when it flushes, after the draw has returned (texture records, a skeleton data's index storage), and the draw walk
// holds the items and tile maps it is drawing. Scripts run in the middle of the draw (a label's first draw asks the
// global onFindLanguage) and may release or remove any of it. While a frame draw is open, whatever is freed goes
// through FreeAfterFlush and waits; the player frees it at its next frame entry (its next Update or Draw, or its
// end), when the host has flushed the frame.
namespace kelo {

class FrameDraw {
public:
    // Outside another frame draw, first frees what an earlier frame left waiting.
    FrameDraw();
    ~FrameDraw();
    FrameDraw(const FrameDraw&) = delete;
    FrameDraw& operator=(const FrameDraw&) = delete;

    // Whether a frame draw is under way. Inline: every deletion asks.
    static bool Open() { return depth_ > 0; }
    // free(object) now, or once the frame is flushed while a frame draw is open. A null object does nothing.
    static void FreeAfterFlush(void (*free)(void*), void* object);
    // For the player's frame entries, which no draw encloses: frees what waits (what that frees goes at once). A
    // depth left up by a Lua error that jumped past a draw is put back.
    static void Settle();

private:
    static inline int depth_ = 0;
};

}  // namespace kelo
