#pragma once

#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <set>

class Object;

// Collects the instance IDs of the objects reachable through strong references (MetaFlags::
// StrongReference), transitively. Each object is walked once, so cycles end; references to objects that
// no longer exist are skipped. Resolving a reference may load its object through the persistent manager.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int>& collected) : m_Collected(&collected) {}

    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override;

private:
    std::set<int>* m_Collected;
};

// Adds the object's own instance ID and those of everything it strongly references.
void CollectReferencedInstanceIDs(Object& object, std::set<int>& collected);
