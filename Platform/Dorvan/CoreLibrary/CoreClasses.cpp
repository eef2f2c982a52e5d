// The core library's built-in classes: System.Object, the value-type roots, the primitives, String,
// Array and Type. They are made by hand because the registration templates are built on them.

#include "Platform/Dorvan/Registration.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <mutex>

namespace dorvan
{
namespace
{
// The C++ objects placed for instances of the built-in classes.
class PlainObject : public Object
{
};
// Adds no members of its own: the boxed bytes lie behind the object header, in the extra room that
// the class's instanceSize asks for.
class BoxedValue : public Object
{
};
class ArrayObject : public ArrayBase
{
};

// The built-in class records, with the primitives indexed by their TypeCode. Some slots belong to
// codes that are not primitives; CoreClass tells the filled ones by their valueType flag.
struct CoreClasses
{
    Class object, valueType, enumClass, array, string, type;
    Class primitives[kTypeObject + 1];
};

CoreClasses& Core()
{
    // A local static is constructed on first use, so start-up code in other source files can ask
    // for a core class whatever the order of initialisation.
    static CoreClasses core;
    return core;
}

// Fills in a class record that the registration templates would otherwise describe, and publishes
// it. Callers set special members such as valueType beforehand.
void Define(Class& klass, const char* name, Class* parent, TypeCode code, uint32_t instanceSize, uint32_t valueSize,
            void (*construct)(void*), uint32_t flags)
{
    klass.name = name;
    klass.nameSpace = "System";
    klass.parent = parent;
    klass.typeCode = code;
    klass.instanceSize = instanceSize;
    klass.valueSize = valueSize;
    klass.construct = construct;
    klass.flags = flags;
    InitializeTypes(&klass);
    klass.listed = true;
    // Stored with release order after the members above, so a thread that reads this state with
    // acquire order also sees them filled in.
    klass.state.store(Class::kDescribed, std::memory_order_release);
    AddClassToImage(&klass, kCoreLibraryName);
}

void DefinePrimitive(TypeCode code, const char* name, uint32_t size)
{
    Class& klass = Core().primitives[code];
    klass.valueType = true;
    // Int32 passes 4: its instance size is the header plus 4 and its value size 4. Void passes 0,
    // which leaves just the header.
    Define(klass, name, &Core().valueType, code, static_cast<uint32_t>(kObjectHeaderSize) + size, size,
           &detail::ObjectAccess::Construct<BoxedValue>, kTypePublic | kTypeSealed | kTypeSerializable);
}

void BuildCoreClasses()
{
    CoreClasses& core = Core();
    // A variable of a reference type holds a pointer, so that is the value size of these classes,
    // however large their objects are.
    const uint32_t reference = sizeof(void*);
    Define(core.object, "Object", nullptr, kTypeObject, sizeof(PlainObject), reference,
           &detail::ObjectAccess::Construct<PlainObject>, kTypePublic | kTypeSerializable);
    // No construct function: the class is abstract, so no object is placed for it directly.
    Define(core.valueType, "ValueType", &core.object, kTypeClass, kObjectHeaderSize, reference, nullptr,
           kTypePublic | kTypeAbstract | kTypeSerializable);
    Define(core.enumClass, "Enum", &core.valueType, kTypeClass, kObjectHeaderSize, reference, nullptr,
           kTypePublic | kTypeAbstract | kTypeSerializable);
    Define(core.array, "Array", &core.object, kTypeClass, kArrayHeaderSize, reference, nullptr,
           kTypePublic | kTypeAbstract | kTypeSerializable);
    Define(core.string, "String", &core.object, kTypeString, sizeof(String), reference,
           &detail::ObjectAccess::Construct<String>, kTypePublic | kTypeSealed | kTypeSerializable);
    Define(core.type, "Type", &core.object, kTypeClass, sizeof(ReflectionType), reference,
           &detail::ObjectAccess::Construct<ReflectionType>, kTypePublic | kTypeAbstract);
    core.type.hasReferences = false;  // its one field is a native class pointer

    DefinePrimitive(kTypeVoid, "Void", 0);
    DefinePrimitive(kTypeBoolean, "Boolean", 1);
    DefinePrimitive(kTypeChar, "Char", 2);
    DefinePrimitive(kTypeSByte, "SByte", 1);
    DefinePrimitive(kTypeByte, "Byte", 1);
    DefinePrimitive(kTypeInt16, "Int16", 2);
    DefinePrimitive(kTypeUInt16, "UInt16", 2);
    DefinePrimitive(kTypeInt32, "Int32", 4);
    DefinePrimitive(kTypeUInt32, "UInt32", 4);
    DefinePrimitive(kTypeInt64, "Int64", 8);
    DefinePrimitive(kTypeUInt64, "UInt64", 8);
    DefinePrimitive(kTypeSingle, "Single", 4);
    DefinePrimitive(kTypeDouble, "Double", 8);
    DefinePrimitive(kTypeIntPtr, "IntPtr", 8);
    DefinePrimitive(kTypeUIntPtr, "UIntPtr", 8);
}

// Threads that arrive during the first build wait until it is done. The build itself must use
// Core(), because entering the same call_once from inside it would never finish.
CoreClasses& EnsureCore()
{
    static std::once_flag once;
    std::call_once(once, BuildCoreClasses);
    return Core();
}
}  // namespace

Class* CoreClass(TypeCode code)
{
    CoreClasses& core = EnsureCore();
    switch (code)
    {
        case kTypeObject:
            return &core.object;
        case kTypeString:
            return &core.string;
        default:
            // The range test must come before the indexing. The flag then rejects codes in range
            // whose slot was not defined, which give null.
            if (code <= kTypeUIntPtr && core.primitives[code].valueType)
                return &core.primitives[code];
            return nullptr;
    }
}

Class* CoreValueTypeClass()
{
    return &EnsureCore().valueType;
}

Class* CoreEnumClass()
{
    return &EnsureCore().enumClass;
}

Class* CoreArrayClass()
{
    return &EnsureCore().array;
}

Class* CoreReflectionTypeClass()
{
    return &EnsureCore().type;
}

ConstructFunction CoreBoxedConstruct()
{
    return &detail::ObjectAccess::Construct<BoxedValue>;
}

ConstructFunction CoreArrayConstruct()
{
    return &detail::ObjectAccess::Construct<ArrayObject>;
}

Image* GetCoreLibraryImage()
{
    static std::once_flag once;
    // Has its own flag, apart from the one in EnsureCore, so that registration can ask for
    // built-in classes while it runs. It must not call GetCoreLibraryImage itself, which would
    // re-enter this call_once.
    std::call_once(once, [] {
        EnsureCore();
        RegisterCoreLibrary();
    });
    return FindImage(kCoreLibraryName);
}
}  // namespace dorvan
