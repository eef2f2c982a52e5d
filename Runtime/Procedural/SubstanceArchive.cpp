/*
 * Stores one linked block of bytes per prototype name beside the package bytes, and ties the life
 * of the procedural system to this class's registration. SaveLinkedData copies a block into
 * m_LinkedData, the lookup methods read it back by name, and the destructor frees it. The archive
 * owns these copies, so a pointer from GetLinkedData dies with the archive. No lock guards the map
 * here.
 */
#include "Runtime/Procedural/SubstanceArchive.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"

#include <cstring>

SubstanceArchive::~SubstanceArchive()
{
    // This must come first. The system finds the affected materials by their package pointer,
    // which the loop below clears, and it waits until the worker has finished with them, so the
    // blocks freed at the end are no longer being rendered from.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->NotifyPackageDestruction(this);
    // Materials that outlive their package must not link from it or render from its stored blocks again.
    std::vector<Object*> materials;
    FindObjectsOfClass(ProceduralMaterial::kClassID, &materials, false);
    for (Object* object : materials)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(object);
        if (material->GetPackage() == this)
            material->ForgetPackage();
    }
    for (auto& [name, block] : m_LinkedData)
        FreeWithLabel(block.data, kMemSubstance);
}

bool SubstanceArchive::HasLinkedData(const std::string& prototypeName) const
{
    return m_LinkedData.count(prototypeName) != 0;
}

const uint8_t* SubstanceArchive::GetLinkedData(const std::string& prototypeName) const
{
    const auto found = m_LinkedData.find(prototypeName);
    return found != m_LinkedData.end() ? found->second.data : nullptr;
}

uint32_t SubstanceArchive::GetLinkedDataSize(const std::string& prototypeName) const
{
    const auto found = m_LinkedData.find(prototypeName);
    return found != m_LinkedData.end() ? found->second.size : 0;
}

bool SubstanceArchive::SaveLinkedData(const std::string& prototypeName, const void* data, uint32_t size)
{
    if (HasLinkedData(prototypeName))
    {
        ReportWarning("Trying to save linked substance data to a package that already has it", __LINE__,
                      GetInstanceID());
        return false;
    }
    // An empty block still gets one byte, so a null result means only that the allocation failed.
    void* copy = AllocateWithLabel(size != 0 ? size : 1, 32, kMemSubstance, kAllocateMayFail, "", __LINE__);
    if (copy == nullptr)
    {
        ReportWarning("Could not allocate memory for a Substance package linked data", __LINE__,
                      GetInstanceID());
        return false;
    }
    if (size != 0)
        std::memcpy(copy, data, size);
    // The check at the top ensures that the name is new here; assigning over an existing entry
    // would lose its pointer without freeing it.
    m_LinkedData[prototypeName] = LinkedBlock{static_cast<uint8_t*>(copy), size};
    return true;
}

IMPLEMENT_OBJECT_TRANSFER(SubstanceArchive)

template<class TransferFunction>
void SubstanceArchive::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    // A remapping transfer stops after the base class fields and never walks the package bytes.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_PackageData, "m_PackageData");
    transfer.Align();
    transfer.Align();
}

void SubstanceArchive::AddToClassRegistry()
{
    // The archive's class owns the procedural system: created once the classes are set up, destroyed
    // with them.
    RegisterClassCallbacks(kClassID, &SubstanceArchive::RegisterClass, nullptr, &CreateSubstanceSystem,
                           &DestroySubstanceSystem);
}

void SubstanceArchive::RegisterClass()
{
    // The base class has to be registered before the derived one, whatever order the registry
    // calls them in.
    if (GetClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    RegisterClassAfterBase<SubstanceArchive, NamedObject>(&ProduceObjectOfClass<SubstanceArchive>, false);
}
