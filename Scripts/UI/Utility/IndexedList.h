#pragma once

// A list with an item-to-index map: constant-time membership, add-unique and removal (the last item moves
// into the hole, so the order is not kept). Walk it by index from 0 to Count(); it has no enumerator.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/UI/UIAssembly.h"
#include "Scripts/UI/Utility/BoundedSort.h"

#include <algorithm>


namespace VornaEngine::UI
{
struct IndexedListTag
{
    static constexpr const char* kName = "IndexedList";
};

template<class T>
class IndexedList : public dorvan::Object
{
public:
    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        return dorvan::detail::Describe<IndexedList, dorvan::Object, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine.UI", "IndexedList`1", kUIAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<IndexedList>& c)
    {
        c.GenericInstance(UIGenericDefinition<IndexedListTag, 1>::StaticClass(), {dorvan::ClassOf<T>()});
        c.Field("m_List", &IndexedList::m_List, dorvan::kFieldPrivate);
        c.Field("m_Map", &IndexedList::m_Map, dorvan::kFieldPrivate);
        c.Field("m_SortScratch", &IndexedList::m_SortScratch, dorvan::kFieldPrivate);
    }

    dorvan::List<T*>* m_List;
    dorvan::Dictionary<T*, int32_t>* m_Map;
    dorvan::Array<T*>* m_SortScratch;  // kept between sorts, so a sort every frame allocates nothing

    static IndexedList* New()
    {
        auto* list = dorvan::New<IndexedList>();
        list->m_List = dorvan::List<T*>::New();
        list->m_Map = dorvan::Dictionary<T*, int32_t>::New();
        return list;
    }

    void Add(T* item)
    {
        if (m_Map->ContainsKey(item))
            return;
        m_List->Add(item);
        m_Map->Add(item, m_List->Count() - 1);
    }
    bool Remove(T* item)
    {
        int32_t index = -1;
        if (!m_Map->TryGetValue(item, index))
            return false;
        RemoveAt(index);
        return true;
    }
    void RemoveAt(int32_t index)
    {
        T* item = (*m_List)[index];
        m_Map->Remove(item);
        const int32_t last = m_List->Count() - 1;
        if (index != last)
        {
            T* moved = (*m_List)[last];
            (*m_List)[index] = moved;
            m_Map->Set(moved, index);
        }
        m_List->RemoveAt(last);
    }
    bool Contains(T* item) { return m_Map->ContainsKey(item); }
    int32_t IndexOf(T* item)
    {
        int32_t index = -1;
        return m_Map->TryGetValue(item, index) ? index : -1;
    }
    // The map's entries are removed one by one rather than cleared: a cleared map drops its storage and
    // allocates it again for the next item, and queues are cleared every frame.
    void Clear()
    {
        for (int32_t i = 0; i < m_List->Count(); ++i)
            m_Map->Remove((*m_List)[i]);
        m_List->Clear();
    }
    int32_t Count() const { return m_List->Count(); }
    T* Get(int32_t index) { return (*m_List)[index]; }
    void Set(int32_t index, T* item)
    {
        T* old = (*m_List)[index];
        m_Map->Remove(old);
        (*m_List)[index] = item;
        m_Map->Set(item, index);
    }
    void CopyTo(dorvan::Array<T*>* array, int32_t start)
    {
        dorvan::NullCheck(array);
        if (start < 0 || static_cast<size_t>(start) + static_cast<size_t>(Count()) > array->Length())
            dorvan::RaiseArgumentOutOfRange("arrayIndex");
        for (int32_t i = 0; i < Count(); ++i)
            array->Data()[start + i] = (*m_List)[i];
    }
    template<class Predicate>
    void RemoveAll(Predicate accepts)
    {
        int32_t index = 0;
        while (index < Count())
        {
            if (accepts((*m_List)[index]))
                Remove((*m_List)[index]);  // the former last item moves here: look at this index again
            else
                ++index;
        }
    }
    // Sorts with the comparison (negative: the first item first), then maps every item to its new index.
    template<class Comparison>
    void Sort(Comparison compare)
    {
        if (Count() > 1)
        {
            if (m_SortScratch == nullptr || static_cast<int32_t>(m_SortScratch->Length()) < Count())
                m_SortScratch = dorvan::NewArrayOf<T*>(Count() * 2);
            BoundedSort(m_List->m_Items->Data(), Count(), m_SortScratch->Data(), compare);
            std::fill_n(m_SortScratch->Data(), Count(), nullptr);
        }
        for (int32_t i = 0; i < Count(); ++i)
            m_Map->Set((*m_List)[i], i);
    }
    [[noreturn]] void Insert(int32_t, T*)
    {
        dorvan::Raise<dorvan::NotSupportedException>("Random access insertion is not supported: the list does not keep its order.");
    }
    bool IsReadOnly() const { return false; }
    [[noreturn]] void GetEnumerator()
    {
        dorvan::Raise<dorvan::NotImplementedException>("An indexed list cannot be enumerated; walk it by index.");
    }
};
}  // namespace VornaEngine::UI
