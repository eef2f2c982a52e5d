/*
 * Keeps objects in a tree where each one stores position, rotation and scale relative to its
 * father, and derives world values by walking up the father links. World matrices are cached per
 * transform; the other world queries walk each time. Setters write local values and then call
 * SendTransformChanged, which drops the caches of the subtree and sends the messages, while the
 * animation writes only collect bits in m_PendingChangeMask for SendPendingTransformChanged. The
 * father link and the father's child list must agree: SetParent edits both, and CheckConsistency
 * repairs loaded data in which they differ.
 */
#include "Runtime/Player/Transform.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ResourceImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kScaleKindEpsilon = 1e-4f;
constexpr float kNormalizeEpsilon = 1e-5f;
constexpr float kAnimationWriteEpsilon = 1e-5f;
// One unit in the last place above the float nearest to pi / 180.
constexpr float kDegreesToRadians = 0.017453294f;
// The world-matrix walk caches this many transforms (the transform and its nearest ancestors) per step.
constexpr int kMatrixWalkLength = 31;
constexpr int kMaxPathNesting = 2000;
constexpr uint32_t kChildrenMetaFlags = 0x10041;
constexpr uint32_t kFatherMetaFlags = 0x10001;
constexpr uint32_t kLocalValueMetaFlags = 0x800;

int gPathNesting = 0;
uint32_t gMarkPass = 0;

Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float length = Magnitude(q);
    // A quaternion this short has no usable direction, and dividing by its length would give huge
    // or infinite components.
    return length < kNormalizeEpsilon ? Quaternionf::Identity() : q / length;
}

// 1/s per component; 0 where |s| is too small to invert.
Vector3f InverseScale(const Vector3f& s)
{
    auto invert = [](float v) { return std::fabs(v) > kNormalizeEpsilon ? 1.0f / v : 0.0f; };
    return Vector3f(invert(s.x), invert(s.y), invert(s.z));
}

float SqrDistance(const Quaternionf& a, const Quaternionf& b)
{
    const Quaternionf d = a - b;
    return Dot(d, d);
}

bool IsFiniteBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // An exponent field of all ones means infinity or NaN. Testing the bits also works where the
    // compiler may assume that floats are finite.
    return (bits & 0x7F800000u) != 0x7F800000u;
}

template<class T>
void ZeroNonFinite(T& value, int count)
{
    for (int i = 0; i < count; ++i)
        if (!IsFiniteBits(value[i]))
            value[i] = 0.0f;
}

GameObject* GameObjectOf(const Transform* transform)
{
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}

void SendToGameObject(Transform& transform, const MessageIdentifier& message)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessage(message, data);
    }
}

// The float components of a vector-like field: one node with a leaf per component in the type tree.
template<class TransferFunction>
void TransferFloats(TransferFunction& transfer, float* components, const char* const* names, int count,
                    const char* name, const char* type)
{
    // Plain floats hold no references, so a remapping pass has nothing to do with them.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else if constexpr (TransferFunction::IsTypeTree())
    {
        transfer.BeginField(name, type, components, kLocalValueMetaFlags);
        transfer.GetCurrentNode()->m_MetaFlag |= kVectorValueNodeFlag;
        for (int i = 0; i < count; ++i)
            transfer.Transfer(components[i], names[i]);
        transfer.EndField();
    }
    else
    {
        // Data goes through without an enclosing field, one float after another, so the order of
        // the names must stay the one the type tree describes.
        for (int i = 0; i < count; ++i)
            transfer.Transfer(components[i], names[i]);
    }
}

const char* const kQuaternionNames[] = {"x", "y", "z", "w"};
const char* const kVectorNames[] = {"x", "y", "z"};
}  // namespace

uint8_t CombineTransformKinds(uint8_t a, uint8_t b)
{
    // The scale bits add up, but two mirrorings cancel, so the odd-negative bit is combined by
    // exclusive or: a mirrored child under a mirrored father comes out as not mirrored, though
    // still non-uniform.
    uint8_t result = static_cast<uint8_t>(((a | b) & ~kOddNegativeScaleTransform) | ((a ^ b) & kOddNegativeScaleTransform));
    // Non-uniform wins over uniform, so the result never carries both bits and callers can test
    // either one alone.
    if ((result & kNonUniformScaleTransform) != 0)
        result &= ~kUniformScaleTransform;
    return result;
}

// Starts with position, rotation and scale pending, so the first notification reports them
// whatever mask it is sent with.
Transform::Transform(MemoryLabel label)
    : Component(label)
    , m_LocalRotation(0.0f, 0.0f, 0.0f, 1.0f)
    , m_LocalPosition(0.0f, 0.0f, 0.0f)
    , m_LocalScale(1.0f, 1.0f, 1.0f)
    , m_WorldMatrixKind(0)
    , m_WorldMatrixValid(0)
    , m_ChangedFlag(0)
    , m_PendingChangeMask(kPositionRotationScaleChanged)
    , m_ScaleKind(0)
    , m_WantsChangeMessage(0)
    , m_MarkPass(0)
{
}

void Transform::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Transform::RegisterClass, nullptr, nullptr, nullptr);
}

void Transform::RegisterClass()
{
    RegisterClassAfterBase<Transform, Component>(&ProduceObjectOfClass<Transform>, false);
}

// ---------------------------------------------------------------------------------------------------
// Life cycle

void Transform::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    // Drops the cached matrices of the whole subtree without sending messages, also for the modes
    // that skip the notification below.
    MarkHierarchyChanged();
    // A transform read from a file merges what it recorded since construction into its next notification.
    if ((awakeMode & 1) == 0)
    {
        // The scale kind has to match the loaded scale before receivers of the notification ask
        // for matrices.
        UpdateScaleKind();
        SendTransformChanged(kAfterLoadChanged);
    }
}

void Transform::ResetToDefaults()
{
    m_LocalRotation = Quaternionf::Identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    UpdateScaleKind();
    // Cleared here as well because the notification, which would also do it, is skipped when there
    // is no game object.
    m_WorldMatrixValid = 0;
    m_ChangedFlag = 1;
    if (GetGameObjectPtr() != nullptr)
        SendTransformChanged(kPositionRotationScaleChanged);
}

uint32_t Transform::GetCallbackMask() const
{
    GameObject* gameObject = GetGameObjectPtr();
    // Uses the same bit that SetCallbackMask keeps.
    return gameObject != nullptr && gameObject->WillHandleMessage(kTransformChanged) ? 8u : 0u;
}

void Transform::SetCallbackMask(uint32_t mask)
{
    // SendTransformChanged tests this flag to avoid building a message that nobody receives.
    m_WantsChangeMessage = static_cast<uint8_t>(mask & 8u);
}

void Transform::BreakFatherCycle()
{
    // Loaded fathers can form a cycle, in which every walk up the hierarchy would run forever. The
    // walk uses two cursors (the faster one two links per step): they meet only inside a cycle, and
    // this transform breaks the cycle when it is part of it. A transform that only leads into a cycle
    // leaves it to the cycle's own members.
    for (Transform *slow = GetParent(), *fast = slow; fast != nullptr;)
    {
        fast = fast->GetParent();
        if (fast == nullptr)
            break;
        fast = fast->GetParent();
        slow = slow->GetParent();
        if (fast == nullptr || fast != slow)
            continue;
        // The meeting proves that a cycle exists above, not that this transform belongs to it, so
        // the walk goes round once from the meeting point and looks for it.
        bool inCycle = false;
        Transform* member = slow;
        do
        {
            inCycle = member == this;
            member = member->GetParent();
        } while (!inCycle && member != slow);
        if (inCycle)
        {
            // Both directions of one link are cut. If A and B are each other's father, checking A
            // removes it from B's children and makes it a root, while B stays below A.
            Transform* father = GetParent();
            father->RemoveChild(this);
            m_Father = ImmediatePtr<Transform>(nullptr);
            ReportError("CheckConsistency: Transform hierarchy contains a cycle; the transform was taken out of it",
                        __LINE__, GetInstanceID());
        }
        break;
    }
}

void Transform::CheckConsistency()
{
    // First of all: the component's own check may announce a change down the hierarchy.
    BreakFatherCycle();
    Component::CheckConsistency();

    // Cleaning comes before normalising, as one NaN component would spread to the other three:
    // (NaN, 0, 0, 1) becomes (0, 0, 0, 1). A rotation left with only zeros becomes the identity.
    ZeroNonFinite(m_LocalRotation, 4);
    ZeroNonFinite(m_LocalPosition, 3);
    ZeroNonFinite(m_LocalScale, 3);
    m_LocalRotation = NormalizeSafe(m_LocalRotation);

    const int instanceID = GetInstanceID();
    Transform* father = GetParent();
    // The child's father link decides. A slot equal to the child count means that the father does
    // not list this transform, so it is appended.
    if (father != nullptr && father->FindChildSlot(this) == father->GetChildCount())
        father->m_Children.emplace_back(this);

    // The index advances only past an entry that stays, because erasing moves the next entry into
    // the current slot.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i].Get();
        if (child == nullptr)
        {
            ReportError("CheckConsistency: Transform child can't be loaded", __LINE__, instanceID);
            m_Children.erase(m_Children.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A child that names another father is dropped from this list only; its own check adds it
        // to the father it names.
        if (child->GetParent() != this)
        {
            m_Children.erase(m_Children.begin() + static_cast<std::ptrdiff_t>(i));
            ReportError("CheckConsistency: Transform child has another parent", __LINE__, child->GetInstanceID());
            continue;
        }
        bool removed = false;
        // The first link keeps its place and later ones go: A, B, A becomes A, B.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j].Get() == child)
            {
                m_Children.erase(m_Children.begin() + static_cast<std::ptrdiff_t>(j));
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            ReportError("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links "
                        "from parent",
                        __LINE__, child->GetInstanceID());
        ++i;
    }
}

// ---------------------------------------------------------------------------------------------------
// Hierarchy

int Transform::FindChildSlot(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i].Get() == child)
            return static_cast<int>(i);
    }
    // The child count stands for "not found", so callers compare the slot with it before using it
    // as an index.
    return GetChildCount();
}

// Edits this list only and leaves the child's m_Father to the caller. A child that is not listed
// changes nothing.
void Transform::RemoveChild(const Transform* child)
{
    const int slot = FindChildSlot(child);
    if (slot < GetChildCount())
        m_Children.erase(m_Children.begin() + slot);
}

void Transform::RemoveFromChildrenOf(Transform& father)
{
    // Hierarchies are mostly destroyed from their end: the last child needs no search.
    if (!father.m_Children.empty() && father.m_Children.back().Get() == this)
        father.m_Children.pop_back();
    else
        father.RemoveChild(this);
}

// The walk starts at this transform, so a transform counts as a child of itself. A null argument
// gives false.
bool Transform::IsChildOf(const Transform* other) const
{
    for (const Transform* current = this; current != nullptr; current = current->GetParent())
    {
        if (current == other)
            return true;
    }
    return false;
}

int Transform::GetHierarchyDepth() const
{
    int depth = 0;
    for (const Transform* current = GetParent(); current != nullptr; current = current->GetParent())
        ++depth;
    return depth;
}

bool Transform::SetParent(Transform* parent, SetParentMode mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    GameObject* parentObject = GameObjectOf(parent);
    // The refusals come first, before messages are sent or links are touched, so a false answer
    // leaves the hierarchy as it was.
    if ((gameObject != nullptr && gameObject->IsBeingDestroyed()) ||
        (parentObject != nullptr && parentObject->IsBeingDestroyed()))
        return false;

    Transform* oldFather = GetParent();
    GameObject* oldFatherObject = GameObjectOf(oldFather);
    if ((oldFatherObject != nullptr && oldFatherObject->IsActivating()) ||
        (parentObject != nullptr && parentObject->IsActivating()))
    {
        ReportError("Cannot change GameObject hierarchy while activating or deactivating the parent.", __LINE__,
                    GetInstanceID());
        return false;
    }

    // Taking itself or one of its descendants as father would close a cycle, and the walks up the
    // hierarchy would no longer end.
    for (Transform* ancestor = parent; ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        if (ancestor == this)
            return false;
    }

    // Sent after the last refusal and before the links change, so receivers still see the old
    // father.
    SendBeforeTransformParentChanged();

    // World values are computed through the father links, so they have to be read while the old
    // ones are in place.
    Vector3f worldPosition;
    Quaternionf worldRotation;
    GetPositionAndRotation(worldPosition, worldRotation);
    const Matrix3x3f worldRotationAndScale = GetWorldRotationAndScale();
    // A rect transform keeps its rectangle's world position and size too.
    RectTransform* rectTransform =
        mode == kWorldPositionStays && GetCachedClassID() == RectTransform::kClassID ? static_cast<RectTransform*>(this)
                                                                                      : nullptr;
    Rectf rect;
    Vector3f rectPosition;
    if (rectTransform != nullptr)
        rectTransform->CaptureRectAndPosition(rect, rectPosition);

    // If the new father is also the old one, the transform is taken out and appended again, which
    // makes it the last sibling.
    if (oldFather != nullptr)
        oldFather->RemoveChild(this);
    if (parent != nullptr)
        parent->m_Children.emplace_back(this);
    m_Father = ImmediatePtr<Transform>(parent);

    int mask;
    if (mode == kWorldPositionStays)
    {
        // Position and rotation go first: the scale is solved against the world rotation that
        // results from the new local rotation.
        SetPositionAndRotationWithoutNotification(worldPosition, worldRotation);
        SetWorldRotationAndScale(worldRotationAndScale);
        if (rectTransform != nullptr)
            rectTransform->AdjustForReparent(rect, rectPosition);
        // The world values were kept, so the mask names only the father; in the other mode the
        // local values stay and the world values move with the new father.
        mask = kParentChanged;
    }
    else
        mask = kPositionRotationScaleChanged | kParentChanged;
    SendTransformChanged(mask);

    if (oldFather != nullptr)
        SendToGameObject(*oldFather, kTransformChildrenChanged);
    if (parent != nullptr)
        SendToGameObject(*parent, kTransformChildrenChanged);

    MarkHierarchyChanged();
    return true;
}

void Transform::RemoveFromParent(bool sendMessages)
{
    Transform* father = GetParent();
    if (father == nullptr)
        return;
    // Without a game object there is nothing to receive the messages, so only the father's list is
    // edited.
    const bool notify = sendMessages && GetGameObjectPtr() != nullptr;
    if (notify)
        SendBeforeTransformParentChanged();
    RemoveFromChildrenOf(*father);
    if (notify)
    {
        SendTransformChanged(kParentChanged);
        SendToGameObject(*father, kTransformChildrenChanged);
    }
}

void Transform::SetAsFirstSibling()
{
    Transform* father = GetParent();
    if (father == nullptr || father->GetChildCount() < 2)
        return;
    const int slot = father->FindChildSlot(this);
    // Slot 0 is already first and a slot equal to the count is not listed; neither sends a
    // notification.
    if (slot == 0 || slot == father->GetChildCount())
        return;
    std::vector<ImmediatePtr<Transform>>& siblings = father->m_Children;
    // Moves one entry to the front and keeps the order of the others: A, B, C, D with slot 2
    // becomes C, A, B, D.
    std::rotate(siblings.begin(), siblings.begin() + slot, siblings.begin() + slot + 1);
    SendTransformChanged(kSiblingOrderChanged);
}

// Takes one path component per call and hands the rest to the transform it found: "Arm/Hand" looks
// for a child "Arm" and asks it for "Hand". An empty path is the transform itself, so "Arm/" finds
// the same as "Arm".
Transform* Transform::FindRelativeTransformWithPath(const char* path)
{
    struct NestingGuard
    {
        // The count is global, so it also covers recursion that passes through
        // FindActiveTransformWithPath, and the destructor lowers it on each return.
        NestingGuard() { ++gPathNesting; }
        ~NestingGuard() { --gPathNesting; }
    } guard;
    if (path == nullptr || gPathNesting > kMaxPathNesting)
        return nullptr;
    if (path[0] == '\0')
        return this;

    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);

    // Two dots go up only when they are the whole component; "..x" is looked up as a child name.
    // Skipping three characters passes the dots and the slash, so "../" ends at the father.
    if (path[0] == '.' && path[1] == '.' && (path[2] == '/' || path[2] == '\0'))
    {
        Transform* father = GetParent();
        if (father == nullptr)
            return nullptr;
        return path[2] == '\0' ? father : father->FindRelativeTransformWithPath(path + 3);
    }
    if (path[0] == '/')
        return FindActiveTransformWithPath(path);

    for (int i = 0; i < GetChildCount(); ++i)
    {
        Transform* child = GetChild(i);
        if (child == nullptr)
            continue;
        const char* name = child->GetName();
        // The component is not terminated inside the path, so lengths are compared before the
        // bytes; otherwise "Arm" would match a child named "Armor".
        if (std::strlen(name) != length || std::memcmp(name, path, length) != 0)
            continue;
        if (slash == nullptr)
            return child;
        // Siblings may share a name. When the rest of the path fails under one of them, the loop
        // goes on to the next.
        if (Transform* found = child->FindRelativeTransformWithPath(slash + 1))
            return found;
    }
    return nullptr;
}

Transform* FindActiveTransformWithPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // A leading slash restricts the starting objects to those without a father.
    const bool rooted = path[0] == '/';
    if (rooted)
        ++path;
    if (path[0] == '\0')
        return nullptr;

    IntrusiveList<GameObject>* lists = GetActiveGameObjectLists();
    for (int list = 0; list < 2; ++list)
    {
        const IntrusiveList<GameObject>& active = lists[list];
        for (IntrusiveListNode<GameObject>* node = active.Front(); node != nullptr; node = active.After(*node))
        {
            GameObject* gameObject = node->GetOwner();
            const char* name = gameObject->GetName();
            const size_t length = std::strlen(name);
            if (std::strncmp(name, path, length) != 0)
                continue;
            const char* remainder = path + length;
            if (*remainder == '/')
                ++remainder;
            Transform* transform = gameObject->GetTransform();
            if (transform == nullptr || (rooted && transform->GetParent() != nullptr))
                continue;
            // For "Arm/Hand" and an object named "Arm", the slash has been skipped and "Hand" is
            // searched below that object.
            Transform* found = *remainder == '\0' ? transform : transform->FindRelativeTransformWithPath(remainder);
            // The relative search ignores activity, so an inactive hit is passed over here and the
            // search continues with the next object.
            GameObject* foundObject = GameObjectOf(found);
            if (foundObject != nullptr && foundObject->IsActiveInHierarchy())
                return found;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Local values

void Transform::UpdateScaleKind()
{
    // Sorts the scale so that matrix code can take shortcuts. (2, 2, 2) is uniform, (1, 2, 1)
    // non-uniform, (-1, -1, 1) non-uniform without mirroring since the product is positive, and
    // (-1, -1, -1) counts as non-uniform and mirrored. A scale within 1e-4 of 1, such as 1.00005
    // on the three axes, is treated as no scale, and GetLocalMatrix then leaves it out.
    const Vector3f& s = m_LocalScale;
    if (std::fabs(s.x - s.y) < kScaleKindEpsilon && std::fabs(s.y - s.z) < kScaleKindEpsilon)
    {
        if (std::fabs(s.x - 1.0f) < kScaleKindEpsilon)
            m_ScaleKind = kNoScaleTransform;
        else
            m_ScaleKind = s.x < 0.0f ? kNonUniformScaleTransform | kOddNegativeScaleTransform : kUniformScaleTransform;
    }
    else
        m_ScaleKind = s.x * s.y * s.z < 0.0f ? kNonUniformScaleTransform | kOddNegativeScaleTransform
                                             : kNonUniformScaleTransform;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    m_LocalRotation = NormalizeSafe(rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetEulerAngles(const Vector3f& degrees)
{
    // The angles set the rotation relative to the father, not the world rotation.
    SetLocalRotation(EulerToQuaternion(degrees * kDegreesToRadians));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    // Must precede the notification, because a receiver may ask for a matrix and GetLocalMatrix
    // chooses its form by the kind.
    UpdateScaleKind();
    SendTransformChanged(kPositionRotationScaleChanged);
}

void Transform::SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalRotation = NormalizeSafe(rotation);
    m_LocalPosition = position;
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPositionRotationScaleChanged);
}

// ---------------------------------------------------------------------------------------------------
// World values

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    Transform* father = GetParent();
    m_LocalPosition = father != nullptr ? father->InverseTransformPoint(position) : position;
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    Transform* father = GetParent();
    // World rotation is the father's times the local one, so the local one is the father's inverse
    // times the world one. The conjugate is that inverse only for rotations of unit length.
    m_LocalRotation = father != nullptr ? Conjugate(father->GetRotation()) * rotation : rotation;
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionWithoutNotification(position);
    SetRotationWithoutNotification(rotation);
    // The product with the father's rotations drifts away from unit length by rounding.
    m_LocalRotation = NormalizeSafe(m_LocalRotation);
}

void Transform::SetPosition(const Vector3f& position)
{
    SetPositionWithoutNotification(position);
    SendTransformChanged(kPositionChanged);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetRotationWithoutNotification(rotation);
    m_LocalRotation = NormalizeSafe(m_LocalRotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetRotationUnnormalized(const Quaternionf& rotation)
{
    SetRotationWithoutNotification(rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

Vector3f Transform::ComputePositionForLocalOffset(const Vector3f& point, const Vector3f& offset)
{
    // Finds the position that puts the local offset onto the given point. At position (1, 0, 0),
    // without rotation or scale, offset (0, 2, 0) lies at (1, 2, 0); to bring it to (5, 5, 5) the
    // result is (5, 3, 5).
    return point - TransformPoint(offset) + GetPosition();
}

void Transform::SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& offset)
{
    SetPosition(ComputePositionForLocalOffset(point, offset));
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& worldMatrix)
{
    // With a local scale of 1 the world matrix holds just the fathers' part and the local
    // rotation. Its inverse times the wanted matrix leaves the scale this transform has to add:
    // under a father scaled by 2, a wanted 6 gives 3.
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    inverse *= worldMatrix;
    // Only the diagonal fits into a scale vector, so shear in the wanted matrix is lost.
    m_LocalScale = Vector3f(inverse.Get(0, 0), inverse.Get(1, 1), inverse.Get(2, 2));
    UpdateScaleKind();
}

// ---------------------------------------------------------------------------------------------------
// Writes from animation

void Transform::SetLocalPositionWithoutNotification(const Vector3f& position)
{
    // Compares squared lengths, hence the squared tolerance. Dropping tiny writes keeps an
    // animation that holds still from causing notifications.
    if (SqrMagnitude(position - m_LocalPosition) < kAnimationWriteEpsilon * kAnimationWriteEpsilon)
        return;
    m_LocalPosition = position;
    // The write is only recorded; cached world matrices keep their old values until a notification
    // delivers the bit.
    m_PendingChangeMask |= kPositionChanged;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    const float tolerance = kAnimationWriteEpsilon * kAnimationWriteEpsilon;
    // A quaternion and its negative describe the same rotation, so a difference in sign alone
    // counts as no change.
    if (SqrDistance(m_LocalRotation, rotation) < tolerance || SqrDistance(m_LocalRotation, -rotation) < tolerance)
        return;
    // Stored as given, without the normalising that SetLocalRotation does.
    m_LocalRotation = rotation;
    m_PendingChangeMask |= kRotationChanged;
    // Under a mirroring the rotation also changes how the scale acts.
    if ((m_WorldMatrixKind & kOddNegativeScaleTransform) != 0)
        m_PendingChangeMask |= kScaleChanged;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) < kAnimationWriteEpsilon * kAnimationWriteEpsilon)
        return;
    m_LocalScale = scale;
    m_PendingChangeMask |= kScaleChanged;
    UpdateScaleKind();
}

// ---------------------------------------------------------------------------------------------------
// World queries

Vector3f Transform::GetPosition()
{
    // Climbs from the father to the root, applying scale, rotation and translation at each level.
    // Local (1, 0, 0) under a father at (0, 5, 0) with scale 2 gives (2, 5, 0). The transform's
    // own rotation and scale do not affect its position.
    Vector3f position = m_LocalPosition;
    for (Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        position = ancestor->m_LocalPosition +
                   RotateVectorByQuat(ancestor->m_LocalRotation, Scale(ancestor->m_LocalScale, position));
    return position;
}

Quaternionf Transform::GetRotation()
{
    Quaternionf rotation = m_LocalRotation;
    // Each father's rotation goes on the left because it is applied after the one below it. Scales
    // play no part, not even negative ones.
    for (Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        rotation = ancestor->m_LocalRotation * rotation;
    return rotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    GetPositionRotationAndKind(position, rotation);
}

uint8_t Transform::GetPositionRotationAndKind(Vector3f& position, Quaternionf& rotation)
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    uint8_t kind = m_ScaleKind;
    for (Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        position = ancestor->m_LocalPosition +
                   RotateVectorByQuat(ancestor->m_LocalRotation, Scale(ancestor->m_LocalScale, position));
        rotation = ancestor->m_LocalRotation * rotation;
        kind = CombineTransformKinds(kind, ancestor->m_ScaleKind);
    }
    return kind;
}

Vector3f Transform::TransformPoint(const Vector3f& point)
{
    Vector3f result = point;
    for (Transform* current = this; current != nullptr; current = current->GetParent())
        result = current->m_LocalPosition +
                 RotateVectorByQuat(current->m_LocalRotation, Scale(current->m_LocalScale, result));
    return result;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point)
{
    // From the root down, without recursion: loaded hierarchies can be deep.
    std::vector<Transform*> chain;
    for (Transform* current = this; current != nullptr; current = current->GetParent())
        chain.push_back(current);
    Vector3f result = point;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        const Transform& current = **it;
        // Undoes one level in the opposite order of TransformPoint: translation, then rotation,
        // then scale. An axis scaled to 0 cannot be undone; InverseScale makes it 0, so the result
        // stays finite.
        result = RotateVectorByQuat(Conjugate(current.m_LocalRotation), result - current.m_LocalPosition);
        if (current.m_ScaleKind != kNoScaleTransform)
            result = Scale(result, InverseScale(current.m_LocalScale));
    }
    return result;
}

// Uses rotation only, so neither the position nor the scales of the hierarchy affect the
// direction.
Vector3f Transform::TransformDirection(const Vector3f& direction)
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction)
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

Matrix3x3f Transform::GetWorldRotationAndScale()
{
    std::vector<Transform*> chain;
    for (Transform* current = this; current != nullptr; current = current->GetParent())
        chain.push_back(current);
    Matrix3x3f result;
    result.SetIdentity();
    // From the root down, each level multiplies its rotation and then its scale on the right. A
    // rotated child under a non-uniform scale yields shear, which is why the result is a full
    // matrix and not a vector.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        Matrix3x3f rotation;
        QuaternionToMatrix3x3((*it)->m_LocalRotation, rotation);
        Matrix3x3f scale;
        scale.SetScale((*it)->m_LocalScale);
        result *= rotation;
        result *= scale;
    }
    return result;
}

Matrix3x3f Transform::GetWorldScale()
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(GetRotation(), inverseRotation);
    // The transpose of a rotation matrix is its inverse, so the product below takes the world
    // rotation out and leaves scale and shear.
    inverseRotation.Transpose();
    inverseRotation *= GetWorldRotationAndScale();
    return inverseRotation;
}

Vector3f Transform::GetWorldScaleLossy()
{
    const Matrix3x3f scale = GetWorldScale();
    // Reads the diagonal alone; shear from rotated children under non-uniform scales is what gets
    // lost.
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

// ---------------------------------------------------------------------------------------------------
// World matrices

void Transform::GetLocalMatrix(Matrix4x4f& out) const
{
    if (m_ScaleKind != kNoScaleTransform)
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    else
        out.SetTR(m_LocalPosition, m_LocalRotation);
}

void Transform::CalculateDeepAncestorMatrix()
{
    Matrix4x4f accumulated;
    GetLocalMatrix(accumulated);
    uint8_t kind = m_ScaleKind;
    // Only this transform receives a cache entry. The ancestors passed on the way are multiplied
    // in but stay invalid, which needs no storage however long the chain is.
    for (Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        if (ancestor->m_WorldMatrixValid)
        {
            Matrix4x4f product;
            MultiplyMatrices3x4(ancestor->m_WorldMatrixCache, accumulated, product);
            accumulated = product;
            kind = CombineTransformKinds(kind, ancestor->m_WorldMatrixKind);
            // A valid cache already contains everything above that ancestor, so the walk can stop.
            break;
        }
        ancestor->PrependLocalMatrix(accumulated);
        kind = CombineTransformKinds(kind, ancestor->m_ScaleKind);
    }
    m_WorldMatrixCache = accumulated;
    m_WorldMatrixKind = kind;
    m_WorldMatrixValid = 1;
}

uint8_t Transform::CalculateTransformMatrix(Matrix4x4f& out)
{
    if (!m_WorldMatrixValid)
    {
        Transform* chain[kMatrixWalkLength];
        int count = 0;
        Transform* above = this;
        // Collects this transform and its nearest ancestors up to the first valid cache, the root
        // or the limit. In an uncached chain of 40, the array takes 31, the 32nd computes its
        // matrix over the 8 above it, and the loop below then fills the 31 from the top down.
        while (above != nullptr && !above->m_WorldMatrixValid && count < kMatrixWalkLength)
        {
            chain[count++] = above;
            above = above->GetParent();
        }
        if (above != nullptr && !above->m_WorldMatrixValid)
            above->CalculateDeepAncestorMatrix();

        // Null when the chain reached the root; the topmost entry then uses its local matrix as
        // its world matrix.
        const Transform* parent = above;
        for (int i = count - 1; i >= 0; --i)
        {
            Transform& entry = *chain[i];
            if (parent != nullptr)
            {
                Matrix4x4f local;
                entry.GetLocalMatrix(local);
                MultiplyMatrices3x4(parent->m_WorldMatrixCache, local, entry.m_WorldMatrixCache);
                entry.m_WorldMatrixKind = CombineTransformKinds(entry.m_ScaleKind, parent->m_WorldMatrixKind);
            }
            else
            {
                entry.GetLocalMatrix(entry.m_WorldMatrixCache);
                entry.m_WorldMatrixKind = CombineTransformKinds(entry.m_ScaleKind, kNoScaleTransform);
            }
            // Each entry becomes the finished father of the next one, so a later query for any of
            // them, or for a sibling, finds a valid cache nearby.
            entry.m_WorldMatrixValid = 1;
            parent = &entry;
        }
    }
    out = m_WorldMatrixCache;
    return m_WorldMatrixKind;
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f result;
    CalculateTransformMatrix(result);
    return result;
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    Matrix4x4f result;
    result.SetIdentity();
    // The inverse of father times child is the child's inverse times the father's, so going up
    // appends each inverse on the right. Inverting level by level lets InverseScale handle a zero
    // scale, where the whole matrix could not be inverted.
    for (Transform* current = this; current != nullptr; current = current->GetParent())
    {
        Matrix4x4f inverse;
        inverse.SetTRInverse(current->m_LocalPosition, current->m_LocalRotation);
        if (current->m_ScaleKind != kNoScaleTransform)
        {
            Matrix4x4f scale;
            scale.SetScale(InverseScale(current->m_LocalScale));
            Matrix4x4f scaled;
            // The inverse scale stands on the left because it is applied last, after translation
            // and rotation are undone.
            MultiplyMatrices4x4(scale, inverse, scaled);
            inverse = scaled;
        }
        Matrix4x4f product;
        MultiplyMatrices4x4(result, inverse, product);
        result = product;
    }
    return result;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    Vector3f position;
    Quaternionf rotation;
    // The position still includes the ancestors' scales; only the axes of the resulting matrix are
    // unscaled.
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    result.SetTR(position, rotation);
    return result;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    result.SetTRInverse(position, rotation);
    return result;
}

void Transform::PrependLocalMatrix(Matrix4x4f& matrix) const
{
    Matrix4x4f local;
    GetLocalMatrix(local);
    Matrix4x4f product;
    MultiplyMatrices3x4(local, matrix, product);
    matrix = product;
}

void Transform::ExtractWorldScale(const Matrix4x4f& world, Matrix4x4f& scaleMatrix, Vector3f& position,
                                  Quaternionf& rotation)
{
    GetPositionAndRotation(position, rotation);
    Matrix4x4f inverse;
    inverse.SetTRInverse(position, rotation);
    // Removing world translation and rotation from the world matrix leaves scale and shear.
    MultiplyMatrices3x4(inverse, world, scaleMatrix);
    // The translation should cancel out, but rounding can leave small remainders, so it is set to
    // exactly 0.
    scaleMatrix[12] = scaleMatrix[13] = scaleMatrix[14] = 0.0f;
}

uint8_t Transform::CalculateTransformMatrixSplitScale(Matrix4x4f& world, Matrix4x4f& scaleMatrix, float& uniformScale)
{
    // The product of the x scales stands for all axes as long as no level is non-uniform: 2 under
    // 3 gives 6.
    uniformScale = m_LocalScale.x;
    GetLocalMatrix(world);
    uint8_t kind = m_ScaleKind;
    for (Transform* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        ancestor->PrependLocalMatrix(world);
        uniformScale *= ancestor->m_LocalScale.x;
        kind = CombineTransformKinds(kind, ancestor->m_ScaleKind);
    }
    // With a non-uniform scale in the chain, the scale moves into scaleMatrix, world keeps
    // rotation and translation, and the factor becomes 1. Otherwise world keeps its scale,
    // scaleMatrix is the identity and the factor tells how large that scale is.
    if ((kind & kNonUniformScaleTransform) != 0)
    {
        Vector3f position;
        Quaternionf rotation;
        ExtractWorldScale(world, scaleMatrix, position, rotation);
        world.SetTR(position, rotation);
        uniformScale = 1.0f;
    }
    else
        scaleMatrix.SetIdentity();
    return kind;
}

uint8_t Transform::CalculateWorldMatrixAndScaleKind(Matrix4x4f& scaleMatrix)
{
    Matrix4x4f world;
    const uint8_t kind = CalculateTransformMatrix(world);
    // Without scale bits the second walk through the fathers is saved. Unlike in
    // CalculateTransformMatrixSplitScale, a uniform scale is also put into the matrix.
    if ((kind & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0)
    {
        scaleMatrix.SetIdentity();
        return kind;
    }
    Vector3f position;
    Quaternionf rotation;
    ExtractWorldScale(world, scaleMatrix, position, rotation);
    return kind;
}

// ---------------------------------------------------------------------------------------------------
// Notifications

void Transform::SendTransformChanged(int mask)
{
    const int combined = m_PendingChangeMask | mask;
    // A transform with changes of its own does not report them as coming from an ancestor.
    const int own = m_PendingChangeMask == 0 ? combined : combined & ~kChangedByAncestor;
    // Cleared before messages go out, so a write that a receiver makes is recorded as a new change
    // and not wiped afterwards.
    m_PendingChangeMask = 0;
    m_WorldMatrixValid = 0;
    m_ChangedFlag = 1;

    if (m_WantsChangeMessage || (own & kParentChanged) != 0)
    {
        if (GameObject* gameObject = GetGameObjectPtr())
        {
            if (m_WantsChangeMessage)
            {
                MessageData data;
                data.SetInt(kMessageParameterInt, own);
                gameObject->SendMessage(kTransformChanged, data);
            }
            if ((own & (kParentChanged | kSiblingOrderChanged)) != 0)
            {
                // Being active depends on the fathers.
                gameObject->ReapplyActivation();
                MessageData data;
                gameObject->SendMessage(kTransformParentChanged, data);
            }
        }
    }

    // By index, re-reading the count: a receiver may change the children.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        // A father's rotation or scale also moves its children, so the position bit is added: a
        // rotated father gives its child rotation, position and the ancestor bit. The father bit
        // is passed on too, so descendants reapply their activation.
        if (Transform* child = m_Children[i].Get())
            child->SendTransformChanged(combined | kPositionChanged | kChangedByAncestor);
    }
}

void Transform::SendPendingTransformChanged()
{
    if (m_PendingChangeMask != 0)
    {
        // This call runs through the whole subtree and merges the children's pending bits on the
        // way, so no further search is needed below. Only a transform without changes has to look
        // for them in its children.
        SendTransformChanged(m_PendingChangeMask);
        return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i].Get())
            child->SendPendingTransformChanged();
    }
}

void Transform::SendBeforeTransformParentChanged()
{
    MessageData data;
    BroadcastMessageToHierarchy(kBeforeTransformParentChanged, data);
}

// Reaches a father before its children and hands the same data object to every receiver.
void Transform::BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessage(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i].Get())
            child->BroadcastMessageToHierarchy(message, data);
    }
}

void Transform::MarkHierarchyChanged()
{
    // A fresh number per pass makes old marks invalid without having to clear them.
    MarkHierarchyChanged(++gMarkPass);
}

void Transform::MarkHierarchyChanged(uint32_t pass)
{
    // Runs on loaded data before the consistency check: a transform met twice in one pass ends a cycle.
    if (m_MarkPass == pass)
        return;
    m_MarkPass = pass;
    m_WorldMatrixValid = 0;
    m_ChangedFlag = 1;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i].Get())
            child->MarkHierarchyChanged(pass);
    }
}

// ---------------------------------------------------------------------------------------------------
// Serialized form

IMPLEMENT_OBJECT_TRANSFER(Transform)

template<class TransferFunction>
void Transform::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    // The address of x is used as the start of an array, so the components must lie next to each
    // other in the order of the names.
    TransferFloats(transfer, &m_LocalRotation.x, kQuaternionNames, 4, "m_LocalRotation", "Quaternionf");
    TransferFloats(transfer, &m_LocalPosition.x, kVectorNames, 3, "m_LocalPosition", "Vector3f");
    TransferFloats(transfer, &m_LocalScale.x, kVectorNames, 3, "m_LocalScale", "Vector3f");
    // A clone takes only the local values here; copied links would point at the original's
    // relatives.
    if (!transfer.IsCloning())
    {
        TransferChildren(transfer);
        transfer.Transfer(m_Father, "m_Father", kFatherMetaFlags);
    }
    // The scale kind is not part of the serialized data, so it is derived again from the scale
    // just read.
    if constexpr (TransferFunction::IsReading())
        UpdateScaleKind();
}

template<class TransferFunction>
void Transform::TransferChildren(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        BlockCachedReader& reader = transfer.GetCachedReader();
        if (reader.GetActiveResourceImage() != nullptr)
        {
            // The children lie in the file's resource image as count references at offset.
            int32_t count = 0;
            uint32_t offset = 0;
            transfer.TransferBasicData(count);
            transfer.TransferBasicData(offset);
            // A negative count asks for more bytes than an image can hold. The count is widened to
            // 64 bits before multiplying, so a large one cannot wrap to a small size.
            const uint64_t bytes = count < 0 ? UINT64_MAX : static_cast<uint64_t>(count) * sizeof(SerializedPPtr);
            const void* source = reader.FetchResourceImageData(offset, bytes);
            reader.ClearActiveResourceImage();
            // Emptied before the null test, so a failed fetch leaves no children and not the
            // previous ones.
            m_Children.clear();
            if (source == nullptr)
                return;
            m_Children.resize(static_cast<size_t>(count));
            const uint8_t* entry = static_cast<const uint8_t*>(source);
            for (ImmediatePtr<Transform>& child : m_Children)
            {
                SerializedPPtr stored;
                // Copied bytewise, since the offset comes from the file and need not suit the
                // alignment of the struct.
                std::memcpy(&stored, entry, sizeof(stored));
                entry += sizeof(stored);
                child.SetInstanceID(SerializedPPtrToInstanceID(stored, transfer.NeedsFileReferences()));
            }
            return;
        }
    }
    transfer.Transfer(m_Children, "m_Children", kChildrenMetaFlags);
}

// RectTransform transfers these fields first, from its own file.
template void Transform::TransferFields(BinaryWriteTransfer&);
// The template's body is visible only here, so each transfer type that is used elsewhere needs its
// own instantiation.
template void Transform::TransferFields(BinaryReadTransfer&);
template void Transform::TransferFields(ReferenceRemapTransfer&);
template void Transform::TransferFields(TypeTreeTransfer&);
