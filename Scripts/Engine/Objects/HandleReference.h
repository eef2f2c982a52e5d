#pragma once

// Base of managed objects that stand for native records that are not engine objects (a legacy
// animation state is one). The only field is the native handle; native code reads and writes it as the
// object's first field, so a derived class adds no field before it.

#include "Platform/Dorvan/Runtime.h"

#include <cstdint>

namespace VornaEngine
{
class HandleReference : public dorvan::Object
{
    DORVAN_CLASS(HandleReference)
public:
    // Zero when there is no record.
    void* m_Ptr;

    // A reference with a zero handle is null-like: it equals null and every other null-like one.
    static bool CompareHandles(HandleReference* a, HandleReference* b);
    static bool OpEquality(HandleReference* a, HandleReference* b) { return CompareHandles(a, b); }
    static bool OpInequality(HandleReference* a, HandleReference* b) { return !CompareHandles(a, b); }
    // Anything that is not a HandleReference compares as null.
    bool Equals(dorvan::Object* other);
    // The handle truncated to 32 bits.
    int32_t GetHashCode();
};
}  // namespace VornaEngine
