#pragma once

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Player/PlayerClassList.h"

#include <cstdint>
#include <vector>

class MessageIdentifier;

// Bits of the mask every change notification carries.
enum TransformChangeMask : int
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    kAnimatedChange = 0x10,
    kParentChanged = 0x20,
    kRectChanged = 0x40,
    kSiblingOrderChanged = 0x80,
    kChangedByAncestor = 0x100,

    kPositionRotationScaleChanged = kPositionChanged | kRotationChanged | kScaleChanged,
    // What the after-load step of a created, cloned or activated transform announces.
    kAfterLoadChanged = kPositionRotationScaleChanged | kRectChanged
};

// Bits of a transform kind: how the world matrix scales. Also the values of a transform's scale kind,
// where 6 (non-uniform and mirrored) stands for any local scale with a negative product.
enum TransformKind : uint8_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4
};

// Combines the kinds of two links of a chain: the scale bits accumulate, the mirroring bit is their
// parity, and a non-uniform scale absorbs a uniform one.
uint8_t CombineTransformKinds(uint8_t a, uint8_t b);

// The node that places a game object: local rotation, position and scale relative to the father, the
// ordered children and the father. World values are computed up the chain of fathers; the world
// matrix is cached per transform and invalidated, for the whole subtree, by every change notification.
//
// The father and each child are immediate references: an unresolved reference is resolved on first
// use and one that resolves to nothing counts as null in every walk. Main thread only: even queries
// write (resolved references, caches).
class Transform : public Component
{
public:
    VORNA_ENGINE_CLASS(Transform)

    enum SetParentMode
    {
        kWorldPositionStays = 1,
        kLocalPositionStays = 2
    };

    explicit Transform(MemoryLabel label);
    ~Transform() override {}

    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    uint32_t GetCallbackMask() const override;
    void SetCallbackMask(uint32_t mask) override;

    // Hierarchy.
    Transform* GetParent() const { return m_Father.Get(); }
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    Transform* GetChild(int index) const { return m_Children[static_cast<size_t>(index)].Get(); }
    // Mode kWorldPositionStays keeps the world position, rotation and scale (the scale as far as a
    // diagonal can express it); kLocalPositionStays keeps the local values. False, and nothing changes,
    // when either game object is being destroyed or activated, or when parent lies in this subtree.
    bool SetParent(Transform* parent, SetParentMode mode);
    // Leaves the father's children; the father reference itself stays (the game object is going).
    void RemoveFromParent(bool sendMessages);
    void SetAsFirstSibling();
    // The child's slot, or GetChildCount() when it is not a child.
    int FindChildSlot(const Transform* child) const;
    // Removes the child's slot, keeping the order of the others; nothing when it is not a child.
    void RemoveChild(const Transform* child);
    // True when other is this transform or one of its ancestors.
    bool IsChildOf(const Transform* other) const;
    int GetHierarchyDepth() const;
    // A descendant by names joined with "/"; ".." is the father, a leading "/" searches from the roots.
    Transform* FindRelativeTransformWithPath(const char* path);

    // Raw hierarchy links, for the game object's transform replacement and for copies: no messages,
    // and the caller keeps fathers and children lists consistent.
    void SetParentInternal(Transform* parent) { m_Father = ImmediatePtr<Transform>(parent); }
    void SetChildInternal(int index, Transform* child) { m_Children[static_cast<size_t>(index)] = ImmediatePtr<Transform>(child); }
    void AppendChildInternal(Transform* child) { m_Children.emplace_back(child); }
    void ClearChildrenInternal() { m_Children.clear(); }

    // Local values; each setter notifies.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    // Stored normalised; a rotation shorter than 1e-5 becomes the identity.
    void SetLocalRotation(const Quaternionf& rotation);
    // Degrees, applied about z, then x, then y.
    void SetEulerAngles(const Vector3f& degrees);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Raw local values: no notification, no pending change, no reclassification.
    void SetLocalPositionInternal(const Vector3f& position) { m_LocalPosition = position; }
    void SetLocalRotationInternal(const Quaternionf& rotation) { m_LocalRotation = rotation; }
    void SetLocalScaleInternal(const Vector3f& scale) { m_LocalScale = scale; }

    // World values.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationUnnormalized(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationInternal(const Vector3f& position, const Quaternionf& rotation)
    {
        SetPositionAndRotation(position, rotation);
    }
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    // Moves the transform so that its local point offset lands on the world point.
    void SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& offset);
    Vector3f ComputePositionForLocalOffset(const Vector3f& point, const Vector3f& offset);
    // The local scale that makes the world rotation-and-scale matrix come closest to worldMatrix.
    void SetWorldRotationAndScale(const Matrix3x3f& worldMatrix);

    // Writes from animation: ignored below 1e-5, otherwise recorded as pending and announced by
    // SendPendingTransformChanged.
    void SetLocalPositionWithoutNotification(const Vector3f& position);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleWithoutNotification(const Vector3f& scale);

    // World queries (walks up the fathers; no cache).
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    uint8_t GetPositionRotationAndKind(Vector3f& position, Quaternionf& rotation);
    Vector3f TransformPoint(const Vector3f& point);
    Vector3f InverseTransformPoint(const Vector3f& point);
    Vector3f TransformDirection(const Vector3f& direction);
    Vector3f InverseTransformDirection(const Vector3f& direction);
    Matrix3x3f GetWorldRotationAndScale();
    Matrix3x3f GetWorldScale();
    Vector3f GetWorldScaleLossy();

    // World matrices. CalculateTransformMatrix uses and fills the caches and returns the kind.
    uint8_t CalculateTransformMatrix(Matrix4x4f& out);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    // For renderers that treat non-uniform scale apart: with a non-uniform kind the world matrix has
    // no scale and scaleMatrix holds it; otherwise scaleMatrix is the identity.
    uint8_t CalculateTransformMatrixSplitScale(Matrix4x4f& world, Matrix4x4f& scaleMatrix, float& uniformScale);
    // scaleMatrix becomes the scale part of the world matrix (identity without scale).
    uint8_t CalculateWorldMatrixAndScaleKind(Matrix4x4f& scaleMatrix);

    // Notifications.
    void SendTransformChanged(int mask);
    void SendPendingTransformChanged();
    void SendBeforeTransformParentChanged();
    // Invalidates the caches of the subtree and sets its changed flags; no message.
    void MarkHierarchyChanged();
    // The message to the game object's components, then to each child's subtree in order.
    void BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data);

    // The managed hasChanged.
    bool GetChangedFlag() const { return m_ChangedFlag != 0; }
    void SetChangedFlag(bool changed) { m_ChangedFlag = changed ? 1 : 0; }
    int GetPendingChangeMask() const { return m_PendingChangeMask; }
    void AddPendingChanges(int mask) { m_PendingChangeMask |= mask; }
    bool IsWorldMatrixCacheValid() const { return m_WorldMatrixValid != 0; }
    // Whether a change is sent to the game object as "OnTransformChanged".
    uint8_t GetSendsChangeMessage() const { return m_WantsChangeMessage; }
    void SetSendsChangeMessage(uint8_t value) { m_WantsChangeMessage = value; }

    // Reclassifies the local scale (none, uniform, non-uniform, mirrored).
    void UpdateScaleKind();
    uint8_t GetScaleKind() const { return m_ScaleKind; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

private:
    // The local matrix: translation, rotation and, when the scale kind is not 0, scale.
    void GetLocalMatrix(Matrix4x4f& out) const;
    // matrix = local matrix x matrix.
    void PrependLocalMatrix(Matrix4x4f& matrix) const;
    // The world position and rotation, and the scale part of the world matrix (no translation).
    void ExtractWorldScale(const Matrix4x4f& world, Matrix4x4f& scaleMatrix, Vector3f& position, Quaternionf& rotation);
    // Fills this transform's cache from beyond the iterative walk's reach.
    void CalculateDeepAncestorMatrix();
    void MarkHierarchyChanged(uint32_t pass);
    // Takes this transform out of a cycle of fathers that it is part of (loaded data can hold one).
    void BreakFatherCycle();
    void RemoveFromChildrenOf(Transform& father);
    template<class TransferFunction>
    void TransferChildren(TransferFunction& transfer);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    Matrix4x4f m_WorldMatrixCache;
    uint8_t m_WorldMatrixKind;
    uint8_t m_WorldMatrixValid;
    uint8_t m_ChangedFlag;
    uint8_t m_PendingChangeMask;
    uint8_t m_ScaleKind;
    uint8_t m_WantsChangeMessage;
    // The hierarchy pass that last marked this transform, so that a loaded cycle ends the walk.
    uint32_t m_MarkPass;
    std::vector<ImmediatePtr<Transform>> m_Children;
    ImmediatePtr<Transform> m_Father;
};

// The transform of an active game object found from the roots by path, or null.
Transform* FindActiveTransformWithPath(const char* path);
