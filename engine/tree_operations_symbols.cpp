// Run-time children made from library symbols, and items that change the symbol they show.
#include <algorithm>
#include <lua.hpp>

#include "engine/bounds.h"
#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/symbol.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"
#include "engine/tree_sound.h"

namespace kelo {

namespace {

Timeline* TimelineOf(ISymbol* symbol) {
    auto* clip = dynamic_cast<CBaseSymbolMovieClip*>(symbol);
    return clip ? &clip->timeline : nullptr;
}

ElementSymbol* SymbolElementOf(TreeItemShape* item) {
    Element* e = item ? item->working.element : nullptr;
    if (!e || e->tag != kTagSymbol || e->length < sizeof(ElementSymbol)) return nullptr;
    return static_cast<ElementSymbol*>(e);
}

}  // namespace

TreeItem* TreeItemMovieClip::AddSymbol(ISymbol* symbol, const char* name) {
    if (!symbol) return nullptr;
    TreeItem* item = nullptr;
    LentElement record(kTagSymbol);
    record.As<ElementSymbol>()->symbol = symbol;
    const ElementHolder& holder = record.holder;
    switch (symbol->GetType()) {
        case kSymbolImage: {
            auto* shape = new TreeItemShapeSymbol(this, this, &holder);
            WriteInstanceName(shape->working.element, name);
            item = shape;
            break;
        }
        case kSymbolMovieClip: {
            auto* clip = new TreeItemMovieClip(this, this, &holder);
            WriteInstanceName(clip->working.element, name);
            Timeline* timeline = TimelineOf(symbol);
            clip->BuildScenes(&timeline, timeline ? 1 : 0);
            item = clip;
            break;
        }
        case kSymbolSound: {
            SoundParams params{};
            params.length = sizeof(SoundParams);
            params.volume = 1.0f;
            params.sound = symbol;
            item = new TreeItemSound(this, this, name, params);
            break;
        }
        default:
            break;
    }
    if (!item) return nullptr;
    item->parent = this;
    item->owner = this;
    TouchGeometry();
    children.push_back(item);
    return item;
}

TreeItem* TreeItemMovieClip::AddSymbolWithKey(uint32_t key, const char* name) {
    // The key is the symbol record's id, the number by which the movie's own elements refer to the symbol.
    MovieData* data = movie ? movie->GetMovieData() : nullptr;
    if (!data || key == 0) return nullptr;
    return AddSymbol(FindSymbolById(data, key), name);
}

void TreeItemMovieClip::ChangeSymbol(TreeItemShape* item, const char* name) {
    ISymbol* next = FindSymbol(item, name);
    ElementSymbol* e = SymbolElementOf(item);
    if (!next || !e || !e->symbol || e->symbol->GetType() != next->GetType()) return;
    TreeWalk walk;
    auto* clip = dynamic_cast<TreeItemMovieClip*>(item);
    if (next->GetType() == kSymbolMovieClip && clip) {
        const bool pushed = PushHandlerContext(clip);
        e->symbol = next;
        const uint32_t filter = clip->messageFilter;
        // The old scenes leave out of the clip's list: a handler of their Leave that jumps or runs the clip finds
        // none of them to enter again.
        EngineVector<TreeItemScene*> old;
        old.swap(clip->scenes);
        for (TreeItemScene* scene : old) TakeForDeletion(scene);
        if (clip->live) {
            for (TreeItemScene* scene : old) scene->Event(kEventLeave, filter, 0.0);
        }
        for (TreeItemScene* scene : old) DestroyTreeItem(scene);
        // A handler that changed the symbol again built the scenes the clip shows now: the later change stands.
        if (clip->scenes.empty()) {
            Timeline* timeline = TimelineOf(next);
            clip->BuildScenes(&timeline, timeline ? 1 : 0);
            clip->playState->frame = 0.0;
            clip->playState->sceneIndex = 0;
            if (clip->live && !clip->scenes.empty()) {
                TreeItemScene* first = clip->scenes[0];
                first->Event(kEventEnter, filter, 0.0);
                TreeItemScene* scene = clip->CurrentScene();
                if (clip->live && scene == first) scene->Event(kEventLoad, filter, 0.0);
            }
        }
        if (pushed) PopHandlerContext(clip);
    } else if (next->GetType() == kSymbolImage) {
        e->symbol = next;
        item->rendererDirty = 1;
    }
    item->SettleBounds();
    item->localRect = GetElementRect(item->working);
    item->transformDirty = 1;
    item->UpdateTransform();
}

void TreeItemMovieClip::ChangeSymbolAll(const char* oldName, const char* newName) {
    ISymbol* from = FindSymbol(this, oldName);
    ISymbol* to = FindSymbol(this, newName);
    if (!from || !to) return;
    const uint32_t type = to->GetType();
    if (type != kSymbolMovieClip && type != kSymbolImage) return;
    TreeWalk walk;
    auto matches = [from](TreeItemShape* item) {
        const ElementSymbol* e = SymbolElementOf(item);
        return e && e->symbol == from;
    };
    auto inPlay = [this](TreeItemScene* scene) {
        return !scene->dying && std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
    };
    const EngineVector<TreeItemScene*> sceneList(scenes);
    for (TreeItemScene* scene : sceneList) {
        for (TreeItemLayer* layer : scene->layers) {
            for (TreeItemFrame* frame : layer->frames) {
                // Handlers of an earlier frame's Leave may have changed this clip's symbol (its scenes are gone).
                if (!inPlay(scene)) break;
                const bool active = frame == layer->active;
                if (active && std::none_of(frame->shapes.begin(), frame->shapes.end(), matches)) continue;
                if (active) frame->Event(kEventLeave, messageFilter, 0.0);
                // The frame's items are read afresh: the Leave's handlers may have replaced them (this operation
                // again) or taken the scene away.
                if (!inPlay(scene)) break;
                for (size_t i = 0; i < frame->shapes.size(); ++i) {
                    TreeItemShape* old = frame->shapes[i];
                    if (!matches(old)) continue;
                    ElementHolder copy;
                    CopyElement(&copy, &old->working);
                    static_cast<ElementSymbol*>(copy.element)->symbol = to;
                    TreeItemShape* replacement = nullptr;
                    if (type == kSymbolMovieClip) {
                        auto* clip = new TreeItemMovieClip(old->parent, old->owner, &copy);
                        Timeline* timeline = TimelineOf(to);
                        clip->BuildScenes(&timeline, timeline ? 1 : 0);
                        replacement = clip;
                    } else {
                        replacement = new TreeItemShapeSymbol(old->parent, old->owner, &copy);
                    }
                    frame->shapes[i] = replacement;
                    TakeForDeletion(old);
                    // A handler may have entered the frame again before the replacement: the old item leaves now.
                    old->Event(kEventLeave, messageFilter, 0.0);
                    DestroyTreeItem(old);
                }
                // Entered again only while it is still the frame its layer shows, in a clip in the tree.
                if (active && live && layer->active == frame && inPlay(scene)) {
                    frame->Event(kEventEnter, messageFilter, 0.0);
                    frame->Event(kEventLoad, messageFilter, 0.0);
                }
            }
        }
    }
}

}  // namespace kelo
