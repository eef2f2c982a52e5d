#pragma once

// Registration of managed classes written in C++. Each managed class is a C++ struct plus one short
// declarative block beside it:
//
//   // Farm/Crop.h
//   class Crop : public dorvan::Object
//   {
//       DORVAN_CLASS(Crop)
//   public:
//       int32_t m_Stage;
//       dorvan::String* m_Name;
//       void Grow(int32_t steps);
//   };
//
//   // Farm/Crop.cpp
//   DORVAN_DEFINE_CLASS(Crop, "Farm", "Crop", "Assembly-Game", dorvan::Object)
//   {
//       c.Field("m_Stage", &Crop::m_Stage);
//       c.Field("m_Name", &Crop::m_Name).Attribute<SerializeField>().FormerName("name");
//       c.Method<&Crop::Grow>("Grow");
//   }
//
// An overloaded member function is named with its type:
//   c.Method<static_cast<void (Crop::*)(int32_t)>(&Crop::Grow)>("Grow");
// The block runs the first time the class is needed (StaticClass()); an assembly's registration
// function (dorvan::RegisterClasses) lists its classes so that they are found by name. Fields are
// given in declaration order; every field that holds a managed reference must be listed, because
// the reachability scan and the choice of pointer-free allocation go by this list.

#include "Platform/Dorvan/Metadata.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace dorvan
{
template<class T>
class ClassBuilder;

// Core library classes that the templates below name.
Class* CoreClass(TypeCode code);  // primitives, String, Object, IntPtr and Void by type code
Class* CoreValueTypeClass();
Class* CoreArrayClass();
Class* CoreEnumClass();
Class* CoreReflectionTypeClass();

// The managed class of a C++ type. Managed classes and value types provide StaticClass() through
// DORVAN_CLASS; primitives and the built-in types are mapped here; enums through DORVAN_DECLARE_ENUM.
template<class T, class = void>
struct ClassTraits
{
    static Class* Get() { return T::StaticClass(); }
};

#define DORVAN_PRIMITIVE_CLASS(CppType, Code) \
    template<> \
    struct ClassTraits<CppType> \
    { \
        static Class* Get() { return CoreClass(Code); } \
    };
DORVAN_PRIMITIVE_CLASS(void, kTypeVoid)
DORVAN_PRIMITIVE_CLASS(bool, kTypeBoolean)
DORVAN_PRIMITIVE_CLASS(char16_t, kTypeChar)
DORVAN_PRIMITIVE_CLASS(int8_t, kTypeSByte)
DORVAN_PRIMITIVE_CLASS(uint8_t, kTypeByte)
DORVAN_PRIMITIVE_CLASS(int16_t, kTypeInt16)
DORVAN_PRIMITIVE_CLASS(uint16_t, kTypeUInt16)
DORVAN_PRIMITIVE_CLASS(int32_t, kTypeInt32)
DORVAN_PRIMITIVE_CLASS(uint32_t, kTypeUInt32)
DORVAN_PRIMITIVE_CLASS(int64_t, kTypeInt64)
DORVAN_PRIMITIVE_CLASS(uint64_t, kTypeUInt64)
DORVAN_PRIMITIVE_CLASS(float, kTypeSingle)
DORVAN_PRIMITIVE_CLASS(double, kTypeDouble)
DORVAN_PRIMITIVE_CLASS(String, kTypeString)
DORVAN_PRIMITIVE_CLASS(Object, kTypeObject)
DORVAN_PRIMITIVE_CLASS(void*, kTypeIntPtr)
#undef DORVAN_PRIMITIVE_CLASS

template<>
struct ClassTraits<ArrayBase>
{
    static Class* Get() { return CoreArrayClass(); }
};

template<>
struct ClassTraits<ReflectionType>
{
    static Class* Get() { return CoreReflectionTypeClass(); }
};

template<class T>
Class* ClassOf()
{
    return ClassTraits<std::remove_cv_t<T>>::Get();
}

// The class of a value as it is stored in a field, element or argument: a managed pointer names its
// class, any other pointer is an IntPtr, anything else is its own type.
template<class T>
Class* ClassOfValue()
{
    if constexpr (std::is_pointer_v<T>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_base_of_v<Object, Pointee>)
            return ClassOf<Pointee>();
        else
            return ClassOf<void*>();
    }
    else
        return ClassOf<T>();
}

template<class E>
struct ClassTraits<Array<E>>
{
    static Class* Get() { return GetArrayClass(ClassOfValue<E>(), &detail::ObjectAccess::Construct<Array<E>>); }
};

template<class T>
const Type* TypeOf()
{
    if constexpr (std::is_reference_v<T>)
        return &ClassOfValue<std::remove_cv_t<std::remove_reference_t<T>>>()->byrefType;
    else
        return &ClassOfValue<std::remove_cv_t<T>>()->byvalType;
}

// Boxing is declared here for the invoker thunks; Runtime.cpp defines it.
Object* Box(Class* klass, const void* value);

namespace detail
{
template<class C, class F>
size_t MemberOffset(F C::*member)
{
    // The member's address in uninitialised storage: no object of C is constructed.
    alignas(C) static unsigned char storage[sizeof(C)];
    C* object = reinterpret_cast<C*>(storage);
    return static_cast<size_t>(reinterpret_cast<unsigned char*>(&(object->*member)) - storage);
}

template<class A>
decltype(auto) Argument(void* slot)
{
    if constexpr (std::is_same_v<std::remove_cv_t<A>, bool>)
        return *static_cast<const unsigned char*>(slot) != 0;  // any non-zero byte is true
    else if constexpr (std::is_reference_v<A>)
        return *static_cast<std::remove_reference_t<A>*>(slot);
    else if constexpr (std::is_pointer_v<A>)
        return reinterpret_cast<A>(slot);
    else
        return static_cast<A>(*static_cast<A*>(slot));
}

template<class R>
Object* BoxResult(R&& result)
{
    using Value = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_pointer_v<Value> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<Value>>>)
        return const_cast<Object*>(static_cast<const Object*>(result));
    else
    {
        Value value = result;
        return Box(ClassOfValue<Value>(), &value);
    }
}

template<class... A>
struct ParameterTypes
{
    static std::vector<const Type*> Get() { return {TypeOf<A>()...}; }
};

template<class R, class Call>
Object* CallAndBox(Call&& call)
{
    if constexpr (std::is_void_v<R>)
    {
        call();
        return nullptr;
    }
    else
        return BoxResult<R>(call());
}

// Invoker of a member function; C is const-qualified for const member functions.
template<auto Fn, class C, class R, class... A>
struct MemberThunk
{
    static constexpr bool kStatic = false;
    using Self = std::remove_const_t<C>;
    using Result = R;
    using Parameters = ParameterTypes<A...>;
    static Object* Invoke(const Method*, void* target, [[maybe_unused]] void** args)
    {
        return Call(static_cast<C*>(target), args, std::index_sequence_for<A...>{});
    }
    template<size_t... I>
    static Object* Call(C* self, [[maybe_unused]] void** args, std::index_sequence<I...>)
    {
        return CallAndBox<R>([&]() -> R { return (self->*Fn)(Argument<A>(args[I])...); });
    }
};

template<auto Fn>
struct Thunk;

template<class C, class R, class... A, R (C::*Fn)(A...)>
struct Thunk<Fn> : MemberThunk<Fn, C, R, A...>
{
};

template<class C, class R, class... A, R (C::*Fn)(A...) const>
struct Thunk<Fn> : MemberThunk<Fn, const C, R, A...>
{
};

template<class R, class... A, R (*Fn)(A...)>
struct Thunk<Fn>
{
    static constexpr bool kStatic = true;
    using Result = R;
    using Parameters = ParameterTypes<A...>;
    static Object* Invoke(const Method*, void*, [[maybe_unused]] void** args)
    {
        return Call(args, std::index_sequence_for<A...>{});
    }
    template<size_t... I>
    static Object* Call([[maybe_unused]] void** args, std::index_sequence<I...>)
    {
        return CallAndBox<R>([&]() -> R { return Fn(Argument<A>(args[I])...); });
    }
};

template<class Signature>
struct SignatureTypes;
template<class R, class... A>
struct SignatureTypes<R(A...)>
{
    using Result = R;
    using Parameters = ParameterTypes<A...>;
};

template<auto Fn>
void FinalizerThunk(Object* object)
{
    using C = typename Thunk<Fn>::Self;
    (static_cast<C*>(object)->*Fn)();
}

struct ClassDefinition
{
    const char* nameSpace;
    const char* name;
    const char* image;
    Class* parent;
    uint32_t instanceSize;
    uint32_t valueSize;
    bool valueType;
    bool isInterface;
    void (*construct)(void*);
};

// Starts the description under the registry lock; false when the class is already described or
// being described further up this thread's stack (a field of the class's own type).
bool BeginDescribe(Class* klass, const ClassDefinition& definition);
void EndDescribe(Class* klass);

enum ClassKind
{
    kReferenceClass,
    kValueTypeClass,
    kInterfaceClass
};

// Describes the class on first use; afterwards one acquire load.
template<class T, class Parent, ClassKind Kind>
Class* Describe(Class* klass, const char* nameSpace, const char* name, const char* image)
{
    if (klass->state.load(std::memory_order_acquire) == Class::kDescribed)
        return klass;
    ClassDefinition definition;
    definition.nameSpace = nameSpace;
    definition.name = name;
    definition.image = image;
    if constexpr (std::is_void_v<Parent>)
        definition.parent = nullptr;
    else
        definition.parent = ClassOf<Parent>();
    definition.valueType = Kind == kValueTypeClass;
    definition.isInterface = Kind == kInterfaceClass;
    if constexpr (Kind == kValueTypeClass)
    {
        definition.instanceSize = static_cast<uint32_t>(kObjectHeaderSize + sizeof(T));
        definition.valueSize = static_cast<uint32_t>(sizeof(T));
        definition.construct = nullptr;
    }
    else
    {
        definition.instanceSize = std::is_empty_v<T> ? 0 : static_cast<uint32_t>(sizeof(T));
        definition.valueSize = sizeof(void*);
        if constexpr (std::is_base_of_v<Object, T> && !std::is_abstract_v<T>)
            definition.construct = &ObjectAccess::Construct<T>;
        else
            definition.construct = nullptr;
    }
    if (BeginDescribe(klass, definition))
    {
        ClassBuilder<T> builder(klass);
        T::DescribeClass(builder);
        EndDescribe(klass);
    }
    return klass;
}
}  // namespace detail

// What a field or method registration returns, for the member's attributes.
template<class Descriptor, class Self>
class MemberBuilder
{
public:
    explicit MemberBuilder(Descriptor* member) : m_Member(member) {}
    template<class A>
    Self& Attribute()
    {
        m_Member->attributes.push_back(ClassOf<A>());
        return static_cast<Self&>(*this);
    }

protected:
    Descriptor* m_Member;
};

class FieldBuilder : public MemberBuilder<Field, FieldBuilder>
{
public:
    using MemberBuilder::MemberBuilder;
    // A name the field had before, under which serialized data may still store it.
    FieldBuilder& FormerName(const char* name)
    {
        m_Member->formerNames.push_back(name);
        return *this;
    }
    // The bounds the field's value keeps.
    FieldBuilder& Range(float min, float max)
    {
        m_Member->hasRange = true;
        m_Member->rangeMin = min;
        m_Member->rangeMax = max;
        return *this;
    }
};

class MethodBuilder : public MemberBuilder<Method, MethodBuilder>
{
public:
    using MemberBuilder::MemberBuilder;
    // A generic method definition: listed, but never found by the method search.
    MethodBuilder& GenericDefinition()
    {
        m_Member->genericDefinition = true;
        return *this;
    }
};

class ClassBuilderBase
{
public:
    explicit ClassBuilderBase(Class* klass) : m_Class(klass) {}

    ClassBuilderBase& Flags(uint32_t typeAttributes);
    template<class A>
    ClassBuilderBase& Attribute()
    {
        m_Class->attributes.push_back(ClassOf<A>());
        return *this;
    }
    template<class I>
    ClassBuilderBase& Implements()
    {
        AddInterface(ClassOf<I>());
        return *this;
    }
    template<class F>
    FieldBuilder StaticField(const char* name, F* variable, uint32_t flags = kFieldPublic)
    {
        return AddField(name, TypeOf<F>(), 0, flags | kFieldStatic, variable);
    }
    FieldBuilder Constant(const char* name, int32_t value, uint32_t flags = kFieldPrivate);
    // A method the runtime knows by signature but that has no body here (interface methods).
    template<class Signature>
    MethodBuilder AbstractMethod(const char* name)
    {
        using S = detail::SignatureTypes<Signature>;
        return AddMethod(name, TypeOf<typename S::Result>(), S::Parameters::Get(), kMethodAbstract | kMethodVirtual, nullptr);
    }
    // A generic definition ("List`1") is found by name but never instantiated itself; each C++
    // instantiation registers as a generic instance of it with its type arguments.
    ClassBuilderBase& GenericDefinition();
    ClassBuilderBase& GenericInstance(Class* definition, std::initializer_list<Class*> arguments);

    Class* GetClass() const { return m_Class; }

protected:
    FieldBuilder AddField(const char* name, const Type* type, size_t offset, uint32_t flags, void* staticAddress);
    MethodBuilder AddMethod(const char* name, const Type* result, std::vector<const Type*> parameters, uint32_t flags,
                            Invoker invoker);
    void AddInterface(Class* interfaceClass);

    Class* m_Class;
};

template<class T>
class ClassBuilder : public ClassBuilderBase
{
public:
    using ClassBuilderBase::ClassBuilderBase;

    template<class F>
    FieldBuilder Field(const char* name, F T::*member, uint32_t flags = kFieldPublic)
    {
        size_t offset = detail::MemberOffset(member);
        if (m_Class->valueType)
            offset += kObjectHeaderSize;
        return AddField(name, TypeOf<F>(), offset, flags, nullptr);
    }

    // Instance or static method with an invoker generated from the function's signature. flags may
    // add kMethodVirtual.
    template<auto Fn>
    MethodBuilder Method(const char* name, uint32_t flags = 0)
    {
        using Th = detail::Thunk<Fn>;
        if constexpr (Th::kStatic)
            flags |= kMethodStatic;
        return AddMethod(name, TypeOf<typename Th::Result>(), Th::Parameters::Get(), flags, &Th::Invoke);
    }

    // The same with the managed result type given: for a result of an interface type (an IEnumerator),
    // which the C++ function returns as the implementing object.
    template<auto Fn, class ManagedResult>
    MethodBuilder MethodReturning(const char* name, uint32_t flags = 0)
    {
        using Th = detail::Thunk<Fn>;
        if constexpr (Th::kStatic)
            flags |= kMethodStatic;
        return AddMethod(name, TypeOf<ManagedResult>(), Th::Parameters::Get(), flags, &Th::Invoke);
    }

    // The parameterless constructor (".ctor") that dorvan_runtime_object_init runs.
    template<auto Fn>
    MethodBuilder Constructor()
    {
        return Method<Fn>(".ctor");
    }

    template<auto Fn>
    ClassBuilder& Finalizer()
    {
        m_Class->finalizer = &detail::FinalizerThunk<Fn>;
        return *this;
    }
};

namespace detail
{
template<class E>
Class* DescribeEnum(Class* klass, const char* nameSpace, const char* name, const char* image,
                    void (*values)(ClassBuilderBase&))
{
    if (klass->state.load(std::memory_order_acquire) == Class::kDescribed)
        return klass;
    ClassDefinition definition{nameSpace, name, image, CoreEnumClass(),
                               static_cast<uint32_t>(kObjectHeaderSize + sizeof(E)), static_cast<uint32_t>(sizeof(E)),
                               true, false, nullptr};
    if (BeginDescribe(klass, definition))
    {
        klass->isEnum = true;
        klass->elementClass = ClassOf<std::underlying_type_t<E>>();
        klass->flags |= kTypeSealed | kTypeSerializable;
        ClassBuilderBase builder(klass);
        values(builder);
        EndDescribe(klass);
    }
    return klass;
}
}  // namespace detail

// Lists an assembly's classes so that they are found by name.
void RegisterClasses(std::initializer_list<Class* (*)()> classes);
}  // namespace dorvan

// In the class body of a managed class or value type.
#define DORVAN_CLASS(Type) \
public: \
    static ::dorvan::Class* StaticClass(); \
    static void DescribeClass(::dorvan::ClassBuilder<Type>& c); \
\
private:

#define DORVAN_DEFINE_CLASS_IMPL(Type, NameSpace, Name, ImageName, Parent, Kind) \
    ::dorvan::Class* Type::StaticClass() \
    { \
        static ::dorvan::Class klass; \
        return ::dorvan::detail::Describe<Type, Parent, Kind>(&klass, NameSpace, Name, ImageName); \
    } \
    void Type::DescribeClass([[maybe_unused]] ::dorvan::ClassBuilder<Type>& c)

// A reference class: its C++ type derives from dorvan::Object (through Parent).
#define DORVAN_DEFINE_CLASS(Type, NameSpace, Name, ImageName, Parent) \
    DORVAN_DEFINE_CLASS_IMPL(Type, NameSpace, Name, ImageName, Parent, ::dorvan::detail::kReferenceClass)

// A value type: a plain struct stored in place; its field offsets count the 16-byte header of its
// boxed form.
#define DORVAN_DEFINE_VALUE_TYPE(Type, NameSpace, Name, ImageName) \
    DORVAN_DEFINE_CLASS_IMPL(Type, NameSpace, Name, ImageName, ::dorvan::ValueTypeTag, ::dorvan::detail::kValueTypeClass)

// An interface: a tag struct with DORVAN_CLASS in its body, listing its methods with AbstractMethod.
#define DORVAN_DEFINE_INTERFACE(Type, NameSpace, Name, ImageName) \
    DORVAN_DEFINE_CLASS_IMPL(Type, NameSpace, Name, ImageName, void, ::dorvan::detail::kInterfaceClass)

// An enum: DORVAN_DECLARE_ENUM(Type) at global scope after the enum's declaration, and the block
// DORVAN_DEFINE_ENUM(Type, ...) { c.Constant("Spring", 0, dorvan::kFieldPublic); ... } in a source.
#define DORVAN_DECLARE_ENUM(Type) \
    template<> \
    struct dorvan::ClassTraits<Type> \
    { \
        static ::dorvan::Class* Get(); \
        static ::dorvan::Class* StaticClass() { return Get(); } \
        static void DescribeValues(::dorvan::ClassBuilderBase& c); \
    };

#define DORVAN_DEFINE_ENUM(Type, NameSpace, Name, ImageName) \
    ::dorvan::Class* dorvan::ClassTraits<Type>::Get() \
    { \
        static ::dorvan::Class klass; \
        return ::dorvan::detail::DescribeEnum<Type>(&klass, NameSpace, Name, ImageName, &DescribeValues); \
    } \
    void dorvan::ClassTraits<Type>::DescribeValues([[maybe_unused]] ::dorvan::ClassBuilderBase& c)

namespace dorvan
{
// Stands for System.ValueType as the parent of value types.
struct ValueTypeTag
{
};
template<>
struct ClassTraits<ValueTypeTag>
{
    static Class* Get() { return CoreValueTypeClass(); }
};
}  // namespace dorvan
