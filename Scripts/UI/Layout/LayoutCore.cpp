/*
 * Decides which rectangle a layout change has to be rebuilt from, and runs that rebuild. A change
 * climbs through enclosing layout groups to a root, whose single entry is handed to the canvas
 * update queue. When the queue calls back, sizes are computed bottom-up and then applied top-down,
 * first for widths and then for heights. The size queries pick one value per property from the
 * components on a rect, by priority and then by size. Component lists are borrowed from a pool
 * throughout and must be given back on each path that took one.
 */
#include "Scripts/UI/Layout/LayoutCore.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Utility/InstancePool.h"
#include "Scripts/UI/Utility/PropertySetter.h"

#include <climits>

namespace VornaEngine::UI
{
// One entry per root, created on first use by EntryFor and shared by later marks of the same root.
dorvan::Dictionary<RectTransform*, LayoutRebuildEntry*>* LayoutRebuildEntry::s_Entries = nullptr;
// The number of entries at which EntryFor next looks for destroyed roots; it is reset after each
// sweep.
int32_t LayoutRebuildEntry::s_PruneAt = 64;
bool LayoutRebuildEntry::s_ReapplyRegistered = false;

namespace
{
using ComponentList = dorvan::List<Component*>;

// Whether the behaviour (when the component is one) takes part: enabled, and active and enabled.
bool TakesPartInLayout(Component* component)
{
    auto* behaviour = dynamic_cast<Behaviour*>(component);
    // A component that is not a Behaviour has no enabled state to test, so it takes part.
    return behaviour == nullptr || (behaviour->GetEnabled() && behaviour->GetIsActiveAndEnabled());
}

template<class I>
void CollectLayoutComponents(RectTransform* rect, ComponentList* results)
{
    // Appends matches to results without clearing it and without regard to whether they are
    // enabled; callers strip the disabled ones or test each one themselves.
    ComponentList* all = ListPool<Component>::Take();
    rect->GetComponents<Component>(all);
    for (int32_t i = 0; i < all->Count(); ++i)
        if (dynamic_cast<I*>((*all)[i]) != nullptr)
            results->Add((*all)[i]);
    ListPool<Component>::Give(all);
}

template<class I>
bool HasEnabledLayoutComponent(RectTransform* rect)
{
    // MarkForRebuild passes a parent here without checking it first, so this test is also what
    // ends its climb.
    if (!VornaEngine::Object::IsAlive(rect))
        return false;
    ComponentList* list = ListPool<Component>::Take();
    CollectLayoutComponents<I>(rect, list);
    LayoutRebuildEntry::StripDisabled(list);
    const bool found = list->Count() > 0;
    ListPool<Component>::Give(list);
    return found;
}

RectTransform* ChildRect(Transform* parent, int32_t index)
{
    // The result goes unchecked into the passes, whose first test stops at a rect that is not
    // alive.
    return dorvan::As<RectTransform>(parent->GetChild(index));
}

using SizeAction = void (*)(ILayoutSizeSource*);
using DriveAction = void (*)(ILayoutDriver*);

// These small wrappers give each axis a plain function pointer, so one calculation pass and one
// control pass serve both axes.
void ComputeHorizontally(ILayoutSizeSource* source) { source->ComputeHorizontalSizes(); }
void ComputeVertically(ILayoutSizeSource* source) { source->ComputeVerticalSizes(); }
void DriveHorizontally(ILayoutDriver* driver) { driver->DriveHorizontal(); }
void DriveVertically(ILayoutDriver* driver) { driver->DriveVertical(); }

// Bottom-up: children before the rect's own sources; a rect without sources cuts off its subtree.
void CalculationPass(RectTransform* rect, SizeAction action)
{
    if (!VornaEngine::Object::IsAlive(rect))
        return;
    // Each level of the recursion borrows its own list and holds it until its subtree is done, so
    // a child's pass cannot disturb the list its parent is still using.
    ComponentList* list = ListPool<Component>::Take();
    CollectLayoutComponents<ILayoutSizeSource>(rect, list);
    LayoutRebuildEntry::StripDisabled(list);
    if (list->Count() > 0)
    {
        // A group can then work out its own sizes from children whose sizes are already up to
        // date.
        for (int32_t i = 0; i < rect->GetChildCount(); ++i)
            CalculationPass(ChildRect(rect, i), action);
        for (int32_t i = 0; i < list->Count(); ++i)
            action(dynamic_cast<ILayoutSizeSource*>((*list)[i]));
    }
    ListPool<Component>::Give(list);
}

// Top-down: the rect's own size first (self drivers), then its group drivers, then the children.
void ControlPass(RectTransform* rect, DriveAction action)
{
    if (!VornaEngine::Object::IsAlive(rect))
        return;
    ComponentList* list = ListPool<Component>::Take();
    CollectLayoutComponents<ILayoutDriver>(rect, list);
    LayoutRebuildEntry::StripDisabled(list);
    if (list->Count() > 0)
    {
        // A self driver, such as a content size fitter, settles this rect's size before the second
        // loop lets group drivers share that space among the children.
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* self = dynamic_cast<ILayoutSelfDriver*>((*list)[i]))
                action(self);
        for (int32_t i = 0; i < list->Count(); ++i)
            if (dynamic_cast<ILayoutSelfDriver*>((*list)[i]) == nullptr)
                action(dynamic_cast<ILayoutDriver*>((*list)[i]));
        // Children come last because their drivers may depend on the size this rect has just given
        // them.
        for (int32_t i = 0; i < rect->GetChildCount(); ++i)
            ControlPass(ChildRect(rect, i), action);
    }
    ListPool<Component>::Give(list);
}

float SelectWidthMin(ILayoutSizeSource* s) { return s->WidthMin(); }
float SelectWidthPreferred(ILayoutSizeSource* s) { return s->WidthPreferred(); }
float SelectWidthFlexible(ILayoutSizeSource* s) { return s->WidthFlexible(); }
float SelectHeightMin(ILayoutSizeSource* s) { return s->HeightMin(); }
float SelectHeightPreferred(ILayoutSizeSource* s) { return s->HeightPreferred(); }
float SelectHeightFlexible(ILayoutSizeSource* s) { return s->HeightFlexible(); }
}  // namespace

// --- LayoutRebuildEntry

void LayoutRebuildEntry::StripDisabled(dorvan::List<Component*>* components)
{
    // Runs backwards because removal shifts later items down; a forward loop would skip the second
    // of two disabled neighbours.
    for (int32_t i = components->Count() - 1; i >= 0; --i)
        if (!TakesPartInLayout((*components)[i]))
            components->RemoveAt(i);
}

bool LayoutRebuildEntry::IsValidLayoutGroup(RectTransform* rect)
{
    return HasEnabledLayoutComponent<ILayoutGroupDriver>(rect);
}

bool LayoutRebuildEntry::HasValidDriver(RectTransform* rect)
{
    return HasEnabledLayoutComponent<ILayoutDriver>(rect);
}

void LayoutRebuildEntry::EnsureReapplyHandler()
{
    if (s_ReapplyRegistered)
        return;
    // One handler serves all entries, so it is registered once, on the first mark.
    s_ReapplyRegistered = true;
    RectTransform::AddReapplyDrivenPropertiesHandler(
        RectTransform::ReapplyDrivenPropertiesHandler::Bind<&LayoutRebuildEntry::OnReapplyDrivenProperties>());
}

LayoutRebuildEntry* LayoutRebuildEntry::EntryFor(RectTransform* root)
{
    if (s_Entries == nullptr)
    {
        StaticClass();
        s_Entries = dorvan::Dictionary<RectTransform*, LayoutRebuildEntry*>::New();
    }
    LayoutRebuildEntry* entry = nullptr;
    // Returning the existing entry means that marking one root repeatedly hands the queue the same
    // object.
    if (s_Entries->TryGetValue(root, entry))
        return entry;
    // Entries of destroyed roots are dropped now and then, so the table does not grow with every root
    // a scene ever had.
    if (s_Entries->Count() >= s_PruneAt)
    {
        // The survivors are copied to a new table, so nothing is removed from the old one while it
        // is being walked.
        auto* live = dorvan::Dictionary<RectTransform*, LayoutRebuildEntry*>::New();
        s_Entries->ForEach([live](RectTransform* key, LayoutRebuildEntry* value) {
            if (VornaEngine::Object::IsAlive(key))
                live->Add(key, value);
        });
        s_Entries = live;
        // With 10 live roots the next sweep comes at 84 entries, and with 100 at 264. The gap
        // grows with the number of live roots, so sweeps stay rare compared with insertions.
        s_PruneAt = live->Count() * 2 + 64;
    }
    entry = dorvan::New<LayoutRebuildEntry>();
    entry->m_Root = root;
    entry->m_RootHash = root->GetHashCode();
    s_Entries->Add(root, entry);
    return entry;
}

void LayoutRebuildEntry::MarkForRebuild(RectTransform* rect)
{
    EnsureReapplyHandler();
    if (!VornaEngine::Object::IsAlive(rect))
        return;
    // Climbs while the direct parent has an enabled group driver. For a label in a row inside a
    // column, both of them groups, the root is the column. The climb stops at the first parent
    // without one, even if another group sits higher up.
    RectTransform* root = rect;
    for (;;)
    {
        RectTransform* parent = dorvan::As<RectTransform>(root->GetParent());
        if (!IsValidLayoutGroup(parent))
            break;
        root = parent;
    }
    // With no group above, the rect must have an enabled driver of its own; otherwise a rebuild
    // would have nothing to apply.
    if (root == rect && !HasValidDriver(rect))
        return;
    CanvasUpdateQueue::QueueLayoutRebuild(EntryFor(root));
}

void LayoutRebuildEntry::OnReapplyDrivenProperties(RectTransform* driven)
{
    MarkForRebuild(driven);
}

void LayoutRebuildEntry::Rebuild(RebuildStage stage)
{
    // The queue may call for other stages too; all the work belongs to the layout stage.
    if (stage != RebuildStage::Layout)
        return;
    // The order matters: widths are computed and applied through the whole tree before heights are
    // computed, because a height can depend on the final width, as with wrapped text.
    CalculationPass(m_Root, &ComputeHorizontally);
    ControlPass(m_Root, &DriveHorizontally);
    CalculationPass(m_Root, &ComputeVertically);
    ControlPass(m_Root, &DriveVertically);
}

Transform* LayoutRebuildEntry::GetTransform()
{
    return m_Root;
}

bool LayoutRebuildEntry::IsDead()
{
    // The entry may outlive its root, because the table keeps it until a sweep.
    return !VornaEngine::Object::IsAlive(m_Root);
}

std::string LayoutRebuildEntry::RebuildText()
{
    return "(Layout Rebuild of) " + (m_Root != nullptr ? dorvan::ToUtf8(m_Root->ToString()) : std::string("null"));
}

// --- LayoutElement

void LayoutElement::Ctor()
{
    // A negative size means not set: ReadProperty skips it, so a new element overrides nothing
    // until a size of 0 or more is given.
    m_WidthMin = m_HeightMin = m_WidthPreferred = m_HeightPreferred = m_WidthFlexible = m_HeightFlexible = -1.0f;
    ScriptBehaviour::Ctor();
}

void LayoutElement::SetSize(float& field, float value)
{
    // Takes the field by reference so that all six setters share one change test and one rebuild
    // request.
    if (PropertySetter::SetValue(field, value))
        MarkDirty();
}

void LayoutElement::SetExcludeFromLayout(bool value)
{
    // SetValue works on this local copy, read through the accessor, so the field itself has to be
    // written afterwards.
    bool current = GetExcludeFromLayout();
    if (PropertySetter::SetValue(current, value))
    {
        m_ExcludeFromLayout = value;
        MarkDirty();
    }
}

void LayoutElement::SetWidthMin(float value) { SetSize(m_WidthMin, value); }
void LayoutElement::SetHeightMin(float value) { SetSize(m_HeightMin, value); }
void LayoutElement::SetWidthPreferred(float value) { SetSize(m_WidthPreferred, value); }
void LayoutElement::SetHeightPreferred(float value) { SetSize(m_HeightPreferred, value); }
void LayoutElement::SetWidthFlexible(float value) { SetSize(m_WidthFlexible, value); }
void LayoutElement::SetHeightFlexible(float value) { SetSize(m_HeightFlexible, value); }

void LayoutElement::MarkDirty()
{
    // While inactive, a changed size is only stored; OnEnable marks the layout when the element
    // comes back.
    if (!IsActive())
        return;
    LayoutRebuildEntry::MarkForRebuild(dorvan::As<RectTransform>(GetTransform()));
}

void LayoutElement::OnEnable()
{
    UiBehaviourBase::OnEnable();
    MarkDirty();
}

void LayoutElement::OnDisable()
{
    MarkDirty();
    UiBehaviourBase::OnDisable();
}

// --- LayoutUtility

float LayoutUtility::ReadProperty(RectTransform* rect, LayoutPropertySelector selector, float defaultValue,
                                  ILayoutSizeSource** source)
{
    // Reset first, so the caller sees null when no component supplies a value.
    if (source != nullptr)
        *source = nullptr;
    // A rect that is not alive gives 0, not the caller's default.
    if (!VornaEngine::Object::IsAlive(rect))
        return 0.0f;
    float best = defaultValue;
    // Starts at the lowest value, so the first usable source above it replaces the default, even
    // with a smaller number.
    int32_t bestPriority = INT32_MIN;
    ComponentList* list = ListPool<Component>::Take();
    CollectLayoutComponents<ILayoutSizeSource>(rect, list);
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Component* component = (*list)[i];
        if (!TakesPartInLayout(component))
            continue;
        auto* candidate = dynamic_cast<ILayoutSizeSource*>(component);
        const int32_t priority = candidate->SizePriority();
        if (priority < bestPriority)
            continue;
        const float value = selector(candidate);
        // Skipped before bestPriority is raised, so a source that leaves a size unset does not
        // hide lower ones: -1 at priority 1 and 50 at priority 0 give 50.
        if (value < 0.0f)
            continue;
        // A higher priority wins even with a smaller size: 100 at priority 0 and 40 at priority 1
        // give 40. At equal priority the larger wins, so 30 and 50 give 50.
        if (priority > bestPriority || value > best)
        {
            best = value;
            bestPriority = priority;
            if (source != nullptr)
                *source = candidate;
        }
    }
    ListPool<Component>::Give(list);
    return best;
}

float LayoutUtility::WidthMin(RectTransform* rect) { return ReadProperty(rect, &SelectWidthMin, 0.0f); }
float LayoutUtility::WidthPreferred(RectTransform* rect)
{
    const float min = ReadProperty(rect, &SelectWidthMin, 0.0f);
    const float preferred = ReadProperty(rect, &SelectWidthPreferred, 0.0f);
    // The minimum acts as a floor, since the two values may come from different components that do
    // not agree.
    return min > preferred ? min : preferred;
}
float LayoutUtility::WidthFlexible(RectTransform* rect) { return ReadProperty(rect, &SelectWidthFlexible, 0.0f); }
float LayoutUtility::HeightMin(RectTransform* rect) { return ReadProperty(rect, &SelectHeightMin, 0.0f); }
float LayoutUtility::HeightPreferred(RectTransform* rect)
{
    const float min = ReadProperty(rect, &SelectHeightMin, 0.0f);
    const float preferred = ReadProperty(rect, &SelectHeightPreferred, 0.0f);
    return min > preferred ? min : preferred;
}
float LayoutUtility::HeightFlexible(RectTransform* rect) { return ReadProperty(rect, &SelectHeightFlexible, 0.0f); }
// Axis 0 means width and anything else height, here and in the two functions below, as in
// ContentSizeFitter::FitAxis.
float LayoutUtility::SizeMin(RectTransform* rect, int32_t axis) { return axis == 0 ? WidthMin(rect) : HeightMin(rect); }
float LayoutUtility::SizePreferred(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? WidthPreferred(rect) : HeightPreferred(rect);
}
float LayoutUtility::SizeFlexible(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? WidthFlexible(rect) : HeightFlexible(rect);
}

DORVAN_DEFINE_INTERFACE(ILayoutSizeSource, "VornaEngine.UI", "ILayoutSizeSource", kUIAssemblyName)
{
    c.AbstractMethod<void()>("ComputeHorizontalSizes");
    c.AbstractMethod<void()>("ComputeVerticalSizes");
    // The size queries are registered with a get_ prefix that the C++ methods do not have; the two
    // compute steps keep their names.
    c.AbstractMethod<float()>("get_WidthMin");
    c.AbstractMethod<float()>("get_WidthPreferred");
    c.AbstractMethod<float()>("get_WidthFlexible");
    c.AbstractMethod<float()>("get_HeightMin");
    c.AbstractMethod<float()>("get_HeightPreferred");
    c.AbstractMethod<float()>("get_HeightFlexible");
    c.AbstractMethod<int32_t()>("get_SizePriority");
}

DORVAN_DEFINE_INTERFACE(ILayoutDriver, "VornaEngine.UI", "ILayoutDriver", kUIAssemblyName)
{
    c.AbstractMethod<void()>("DriveHorizontal");
    c.AbstractMethod<void()>("DriveVertical");
}

DORVAN_DEFINE_INTERFACE(ILayoutGroupDriver, "VornaEngine.UI", "ILayoutGroupDriver", kUIAssemblyName)
{
    // Adds no methods of its own. Its presence on a parent is what makes MarkForRebuild climb
    // further.
    c.Implements<ILayoutDriver>();
}

DORVAN_DEFINE_INTERFACE(ILayoutSelfDriver, "VornaEngine.UI", "ILayoutSelfDriver", kUIAssemblyName)
{
    // Also without methods of its own; ControlPass uses the type to run these drivers before the
    // others.
    c.Implements<ILayoutDriver>();
}

DORVAN_DEFINE_INTERFACE(ILayoutExclusion, "VornaEngine.UI", "ILayoutExclusion", kUIAssemblyName)
{
    c.AbstractMethod<bool()>("ExcludedFromLayout");
}

DORVAN_DEFINE_CLASS(LayoutRebuildEntry, "VornaEngine.UI", "LayoutRebuildEntry", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Implements<IRebuildElement>();
    c.Field("m_Root", &LayoutRebuildEntry::m_Root, dorvan::kFieldPrivate);
    c.Field("m_RootHash", &LayoutRebuildEntry::m_RootHash, dorvan::kFieldPrivate);
    // The other two statics, a count and a flag, are not registered; only the table holds
    // references to objects.
    c.StaticField("s_Entries", &LayoutRebuildEntry::s_Entries, dorvan::kFieldPrivate);
    c.Method<&LayoutRebuildEntry::OnReapplyDrivenProperties>("OnReapplyDrivenProperties");
}

DORVAN_DEFINE_CLASS(LayoutElement, "VornaEngine.UI", "LayoutElement", kUIAssemblyName, UiBehaviourBase)
{
    RequiresComponentAttribute::Declare(c.GetClass(), {RectTransform::StaticClass()});
    c.Implements<ILayoutSizeSource>();
    c.Implements<ILayoutExclusion>();
    // This flag and the six sizes are all serialized, so an element's settings are kept with it,
    // including the negative ones that mean not set.
    c.Field("m_ExcludeFromLayout", &LayoutElement::m_ExcludeFromLayout, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_WidthMin", &LayoutElement::m_WidthMin, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_HeightMin", &LayoutElement::m_HeightMin, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_WidthPreferred", &LayoutElement::m_WidthPreferred, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_HeightPreferred", &LayoutElement::m_HeightPreferred, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_WidthFlexible", &LayoutElement::m_WidthFlexible, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_HeightFlexible", &LayoutElement::m_HeightFlexible, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Constructor<&LayoutElement::Ctor>();
}
}  // namespace VornaEngine::UI
