/*
 * Checks the global slots through which the player reaches optional modules: a slot starts as
 * null, holds the pointer registered last, and is null again after the clean-up.
 */
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

namespace
{
class NoStatesProvider : public IAnimationStateNetworkProvider
{
public:
    // Bare overrides, needed only because the interface is abstract; the test compares the
    // provider's address and calls none of them.
    int GetStateCount(Object&) override { return 0; }
    void WriteStates(Object&, AnimationStateSyncRecord*, int) override {}
    void ReadStates(Object&, const AnimationStateSyncRecord*, int) override {}
};

TEST(ModuleInterfaces, ASlotHoldsTheLastRegistrationUntilTheCleanUpStoresNull)
{
    IRaycast first, second;
    EXPECT_EQ(GetRaycastInterface(), nullptr) << "no module registered";
    {
        // Registers first for this scope; its end stores null again, which the provider check
        // below relies on.
        ScopedModuleInterface<IRaycast> registration(GetRaycastInterface, SetRaycastInterface, &first);
        SetRaycastInterface(&second);
        EXPECT_EQ(GetRaycastInterface(), &second) << "registering twice replaces the first pointer";
        SetRaycastInterface(nullptr);
        EXPECT_EQ(GetRaycastInterface(), nullptr);
    }

    NoStatesProvider provider;
    {
        ScopedModuleInterface<IAnimationStateNetworkProvider> install(GetIAnimationStateNetworkProvider,
                                                                      SetIAnimationStateNetworkProvider, &provider);
        EXPECT_EQ(GetIAnimationStateNetworkProvider(), &provider);
    }
    EXPECT_EQ(GetIAnimationStateNetworkProvider(), nullptr);
}
}  // namespace
