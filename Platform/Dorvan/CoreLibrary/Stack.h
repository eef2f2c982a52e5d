#pragma once

// System.Collections.Stack: a last-in first-out collection of object references.

#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
class Stack : public Object
{
    DORVAN_CLASS(Stack)
public:
    Array<Object*>* m_Array;  // made on the first push; grows by doubling
    int32_t m_Size;
    int32_t m_Version;

    static Stack* New();

    int32_t Count() const { return m_Size; }
    void Push(Object* item);  // null is a valid item
    // Both raise InvalidOperationException on an empty stack.
    Object* Pop();
    Object* Peek() const;
    void Clear();

    void Ctor() {}
};
}  // namespace dorvan
