/*
 * Walks strong references depth first from one object, the functor and the remap transfer calling
 * each other, so the recursion deepens with the reference chain.
 */
#include "Runtime/Serialize/ReferenceCollector.h"

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Object.h"

int IDCollectorFunctor::GenerateInstanceID(int instanceID, uint32_t metaFlags)
{
    if ((metaFlags & MetaFlags::StrongReference) == 0)
        return instanceID;
    Object* object = LoadObjectByInstanceID(instanceID);
    if (object == nullptr)
        return instanceID;
    // Inserted before the walk: in a cycle A, B, A the second A stops here.
    if (!m_Collected->insert(instanceID).second)
        return instanceID;
    ReferenceRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(this);
    object->TransferRemapReferences(transfer);
    return instanceID;
}

void CollectReferencedInstanceIDs(Object& object, std::set<int>& collected)
{
    IDCollectorFunctor collector(collected);
    collector.GenerateInstanceID(object.GetInstanceID(), MetaFlags::StrongReference);
}
