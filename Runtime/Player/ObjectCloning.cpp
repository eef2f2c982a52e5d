/*
 * Clones in two passes. The first produces empty copies, links them into a hierarchy and collects
 * their ID pairs in the remap table; the second serializes each source into temporary blocks,
 * reads them back into the copy and rewrites the copy's references through the table. The table
 * has to be sorted between the passes, because lookups are binary searches on the source ID.
 * Naming and placing follow, and awaking comes last, so that awake code meets copies whose fields
 * and references are complete.
 */
#include "Runtime/Player/ObjectCloning.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/HeldClassIDs.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <algorithm>
#include <string>

// Constant-initialized, so the slot is ready before any dynamic initializer runs and could be
// installed from one.
constinit InstallSlot<CopyScriptFromOriginalFunction> gCopyScriptFromOriginal;

namespace
{
const char* const kCloneSuffix = "(Clone)";

// Compares an entry with a bare ID, the mixed form std::lower_bound accepts, so a lookup needs no
// dummy pair.
bool SourceLess(const CloneRemapEntry& entry, int32_t sourceID)
{
    return entry.first < sourceID;
}

// Redirects references to copied objects to their copies; every other reference stays.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const CloneRemapTable& remap) : m_Remap(remap) {}

    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        // The equality test matters because lower_bound answers the first entry not below the ID.
        // With the pairs (10, -4) and (12, -6), ID 12 becomes -6, while ID 11 also lands on the
        // second pair, fails the test and comes back as 11.
        auto found = std::lower_bound(m_Remap.begin(), m_Remap.end(), instanceID, SourceLess);
        return found != m_Remap.end() && found->first == instanceID ? found->second : instanceID;
    }

private:
    // Held by reference: the table must stay alive and sorted while the functor is in use.
    const CloneRemapTable& m_Remap;
};

// Copies the game object with its components and, when it has a transform, its children's hierarchies;
// answers the copy's transform (null without one). The lists and links are built directly: the add
// rules are not consulted, and the cloning transfer leaves these links alone.
Transform* CopyGameObjectHierarchy(GameObject& source, CloneRemapTable& remap)
{
    GameObject* copy = static_cast<GameObject*>(ProduceClone(source));
    if (copy == nullptr)
        return nullptr;
    remap.emplace_back(source.GetInstanceID(), copy->GetInstanceID());

    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Component* component = source.GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        Component* componentCopy = static_cast<Component*>(ProduceClone(*component));
        // A component that could not be produced gets no table entry either, so references to it
        // in the copies go on naming the source's component.
        if (componentCopy == nullptr)
            continue;
        copy->AppendComponentNoChecks(componentCopy);
        remap.emplace_back(component->GetInstanceID(), componentCopy->GetInstanceID());
    }

    // Asked for only after the component loop, since the copy receives its transform there like
    // any other component.
    Transform* transform = source.GetTransform();
    Transform* transformCopy = copy->GetTransform();
    if (transform == nullptr || transformCopy == nullptr)
        return transformCopy;

    transformCopy->ClearChildrenInternal();
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        if (childObject == nullptr)
            continue;
        Transform* childCopy = CopyGameObjectHierarchy(*childObject, remap);
        if (childCopy == nullptr)
            continue;
        // The link has two sides, the child's parent and the parent's child list, and both are
        // written here.
        childCopy->SetParentInternal(transformCopy);
        transformCopy->AppendChildInternal(childCopy);
    }
    return transformCopy;
}

void CollectAndProduceCopies(Object& object, CloneRemapTable& remap)
{
    remap.reserve(64);
    GameObject* root = nullptr;
    // A component stands for its whole game object: the hierarchy is copied from that game object
    // down, and CloneObjectImpl later picks the component's own copy out of the table. A component
    // without a game object is copied alone, like an asset.
    if (IsDerivedFromClassID(object.GetCachedClassID(), GameObject::kClassID))
        root = static_cast<GameObject*>(&object);
    else if (IsDerivedFromClassID(object.GetCachedClassID(), Component::kClassID))
        root = static_cast<Component&>(object).GetGameObjectPtr();

    if (root != nullptr)
        CopyGameObjectHierarchy(*root, remap);
    else if (Object* copy = ProduceClone(object))
        remap.emplace_back(object.GetInstanceID(), copy->GetInstanceID());

    // Pairs order by their first member, the source ID, which is what SourceLess searches rely on.
    // An entry appended after this point could be missed by the lookups.
    std::sort(remap.begin(), remap.end());
}

// Writes the source into the writer's blocks from position 0 and reads the blocks back into the copy.
void CopySerializedState(Object& source, Object& copy, BlockMemoryCacheWriter& blocks)
{
    BinaryWriteTransfer write;
    BlockCachedWriter& writer = write.Init(TransferFlags::Cloning);
    writer.InitWrite(blocks);
    source.TransferWrite(write);
    // Must precede the reading half, which takes the block list and the length from the finished
    // write.
    writer.CompleteWriting();

    MemoryCacherReadBlocks cacher(blocks.GetBlocks(), blocks.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    // The flags equal those of the write, so a class that varies its fields by flag reads back the
    // layout it wrote.
    BinaryReadTransfer read(TransferFlags::Cloning);
    BlockCachedReader& reader = read.GetCachedReader();
    reader.InitRead(cacher, 0, blocks.GetFileLength());
    copy.TransferRead(read);
    reader.End();
}

Object* FindCopyOf(const CloneRemapTable& remap, int sourceID)
{
    auto found = std::lower_bound(remap.begin(), remap.end(), sourceID, SourceLess);
    if (found == remap.end() || found->first != sourceID)
        return nullptr;
    return FindObjectInRegistry(found->second);
}

void NameClone(Object& clone)
{
    const std::string name = std::string(clone.GetName()) + kCloneSuffix;
    clone.SetName(name.c_str());
}

// A cloned component resolves to the transform of its copied game object, so instantiating through
// a component places the copied hierarchy and not just the component.
Transform* TransformOfClone(Object& clone)
{
    const int classID = clone.GetCachedClassID();
    if (IsDerivedFromClassID(classID, GameObject::kClassID))
        return static_cast<GameObject&>(clone).GetTransform();
    if (IsDerivedFromClassID(classID, Component::kClassID))
    {
        GameObject* gameObject = static_cast<Component&>(clone).GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
    return nullptr;
}
}  // namespace

Object* ProduceClone(Object& source)
{
    Object* clone = ProduceObject(source.GetCachedClassID(), 0, kMemBaseObject, kCreateObjectDefault);
    if (clone == nullptr)
        return nullptr;
    // Done at production, so the script is already in place when CloneObjectImpl transfers the
    // fields.
    if (IsDerivedFromClassID(clone->GetCachedClassID(), kHeldClassIDScriptBehaviour))
    {
        if (CopyScriptFromOriginalFunction* copyScript = gCopyScriptFromOriginal.Get())
            copyScript(*clone, source);
    }
    return clone;
}

Object* CloneObjectImpl(Object& object, CloneRemapTable& remap)
{
    const int sourceID = object.GetInstanceID();
    CollectAndProduceCopies(object, remap);

    // One writer serves all entries, since each copy starts again at position 0.
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(remap);
    ReferenceRemapTransfer remapTransfer(TransferFlags::Cloning, true);
    remapTransfer.SetGenerateIDFunctor(&functor);
    // Needs the complete table: an object may refer to one whose entry comes later in the loop.
    for (const CloneRemapEntry& entry : remap)
    {
        Object* source = LoadObjectByInstanceID(entry.first);
        Object* copy = LoadObjectByInstanceID(entry.second);
        if (source == nullptr || copy == nullptr)
            continue;
        CopySerializedState(*source, *copy, blocks);
        // The read has just filled the copy with the source's references, so the remap has to
        // follow it. A reference to a sibling component turns to the sibling's copy; one to an
        // object outside the table keeps its ID.
        copy->TransferRemapReferences(remapTransfer);
    }
    return FindCopyOf(remap, sourceID);
}

Object* InstantiateObjectImpl(Object& object, const Vector3f& position, const Quaternionf& rotation,
                              CloneRemapTable& remap)
{
    Object* clone = CloneObjectImpl(object, remap);
    if (clone == nullptr)
        return nullptr;
    Transform* transform = TransformOfClone(*clone);
    NameClone(*clone);
    // A clone without a transform, such as an asset, is still named and returned; position and
    // rotation are then ignored.
    if (transform != nullptr)
    {
        if (transform->GetCachedClassID() == RectTransform::kClassID)
            transform->PostLoad(kDefaultAwakeFromLoad);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    return clone;
}

void AwakeClonedObjects(const CloneRemapTable& remap)
{
    ObjectAwakeQueue queue;
    queue.Reserve(remap.size());
    for (const CloneRemapEntry& entry : remap)
    {
        // Looked up again by ID, so a copy destroyed since it was made is skipped. All copies are
        // queued before the first one is awoken.
        Object* copy = FindObjectInRegistry(entry.second);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        queue.Add(*copy);
    }
    queue.AwakeAll(kInstantiateOrReplaceAwake);
}

namespace
{
// A script may destroy the copy while it is awoken: the copy is found again rather than trusted.
Object* AwakeAndFind(const CloneRemapTable& remap, Object* clone)
{
    const int cloneID = clone != nullptr ? clone->GetInstanceID() : 0;
    // Runs even for a null clone, because the table may hold other copies that were made and still
    // need awaking.
    AwakeClonedObjects(remap);
    return cloneID != 0 ? FindObjectInRegistry(cloneID) : nullptr;
}
}  // namespace

Object* CloneObject(Object& object)
{
    CloneRemapTable remap;
    Object* clone = CloneObjectImpl(object, remap);
    if (clone != nullptr)
        NameClone(*clone);
    return AwakeAndFind(remap, clone);
}

Object* InstantiateObject(Object& object, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable remap;
    // The inner call fills the table before the body of AwakeAndFind runs. The first argument is
    // only a reference to it, so the order in which the arguments are evaluated makes no
    // difference.
    return AwakeAndFind(remap, InstantiateObjectImpl(object, position, rotation, remap));
}
