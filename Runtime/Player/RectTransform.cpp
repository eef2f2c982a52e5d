#include "Runtime/Player/RectTransform.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Serialize/MathTransfer.h"

namespace
{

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
    if (SameRect(m_Rect, Rectf()))
        UpdateRectAndPosition();
    return m_Rect;
}

void RectTransform::UpdateChildRects()
{
    for (int i = 0; i < GetChildCount(); ++i)
    {
        RectTransform* child = AsRectTransform(GetChild(i));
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
    UpdateRectAndPosition();
    m_SizeDelta.x += rect.width - m_Rect.width;
    m_SizeDelta.y += rect.height - m_Rect.height;
    UpdateRectAndPosition();

    const Vector3f current = GetPosition();
    const Vector3f d(worldPosition.x - current.x, worldPosition.y - current.y, worldPosition.z - current.z);
    Transform* frame = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f toLocal = frame->GetWorldToLocalMatrix();
    m_AnchoredPosition.x += toLocal.Get(0, 0) * d.x + toLocal.Get(0, 1) * d.y + toLocal.Get(0, 2) * d.z;
    m_AnchoredPosition.y += toLocal.Get(1, 0) * d.x + toLocal.Get(1, 1) * d.y + toLocal.Get(1, 2) * d.z;
    UpdateIfDirty();
}

void RectTransform::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &RectTransform::RegisterClass, nullptr, nullptr, nullptr);
}

void RectTransform::RegisterClass()
{
    RegisterClassAfterBase<RectTransform, Transform>(&ProduceObjectOfClass<RectTransform>, false);
}

IMPLEMENT_OBJECT_TRANSFER(RectTransform)

template<class TransferFunction>
void RectTransform::TransferFields(TransferFunction& transfer)
{
    Transform::TransferFields(transfer);
    TransferPair(transfer, m_AnchorMin, "m_AnchorMin");
    TransferPair(transfer, m_AnchorMax, "m_AnchorMax");
    TransferPair(transfer, m_AnchoredPosition, "m_AnchoredPosition");
    TransferPair(transfer, m_SizeDelta, "m_SizeDelta");
    TransferPair(transfer, m_Pivot, "m_Pivot");
}
