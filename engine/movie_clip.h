#pragma once
// Movie clips: the display item of a movie-clip symbol, owning the scenes of its timeline and playing them frame by
// frame; and the movie instance, a clip that shows a whole movie file.
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/depth_list.h"
#include "engine/engine_std_alloc.h"
#include "engine/geometry.h"
#include "engine/input_events.h"
#include "engine/movie_data.h"
#include "engine/tree_shape.h"

namespace kelo {

class ISymbol;
class TileLayer;
class TileMap;
class TreeItemLayer;
class TreeItemRoot;
class TreeItemScene;

// Frame position and timing of a clip (engine allocator, owned by the clip).
struct PlayState : KeloObject {
    double frame = 0.0;       // current position, 0-based, may be fractional
    double nextFrame = 1.0;   // position the next step moves to
    double step = 1.0;        // frames per update, recomputed on every Advance
    double frameSpeed = 1.0;  // multiplier set by scripts
    int32_t sceneIndex = 0;   // current scene = scenes[index mod count]
    uint8_t jumped = 0;       // set by a jump during an Advance
    uint8_t playing = 1;
    int32_t startFrame = 0;    // the frame a clip with play flag 2 stays on
    uint32_t playFlags = 0;    // SymbolPlayFlags
    double accumulator = 0.0;  // frames of time not yet stepped

    void Reset() { *this = PlayState(); }
};

// One frame step; `ended` is set when the position passed the end. Returns true when the accumulator is spent.
bool StepFrame(PlayState* state, bool& ended, int32_t totalFrames);

// Scripts run in the middle of tree operations and walks and may remove, clear, move or re-symbol the very items
// being worked on, or start the same operation again. One rule keeps every caller on the stack safe:
// - nothing of the tree is freed while a TreeWalk is alive: every operation and walk that calls out to a script
//   holds one, and so do the player's dispatches of handlers outside the tree walk; DestroyTreeItem queues the item
//   and the outermost walk frees the queue when it ends;
// - an item an operation takes out for deletion is marked first (TakeForDeletion), before its Leave runs any
//   handler: from then on no operation links, enters or removes it again, so it is freed exactly once and never
//   while it is linked anywhere;
// - after every call out an operation re-reads what it works on (lists, `live`, the marks) and finishes on what is
//   left; a Leave always runs to its end;
// - script methods read all their arguments (whose metamethods may run any of this) before they take their item;
// - an allocation of Lua memory is a call out too (the collector may run a finaliser, which may do anything a script
//   can): a string argument given as a number is converted before the item is taken, an object is made with every
//   allocation before its first set into the owner's table, and Enter reads the item again once its object is made.
// A TreeWalk is held only around calls that cannot raise (handlers are called protected); should a Lua error cross
// one all the same, the walk that encloses it puts the depth back when it ends.
class TreeWalk {
public:
    TreeWalk();
    ~TreeWalk();  // the outermost walk deletes what was deferred
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    static bool Active();
    // For the host's frame entry, which no walk ever encloses: a depth left up by a Lua error that jumped past a
    // walk with no other around it (from a script run outside the tree) is put back, and what it deferred is freed.
    static void Settle();

private:
    int outer_;  // the depth this walk found
};

// Marks the item as taken for deletion. False when it already is (another operation on the stack is removing it,
// and that one finishes the removal). Null gives false.
bool TakeForDeletion(TreeItem* item);

// Deletes the item now, or at the end of the outermost walk when one is under way. An item already handed over is
// left alone, so two operations that both end up deleting the same item free it once. Null does nothing.
void DestroyTreeItem(TreeItem* item);

class TreeItemMovieClip : public TreeItemShapeSymbol {
public:
    // The shape construction over a Symbol element, then the fields at their initial values; no scenes.
    TreeItemMovieClip(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);
    ~TreeItemMovieClip() override;  // play state, scenes, list cells (children are deleted by Leave or Clear)

    void Event(uint32_t type, uint32_t flags, double time) override;             // slot 2
    TreeItemShape* Clone() override;                                             // slot 3
    void UpdateTransform() override;                                             // slot 4
    void Render(uint32_t pass, IRenderer* renderer, const Rect& view) override;  // slot 5
    bool HitTest(Point& point) override;                                         // slot 6
    virtual void MouseEvent(TouchEvent& event);                                  // slot 7
    virtual void KeyEvent(kelo::KeyEvent& event);                                // slot 8
    virtual void Accelerate(AccelEvent& event);                                  // slot 9

    // Resets the play state and appends one new scene per timeline.
    void BuildScenes(Timeline* const* timelines, size_t count);
    // Takes every scene out of the clip and deletes it (deferred while a walk is under way). The caller sends the
    // scenes Leave first when the clip is live.
    void DiscardScenes();
    // The working element as a Symbol element, or null when it is not one.
    const ElementSymbol* SymbolElement() const;
    // scenes[sceneIndex mod count], or null without scenes.
    TreeItemScene* CurrentScene() const;

    // Display list: ascending depth, a new item after every item of lower or equal depth.
    void InsertByDepth(TreeItemShape* item);
    // The child into the display list and the input list by depth.
    void InsertChildClip(TreeItemMovieClip* child);
    // Takes the item out of the display list (and, for a clip, the input list); absent items are ignored.
    void RemoveFromDisplayList(TreeItemShape* item);

    // Advance or another event to the child-clip registry; marked clips are taken out and removed.
    void AdvanceChildren(uint32_t type, uint32_t flags, double time);
    // Leave (a clip with its own message filter, anything else with this clip's), unlink from the run-time children
    // and the child-clip registry, delete (deferred while a walk is under way). Items that are not run-time children
    // of this clip are left alone (false).
    bool RemoveSound(TreeItem* item);
    // Deletes the drawing items.
    void ClearCanvas();

    // Tree operations (tree_operations*.cpp). The creators that join enter and load the new child with the
    // clip's object on the top of the stack; names keep at most 31 characters. AttachChild takes a detached item
    // (DetachFromOwner) and refuses one still linked elsewhere, the clip itself and its owners; an item from another
    // movie is adopted by this clip's movie (TreeItemMovie::AdoptItem).
    void AttachChild(TreeItemShape* item);
    TreeItemMovieClip* CreateEmptyMovieClip(const char* name);
    TreeItemShapeImage* AddShapeImage(const char* name);
    TreeItemShapeObject* CreateObject(int32_t ref, const char* name);
    // Linked as a run-time child but neither entered nor loaded; null for a null, font or unknown symbol.
    TreeItem* AddSymbol(ISymbol* symbol, const char* name);
    // The first symbol of the movie's table whose record id is the key.
    TreeItem* AddSymbolWithKey(uint32_t key, const char* name);
    TreeItemShapeLabel* AddLabel(const char* font, const char* text, int32_t fontSize, uint8_t align, const char* name,
                                 float width, float height);
    // Null (and the clip unchanged) when the movie cannot be loaded.
    TreeItemMovie* AddMovie(const char* fileName, const char* name, bool unique);
    // A run-time child clip: cleared, then deleted at once in sprite mode, else unbound and marked for the
    // owner's next Advance. The owner's object must be on the top of the stack.
    void Remove();
    // Every run-time child except marked clips, and the drawing items.
    void Clear();
    // Drawing items at the pen; the pen does not move.
    void LineTo(LuaStackRef points);
    void LineTo(const std::vector<Point>& points);  // points read before (ReadPointArray)
    void Circle(float radius, float factor);
    void Triangle(float x1, float y1, float x2, float y2);
    void Rectangle(float width, float height);
    // The item shows the symbol of that name when it has the same type. For a clip, its owner's object must be on
    // the top of the stack.
    static void ChangeSymbol(TreeItemShape* item, const char* name);
    void ChangeSymbolAll(const char* oldName, const char* newName);
    // Moves the item within the display / input list after its depth changed.
    void ReorderChild(TreeItemShape* item, bool increased);
    void ReorderInputChild(TreeItemShape* item, bool increased);
    // True when the clip is this one or one of its owners.
    bool IsSelfOrOwner(const TreeItemMovieClip* clip) const;

    // Queries (shape_data.cpp). Entries of the current scene's layers (every layer for a null or empty name) at
    // the 0-based frame, appended to the table on the top of the stack; the children's objects in depth order.
    void GetShapeData(lua_State* L, const char* layerName, int32_t frame);
    void GetShapeList(lua_State* L, int objectIndex);

    // Jumps to frame number n (1-based); a label jump goes to the start of the current scene's first frame item
    // whose first keyframe carries the label (nothing when none does). run: the clip advances at once, without
    // onEnterFrame; its owner's object must then be on the top of the stack.
    void GotoAndPlay(bool run, float frame);
    void GotoAndStop(bool run, float frame);
    void GotoAndPlayLabel(const char* label, bool run);
    void GotoAndStopLabel(const char* label, bool run);

    // Repeats of one Advance after jumps (a clip that jumps on every step would otherwise never finish), and frame
    // steps of one update (a huge frame speed would otherwise step for ever).
    static constexpr int kMaxAdvanceRepeats = 16;
    static constexpr int kMaxFrameSteps = 4096;

    // Symbol of the item's movie by name (exact, or ".../name"), through the movie's cache; null for none.
    static ISymbol* FindSymbol(TreeItem* item, const char* name);

    // Tile map (movie_clip_tile_map.cpp): made on first use; null only when it cannot be allocated.
    TileMap* GetTileMap();
    // The map's current layer, a new one (depth 0, pass 0) when there is none.
    TileLayer* GetCurrentTileLayer();
    // Map geometry; on success the clip's local rectangle becomes the map's and the transform is updated.
    bool SetMapSize(int64_t columns, int64_t rows, int32_t cellWidth, int32_t cellHeight, int32_t rowPitch,
                    int32_t stagger);

    // Input state (movie_clip_input.cpp). On: when the clip holds no capture, the count of the clip and of every
    // owner up to the root rises by 1; off: when it holds one, they all fall by 1.
    void SetMouseCapture(bool on);
    // Pointer slot n mod 4 (negative numbers wrap too) in the clip's space: the stored position, or with refresh
    // the owner's stored position (the pointer table's without owner) through the inverse matrix, stored.
    Point GetMousePos(int64_t n, bool refresh);
    // Down flag of pointer slot n; false outside 0-3.
    bool GetMouseDown(int64_t n);
    // Key map flag; false outside 0-255.
    bool GetKeyDown(int64_t key);

    PlayState* playState;
    EngineVector<TreeItemScene*> scenes;
    DepthList<TreeItem> children;                 // run-time children in the order made, owned
    EngineVector<TreeItemMovieClip*> childClips;  // the run-time children that are clips, for Advance
    int32_t mouseCaptureCount = 0;
    uint8_t eventCapture = 0;
    Point pointerPositions[4];
    DepthList<TreeItemShape> displayList;    // entered display items, ascending depth
    DepthList<TreeItemMovieClip> inputList;  // entered child clips, ascending depth
    Point penPosition;
    float lineWidth = 1.0f;
    uint32_t lineColor = 0xFFFFFFFFu;
    EngineVector<TreeItemShape*> drawingItems;  // owned, drawn but never entered
    // The inverse of the local matrix, computed on first use after a transform update: setters called in a loop
    // pay for it only when the pointer or the render reads it.
    const float* InverseMatrix();
    Point cameraScale{1.0f, 1.0f};
    float cameraRotation = 0.0f;  // radians
    Point cameraTranslation;
    uint8_t cameraDirty = 0;
    uint8_t cameraActive = 0;
    float cameraMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Point viewportScale{1.0f, 1.0f};
    float viewportRotation = 0.0f;  // radians
    Point viewportTranslation;
    uint8_t viewportDirty = 0;
    uint8_t viewportActive = 0;
    float viewportMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint32_t soundEnableMask = 0xFFFFFFFFu;
    uint8_t inputEnabled = 1;
    uint32_t messageFilter = 0;  // OR-ed into event flags; bit 32 fixes the bounds
    uint8_t spriteMode = 0;      // 1: no advance; children are removed at once
    uint8_t worldParent = 0;
    TreeItemMovieClip* worldClip = nullptr;  // set while drawing
    // The local state combined with the owner's, under concatStateId: made by each draw of the clip and read by its
    // items' draws (their owner's state, and the world clip's).
    RenderState concatState;
    TileMap* tileMap = nullptr;              // owned
    uint8_t live = 0;                        // between Enter and Leave
    // 1 while its Leave takes its children and scenes away (their handlers run meanwhile): it enters no sooner than
    // that Leave has ended, so what the Leave takes away is never entered again.
    uint8_t leaving = 0;
    // What items below draw past their bounds (a skeleton's pose), in the clip's own space, while valid is 1: grown
    // like the local rectangle (GrowClipDrawnExtent), dropped on Enter, and read only by culling.
    Rect drawnExtent;
    uint8_t drawnExtentValid = 0;

private:
    float inverseMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint8_t inverseDirty = 0;

    void Enter(uint32_t flags, double time);
    void Leave(uint32_t flags);
    void Load(uint32_t flags);
    void Align(uint32_t flags);
    void Advance(uint32_t flags);
    void Jump(bool run, double target, bool play);
    // Registers the entered clip where Advance reaches it: its parent frame, or its owner's child-clip registry.
    void Register();
    void Unregister();
};

// Takes an entered item out of its owner: Leave with the flags (the item's object, in the table on the top of the
// stack, is dropped), then out of the owner's run-time children and child-clip registry and, for an item placed
// by a frame, out of the frame's lists. The working instance name is kept. False for an item without an owner (the
// root), with nothing done, and for one that a handler of its Leave entered or linked again: it stays where that put
// it, and the caller must neither attach nor delete it.
bool DetachFromOwner(TreeItemShape* item, uint32_t flags);

// Segments of a circle drawn with that radius and factor: (radius / 8 + 16) x factor (1 when not positive),
// truncated, kept within 1 .. 4096.
int64_t CircleSegments(float radius, float factor);

// Shape-data entries of the layer's keyframe covering the 0-based frame, appended to the table on the top of the
// stack (shape_data.cpp).
void PushFrameShapeData(const TreeItemLayer* layer, lua_State* L, int32_t frame);

// A clip that is its own movie.
class TreeItemMovie : public TreeItemMovieClip {
public:
    static constexpr size_t kCacheSlots = 1024;

    struct CacheSlot {
        std::string name;
        ISymbol* symbol = nullptr;
        size_t index = 0;  // where the symbol stood in the movie's symbol table; checked on every hit
    };

    // movie = itself; root = the owner's movie's root (null without owner).
    TreeItemMovie(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source);
    ~TreeItemMovie() override;

    void Event(uint32_t type, uint32_t flags, double time) override;

    // unique: a private entry in the movie manager; otherwise shared by name. The previous handle is released.
    void LoadMovie(const char* fileName, bool unique);
    // Builds the scenes of the movie, then Enter and Load; false when the movie cannot be loaded.
    bool Start();

    static size_t CacheSlotOf(const char* name);
    // A hit only while the cached symbol is still in the movie's symbol table: a symbol deleted since is never
    // handed out (its slot is emptied).
    ISymbol* CacheLookup(const char* name);
    void CacheInsert(const char* name, ISymbol* symbol);
    void CacheRemove(const char* name);
    void CacheReset();

    // The data of the movie handle (loaded on first use); null when there is none.
    MovieData* GetMovieData() const;

    // Symbol library (movie_library.cpp): edits of the movie data's symbol list, which every instance of the same
    // movie shares. Positions are 0-based except the result of AddSymbolToLibrary and the argument of
    // DelSymbolFromLibrary (1-based). A symbol that leaves the list is kept alive with the data (MovieData::retired)
    // so that no item, timeline or cache still showing it is left with a deleted one.
    //
    // An image ("png") or sound ("wav", "mp3") symbol loaded from the file, appended under the name (63 characters
    // kept) with the next free id; the position of a symbol already of that name; 0 for another kind of file or a
    // failed load (or acquisition, when asked for).
    uint32_t AddSymbolToLibrary(const char* name, const char* fileName, bool acquire);
    bool DelSymbolFromLibrary(uint32_t position);
    // The first symbol whose id is the key reloads from the file: a png only into an image symbol, a wav or mp3
    // only into a sound symbol (any other pairing is refused with nothing changed); any other extension just
    // acquires it. A failed load takes the symbol out of the list.
    bool ChangeSymbolFromLibrary(uint32_t key, const char* fileName);
    // A movie-clip symbol copied (timeline deep, record with the new name and the next free id) and appended.
    bool DuplicateSymbol(const char* name, const char* newName);
    bool ChangeChildSymbol(const char* clipName, const char* oldName, const char* newName);
    // Null outside the list.
    const ISymbol* GetSymbolFromLibrary(uint32_t index) const;
    // Exact name (no path-suffix rule, unlike FindSymbol); -1 when absent.
    int32_t GetSymbolIdx(const char* name) const;
    uint32_t GetSymbolCount() const;
    bool AcquireSymbol(uint32_t index);
    bool InvalidateSymbol(uint32_t index);
    // Acquires from `first` on until `seconds` of wall-clock time have passed (at least one symbol), logging each;
    // the number acquired, 0 when first is outside the list.
    uint32_t AcquireSymbolsInTime(uint32_t first, double seconds);
    // Every symbol matching a prefix of the comma-separated include list (any symbol when it has no pieces) and
    // none of the exclude list.
    void ReloadSymbols(const char* include, const char* exclude);
    void InvalidateSymbols(const char* include, const char* exclude);

    // Re-homes an item that a script moves here from another movie instance: the item and what it builds from now
    // on belong to this movie, and this movie keeps the other movie's data (whose symbols and timelines the item
    // shows), and every movie's data that one kept for items moved into it, alive until it goes itself.
    // AttachChild calls it for every item that joins a clip of this movie.
    void AdoptItem(TreeItem* item);
    // This movie keeps the data of `from`, and every movie's data that one keeps, alive until it goes itself: for
    // an item that joins this movie showing timelines or symbols of `from` (moved in, or a copy of an instance).
    void KeepDataOf(const TreeItemMovie* from);

    TreeItemRoot* root = nullptr;
    uint32_t movieHandle = 0;  // movie-manager handle, 0 = none
    EngineVector<uint32_t> adoptedMovies;  // handles held for items moved in from other movies
    int32_t objectRef = 0;     // registry reference of its own Lua object
    CacheSlot cache[kCacheSlots];
};

// The item as a clip: dynamic_cast's answer, which a script's clip methods and every removal ask for. A movie (the
// root among them) is its own movie, and image symbols and plain clips are told by their exact class: only the
// other classes walk the hierarchy.
inline TreeItemMovieClip* AsMovieClip(TreeItem* item) {
    if (!item) return nullptr;
    if (item->movie == item) return item->movie;
    const std::type_info& kind = typeid(*item);
    if (kind == typeid(TreeItemShapeSymbol)) return nullptr;
    if (kind == typeid(TreeItemMovieClip)) return static_cast<TreeItemMovieClip*>(item);
    return dynamic_cast<TreeItemMovieClip*>(item);
}

template <>
struct ScriptCast<TreeItemMovieClip> {
    static TreeItemMovieClip* From(TreeItem* item) { return AsMovieClip(item); }
};

}  // namespace kelo
