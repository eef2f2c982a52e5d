/*
 * Derives a transform's local rectangle and pivot position from its anchors, anchored position,
 * size delta and pivot. The layout setters store a value and call UpdateIfDirty, which recomputes
 * this rectangle, then the child rectangles that depend on it, and sends the dimension messages on
 * the way back up. Movement from outside takes the reverse path: TransformChanged turns the new
 * local position into an anchored position. Moves made by the layout itself carry kRectChanged,
 * which keeps the two paths from feeding each other.
 */
#include "Runtime/Player/RectTransform.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>

constinit InstallSlot<RectTransformReapplyFunction> gRectTransformReapplyDrivenProperties;
constinit InstallSlot<RectTransformSpriteSizeFunction> gRectTransformSpriteSize;

namespace
{

// Layout values closer than this count as unchanged, so that rounding in a round trip through the
// managed side or the inspector does not relayout a whole hierarchy.
bool NearlyEqualLayoutValue(float stored, float value)
{
    // The relative part takes over above 80: at 100 the tolerance is 1e-4, near zero it stays
    // 8e-5. A NaN compares as different, so it gets stored.
    const float tolerance = std::max(1e-6f * std::max(std::fabs(stored), std::fabs(value)), 8e-5f);
    return std::fabs(value - stored) < tolerance;
}

void OnRectTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<RectTransform*>(receiver)->TransformChanged(data.GetInt());
}

bool SameRect(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

RectTransform* AsRectTransform(Transform* transform)
{
    return transform != nullptr && transform->GetCachedClassID() == RectTransform::kClassID
               ? static_cast<RectTransform*>(transform)
               : nullptr;
}

void SendDimensionsChange(Transform& transform)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessage(kRectTransformDimensionsChange, data);
    }
}

template<class TransferFunction>
void TransferPair(TransferFunction& transfer, RectTransform::Pair& pair, const char* name)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    else if constexpr (TransferFunction::IsTypeTree())
    {
        // The flag has to be set while the named node is current. Keep x and y in the same order
        // as in the data branch below.
        transfer.BeginField(name, "Vector2f", &pair, 0);
        transfer.GetCurrentNode()->m_MetaFlag |= kVectorValueNodeFlag;
        transfer.Transfer(pair.x, "x");
        transfer.Transfer(pair.y, "y");
        transfer.EndField();
    }
    else
    {
        transfer.Transfer(pair.x, "x");
        transfer.Transfer(pair.y, "y");
    }
}
}  // namespace

RectTransform::RectTransform(MemoryLabel label) : Transform(label)
{
    // TransformChanged depends on this message, so it is on from construction and SetCallbackMask
    // keeps it on.
    SetSendsChangeMessage(1);
}

void RectTransform::SetCallbackMask(uint32_t)
{
    SetSendsChangeMessage(1);
}

void RectTransform::SetPair(Pair& stored, Pair value)
{
    if (NearlyEqualLayoutValue(stored.x, value.x) && NearlyEqualLayoutValue(stored.y, value.y))
        return;
    stored = value;
    UpdateIfDirty();
}

void RectTransform::SetAnchorMin(Pair value) { SetPair(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(Pair value) { SetPair(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(Pair value) { SetPair(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(Pair value) { SetPair(m_SizeDelta, value); }
void RectTransform::SetPivot(Pair value) { SetPair(m_Pivot, value); }

void RectTransform::TransformChanged(int mask)
{
    if ((mask & kParentChanged) != 0)
    {
        UpdateIfDirty();
        return;
    }
    // UpdateRectAndPosition marks its own moves with kRectChanged; taking those as outside moves
    // would write the layout's result back into its input.
    if ((mask & kPositionChanged) == 0 || (mask & (kRectChanged | kSiblingOrderChanged)) != 0)
        return;

    const Rectf parentRect = [this] {
        RectTransform* parent = AsRectTransform(GetParent());
        return parent != nullptr ? parent->GetRect() : Rectf();
    }();
    // Repeats the formula of UpdateRectAndPosition, so change both together. The size delta
    // cancels out: the pivot ends up at ax + anchored x + (bx - ax) * pivot x.
    auto pivotPosition = [&] {
        const float ax = parentRect.x + parentRect.width * m_AnchorMin.x;
        const float ay = parentRect.y + parentRect.height * m_AnchorMin.y;
        const float bx = parentRect.x + parentRect.width * m_AnchorMax.x;
        const float by = parentRect.y + parentRect.height * m_AnchorMax.y;
        const float x = ax + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
        const float y = ay + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
        return Vector2f(x + (bx - ax + m_SizeDelta.x) * m_Pivot.x, y + (by - ay + m_SizeDelta.y) * m_Pivot.y);
    };
    // Overrides the outside x and y once: the local position goes onto the pivot, so the offset
    // computed below comes out near zero and the anchored position stays.
    if (m_RecapturePosition)
    {
        const Vector2f pivot = pivotPosition();
        SetLocalPositionInternal(Vector3f(pivot.x, pivot.y, GetLocalPosition().z));
        AddPendingChanges(kPositionChanged);
        m_RecapturePosition = false;
    }
    const Vector2f pivot = pivotPosition();
    const Vector3f& local = GetLocalPosition();
    // Shifts the anchored position by the distance from the pivot to the local position. With the
    // pivot at 10, an anchored x of 5 and a local x of 30, the result is 30 + 5 - 10 = 25, which
    // puts the pivot at 30.
    SetAnchoredPosition({local.x + m_AnchoredPosition.x - pivot.x, local.y + m_AnchoredPosition.y - pivot.y});
}

void RectTransform::ResetFromContext()
{
    GameObject* gameObject = GetGameObjectPtr();
    RectTransformSpriteSizeFunction* spriteSize = gRectTransformSpriteSize.Get();
    if (gameObject == nullptr || spriteSize == nullptr)
        return;
    bool hasSprite = false;
    Vector2f size, boundsMin;
    if (!spriteSize(*gameObject, hasSprite, size, boundsMin))
        return;
    if (!hasSprite)
    {
        SetSizeDelta({1.0f, 1.0f});
        return;
    }
    SetSizeDelta({size.x, size.y});
    // A zero size would divide by zero, so the pivot is then kept. A 2 x 4 sprite with its lower
    // corner at (-1, -1) gives the pivot (0.5, 0.25).
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot({-boundsMin.x / size.x, -boundsMin.y / size.y});
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (RectTransformReapplyFunction* reapply = gRectTransformReapplyDrivenProperties.Get())
        reapply(*this);
}

void RectTransform::PostLoad(int awakeMode)
{
    Transform::PostLoad(awakeMode);
    // The rectangle is not among the transferred fields, so it is computed from the loaded values
    // before the managed side is called.
    UpdateIfDirty();
    m_RecapturePosition = false;
    SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(int operation)
{
    if (operation == 2)
    {
        MessageData data;
        BroadcastMessageToHierarchy(kRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::ResetToDefaults()
{
    Transform::ResetToDefaults();
    m_AnchorMin = {0.5f, 0.5f};
    m_AnchorMax = {0.5f, 0.5f};
    m_AnchoredPosition = {0.0f, 0.0f};
    m_SizeDelta = {100.0f, 100.0f};
    m_Pivot = {0.5f, 0.5f};
}

void RectTransform::SetLayout(Pair anchorMin, Pair anchorMax, Pair anchoredPosition, Pair sizeDelta, Pair pivot)
{
    // Plain assignments: five setter calls could relayout the hierarchy five times, with only some
    // of the new values in place.
    m_AnchorMin = anchorMin;
    m_AnchorMax = anchorMax;
    m_AnchoredPosition = anchoredPosition;
    m_SizeDelta = sizeDelta;
    m_Pivot = pivot;
}

int RectTransform::UpdateRectAndPosition()
{
    const RectTransform* parent = AsRectTransform(GetParent());
    const Rectf parentRect = parent != nullptr ? const_cast<RectTransform*>(parent)->GetRect() : Rectf();
    const float ax = parentRect.x + parentRect.width * m_AnchorMin.x;
    const float ay = parentRect.y + parentRect.height * m_AnchorMin.y;
    const float bx = parentRect.x + parentRect.width * m_AnchorMax.x;
    const float by = parentRect.y + parentRect.height * m_AnchorMax.y;
    const float x = ax + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    const float y = ay + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    // With equal anchors the size delta is the size; otherwise it is added to the anchor distance.
    // For a parent x of -200 and width of 400, anchors 0 and 1, anchored x 0, size delta -20 and
    // pivot 0.5: x = -190, width = 380, pivot at 0.
    const float width = bx - ax + m_SizeDelta.x;
    const float height = by - ay + m_SizeDelta.y;
    const Vector3f pivotPosition(x + width * m_Pivot.x, y + height * m_Pivot.y, GetLocalPosition().z);

    int result = 0;
    const Vector3f& local = GetLocalPosition();
    if (local.x != pivotPosition.x || local.y != pivotPosition.y)
    {
        SetLocalPositionInternal(pivotPosition);
        SendTransformChanged(kPositionChanged | TransformChangeMask::kRectChanged);
        result |= kPivotMoved;
    }
    // Relative to the pivot, so a pure move leaves the rectangle as it was and the children, laid
    // out in this space, need no update.
    const Rectf rect(x - pivotPosition.x, y - pivotPosition.y, width, height);
    if (!SameRect(rect, m_Rect))
    {
        m_Rect = rect;
        result |= kRectResized;
    }
    return result;
}

Rectf RectTransform::GetRect()
{
    // An all-zero rectangle stands for one not computed yet. The result is dropped, so no child
    // update or dimensions message follows from here.
    if (SameRect(m_Rect, Rectf()))
        UpdateRectAndPosition();
    return m_Rect;
}

void RectTransform::UpdateChildRects()
{
    for (int i = 0; i < GetChildCount(); ++i)
    {
        RectTransform* child = AsRectTransform(GetChild(i));
        // The child is recomputed before its own children, which read its rectangle. An unchanged
        // rectangle ends the descent, since nothing below it would come out differently.
        if (child == nullptr || (child->UpdateRectAndPosition() & kRectResized) == 0)
            continue;
        child->UpdateChildRects();
        SendDimensionsChange(*child);
    }
}

void RectTransform::UpdateIfDirty()
{
    if ((UpdateRectAndPosition() & kRectResized) == 0)
        return;
    UpdateChildRects();
    SendDimensionsChange(*this);
}

void RectTransform::CaptureRectAndPosition(Rectf& rect, Vector3f& worldPosition)
{
    rect = GetRect();
    worldPosition = GetPosition();
}

void RectTransform::AdjustForReparent(const Rectf& rect, const Vector3f& worldPosition)
{
    // Applies the old layout values under the new parent to see what size they give. The size
    // delta adds directly to the size: if a width of 100 became 250, it drops by 150.
    UpdateRectAndPosition();
    m_SizeDelta.x += rect.width - m_Rect.width;
    m_SizeDelta.y += rect.height - m_Rect.height;
    UpdateRectAndPosition();

    const Vector3f current = GetPosition();
    const Vector3f d(worldPosition.x - current.x, worldPosition.y - current.y, worldPosition.z - current.z);
    Transform* frame = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f toLocal = frame->GetWorldToLocalMatrix();
    // The matrix translation is left out because d is a difference between two positions, not a
    // point.
    m_AnchoredPosition.x += toLocal.Get(0, 0) * d.x + toLocal.Get(0, 1) * d.y + toLocal.Get(0, 2) * d.z;
    m_AnchoredPosition.y += toLocal.Get(1, 0) * d.x + toLocal.Get(1, 1) * d.y + toLocal.Get(1, 2) * d.z;
    UpdateIfDirty();
}

void RectTransform::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &RectTransform::RegisterClass, &RectTransform::InitializeClass, nullptr, nullptr);
}

void RectTransform::RegisterClass()
{
    RegisterClassAfterBase<RectTransform, Transform>(&ProduceObjectOfClass<RectTransform>, false);
    RegisterFieldRename(GetClassStringStatic(), "m_Position", "m_AnchoredPosition");
}

void RectTransform::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &OnRectTransformChanged, kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER(RectTransform)

template<class TransferFunction>
void RectTransform::TransferFields(TransferFunction& transfer)
{
    // Names and order here define the stored data. The rectangle and the recapture flag are left
    // out; PostLoad recomputes the one and clears the other.
    Transform::TransferFields(transfer);
    TransferPair(transfer, m_AnchorMin, "m_AnchorMin");
    TransferPair(transfer, m_AnchorMax, "m_AnchorMax");
    TransferPair(transfer, m_AnchoredPosition, "m_AnchoredPosition");
    TransferPair(transfer, m_SizeDelta, "m_SizeDelta");
    TransferPair(transfer, m_Pivot, "m_Pivot");
}
