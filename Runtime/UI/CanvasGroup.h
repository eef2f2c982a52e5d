#pragma once

#include "Runtime/Player/Behaviour.h"
#include "Runtime/UI/UIClassList.h"

class Transform;

namespace UI
{
// Fades and gates a subtree of UI: its alpha multiplies into every canvas renderer below it (and into
// nested canvases); the interactable and raycast switches are read by the managed event code. A group
// can cut the inheritance from the groups above it. Every change of its state tells the renderers below
// ("OnCanvasGroupChanged"), which refresh their inherited alpha.
class CanvasGroup : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(CanvasGroup)

    explicit CanvasGroup(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // A stored NaN reads as 1, so that one bad value does not hide a whole subtree.
    float GetAlpha() const { return m_Alpha != m_Alpha ? 1.0f : m_Alpha; }
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool ignore);

    // Broadcasts "OnCanvasGroupChanged" below the game object while it is active in the hierarchy.
    void NotifyChanged();

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

protected:
    void AddToManager() override { NotifyChanged(); }
    void RemoveFromManager() override { NotifyChanged(); }

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

// The product of the enabled groups' alphas from start up the parent chain, stop not included (null
// walks to the top), times outer; a group that ignores its parents ends the walk, and outer is then not
// applied.
float GetGroupAlpha(Transform* start, Transform* stop, float outer);
}  // namespace UI
