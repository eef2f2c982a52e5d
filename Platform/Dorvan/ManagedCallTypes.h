#pragma once

// What the two sides of a managed call must agree on. A stub (InternalCall<Signature>) and the native
// function registered under its name spell their types in their own words: the stub's `Camera*` is the
// native side's ScriptingObjectPtr, its `Color*` a `ColorRGBAf*`, its `const Vector3&` a `Vector3f*`.
// They agree when every argument and the result travel the same way: any pointer or reference as a
// pointer, an integer by its size and signedness, an enum as its underlying integer, bool, float and
// double as themselves, a class by value as a class by value. Where they do not, the call reads its
// arguments from the wrong registers and answers garbage, so the tables of managed calls refuse to
// compile (tools/managedcalls writes the comparison into each entry).

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dorvan::managedcall
{
struct Pointer
{
};
struct ByValue
{
};
template<std::size_t Size, bool Signed>
struct Integer
{
};

template<class T, class = void>
struct Passed
{
    using type = ByValue;
};
template<class T>
struct Passed<T, std::enable_if_t<std::is_void_v<T> || std::is_floating_point_v<T> || std::is_same_v<T, bool>>>
{
    using type = T;
};
template<class T>
struct Passed<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    using type = Integer<sizeof(T), std::is_signed_v<T>>;
};
template<class T>
struct Passed<T, std::enable_if_t<std::is_enum_v<T>>>
{
    using type = typename Passed<std::underlying_type_t<T>>::type;
};
template<class T>
struct Passed<T, std::enable_if_t<std::is_pointer_v<T> || std::is_reference_v<T> || std::is_null_pointer_v<T>>>
{
    using type = Pointer;
};
template<>
struct Passed<Pointer>
{
    using type = Pointer;
};
template<>
struct Passed<ByValue>
{
    using type = ByValue;
};

template<class Function>
struct Shape;
template<class R, class... A>
struct Shape<R(A...)>
{
    using type = typename Passed<std::remove_cv_t<R>>::type(typename Passed<std::remove_cv_t<A>>::type...);
};
template<class R, class... A>
struct Shape<R(A...) noexcept> : Shape<R(A...)>
{
};

// True when a stub declared as StubSignature may call the native function of type NativeFunction.
template<class NativeFunction, class StubSignature>
inline constexpr bool kAgree = std::is_same_v<typename Shape<NativeFunction>::type, typename Shape<StubSignature>::type>;
}  // namespace dorvan::managedcall
