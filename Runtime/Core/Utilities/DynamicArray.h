#pragma once

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// The engine's growable array of plain data: storage pointer, memory label, size and capacity. The
// top bit of the capacity word marks storage the array does not own (a view set with AssignExternal);
// such storage is never freed or reallocated, and growing copies it into owned storage first.
//
// Growth is exact (Reserve, Resize*) except for PushBack, which doubles starting at 1; callers that
// want geometric growth on resize reserve ahead themselves.
template<class T>
class DynamicArray
{
    static_assert(std::is_trivially_copyable<T>::value, "DynamicArray holds plain data only");

public:
    explicit DynamicArray(MemoryLabel label = kMemDynamicArray) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    ~DynamicArray() { ClearDealloc(); }

    DynamicArray(const DynamicArray&) = delete;
    DynamicArray& operator=(const DynamicArray&) = delete;
    DynamicArray(DynamicArray&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    DynamicArray& operator=(DynamicArray&& other) noexcept
    {
        if (this != &other)
        {
            ClearDealloc();
            std::swap(m_Data, other.m_Data);
            std::swap(m_Label, other.m_Label);
            std::swap(m_Size, other.m_Size);
            std::swap(m_Capacity, other.m_Capacity);
        }
        return *this;
    }

    T* Data() { return m_Data; }
    const T* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }
    bool Empty() const { return m_Size == 0; }
    size_t Capacity() const { return m_Capacity & ~kExternalBit; }
    bool OwnsData() const { return (m_Capacity & kExternalBit) == 0; }
    MemoryLabel GetLabel() const { return m_Label; }

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }

    // Makes room for at least count elements; exact, never shrinks.
    void Reserve(size_t count)
    {
        if (count > Capacity())
            Reallocate(count);
    }

    // New elements are left as the storage holds them.
    void ResizeUninitialized(size_t count)
    {
        Reserve(count);
        if (count <= Capacity())
            m_Size = count;
    }

    void ResizeInitialized(size_t count, const T& value = T())
    {
        Reserve(count);
        if (count > Capacity())
            return;
        for (size_t i = m_Size; i < count; ++i)
            m_Data[i] = value;
        m_Size = count;
    }

    void PushBack(const T& value)
    {
        if (m_Size == Capacity())
            Reallocate(m_Size == 0 ? 1 : m_Size * 2);
        if (m_Size == Capacity())
            return;
        m_Data[m_Size++] = value;
    }

    void Assign(const T* first, const T* last)
    {
        size_t count = static_cast<size_t>(last - first);
        m_Size = 0;
        Reserve(count);
        if (count > Capacity())
            return;
        if (count != 0)
            std::memcpy(m_Data, first, count * sizeof(T));
        m_Size = count;
    }

    // Views storage owned elsewhere; the array never frees it.
    void AssignExternal(T* first, T* last)
    {
        ClearDealloc();
        m_Data = first;
        m_Size = static_cast<size_t>(last - first);
        m_Capacity = m_Size | kExternalBit;
    }

    // Owned storage shrinks to the size; a view is left alone.
    void ShrinkToFit()
    {
        if (OwnsData() && Capacity() != m_Size)
            Reallocate(m_Size);
    }

    void Clear() { m_Size = 0; }

    // Frees owned storage, forgets a view; size and capacity become 0.
    void ClearDealloc()
    {
        if (OwnsData() && m_Data != nullptr)
            FreeWithLabel(m_Data, m_Label);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

private:
    static constexpr size_t kExternalBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    void Reallocate(size_t count)
    {
        if (count == 0)
        {
            size_t size = m_Size;
            ClearDealloc();
            m_Size = size;
            return;
        }
        T* data;
        if (OwnsData())
            data = static_cast<T*>(ReallocateWithLabel(m_Data, count * sizeof(T), alignof(T), m_Label, kAllocateOptionNone, "", __LINE__));
        else
        {
            data = static_cast<T*>(AllocateWithLabel(count * sizeof(T), alignof(T), m_Label, kAllocateOptionNone, "", __LINE__));
            if (data != nullptr && m_Size != 0)
                std::memcpy(data, m_Data, (m_Size < count ? m_Size : count) * sizeof(T));
        }
        if (data == nullptr)
            return;  // the memory manager has reported it; the array keeps what it had
        m_Data = data;
        m_Capacity = count;
        if (m_Size > count)
            m_Size = count;
    }

    T* m_Data;
    MemoryLabel m_Label;
    size_t m_Size;
    size_t m_Capacity;
};
