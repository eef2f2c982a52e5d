/*
 * Keeps an object's name as an interned string and moves it through the serialization passes as a
 * plain std::string. Both ways into m_Name, the setter and a reading transfer, give Assign the
 * object's own memory label.
 */
#include "Runtime/Player/NamedObject.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <cstring>
#include <string>

void NamedObject::SetName(const char* name)
{
    // Null compares as the empty text, so passing null to an unnamed object returns here.
    if (std::strcmp(m_Name.c_str(), name != nullptr ? name : "") == 0)
        return;
    m_Name.Assign(name, GetMemoryLabel());
}

void NamedObject::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &NamedObject::RegisterClass, nullptr, nullptr, nullptr);
}

void NamedObject::RegisterClass()
{
    RegisterClassAfterBase<NamedObject, EditorExtension>(nullptr, true);
}

IMPLEMENT_OBJECT_TRANSFER(NamedObject)

template<class TransferFunction>
void NamedObject::TransferFields(TransferFunction& transfer)
{
    std::string name = m_Name.c_str();
    transfer.Transfer(name, "m_Name", 1);
    // A writing pass compiles without this assignment and leaves m_Name as it was.
    if constexpr (TransferFunction::IsReading())
        m_Name.Assign(name.c_str(), GetMemoryLabel());
}

// Derived assets transfer the name first, from their own files.
template void NamedObject::TransferFields(BinaryWriteTransfer&);
template void NamedObject::TransferFields(BinaryReadTransfer&);
template void NamedObject::TransferFields(ReferenceRemapTransfer&);
template void NamedObject::TransferFields(TypeTreeTransfer&);
