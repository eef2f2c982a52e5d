#pragma once

// The kit's growable list. Per-frame users read the raw `items` array up to `count` and Clear and
// refill it without allocating: Clear keeps the array, growth doubles it (at least 32 slots), and only
// TrimToSize, ToArray and ReleaseBuffer change its size otherwise. Removal resets the vacated slots so
// that removed objects are not kept alive. Main thread only.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Equality.h"
#include "Scripts/Kit/KitAssembly.h"

#include <concepts>
#include <utility>

namespace Kiru
{
struct BufferListTag
{
    static constexpr const char* kName = "BufferList";
};
struct BufferListEnumeratorTag
{
    static constexpr const char* kName = "BufferListEnumerator";
};

template<class T>
class BufferListEnumerator;

template<class T>
class BufferList : public dorvan::Object
{
public:
    static dorvan::Class* StaticClass();
    static void DescribeClass(dorvan::ClassBuilder<BufferList>& c);

    // A result above 0 puts left after right.
    using CompareFunc = dorvan::DelegateOf<int32_t(T, T)>;

    dorvan::Array<T>* items;
    int32_t count;

    static constexpr int32_t kMinimumCapacity = 32;

    static BufferList* New() { return dorvan::New<BufferList>(); }
    void Ctor() {}

    int32_t Capacity() const { return items ? static_cast<int32_t>(items->Length()) : 0; }

    // Checked against the capacity only: a slot at or beyond count holds what was left there.
    T Get(int32_t index) { return ItemsOrRaise()[static_cast<size_t>(index)]; }
    void Set(int32_t index, T value) { ItemsOrRaise()[static_cast<size_t>(index)] = value; }
    T& operator[](int32_t index) { return ItemsOrRaise()[static_cast<size_t>(index)]; }

    void Add(T item)
    {
        dorvan::Array<T>* array = items;
        const int32_t used = count;
        if (array == nullptr || used == static_cast<int32_t>(array->Length())) [[unlikely]]
        {
            Grow();
            array = items;
        }
        array->Data()[used] = item;
        count = used + 1;
    }

    // Appends n items at once, growing as Add would.
    void AddRange(const T* source, int32_t n)
    {
        if (n <= 0)
            return;
        while (Capacity() - count < n)
            Grow();
        // Widget batches are a few items each: a plain loop beats a call into the library's copy.
        T* out = items->Data() + count;
        for (int32_t i = 0; i < n; ++i)
            out[i] = source[i];
        count += n;
    }

    // Appends n copies of one item.
    void AddRepeated(const T& item, int32_t n)
    {
        if (n <= 0)
            return;
        while (Capacity() - count < n)
            Grow();
        std::fill(items->Data() + count, items->Data() + count + n, item);
        count += n;
    }

    // Inside [0, count) the item goes before the one at index; any other index appends.
    void Insert(int32_t index, T item)
    {
        if (items == nullptr || count == static_cast<int32_t>(items->Length()))
            Grow();
        if (index < 0 || index >= count)
        {
            items->Data()[count++] = item;
            return;
        }
        T* data = items->Data();
        for (int32_t j = count; j > index; --j)
            data[j] = data[j - 1];
        data[index] = item;
        ++count;
    }

    bool Contains(T item) { return IndexOf(item) >= 0; }

    int32_t IndexOf(T item)
    {
        if (items == nullptr)
            return -1;
        T* data = items->Data();
        for (int32_t i = 0; i < count; ++i)
            if (ItemEquals(data[i], item))
                return i;
        return -1;
    }

    // The element's own equality: a value type's Equals (all components equal, not the approximate
    // operator of the vectors), otherwise the default one.
    static bool ItemEquals(const T& a, const T& b)
    {
        if constexpr (requires { a.Equals(b); })
            return a.Equals(b);
        else
            return dorvan::DefaultEquals(a, b);
    }

    bool Remove(T item)
    {
        int32_t index = IndexOf(item);
        if (index < 0)
            return false;
        RemoveSlot(index);
        return true;
    }

    void RemoveAt(int32_t index)
    {
        if (items != nullptr && index >= 0 && index < count)
            RemoveSlot(index);
    }

    // The last item, or T's default value when the list is empty.
    T Pop()
    {
        if (items == nullptr || count == 0)
            return T();
        --count;
        T item = items->Data()[count];
        items->Data()[count] = T();
        return item;
    }

    void Clear() { count = 0; }

    void ReleaseBuffer()
    {
        count = 0;
        items = nullptr;
    }

    void TrimToSize()
    {
        if (count <= 0)
        {
            items = nullptr;
            return;
        }
        if (count < Capacity())
        {
            dorvan::Array<T>* trimmed = dorvan::NewArrayOf<T>(static_cast<size_t>(count));
            std::copy(items->Data(), items->Data() + count, trimmed->Data());
            items = trimmed;
        }
    }

    // The list's own array, trimmed to count (none for an empty list); the next Add grows a new one.
    dorvan::Array<T>* ToArray()
    {
        TrimToSize();
        return items;
    }

    // A stable exchange sort: only results above 0 exchange, so equal items keep their order.
    void Sort(CompareFunc* compare)
    {
        SortWith([compare](const T& left, const T& right) { return dorvan::NullCheck(compare)->Invoke(left, right); });
    }

    template<class Compare>
    void SortWith(Compare&& compare)
    {
        int32_t start = 0;
        const int32_t last = count - 1;
        bool changed = true;
        while (changed)
        {
            changed = false;
            for (int32_t i = start; i < last; ++i)
            {
                T* data = items->Data();
                if (compare(data[i], data[i + 1]) > 0)
                {
                    std::swap(data[i], data[i + 1]);
                    changed = true;
                }
                else if (!changed)
                    start = i == 0 ? 0 : i - 1;
            }
        }
    }

    BufferListEnumerator<T>* GetEnumerator();

private:
    dorvan::Array<T>& ItemsOrRaise() { return *dorvan::NullCheck(items); }

    void Grow()
    {
        int32_t capacity = items ? std::max<int32_t>(static_cast<int32_t>(items->Length()) * 2, kMinimumCapacity)
                                 : kMinimumCapacity;
        dorvan::Array<T>* grown = dorvan::NewArrayOf<T>(static_cast<size_t>(capacity));
        if (items != nullptr && count > 0)
            std::copy(items->Data(), items->Data() + items->Length(), grown->Data());
        items = grown;
    }

    void RemoveSlot(int32_t index)
    {
        T* data = items->Data();
        --count;
        data[index] = T();
        for (int32_t j = index; j < count; ++j)
            data[j] = data[j + 1];
        data[count] = T();
    }
};

// Reads count and array anew at every step, so items added while enumerating are seen too.
template<class T>
class BufferListEnumerator : public dorvan::Object
{
public:
    static dorvan::Class* StaticClass();
    static void DescribeClass(dorvan::ClassBuilder<BufferListEnumerator>& c);

    BufferList<T>* m_List;
    int32_t m_Position;
    T m_Current;
    bool m_Started;
    bool m_Ended;

    bool MoveNext()
    {
        if (m_Ended || m_List == nullptr)
            return false;
        if (!m_Started)
        {
            m_Started = true;
            if (m_List->items == nullptr)
            {
                m_Ended = true;
                return false;
            }
            m_Position = 0;
        }
        else
            ++m_Position;
        if (m_List->items != nullptr && m_Position < m_List->count &&
            m_Position < static_cast<int32_t>(m_List->items->Length()))
        {
            m_Current = m_List->items->Data()[m_Position];
            return true;
        }
        m_Ended = true;
        return false;
    }
    T GetCurrent() { return m_Current; }
    void Dispose() { m_Ended = true; }
    void Reset() { dorvan::Raise<dorvan::NotSupportedException>("The enumerator of a BufferList cannot be reset."); }
};

template<class T>
BufferListEnumerator<T>* BufferList<T>::GetEnumerator()
{
    BufferListEnumerator<T>* enumerator = dorvan::New<BufferListEnumerator<T>>();
    enumerator->m_List = this;
    return enumerator;
}

template<class T>
dorvan::Class* BufferList<T>::StaticClass()
{
    static dorvan::Class klass;
    return dorvan::detail::Describe<BufferList<T>, dorvan::Object, dorvan::detail::kReferenceClass>(&klass, "", "BufferList`1",
                                                                                                  kKitAssemblyName);
}

template<class T>
void BufferList<T>::DescribeClass(dorvan::ClassBuilder<BufferList>& c)
{
    c.GenericInstance(KitGenericDefinition<BufferListTag, 1>::StaticClass(), {dorvan::ClassOfValue<T>()});
    c.Field("items", &BufferList::items);
    c.Field("count", &BufferList::count);
    c.template Constructor<&BufferList::Ctor>();
    c.template Method<&BufferList::Get>("get_Item");
    c.template Method<&BufferList::Set>("set_Item");
    c.template Method<&BufferList::Add>("Add");
    c.template Method<&BufferList::Insert>("Insert");
    c.template Method<&BufferList::Contains>("Contains");
    c.template Method<&BufferList::IndexOf>("IndexOf");
    c.template Method<&BufferList::Remove>("Remove");
    c.template Method<&BufferList::RemoveAt>("RemoveAt");
    c.template Method<&BufferList::Pop>("Pop");
    c.template Method<&BufferList::Clear>("Clear");
    c.template Method<&BufferList::ReleaseBuffer>("ReleaseBuffer");
    c.template Method<&BufferList::TrimToSize>("TrimToSize");
    c.template Method<&BufferList::ToArray>("ToArray");
    c.template Method<&BufferList::Sort>("Sort");
    c.template Method<&BufferList::GetEnumerator>("GetEnumerator");
}

template<class T>
dorvan::Class* BufferListEnumerator<T>::StaticClass()
{
    static dorvan::Class klass;
    return dorvan::detail::Describe<BufferListEnumerator<T>, dorvan::Object, dorvan::detail::kReferenceClass>(
        &klass, "", "BufferListEnumerator`1", kKitAssemblyName);
}

template<class T>
void BufferListEnumerator<T>::DescribeClass(dorvan::ClassBuilder<BufferListEnumerator>& c)
{
    c.GenericInstance(KitGenericDefinition<BufferListEnumeratorTag, 1>::StaticClass(), {dorvan::ClassOfValue<T>()});
    c.Field("list", &BufferListEnumerator::m_List, dorvan::kFieldPrivate);
    c.Field("position", &BufferListEnumerator::m_Position, dorvan::kFieldPrivate);
    c.Field("current", &BufferListEnumerator::m_Current, dorvan::kFieldPrivate);
    c.Field("started", &BufferListEnumerator::m_Started, dorvan::kFieldPrivate);
    c.Field("ended", &BufferListEnumerator::m_Ended, dorvan::kFieldPrivate);
    c.template Method<&BufferListEnumerator::MoveNext>("MoveNext");
    c.template Method<&BufferListEnumerator::GetCurrent>("get_Current");
    c.template Method<&BufferListEnumerator::Dispose>("Dispose");
    c.template Method<&BufferListEnumerator::Reset>("Reset");
}
}  // namespace Kiru
