#pragma once

// The managed object model: the fixed layouts of objects, arrays, strings, boxed values and engine-object
// wrappers. The engine's scripting bridge addresses these by byte offset, so every offset it relies on is
// pinned below with static_assert.

#include <cstddef>
#include <cstdint>
#include <new>

namespace dorvan
{
struct Class;

namespace detail
{
struct ObjectAccess;
}

// Every managed object starts with a 16-byte header: the C++ vtable pointer, then its class.
// The allocator sets the class; managed objects are never copied and never deleted by hand.
class Object
{
public:
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Class* GetClass() const { return m_Class; }

protected:
    // Runs only inside the allocator's placement construction; the memory is already zeroed.
    Object() {}

private:
    friend struct detail::ObjectAccess;
    Class* m_Class;
};

constexpr size_t kObjectHeaderSize = 16;
constexpr size_t kArrayHeaderSize = 32;

// One-dimensional array: the object header, a bounds word (always null here) and the length, then the
// elements. Element i of an array with element size s lies at address + 32 + i * s.
class ArrayBase : public Object
{
public:
    size_t Length() const { return m_Length; }
    void* ElementAddress(size_t index, size_t elementSize)
    {
        return reinterpret_cast<char*>(this) + kArrayHeaderSize + index * elementSize;
    }

protected:
    ArrayBase() {}

private:
    friend struct detail::ObjectAccess;
    [[maybe_unused]] void* m_Bounds;  // kept for the managed array's layout: the runtime never reads it
    uintptr_t m_Length;
};

[[noreturn]] void RaiseIndexOutOfRange();

template<class T>
class Array : public ArrayBase
{
public:
    T* Data() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kArrayHeaderSize); }
    const T* Data() const { return reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + kArrayHeaderSize); }

    // Checked access: an index outside the array raises IndexOutOfRangeException.
    T& operator[](size_t index)
    {
        if (index >= Length())
            RaiseIndexOutOfRange();
        return Data()[index];
    }
    const T& operator[](size_t index) const
    {
        if (index >= Length())
            RaiseIndexOutOfRange();
        return Data()[index];
    }

    T* begin() { return Data(); }
    T* end() { return Data() + Length(); }

private:
    friend struct detail::ObjectAccess;
    Array() {}
};

// UTF-16 string: the header, the length in UTF-16 units, then the units and a terminating zero unit.
class String : public Object
{
public:
    int32_t Length() const { return m_Length; }
    const char16_t* Chars() const { return m_Chars; }
    char16_t* MutableChars() { return m_Chars; }  // only while the string is being built

private:
    String() {}
    friend struct detail::ObjectAccess;
    int32_t m_Length;
    char16_t m_Chars[1];
};

// A boxed value keeps its payload right after the header.
inline void* Unbox(Object* boxed)
{
    return reinterpret_cast<char*>(boxed) + kObjectHeaderSize;
}

// The managed base of every engine object wrapper: the engine object's instance ID, then the cached
// pointer to the native object. The scripting bridge reads both at these offsets.
class EngineObjectWrapper : public Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;

protected:
    EngineObjectWrapper() {}
};

constexpr size_t kWrapperInstanceIDOffset = 16;
constexpr size_t kWrapperCachedPtrOffset = 24;
constexpr size_t kStringLengthOffset = 16;
constexpr size_t kStringCharsOffset = 20;
constexpr size_t kArrayLengthOffset = 24;

namespace detail
{
// The one place that may write the header fields.
struct ObjectAccess
{
    template<class T>
    static void Construct(void* memory)
    {
        ::new (memory) T;
    }
    static void SetClass(Object* object, Class* klass) { object->m_Class = klass; }
    static void SetLength(ArrayBase* array, size_t length) { array->m_Length = length; }
    static void SetLength(String* string, int32_t length) { string->m_Length = length; }

    // offsetof on classes with a vtable is conditionally supported; g++ gives the real offsets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static constexpr size_t kClassOffset = offsetof(Object, m_Class);
    static constexpr size_t kArrayLength = offsetof(ArrayBase, m_Length);
    static constexpr size_t kStringLength = offsetof(String, m_Length);
    static constexpr size_t kStringChars = offsetof(String, m_Chars);
    static constexpr size_t kInstanceID = offsetof(EngineObjectWrapper, m_InstanceID);
    static constexpr size_t kCachedPtr = offsetof(EngineObjectWrapper, m_CachedPtr);
#pragma GCC diagnostic pop
};

static_assert(sizeof(Object) == kObjectHeaderSize, "object header is two words");
static_assert(ObjectAccess::kClassOffset == 8, "class pointer follows the vtable pointer");
static_assert(sizeof(ArrayBase) == kArrayHeaderSize, "array header is 32 bytes");
static_assert(ObjectAccess::kArrayLength == kArrayLengthOffset);
static_assert(ObjectAccess::kStringLength == kStringLengthOffset);
static_assert(ObjectAccess::kStringChars == kStringCharsOffset);
static_assert(ObjectAccess::kInstanceID == kWrapperInstanceIDOffset);
static_assert(ObjectAccess::kCachedPtr == kWrapperCachedPtrOffset);
static_assert(sizeof(void*) == 8, "the managed layouts assume 64-bit pointers");
}  // namespace detail
}  // namespace dorvan
