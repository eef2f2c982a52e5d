// The display list that the engine rebuilds by name, and its change handler.

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Rendering/Display.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

namespace
{
using VornaEngine::Display;
using DisplaysUpdatedDelegate = VornaEngine::Display::DisplaysUpdatedDelegate;

// Counts handler runs; the handler test sets it to 0 before firing.
int gFired = 0;

void CountFired()
{
    ++gFired;
}

// Bound only to obtain a delegate that is not in the handler list.
void NeverAdded() {}

// Makes a recognisable fake handle; the tests only compare it and never dereference it.
void* Handle(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

TEST(DisplayListTest, OneDisplayUntilTheEngineRebuildsTheListAndAnEmptyListKeepsTheMainDisplay)
{
    // Both are static and may hold values from an earlier test. Starting from null, the getters
    // must supply one display with a null native handle.
    Display::s_Displays = nullptr;
    Display::s_MainDisplay = nullptr;
    ASSERT_EQ(Display::GetDisplays()->Length(), 1u);
    EXPECT_EQ(Display::GetMain(), (*Display::GetDisplays())[0]);
    EXPECT_EQ(Display::GetMain()->m_NativeDisplay, nullptr);

    auto* handles = dorvan::NewArrayOf<void*>(2);
    (*handles)[0] = Handle(7);
    (*handles)[1] = Handle(9);
    Display::RecreateDisplayList(handles);
    ASSERT_EQ(Display::GetDisplays()->Length(), 2u);
    // The first handle in the array becomes the main display.
    EXPECT_EQ(Display::GetMain()->m_NativeDisplay, Handle(7));
    EXPECT_EQ((*Display::GetDisplays())[1]->m_NativeDisplay, Handle(9));

    // Kept so that the check after the raise compares the same object, not just an equal handle.
    Display* main = Display::GetMain();
    EXPECT_TRUE(mathtest::Raises<dorvan::IndexOutOfRangeException>(
        [] { Display::RecreateDisplayList(dorvan::NewArrayOf<void*>(0)); }));
    EXPECT_EQ(Display::GetDisplays()->Length(), 0u) << "the list is replaced before the raise";
    EXPECT_EQ(Display::GetMain(), main) << "the main display is not";
}

TEST(DisplayListTest, HandlersCombineRemoveAndFire)
{
    Display::s_OnDisplaysUpdated = nullptr;
    gFired = 0;
    Display::FireDisplaysUpdated();
    EXPECT_EQ(gFired, 0) << "no handler: nothing happens";

    DisplaysUpdatedDelegate* first = DisplaysUpdatedDelegate::Bind<&CountFired>();
    // A separate delegate for the same function. Combining does not merge duplicates, so one fire
    // counts 2.
    DisplaysUpdatedDelegate* second = DisplaysUpdatedDelegate::Bind<&CountFired>();
    Display::AddDisplaysUpdated(first);
    Display::AddDisplaysUpdated(second);
    Display::FireDisplaysUpdated();
    EXPECT_EQ(gFired, 2);

    // Compared by pointer: a removal without a match must leave the very same combined delegate in
    // place.
    DisplaysUpdatedDelegate* before = Display::s_OnDisplaysUpdated;
    Display::RemoveDisplaysUpdated(DisplaysUpdatedDelegate::Bind<&NeverAdded>());
    EXPECT_EQ(Display::s_OnDisplaysUpdated, before) << "removing one never added changes nothing";
    // Taking off the last handler leaves null, the state in which firing does nothing.
    Display::RemoveDisplaysUpdated(first);
    Display::RemoveDisplaysUpdated(second);
    EXPECT_EQ(Display::s_OnDisplaysUpdated, nullptr);
}
}  // namespace
