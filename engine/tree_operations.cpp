// Run-time children of movie clips: the creators that join a new child, attaching, copying and removing children.
#include <algorithm>
#include <cstring>
#include <lua.hpp>
#include <typeinfo>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/movie_manager.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"
#include "engine/tree_sound.h"

namespace kelo {

namespace {

template <class List, class Item>
void EraseAll(List& list, Item* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

void WriteInstanceName(Element* element, const char* name) {
    if (!element) return;
    std::memset(element->name, 0, sizeof(element->name));
    if (!name) return;
    // Names are short: a byte loop costs less than measuring, then copying.
    for (size_t i = 0; i < sizeof(element->name) - 1 && name[i]; ++i) element->name[i] = name[i];
}

// Makes the item a run-time child, then Enter and Load with the clip's message filter. The clip's object is on the
// top of the stack.
static void Join(TreeItemMovieClip* clip, TreeItem* item) {
    TreeWalk walk;
    item->parent = clip;
    item->owner = clip;
    TouchGeometry();
    // A movie instance stays its own movie.
    if (item->movie != item) item->movie = clip->movie;
    clip->children.push_back(item);
    item->Event(kEventEnter, clip->messageFilter, 0.0);
    item->Event(kEventLoad, clip->messageFilter, 0.0);
}

bool TreeItemMovieClip::IsSelfOrOwner(const TreeItemMovieClip* clip) const {
    for (const TreeItemMovieClip* c = this; c; c = c->owner) {
        if (c == clip) return true;
    }
    return false;
}

// True while the item is still linked where its owner or its frame owns it: attaching it would give it two owners.
static bool StillLinked(TreeItemShape* item) {
    if (TreeItemMovieClip* owner = item->owner) {
        if (std::find(owner->children.begin(), owner->children.end(), item) != owner->children.end()) return true;
    }
    auto* frame = item->parent ? dynamic_cast<TreeItemFrame*>(item->parent) : nullptr;
    return frame && std::find(frame->shapes.begin(), frame->shapes.end(), item) != frame->shapes.end();
}

void TreeItemMovieClip::AttachChild(TreeItemShape* item) {
    // An item on its way out, or a clip on its way out as the new owner, would be freed while linked.
    if (!item || item->dying || dying || StillLinked(item)) return;
    // A clip under itself would make a cycle.
    if (auto* clip = dynamic_cast<TreeItemMovieClip*>(item); clip && IsSelfOrOwner(clip)) return;
    // An item from another movie keeps that movie's data alive through this one.
    if (movie) movie->AdoptItem(item);
    Join(this, item);
}

TreeItemMovieClip* TreeItemMovieClip::CreateEmptyMovieClip(const char* name) {
    LentElement record(kTagSymbol);
    auto* clip = new TreeItemMovieClip(this, this, &record.holder);
    WriteInstanceName(clip->working.element, name);
    Join(this, clip);
    return clip;
}

TreeItemShapeImage* TreeItemMovieClip::AddShapeImage(const char* name) {
    LentElement record(kTagImage);
    auto* image = new TreeItemShapeImage(this, this, &record.holder);
    WriteInstanceName(image->working.element, name);
    Join(this, image);
    return image;
}

TreeItemShapeObject* TreeItemMovieClip::CreateObject(int32_t ref, const char* name) {
    LentElement record(kTagObject);
    record.As<ElementObject>()->state = GetItemLuaState(this);
    record.As<ElementObject>()->ref = static_cast<uint32_t>(ref);
    auto* object = new TreeItemShapeObject(this, this, &record.holder);
    WriteInstanceName(object->working.element, name);
    Join(this, object);
    return object;
}

TreeItemShapeLabel* TreeItemMovieClip::AddLabel(const char* font, const char* text, int32_t fontSize, uint8_t align,
                                                const char* name, float width, float height) {
    LentElement record(kTagLabel);
    ElementLabel* e = record.As<ElementLabel>();
    e->width = width;
    e->height = height;
    e->fontSize = fontSize;
    e->textAlign = align;
    if (font) std::memcpy(e->fontName, font, strnlen(font, sizeof(e->fontName) - 1));
    auto* label = new TreeItemShapeLabel(this, this, &record.holder);
    WriteInstanceName(label->working.element, name);
    label->SetText(text ? text : "");
    if (movie && movie->root) movie->root->ReleaseMouseLock(this);
    Join(this, label);
    return label;
}

TreeItemMovie* TreeItemMovieClip::AddMovie(const char* fileName, const char* name, bool unique) {
    LentElement record(kTagSymbol);
    auto* child = new TreeItemMovie(this, this, &record.holder);
    WriteInstanceName(child->working.element, name);
    children.push_back(child);
    TreeWalk walk;
    child->LoadMovie(fileName, unique);
    // A movie the manager could not read (missing or damaged) still has empty data attached: it is refused here
    // like a movie that cannot start.
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    const bool readable = movies && child->movieHandle != 0 && child->GetMovieData() &&
                          movies->GetLoadOutcome(MovieHandle(child->movieHandle)) == CKeloRsrcMgr::LoadOutcome::kLoaded;
    if (!readable || !child->Start()) {
        EraseAll(children, static_cast<TreeItem*>(child));
        DestroyTreeItem(child);
        return nullptr;
    }
    return child;
}

TreeItemShape* TreeItemShape::Duplicate(const char* name) {
    TreeItemMovieClip* clip = owner;
    if (!clip) return nullptr;
    TreeItemShape* copy = Clone();
    if (!copy) return nullptr;
    copy->depth = depth;
    WriteInstanceName(copy->working.element, name);
    // The copy shows what this item shows: a copy of a movie instance is a plain clip of the owner's movie playing
    // the instance's timelines, which the owner's movie must keep once the instance goes.
    if (clip->movie) clip->movie->KeepDataOf(movie);
    Join(clip, copy);
    return copy;
}

void TreeItemShape::Remove() {
    if (!owner || parent != owner) return;
    TreeItemMovieClip* clip = owner;
    // These kinds drop their object first thing in the Leave that the removal runs at once, before any script can
    // see it: unbinding it here as well would be the same work twice. Any other kind, or an item the clip does not
    // remove now, is unbound here.
    const std::type_info& kind = typeid(*this);
    const bool dropsFirst = working.element && (kind == typeid(TreeItemShapeSymbol) || kind == typeid(TreeItemShape) ||
                                                kind == typeid(TreeItemShapeLabel));
    if (dropsFirst && clip->RemoveSound(this)) return;
    char name[kInstanceNameSize + 1];
    CopyInstanceName(working.element, name);
    UnbindLuaObject(GetItemLuaState(this), -1, this, name);
    if (!dropsFirst) clip->RemoveSound(this);
}

void TreeItemMovieClip::Remove() {
    if (!owner || parent != owner || removed || dying) return;
    TreeItemMovieClip* clip = owner;
    TreeWalk walk;
    Clear();
    if (clip->spriteMode) {
        EraseAll(clip->childClips, this);
        clip->RemoveSound(this);
        return;
    }
    // The object is unbound now; its key stays until the clip leaves, so that its Leave still finds it and sends
    // onUnload.
    char name[kInstanceNameSize + 1];
    CopyInstanceName(working.element, name);
    UnbindLuaObject(GetItemLuaState(this), -1, this, name);
    removed = 1;
}

void TreeItemMovieClip::Clear() {
    TreeWalk walk;
    const bool pushed = PushHandlerContext(this);
    if (spriteMode) {
        childClips.clear();
    } else {
        const EngineVector<TreeItemMovieClip*> registry(childClips);
        for (TreeItemMovieClip* clip : registry) {
            if (std::find(childClips.begin(), childClips.end(), clip) != childClips.end()) clip->Remove();
        }
    }
    const EngineVector<TreeItem*> snapshot(children.begin(), children.end());
    for (TreeItem* item : snapshot) {
        // Marked clips stay; an item another operation on the stack is removing (this Clear again, from a handler
        // of the Leave below) is left to that one.
        if (std::find(children.begin(), children.end(), item) == children.end() || item->removed) continue;
        if (!TakeForDeletion(item)) continue;
        auto* clip = dynamic_cast<TreeItemMovieClip*>(item);
        item->Event(kEventLeave, clip ? clip->messageFilter : messageFilter, 0.0);
        EraseAll(children, item);
        if (clip) EraseAll(childClips, clip);
        DestroyTreeItem(item);
    }
    ClearCanvas();
    if (pushed) PopHandlerContext(this);
}

// Depth.

void TreeItemShape::SetZOrder(int32_t d) {
    if (d == depth) return;
    const bool increased = depth < d;
    depth = d;
    if (!owner) return;
    owner->ReorderChild(this, increased);
    owner->ReorderInputChild(this, increased);
}

namespace {

template <class T>
void Reorder(DepthList<T>& list, TreeItemShape* item, bool increased) {
    auto found =
        std::find_if(list.begin(), list.end(), [item](T* entry) { return static_cast<TreeItemShape*>(entry) == item; });
    if (found == list.end()) return;
    size_t i = static_cast<size_t>(found - list.begin());
    T* entry = *found;
    const int32_t d = item->depth;
    if (increased) {
        size_t j = i + 1;
        while (j < list.size() && list[j]->depth < d) ++j;
        if (j == i + 1) return;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(j - 1), entry);
    } else {
        size_t j = i;
        while (j > 0 && list[j - 1]->depth > d) --j;
        if (j == i) return;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), entry);
    }
}

}  // namespace

void TreeItemMovieClip::ReorderChild(TreeItemShape* item, bool increased) { Reorder(displayList, item, increased); }

void TreeItemMovieClip::ReorderInputChild(TreeItemShape* item, bool increased) { Reorder(inputList, item, increased); }

}  // namespace kelo

namespace kelo {

bool DetachFromOwner(TreeItemShape* item, uint32_t flags) {
    if (!item || !item->owner) return false;
    TreeWalk walk;
    TreeItemMovieClip* old = item->owner;
    char name[kInstanceNameSize + 1];
    CopyInstanceName(item->working.element, name);
    item->Event(kEventLeave, flags, 0.0);
    // The Leave runs handlers: one may have placed the item again (its frame entered again while it still listed the
    // item, or it was moved under another clip). That placement stands, and the item stays linked where it put it.
    auto* moving = dynamic_cast<TreeItemMovieClip*>(item);
    if (item->owner != old || (moving ? moving->live != 0 : item->entered != 0)) return false;
    EraseAll(old->children, static_cast<TreeItem*>(item));
    if (moving) EraseAll(old->childClips, moving);
    if (item->parent && item->parent != old) {
        if (auto* frame = dynamic_cast<TreeItemFrame*>(item->parent)) {
            for (size_t i = 0; i < frame->shapes.size();) {
                if (frame->shapes[i] != item) {
                    ++i;
                    continue;
                }
                frame->shapes.erase(frame->shapes.begin() + static_cast<std::ptrdiff_t>(i));
                if (i < frame->shapeElements.size()) {
                    frame->shapeElements.erase(frame->shapeElements.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            if (moving) EraseAll(frame->childClips, moving);
        }
    }
    // Leave restored the working element from the original, which a run-time child has without a name.
    WriteInstanceName(item->working.element, name);
    return true;
}

}  // namespace kelo
