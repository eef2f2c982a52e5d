/*
 * Gives handle-wrapping objects identity by handle: two references are equal when their native
 * handles are, and the hash is cut from the same handle, so equal references hash alike. Both
 * operators and Equals end in CompareHandles, and the class table registers them under their
 * script names.
 */
#include "Scripts/Engine/Objects/HandleReference.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <cstdint>

namespace VornaEngine
{
bool HandleReference::CompareHandles(HandleReference* a, HandleReference* b)
{
    const void* left = a != nullptr ? a->m_Ptr : nullptr;
    const void* right = b != nullptr ? b->m_Ptr : nullptr;
    return left == right;
}

bool HandleReference::Equals(dorvan::Object* other)
{
    return CompareHandles(this, dorvan::As<HandleReference>(other));
}

int32_t HandleReference::GetHashCode()
{
    // Only the low half survives on a 64-bit platform: 0x100000010 and 0x10 both hash to 16 yet
    // compare unequal.
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_Ptr)));
}

DORVAN_DEFINE_CLASS(HandleReference, "VornaEngine", "HandleReference", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &HandleReference::m_Ptr, dorvan::kFieldPrivate);
    c.Method<&HandleReference::OpEquality>("op_Equality");
    c.Method<&HandleReference::OpInequality>("op_Inequality");
    c.Method<&HandleReference::Equals>("Equals", dorvan::kMethodVirtual);
    c.Method<&HandleReference::GetHashCode>("GetHashCode", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine
