#pragma once

// Class, field, method and type descriptors. Reflection, invocation, the reachability scan and the
// metadata file all run on these; they are filled once by the registration blocks (Registration.h)
// and read without locks afterwards.

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Object.h"

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dorvan
{
struct Class;
struct Image;
struct Method;
class ReflectionType;

// Element-type codes, as the engine's field walk classifies them; the values are the native interface's.
enum TypeCode : uint32_t
{
    kTypeVoid = DORVAN_TYPE_VOID,
    kTypeBoolean = DORVAN_TYPE_BOOLEAN,
    kTypeChar = DORVAN_TYPE_CHAR,
    kTypeSByte = DORVAN_TYPE_SBYTE,
    kTypeByte = DORVAN_TYPE_BYTE,
    kTypeInt16 = DORVAN_TYPE_INT16,
    kTypeUInt16 = DORVAN_TYPE_UINT16,
    kTypeInt32 = DORVAN_TYPE_INT32,
    kTypeUInt32 = DORVAN_TYPE_UINT32,
    kTypeInt64 = DORVAN_TYPE_INT64,
    kTypeUInt64 = DORVAN_TYPE_UINT64,
    kTypeSingle = DORVAN_TYPE_SINGLE,
    kTypeDouble = DORVAN_TYPE_DOUBLE,
    kTypeString = DORVAN_TYPE_STRING,
    kTypeValueType = DORVAN_TYPE_VALUETYPE,
    kTypeClass = DORVAN_TYPE_CLASS,
    kTypeGenericInstance = DORVAN_TYPE_GENERICINST,
    kTypeIntPtr = DORVAN_TYPE_INTPTR,
    kTypeUIntPtr = DORVAN_TYPE_UINTPTR,
    kTypeObject = DORVAN_TYPE_OBJECT,
    kTypeSZArray = DORVAN_TYPE_SZARRAY,
};

enum FieldAttributes : uint32_t
{
    kFieldPrivate = DORVAN_FIELD_PRIVATE,
    kFieldFamily = DORVAN_FIELD_FAMILY,
    kFieldPublic = DORVAN_FIELD_PUBLIC,
    kFieldAccessMask = DORVAN_FIELD_ACCESS_MASK,
    kFieldStatic = DORVAN_FIELD_STATIC,
    kFieldInitOnly = DORVAN_FIELD_INIT_ONLY,
    kFieldLiteral = DORVAN_FIELD_LITERAL,
    kFieldNotSerialized = DORVAN_FIELD_NOT_SERIALIZED,
};

enum TypeAttributes : uint32_t
{
    kTypePublic = DORVAN_CLASS_PUBLIC,
    kTypeInterface = DORVAN_CLASS_INTERFACE,
    kTypeAbstract = DORVAN_CLASS_ABSTRACT,
    kTypeSealed = DORVAN_CLASS_SEALED,
    kTypeSerializable = DORVAN_CLASS_SERIALIZABLE,
};

enum MethodAttributes : uint32_t
{
    kMethodPrivate = 0x1,  // not public; methods are public unless registered with this flag or the next
    kMethodFamily = 0x4,   // protected: not public, reached by the class and its subclasses
    kMethodStatic = 0x10,
    kMethodVirtual = 0x40,
    kMethodAbstract = 0x400,
};

// Search flags of the method search by name.
enum MethodSearchFlags : int
{
    kSearchInstanceOnly = DORVAN_SEARCH_INSTANCE_ONLY,
    kSearchStaticOnly = DORVAN_SEARCH_STATIC_ONLY,
    kSearchNoParameters = DORVAN_SEARCH_NO_PARAMETERS,
    kSearchDeclaredOnly = DORVAN_SEARCH_DECLARED_ONLY,
};

struct Type
{
    TypeCode code;
    bool byRef;
    Class* klass;  // for an array type, the array class
};

struct Field
{
    std::string name;
    const Type* type = nullptr;
    Class* parent = nullptr;
    int32_t offset = 0;  // from the start of a boxed object of the declaring class, header included
    uint32_t flags = kFieldPublic;
    std::vector<Class*> attributes;
    std::vector<std::string> formerNames;
    // The bounds a number field's value is meant to keep (an editor's slider), when it carries them.
    bool hasRange = false;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    void* staticAddress = nullptr;  // static fields: the variable itself
    int64_t literalValue = 0;       // literal fields
};

// Calls the native body. target is the object (the unboxed payload for value types), or null for
// static methods; args[i] holds what the calling convention gives for parameter i: the address of
// the value for primitives and value types, the reference itself for objects, strings and pointers,
// the variable's address for by-reference parameters. Returns the result boxed, or null.
using Invoker = Object* (*)(const Method* method, void* target, void** args);

struct Method
{
    std::string name;
    Class* declaringClass = nullptr;
    const Type* returnType = nullptr;
    std::vector<const Type*> parameters;
    uint32_t flags = 0;
    bool genericDefinition = false;
    Invoker invoker = nullptr;  // null for abstract and interface methods
    std::vector<Class*> attributes;

    bool IsStatic() const { return (flags & kMethodStatic) != 0; }
};

struct InterfaceImplementation
{
    Class* interfaceClass;
    std::vector<std::pair<const Method*, const Method*>> methodMap;  // interface method -> body
};

struct Class
{
    enum State : int
    {
        kUndescribed,
        kDescribing,
        kDescribed
    };

    std::string name;
    std::string nameSpace;
    Image* image = nullptr;
    Class* parent = nullptr;
    uint32_t flags = kTypePublic;
    TypeCode typeCode = kTypeClass;
    uint32_t instanceSize = 0;  // bytes of an object (a boxed value for value types), header included
    uint32_t valueSize = 0;     // bytes one value of this type takes in a field or array element
    bool valueType = false;
    bool isEnum = false;
    bool hasReferences = false;  // instances hold managed references the collector must scan
    Class* elementClass = nullptr;  // arrays: the element class; enums: the underlying type
    Class* genericDefinition = nullptr;
    std::vector<Class*> genericArguments;
    bool isGenericDefinition = false;
    bool listed = false;  // named by its assembly's registration, so part of the metadata file

    std::deque<Field> fields;  // declared by this class, in declaration order
    std::deque<Method> methods;
    std::vector<InterfaceImplementation> interfaces;
    std::vector<Class*> attributes;

    void (*construct)(void* memory) = nullptr;  // places the C++ object (its vtable) in zeroed memory
    void (*finalizer)(Object* object) = nullptr;

    Type byvalType{};
    Type byrefType{};
    std::atomic<ReflectionType*> reflectionType{nullptr};
    std::atomic<Class*> arrayClass{nullptr};
    // Array classes: places the typed C++ array (Array<T>) that C++ code names this class with, so that
    // an array made without knowing T (by the engine, through the native interface) is the object its
    // managed readers take it for. Null until C++ code names the class; such arrays are untyped.
    std::atomic<void (*)(void*)> typedArrayConstruct{nullptr};
    std::atomic<int> state{kUndescribed};

    bool IsInterface() const { return (flags & kTypeInterface) != 0; }
    bool IsArray() const { return typeCode == kTypeSZArray; }
    std::string FullName() const { return nameSpace.empty() ? name : nameSpace + "." + name; }
};

struct Assembly;

struct Image
{
    std::string name;
    Assembly* assembly = nullptr;
    std::vector<Class*> classes;  // in registration order
    std::map<std::pair<std::string, std::string>, Class*> byName;
};

struct Assembly
{
    std::string name;
    Image image;
};

struct Domain
{
    std::string name;
};

// The managed type object of a class.
class ReflectionType : public Object
{
public:
    Class* m_Class;

private:
    ReflectionType() {}
    friend struct detail::ObjectAccess;
};

// The image of the core library (System.Object, the primitives, the base library).
inline constexpr const char* kCoreLibraryName = "corlib";

// Registry of images and classes.
Image* GetCoreLibraryImage();
Image* GetOrCreateImage(const char* name);
Image* FindImage(const char* name);
std::vector<Image*> GetImages();
void AddClassToImage(Class* klass, const char* imageName);
Class* FindClass(const Image* image, const char* nameSpace, const char* name);

bool IsSubclassOf(const Class* klass, const Class* base, bool checkInterfaces = true);
const Field* FindField(const Class* klass, const char* name);  // base classes searched
const Method* FindMethod(const Class* klass, const char* name, int parameterCount, int searchFlags);
const Method* FindVirtualMethod(const Class* klass, const Method* method);
Class* GetArrayClass(Class* elementClass);
// The same class, recording the placement of the typed C++ array that names it; the first one recorded
// stays (only IntPtr elements can be named by two C++ types).
Class* GetArrayClass(Class* elementClass, void (*typedConstruct)(void*));
ReflectionType* GetReflectionType(Class* klass);
std::string TypeName(const Type* type);  // "System.Int32", "Game.Item[]", "System.Single&"
std::string MethodSignature(const Method* method);  // "Ns.Class:Name(System.Int32,System.String)"
}  // namespace dorvan
