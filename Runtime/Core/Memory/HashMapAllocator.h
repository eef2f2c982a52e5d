#pragma once

#include "Runtime/Core/Memory/StlLabelAllocator.h"

#include <cstddef>

// The labelled allocator with the pre-C++20 member types that the open-addressing hash maps
// (google::dense_hash_map) still ask of their allocator.
template<class T, MemoryLabel Label>
class HashMapAllocator : public StlLabelAllocator<T, Label>
{
public:
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    template<class U> struct rebind { typedef HashMapAllocator<U, Label> other; };

    HashMapAllocator() noexcept = default;
    template<class U> HashMapAllocator(const HashMapAllocator<U, Label>&) noexcept {}
    size_type max_size() const { return size_t(-1) / sizeof(T); }
};
