/*
 * Keeps the items at the front of an array that may have spare room, with m_Size marking the end
 * of the used part. Add and Insert get room from Grow, which swaps in a larger copy, so references
 * and iterators taken earlier still point into the old array. RemoveAt and Clear keep the array
 * and reset the slots they free. A list without items may have no array at all, so the code checks
 * the size or capacity, or the pointer itself, before using it.
 */
#pragma once

// System.Collections.Generic.List<T>. The layout is the one the engine's serializer reads: a
// literal "DefaultCapacity" first, then "_items" (the item array, possibly longer than the list)
// and "_size" (the number of items in use).

#include "Platform/Dorvan/CoreLibrary/Equality.h"

#include <algorithm>
#include <cstring>

namespace dorvan
{
// The generic definition "List`1", found by name in the core library.
class ListDefinition : public Object
{
    DORVAN_CLASS(ListDefinition)
public:
    // The same fields in the same order as in List, with the array held by its base type because
    // there is no item type here.
    ArrayBase* m_Items;
    int32_t m_Size;
    int32_t m_Version;
};

template<class T>
class List : public Object
{
public:
    static Class* StaticClass();
    static void DescribeClass(ClassBuilder<List>& c);

    Array<T>* m_Items;
    int32_t m_Size;
    // Counts changes made through the methods; a write through operator[] does not raise it.
    int32_t m_Version;

    static constexpr int32_t kDefaultCapacity = 4;

    // Capacity 0 leaves the array null until the first item is added.
    static List* New(int32_t capacity = 0)
    {
        List* list = dorvan::New<List>();
        if (capacity < 0)
            RaiseArgumentOutOfRange("capacity");
        if (capacity > 0)
            list->m_Items = NewArrayOf<T>(capacity);
        return list;
    }

    int32_t Count() const { return m_Size; }
    int32_t Capacity() const { return m_Items ? static_cast<int32_t>(m_Items->Length()) : 0; }

    T& operator[](int32_t index)
    {
        if (index < 0 || index >= m_Size)
            RaiseArgumentOutOfRange("index");
        return m_Items->Data()[index];
    }
    T Get(int32_t index) { return (*this)[index]; }
    void Set(int32_t index, T value)
    {
        (*this)[index] = value;
        ++m_Version;
    }

    void Add(T item)
    {
        // Also covers the missing array, where size and capacity are both 0.
        if (m_Size == Capacity())
            Grow(m_Size + 1);
        m_Items->Data()[m_Size++] = item;
        ++m_Version;
    }

    void Insert(int32_t index, T item)
    {
        // An index equal to the size is allowed and appends; the move below then covers zero
        // bytes.
        if (index < 0 || index > m_Size)
            RaiseArgumentOutOfRange("index");
        if (m_Size == Capacity())
            Grow(m_Size + 1);
        // Read after Grow, which may have replaced the array.
        T* items = m_Items->Data();
        // The ranges overlap, hence memmove. Inserting at 2 in a list of 5 moves three items from
        // 2..4 to 3..5.
        std::memmove(static_cast<void*>(items + index + 1), items + index, (m_Size - index) * sizeof(T));
        items[index] = item;
        ++m_Size;
        ++m_Version;
    }

    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= m_Size)
            RaiseArgumentOutOfRange("index");
        T* items = m_Items->Data();
        // Removing index 1 from a list of 5 moves 5 - 1 - 1 = 3 items down; removing the last one
        // moves none.
        std::memmove(static_cast<void*>(items + index), items + index + 1, (m_Size - index - 1) * sizeof(T));
        --m_Size;
        items[m_Size] = T();  // drop the reference so the collector can free it
        ++m_Version;
    }

    int32_t IndexOf(const T& item) const
    {
        for (int32_t i = 0; i < m_Size; ++i)
            if (DefaultEquals(m_Items->Data()[i], item))
                return i;
        return -1;
    }
    bool Contains(const T& item) const { return IndexOf(item) >= 0; }

    bool Remove(const T& item)
    {
        int32_t index = IndexOf(item);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }

    void Clear()
    {
        // The array stays, so the capacity is kept, but its items are reset so that they no longer
        // hold references.
        if (m_Size > 0)
            std::fill(m_Items->Data(), m_Items->Data() + m_Size, T());
        m_Size = 0;
        ++m_Version;
    }

    Array<T>* ToArray() const
    {
        // Sized to the items in use, without the spare room; an empty list asks for a zero-length
        // array.
        Array<T>* array = NewArrayOf<T>(m_Size);
        if (m_Size)
            std::copy(m_Items->Data(), m_Items->Data() + m_Size, array->Data());
        return array;
    }

    // Iteration over the items in use; changing the list while iterating is not detected here.
    T* begin() { return m_Items ? m_Items->Data() : nullptr; }
    // Without an array both ends are null, so a range-for loop does not run.
    T* end() { return m_Items ? m_Items->Data() + m_Size : nullptr; }

    void Ctor() {}

private:
    void Grow(int32_t minimum)
    {
        // Doubling makes copies rarer as the list gets longer: the capacity goes 0, 4, 8, 16.
        int32_t capacity = Capacity() == 0 ? kDefaultCapacity : Capacity() * 2;
        if (capacity < minimum)
            capacity = minimum;
        Array<T>* items = NewArrayOf<T>(capacity);
        if (m_Size)
            std::copy(m_Items->Data(), m_Items->Data() + m_Size, items->Data());
        m_Items = items;
    }
};

template<class T>
Class* List<T>::StaticClass()
{
    // One per T, since each instantiation has its own static.
    static Class klass;
    return detail::Describe<List<T>, Object, detail::kReferenceClass>(&klass, "System.Collections.Generic", "List`1", kCoreLibraryName);
}

template<class T>
void List<T>::DescribeClass(ClassBuilder<List>& c)
{
    c.GenericInstance(ListDefinition::StaticClass(), {ClassOfValue<T>()});
    c.Flags(kTypeSerializable);
    // The constant and the fields are registered in the order of the layout given at the top, so
    // keep that order when changing them.
    c.Constant("DefaultCapacity", kDefaultCapacity);
    c.Field("_items", &List::m_Items, kFieldPrivate);
    c.Field("_size", &List::m_Size, kFieldPrivate);
    c.Field("_version", &List::m_Version, kFieldPrivate);
    c.template Constructor<&List::Ctor>();
    c.template Method<&List::Count>("get_Count");
    c.template Method<&List::Get>("get_Item");
    c.template Method<&List::Set>("set_Item");
    c.template Method<&List::Add>("Add");
    c.template Method<&List::RemoveAt>("RemoveAt");
    c.template Method<&List::Clear>("Clear");
}
}  // namespace dorvan
