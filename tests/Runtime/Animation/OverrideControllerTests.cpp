/*
 * Tests controllers that replace clips of a base controller, alone, nested and in a ring. Clip
 * lookups follow m_Controller down to the base and apply the replacements on the way back up,
 * while change messages run through user lists from a clip to the base, the override and then the
 * override's users. NewBase and NewOverride fill in the fields first and call PostLoad last.
 * GetAnimationSet builds the set on request, and a change message drops it until the next request.
 */
#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "tests/Runtime/Animation/AnimatorAssetSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Animation/AnimationTestFixtures.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace animator_test;

namespace
{
    using ClipList = std::vector<PPtr<AnimationClip>>;

    // Clips stand in for Animators as users: they record "OnDidModifyAnimatorController".
    class OverrideTest : public MessageHandlerTest<AnimationObjectTest>
    {
    protected:
        void InitializeHandlerClasses() override
        {
            AnimatorController::InitializeClass();
            AnimatorOverrideController::InitializeClass();
        }
        const MessageIdentifier* ClipUserMessage() const override { return &kDidModifyAnimatorController; }

        AnimationClip* NewClip(const char* name) { return ProduceNamed<AnimationClip>(name); }
        AnimatorController* NewBase(const ClipList& clips)
        {
            AnimatorController* controller = ProduceNamed<AnimatorController>("Base");
            controller->SetControllerConstant(BuildControllerConstant(controller->GetAllocator()));
            controller->m_AnimationClips = clips;
            controller->PostLoad(3);
            return controller;
        }
        // Keeps the entries in the given order, since the first match for a clip wins. base may be
        // null.
        AnimatorOverrideController* NewOverride(RuntimeAnimatorController* base, std::vector<std::pair<AnimationClip*, AnimationClip*>> entries)
        {
            AnimatorOverrideController* controller = Produce<AnimatorOverrideController>();
            controller->SetName("Override");
            controller->m_Controller = base;
            for (const auto& [original, replacement] : entries)
                controller->m_Clips.push_back(AnimationClipOverride{original, replacement});
            controller->PostLoad(3);
            return controller;
        }
        // Lists are compared by ID, so a reference to an object that does not exist can be checked
        // too.
        static std::vector<int> IDs(const ClipList& clips)
        {
            std::vector<int> ids;
            for (const PPtr<AnimationClip>& clip : clips)
                ids.push_back(clip.GetInstanceID());
            return ids;
        }
    };
}

TEST_F(OverrideTest, TheFirstEntryWinsEachRepeatedClipIsReplacedAndNestingAppliesInnerFirst)
{
    AnimationClip* a = NewClip("A");
    AnimationClip* b = NewClip("B");
    AnimationClip* x = NewClip("X");
    AnimationClip* y = NewClip("Y");
    AnimationClip* z = NewClip("Z");
    AnimationClip* w = NewClip("W");
    AnimatorController* base = NewBase({a, b, a});
    // [a, b, a] becomes [x, z, x]: both uses of a take the first entry for it, and {a, y} has no
    // effect.
    AnimatorOverrideController* inner = NewOverride(base, {{a, x}, {a, y}, {b, z}});
    EXPECT_EQ(IDs(inner->GetAnimationClips()), IDs({x, z, x}));
    // The same pointer: an override plays the base's constant and makes no copy.
    EXPECT_EQ(inner->GetControllerConstant(), base->GetControllerConstant());

    // This one sees the inner result [x, z, x]. x becomes w, and {a, y} finds nothing because a
    // has already been replaced.
    AnimatorOverrideController* outer = NewOverride(inner, {{x, w}, {a, y}});
    EXPECT_EQ(IDs(outer->GetAnimationClips()), IDs({w, z, w}));
    EXPECT_EQ(outer->GetControllerConstant(), base->GetControllerConstant());

    // An override whose replacement is gone plays the original but references the missing clip.
    AnimatorOverrideController* missing = NewOverride(base, {{b, nullptr}});
    missing->m_Clips[0].m_OverrideClip = PPtr<AnimationClip>(987654);
    EXPECT_EQ(IDs(missing->GetAnimationClips()), IDs({a, b, a}));
    EXPECT_EQ(IDs(missing->GetReferencedClips()), (std::vector<int>{a->GetInstanceID(), 987654, a->GetInstanceID()}));

    base->m_TOS[5] = "five";
    EXPECT_EQ(outer->StringFromID(5), "five");
}

TEST_F(OverrideTest, TheSetIsBuiltOnDemandAndABaseWithoutConstantEmptiesTheOverrides)
{
    AnimationClip* a = NewClip("A");
    AnimationClip* x = NewClip("X");
    AnimatorController* base = NewBase({a});
    AnimatorOverrideController* controller = NewOverride(base, {{a, x}});
    const sorvik::ControllerAnimationSet* set = controller->GetAnimationSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_AnimationSet->m_ClipCount, 1u);
    // The second call returns the stored set and builds nothing.
    EXPECT_EQ(set, controller->GetAnimationSet());
    // The override controller listens to the clip it plays now.
    EXPECT_EQ(x->GetUserList().GetUserCount(), 1);
    EXPECT_EQ(a->GetUserList().GetUserCount(), 1);  // the base controller's link

    // This base is not given a constant. Asking for the set then yields null, and the override's
    // stored entries are gone afterwards.
    AnimatorController* bare = Produce<AnimatorController>();
    AnimatorOverrideController* orphan = NewOverride(bare, {{a, x}});
    EXPECT_EQ(orphan->GetAnimationSet(), nullptr);
    EXPECT_TRUE(orphan->m_Clips.empty());
    AnimatorOverrideController* unresolved = NewOverride(nullptr, {{a, x}});
    EXPECT_EQ(unresolved->GetAnimationSet(), nullptr);
    EXPECT_TRUE(unresolved->GetAnimationClips().empty());
    EXPECT_EQ(unresolved->StringFromID(1), "");
}

TEST_F(OverrideTest, ChangesTravelThroughTheUserListsAndDropSetsAfterTellingTheirUsers)
{
    AnimationClip* a = NewClip("A");
    AnimationClip* x = NewClip("X");
    AnimatorController* base = NewBase({a});
    AnimatorOverrideController* controller = NewOverride(base, {{a, x}});
    controller->PostLoad(3);
    // Re-running the load step leaves one link.
    EXPECT_EQ(base->GetUserList().GetUserCount(), 1);

    AnimationClip* animator = NewClip("AnimatorStandIn");
    ObjectUserList::AddUser(animator->GetUserList(), controller->GetUserList());
    // The set has to exist before the change, and messages from the setup are cleared next, so the
    // checks see just what a->PostLoad causes.
    ASSERT_NE(controller->GetAnimationSet(), nullptr);
    Received().clear();

    // A clip the base plays changes: the base tells its users; the override drops its set and tells its own.
    a->PostLoad(3);
    // Exactly one message arrives, although the change passes through two controllers.
    EXPECT_EQ(Received(), std::vector<Object*>{animator});
    // Builds the set again, so the next change has one to drop.
    ASSERT_NE(controller->GetAnimationSet(), nullptr);

    // The override's own clip changes.
    Received().clear();
    // The base does not list x, so this message goes from the clip straight to the override.
    x->PostLoad(3);
    EXPECT_EQ(Received(), std::vector<Object*>{animator});

    // The base goes away: the override hears it, drops its set and has nothing left to play.
    Received().clear();
    // After this m_Controller resolves to nothing, hence the null results below.
    DestroySingleObject(base);
    // The base tells its users once for each part it destroys; each time the override passes it on.
    ASSERT_FALSE(Received().empty());
    for (Object* receiver : Received())
        EXPECT_EQ(receiver, animator);
    EXPECT_EQ(controller->GetAnimationSet(), nullptr);
    EXPECT_EQ(controller->GetControllerConstant(), nullptr);

    // Destroying the override tells its users and unlinks every clip.
    Received().clear();
    DestroySingleObject(controller);
    EXPECT_FALSE(Received().empty());
    EXPECT_EQ(animator->GetUserList().GetUserCount(), 0);
    EXPECT_EQ(x->GetUserList().GetUserCount(), 0);
}

TEST_F(OverrideTest, AControllerThatLeadsBackToItselfResolvesToNothing)
{
    AnimationClip* a = NewClip("A");
    AnimatorOverrideController* first = NewOverride(nullptr, {});
    AnimatorOverrideController* second = NewOverride(first, {{a, a}});
    // Closes the ring after both have loaded, because second needs first to exist.
    first->m_Controller = second;
    ConsoleCapture console;
    // Each lookup must return an empty result rather than walk the ring without end.
    EXPECT_EQ(first->GetControllerConstant(), nullptr);
    EXPECT_TRUE(first->GetAnimationClips().empty());
    EXPECT_EQ(second->GetAnimationSet(), nullptr);
    EXPECT_EQ(first->StringFromID(3), "");
    // Loading again with the ring closed makes each controller a user of the other, which is the
    // state the ClearAnimationSet call below has to cope with.
    first->PostLoad(3);
    second->PostLoad(3);
    // A dropped set in a ring does not pass the message round forever.
    first->ClearAnimationSet();
    EXPECT_TRUE(console.Contains("leads back to itself"));

    AnimatorOverrideController* self = NewOverride(nullptr, {});
    // The shortest ring, one controller that is its own base.
    self->m_Controller = self;
    EXPECT_EQ(self->GetControllerConstant(), nullptr);
}

TEST_F(OverrideTest, AnOverrideControllerRoundTripsByteForByte)
{
    AnimationClip* a = NewClip("A");
    AnimationClip* x = NewClip("X");
    AnimatorController* base = NewBase({a});
    // The entry without a replacement must be written as well: two entries come back.
    AnimatorOverrideController* controller = NewOverride(base, {{a, x}, {x, nullptr}});
    const Bytes bytes = WriteAsset(*controller);
    AnimatorOverrideController* copy = Produce<AnimatorOverrideController>();
    ReadAsset(bytes, *copy);
    // The test does not run PostLoad on the copy; the checks compare the stored IDs.
    EXPECT_EQ(copy->m_Controller.GetInstanceID(), base->GetInstanceID());
    ASSERT_EQ(copy->m_Clips.size(), 2u);
    EXPECT_EQ(copy->m_Clips[0].m_OverrideClip.GetInstanceID(), x->GetInstanceID());
    // Writing the copy again catches a field that was read wrongly but is not checked above.
    EXPECT_EQ(WriteAsset(*copy), bytes);
}
