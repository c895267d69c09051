// The per-slot child lists: matching slots by name, keys, deletion that never edits a list being walked, and
// children that remove themselves during the walk.
#include <memory>
#include <string>

#include "modules/spine/particle/emitter.h"
#include "modules/spine/particle/slot_children.h"
#include "modules/spine/runtime/spine_runtime.h"
#include "tests/spine_particle/particle_fixture.h"

namespace particle_test {
namespace {

using spine::Emitter;
using spine::SlotChildren;

// Two slots, "body" showing attachment "torso" and "arm" showing nothing.
struct TwoSlots {
    TwoSlots() {
        // The runtime's name fields are non-const char pointers, so the literals are cast to fit
        // them.
        bodyData.name = const_cast<char*>("body");
        armData.name = const_cast<char*>("arm");
        torso.name = const_cast<char*>("torso");
        body.data = &bodyData;
        body.attachment = &torso;
        arm.data = &armData;
        skeleton.slotsCount = 2;
        skeleton.slots = slots;
        // Sets scaleX to 1 rather than leaving the zero from value-initialisation.
        skeleton.scaleX = 1.0f;
    }
    spSlotData bodyData{}, armData{};
    spAttachment torso{};
    spSlot body{}, arm{};
    // These point at this object's own members, so a copy of TwoSlots would still point at the
    // original's slots.
    spSlot* slots[2] = {&body, &arm};
    spSkeleton skeleton{};
};

class SlotChildrenTest : public ParticleTest {
protected:
    TwoSlots slots_;
};

TEST_F(SlotChildrenTest, SlotsMatchByTheirOwnNameOrTheirAttachmentsAndKeysByBytes) {
    SlotChildren children(&slots_.skeleton, 2);
    EXPECT_TRUE(children.SlotMatches(0, "body"));
    EXPECT_TRUE(children.SlotMatches(0, "torso"));
    EXPECT_FALSE(children.SlotMatches(1, "torso"));
    // A null name matches any slot, including the arm, which shows no attachment.
    EXPECT_TRUE(children.SlotMatches(1, nullptr));
    // Built with length 3, the key keeps its zero byte, so it differs from "a" and Find must be
    // given the length.
    children.Add(0, std::string("a\0b", 3), Make());
    children.Add(1, "a", Make());
    // Find returns how many children match. "torso" reaches slot 0 through that slot's attachment.
    EXPECT_EQ(children.Find("torso", "a\0b", 3), 1);
    EXPECT_EQ(children.Find("torso", "a", 1), 0);  // "a" is only in the other slot
    EXPECT_EQ(children.Find(nullptr, "a", 1), 1);
    EXPECT_EQ(children.Find("arm", nullptr, 0), 1);
    // A null name and a null key match every child. Both children are deleted and their emitters
    // destroyed, as the live count of zero shows.
    EXPECT_EQ(children.DeleteMatching(nullptr, nullptr, 0), 2);
    EXPECT_EQ(children.Find(nullptr, nullptr, 0), 0);
    EXPECT_EQ(Emitter::LiveCount(), 0u);
}

TEST_F(SlotChildrenTest, DeletingByKeyKeepsTheOthersInOrder) {
    SlotChildren children(&slots_.skeleton, 2);
    for (const char* key : {"a", "b", "a", "c"}) children.Add(0, key, Make());
    // Both "a" children go and 2 is returned. The children left keep the order they were added in.
    EXPECT_EQ(children.Delete(0, "a", 1), 2);
    ASSERT_EQ(children.List(0).size(), 2u);
    EXPECT_EQ(children.List(0)[0].key, "b");
    EXPECT_EQ(children.List(0)[1].key, "c");
    EXPECT_EQ(Emitter::LiveCount(), 2u);
    // A node deleted by any other road leaves its list.
    delete children.List(0)[0].node;
    ASSERT_EQ(children.List(0).size(), 1u);
    EXPECT_EQ(children.List(0)[0].key, "c");
}

TEST_F(SlotChildrenTest, ChildrenGoWithTheirListsAndTheirSubEmittersWithThem) {
    Write("fx/inner.json", {{"textureFileName", "\"\""}});
    // Outer names inner.json as its texture, so each of its particles carries an emitter built
    // from inner.
    Write("fx/outer.json", {{"textureFileName", "\"inner.json\""}});
    {
        SlotChildren children(&slots_.skeleton, 2);
        Emitter* outer = Emitter::Create("fx/outer.json", false);
        ASSERT_NE(outer, nullptr);
        children.Add(1, "fx", outer);
        children.Add(1, "plain", Make());
        // This update gives outer particles, each with an emitter, so more than the two children
        // are live.
        children.Update(0.1f);
        EXPECT_GT(Emitter::LiveCount(), 2u);
    }
    // Leaving the block destroys the list, and its children and their sub-emitters go with it.
    EXPECT_EQ(Emitter::LiveCount(), 0u);
}

TEST_F(SlotChildrenTest, ChildRemovingItselfDoesNotMakeTheNextSkipAnUpdate) {
    SlotChildren children(&slots_.skeleton, 2);
    Emitter* finishing = Make({{"duration", "0.01"}, {"particleLifespan", "0.02"}});
    Emitter* next = Make();
    std::unique_ptr<Emitter> twin(Make());
    ASSERT_TRUE(finishing && next && twin);
    EXPECT_FALSE(finishing->update(0.05f));  // done emitting; what it made is dead
    // Set only after its last update, so it is still alive when added. It removes itself during
    // the walk below.
    finishing->autoRemove = 1;
    children.Add(0, "finishing", finishing);
    children.Add(0, "next", next);
    children.Update(0.05f);  // finishing removes itself here
    // twin gets the same update by hand. Equal counts show that next was updated exactly once,
    // even though the child before it was removed.
    twin->update(0.05f);
    ASSERT_EQ(children.List(0).size(), 1u);
    EXPECT_EQ(children.List(0)[0].node, next);
    EXPECT_EQ(next->getParticleCount(), twin->getParticleCount());
    EXPECT_GT(next->getParticleCount(), 0u);
}

}  // namespace
}  // namespace particle_test
