#pragma once

// How the layout containers reach the scroll view that moves their panel: by the scroll view's class name
// and its members' names, so that the containers work with any class registered under that name and do
// nothing where there is none. Main thread only.

#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class SpringPosition;

class UIScrollViewLink
{
public:
    // The class the containers look for; found by name in the kit's assembly when unset. Tests set it.
    static dorvan::Class* s_ScrollViewClass;

    // The scroll view component on the object, or none.
    static VornaEngine::Component* Find(VornaEngine::GameObject* gameObject);
    // Its `movement` (0 horizontal, 1 vertical, ...); -1 when it has none.
    static int32_t GetMovement(VornaEngine::Component* scrollView);
    static void SetRestrictWithinPanel(VornaEngine::Component* scrollView, bool value);
    // Its `UpdateScrollbars` (bool), when it has one.
    static void UpdateScrollbars(VornaEngine::Component* scrollView, bool recalculateBounds);
    // Asks a position spring to keep the scroll view in its panel up to date while it moves, when
    // springs carry that setting (`updateScrollView`).
    static void SetSpringUpdatesScrollView(SpringPosition* spring);

private:
    static dorvan::Class* ScrollViewClass();
};
}  // namespace Kiru
