#include "engine/player.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/context.h"
#include "engine/frame_draw.h"
#include "engine/log_problem.h"
#include "engine/movie_data.h"
#include "engine/movie_clip.h"
#include "engine/movie_manager.h"
#include "engine/tree_root.h"
#include "lua/lua_object.h"
#include "lua/lua_state.h"
#include "lua/lua_tracked_box.h"

namespace kelo {

namespace {

constexpr char kRootName[] = "game";

bool SamePoint(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// Objects a script made and dropped without Release live until the state closes, however many there are: the
// diagnostics count them by kind as it does.
void NoteNeverReleased(lua_State* L) {
    std::string counts;
    for (const auto& [kind, n] : CountHeldObjects(L))
        counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + kind + (n == 1 ? "" : "s");
    if (!counts.empty()) LogNoteOnce("never released, freed as the script state closes: %s", counts.c_str());
}

// The global `player`: a table with the registered "player" metatable whose `this` holds the player.
void SetPlayerGlobal(lua_State* L, CKeloPlayer* player) {
    lua_newtable(L);
    luaL_getmetatable(L, "player");
    if (lua_istable(L, -1)) {
        lua_setmetatable(L, -2);
    } else {
        lua_pop(L, 1);
    }
    pushThis(L, player);
    lua_setfield(L, -2, "this");
    lua_setglobal(L, "player");
}

TreeItemRoot* NewRoot(lua_State* L) {
    ElementHolder holder;
    auto* element = reinterpret_cast<ElementSymbol*>(NewElement(kTagSymbol));
    if (element) {
        element->x = element->y = 0.0f;
        element->scaleX = element->scaleY = 1.0f;
        element->color = 0xFFFFFFFFu;
        element->symbol = nullptr;
        element->firstFrame = 1;
    }
    holder.element = element;
    auto* root = new TreeItemRoot(&holder, L);
    if (root->working.element) {
        std::memset(root->working.element->name, 0, sizeof(root->working.element->name));
        std::memcpy(root->working.element->name, kRootName, sizeof(kRootName));
    }
    return root;
}

}  // namespace

CKeloPlayer::CKeloPlayer(lua_State* state) {
    lua_State* L = state;
    if (L) SetPlayerGlobal(L, this);
    root = NewRoot(L);
}

CKeloPlayer::~CKeloPlayer() {
    lua_State* L = root ? root->luaState : nullptr;
    if (L) {
        // The host's hooks went with the derived object: handlers run by the Leave below (onUnload tracing, say)
        // must find no player rather than call into it. A raw read: no protected call encloses the destructor,
        // where a strict globals table would raise for a game that cleared `player`.
        lua_pushglobaltable(L);
        lua_pushliteral(L, "player");
        lua_rawget(L, -2);
        lua_remove(L, -2);
        clearThis(L, -1);
        lua_pop(L, 1);
    }
    FrameDraw::Settle();
    if (root) {
        root->Event(kEventLeave, 0, 0.0);
        delete root;
        root = nullptr;
    }
    if (L) NoteNeverReleased(L);
    CloseLuaState(L);
}

void CKeloPlayer::OnCanvasFitted(const Point&, const Rect&, const Rect&) {}

lua_State* CKeloPlayer::GetLuaState() const { return root ? root->luaState : nullptr; }

void CKeloPlayer::AddScriptPath(const char* directory) {
    if (lua_State* L = GetLuaState()) AppendPackagePath(L, directory);
}

bool CKeloPlayer::LoadMovie(const char* fileName) {
    totalTime = 0.0;
    accumulator = 0.0;
    if (!root) return false;
    root->LoadMovie(fileName, false);
    return root->movieHandle != 0;
}

bool CKeloPlayer::Start() { return root && root->Start(); }

MovieData* CKeloPlayer::GetMovieData() {
    if (!root || !root->movieHandle) return nullptr;
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    return movies ? movies->Get(root->movieHandle) : nullptr;
}

void CKeloPlayer::SetBackSize(float width, float height) {
    if (MovieData* data = GetMovieData()) {
        data->header.canvasWidth = width;
        data->header.canvasHeight = height;
    }
}

void CKeloPlayer::Draw(IRenderer* renderer) {
    if (!root || !renderer) return;
    Rect view = root->canvasRect;
    if (view.width <= 0.0f || view.height <= 0.0f) {
        view = Rect();
        if (IContext* context = GetContext()) context->GetScreenSize(view.width, view.height);
    }
    // What scripts free while the frame is drawn waits until the host has flushed it (the next frame entry).
    FrameDraw draw;
    root->Render(0, renderer, view);
}

void CKeloPlayer::SetViewport(const Point& scale, float rotation, const Point& translation) {
    if (!root) return;
    bool changed = false;
    if (!SamePoint(root->viewportScale, scale)) {
        root->viewportScale = scale;
        changed = true;
    }
    if (root->viewportRotation != rotation) {
        root->viewportRotation = rotation;
        changed = true;
    }
    if (!SamePoint(root->viewportTranslation, translation)) {
        root->viewportTranslation = translation;
        changed = true;
    }
    if (changed) {
        root->viewportDirty = 1;
        root->UpdateTransform();
    }
}

void CKeloPlayer::SetCanvasRect(const Rect& rect) {
    if (!root || SameRect(root->canvasRect, rect)) return;
    root->canvasRect = rect;
    if (!root->scenes.empty()) root->Event(kEventAlign, 0, 0.0);
}

void CKeloPlayer::SetUIScale(const Point& scale) {
    IContext* context = GetContext();
    MovieData* data = GetMovieData();
    if (!context || !data || !root) return;
    if (SamePoint(context->GetTouchScale(), scale)) return;
    context->SetTouchScale(scale);
    float width = 0.0f, height = 0.0f;
    context->GetScreenSize(width, height);
    const MovieHeader& header = data->header;
    const Rect canvas{header.canvasX, header.canvasY, header.canvasWidth, header.canvasHeight};
    const Rect fitted = context->FitCanvas(canvas, header.fitMode);
    // An empty fitted rectangle has no scale; the viewport keeps its last value.
    if (!(fitted.width > 0.0f) || !(fitted.height > 0.0f)) return;
    const Point k{width / fitted.width, height / fitted.height};
    OnCanvasFitted(k, fitted, canvas);
    SetViewport(Point{k.x, -k.y}, 0.0f, Point{-fitted.x * k.x, height - fitted.y * k.y});
    SetCanvasRect(Rect{0.0f, 0.0f, width, height});
    if (!root->scenes.empty()) root->Event(kEventAlign, 0, 0.0);
}

bool CKeloPlayer::Update(double elapsed) {
    TreeWalk::Settle();
    FrameDraw::Settle();
    MovieData* data = GetMovieData();
    if (!data || !root) return false;
    const float fps = data->header.frameRate;
    // A frame rate of 0 (a script's SetFps(0), a damaged header) or beyond float range has no step: the movie
    // holds still instead of dividing by zero or stepping forever.
    if (!(fps > 0.0f) || !std::isfinite(fps)) return false;
    const double step = static_cast<double>(1.0f / fps);
    if (!(step > 0.0)) return false;

    // The accumulator stays within one step of zero; a frame rate changed since the last update could leave it
    // many (tiny) steps away.
    if (accumulator > step) accumulator = step;
    if (accumulator < -step) accumulator = -step;

    double add = playSpeed * std::fmin(elapsed, 2.0 * step);
    if (!std::isfinite(add)) add = 0.0;
    // However high the play speed, one update takes a bounded number of steps: time beyond them is dropped, as the
    // clamp of dt drops a stall (an accumulator far past the step would not even shrink as steps are taken off).
    add = std::fmin(add, kMaxStepsPerUpdate * step);
    totalTime += add;
    accumulator += add;
    if (accumulator < 0.0) {
        if (accumulator < -step) accumulator = -step;
        return false;
    }
    double sum = 0.0;
    do {
        accumulator -= step;
        sum += step;
    } while (accumulator >= step);

    root->deltaTime = sum;
    root->Event(kEventAdvance, 0, root->playState ? root->playState->frame : 0.0);

    DrainTouches();
    DrainKeys();
    DrainAccelerometer();
    if (!root->textQueue.empty()) root->DispatchTextInput();
    root->DispatchCommands();
    return true;
}

}  // namespace kelo
