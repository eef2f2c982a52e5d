/*
 * Keeps object references in an array whose first m_Size slots hold the items, with the top at
 * m_Size - 1. Push makes or doubles the array when it is full; Pop and Clear null the slots they
 * give up and keep the array for reuse. These three also advance m_Version, while Peek does not.
 */
#include "Platform/Dorvan/CoreLibrary/Stack.h"

#include <algorithm>
#include <cstdint>

namespace dorvan
{
namespace
{
constexpr int32_t kInitialCapacity = 10;

[[noreturn]] void RaiseEmpty()
{
    Raise<InvalidOperationException>("Stack empty.");
}
}  // namespace

Stack* Stack::New()
{
    return dorvan::New<Stack>();
}

void Stack::Push(Object* item)
{
    const int32_t capacity = m_Array != nullptr ? static_cast<int32_t>(m_Array->Length()) : 0;
    if (m_Size == capacity)
    {
        // Doubling a capacity above INT32_MAX / 2 would overflow int32_t. The usual steps are 10,
        // 20, 40.
        if (capacity > INT32_MAX / 2)
            Raise<OutOfMemoryException>("The stack cannot grow any further.");
        Array<Object*>* grown = NewArrayOf<Object*>(capacity == 0 ? kInitialCapacity : capacity * 2);
        if (m_Size > 0)
            std::copy(m_Array->Data(), m_Array->Data() + m_Size, grown->Data());
        m_Array = grown;
    }
    m_Array->Data()[m_Size++] = item;
    ++m_Version;
}

Object* Stack::Pop()
{
    if (m_Size == 0)
        RaiseEmpty();
    // Shrinks first, then reads: with three items, index 2 is taken and becomes the next free
    // slot.
    Object* item = m_Array->Data()[--m_Size];
    m_Array->Data()[m_Size] = nullptr;  // the collector may free what the stack no longer holds
    ++m_Version;
    return item;
}

Object* Stack::Peek() const
{
    if (m_Size == 0)
        RaiseEmpty();
    return m_Array->Data()[m_Size - 1];
}

void Stack::Clear()
{
    // Before the first push there may be no array, so the size is tested before m_Array is used.
    if (m_Size > 0)
        std::fill(m_Array->Data(), m_Array->Data() + m_Size, nullptr);
    m_Size = 0;
    ++m_Version;
}

DORVAN_DEFINE_CLASS(Stack, "System.Collections", "Stack", kCoreLibraryName, Object)
{
    c.Flags(kTypeSerializable);
    c.Field("_array", &Stack::m_Array, kFieldPrivate);
    c.Field("_size", &Stack::m_Size, kFieldPrivate);
    c.Field("_version", &Stack::m_Version, kFieldPrivate);
    c.Constructor<&Stack::Ctor>();
    c.Method<&Stack::Count>("get_Count");
    c.Method<&Stack::Push>("Push");
    c.Method<&Stack::Pop>("Pop");
    c.Method<&Stack::Peek>("Peek");
    c.Method<&Stack::Clear>("Clear");
}
}  // namespace dorvan
