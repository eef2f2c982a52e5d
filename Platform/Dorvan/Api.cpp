// The reflection, object, string and array operations of the native interface.

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <cstdlib>
#include <cstring>

using namespace dorvan;

namespace
{
// Gives the caller a zero-terminated copy that outlives the runtime's own string. The caller owns
// it and hands it back through dorvan_free_memory, which must stay paired with the malloc here.
// Null when the allocation fails.
char* CopyToMalloc(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Matches through IsSubclassOf, so an attribute whose class derives from the requested one counts
// too.
bool HasAttribute(const std::vector<Class*>& attributes, const Class* attribute)
{
    for (Class* candidate : attributes)
        if (IsSubclassOf(candidate, attribute, false))
            return true;
    return false;
}
}  // namespace

DorvanImage* dorvan_get_core_library_image()
{
    return GetCoreLibraryImage();
}

DorvanImage* dorvan_assembly_image(DorvanAssembly* assembly)
{
    return assembly ? &assembly->image : nullptr;
}

const char* dorvan_image_get_name(DorvanImage* image)
{
    return image ? image->name.c_str() : nullptr;
}

// Takes the assembly's name with or without its file extension; the domain is ignored. Null when
// no registered image has the bare name.
DorvanAssembly* dorvan_open_assembly(DorvanDomain*, const char* name)
{
    if (!name)
        return nullptr;
    std::string bare = name;
    // "Game.dll" becomes "Game", while a bare ".dll" is left alone because something must remain
    // in front of the extension. The comparison is case-sensitive. Both extensions are tried in
    // turn, so "a.exe.dll" ends as "a".
    for (const char* extension : {".dll", ".exe"})
        if (bare.size() > 4 && bare.compare(bare.size() - 4, 4, extension) == 0)
            bare.resize(bare.size() - 4);
    // Called for its effect: it builds and registers the core library on first use, so the lookup
    // below can find that library even when this is the first call into the runtime.
    GetCoreLibraryImage();
    Image* image = FindImage(bare.c_str());
    return image ? image->assembly : nullptr;
}

DorvanClass* dorvan_class_from_name(DorvanImage* image, const char* nameSpace, const char* name)
{
    return FindClass(image, nameSpace, name);
}

const char* dorvan_class_get_name(DorvanClass* klass)
{
    return klass ? klass->name.c_str() : nullptr;
}

const char* dorvan_class_get_namespace(DorvanClass* klass)
{
    return klass ? klass->nameSpace.c_str() : nullptr;
}

const char* dorvan_class_get_assembly_name(DorvanClass* klass)
{
    return klass && klass->image ? klass->image->name.c_str() : nullptr;
}

DorvanClass* dorvan_class_get_parent(DorvanClass* klass)
{
    return klass ? klass->parent : nullptr;
}

DorvanImage* dorvan_class_get_image(DorvanClass* klass)
{
    return klass ? klass->image : nullptr;
}

// The size of a whole object, header included. For the value alone, as it lies in a field, use
// dorvan_class_value_size: a boxed Int32 takes the header plus 4 bytes, its value 4.
int32_t dorvan_class_instance_size(DorvanClass* klass)
{
    return klass ? static_cast<int32_t>(klass->instanceSize) : 0;
}

int32_t dorvan_class_value_size(DorvanClass* klass)
{
    return klass ? static_cast<int32_t>(klass->valueSize) : 0;
}

uint32_t dorvan_class_get_flags(DorvanClass* klass)
{
    return klass ? klass->flags : 0;
}

bool dorvan_class_is_valuetype(DorvanClass* klass)
{
    return klass && klass->valueType;
}

bool dorvan_class_is_enum(DorvanClass* klass)
{
    return klass && klass->isEnum;
}

bool dorvan_class_is_abstract(DorvanClass* klass)
{
    return klass && (klass->flags & kTypeAbstract);
}

bool dorvan_class_is_interface(DorvanClass* klass)
{
    return klass && klass->IsInterface();
}

// True both for an open definition, such as List`1, and for a class made from one.
bool dorvan_class_is_generic(DorvanClass* klass)
{
    return klass && (klass->isGenericDefinition || klass->genericDefinition);
}

// For an enum, elementClass holds the underlying integer class; for an array the same member holds
// the class of the elements, hence the isEnum test first.
DorvanClass* dorvan_class_enum_basetype(DorvanClass* klass)
{
    return klass && klass->isEnum ? klass->elementClass : nullptr;
}

DorvanType* dorvan_class_get_type(DorvanClass* klass)
{
    return klass ? &klass->byvalType : nullptr;
}

DorvanReflectionType* dorvan_type_get_object(DorvanType* type)
{
    return type && type->klass ? GetReflectionType(type->klass) : nullptr;
}

DorvanClass* dorvan_class_from_system_type(DorvanReflectionType* type)
{
    return type ? type->m_Class : nullptr;
}

bool dorvan_class_is_subclass_of(DorvanClass* klass, DorvanClass* base, bool checkInterfaces)
{
    return IsSubclassOf(klass, base, checkInterfaces);
}

bool dorvan_class_has_attribute(DorvanClass* klass, DorvanClass* attribute)
{
    return klass && attribute && HasAttribute(klass->attributes, attribute);
}

DorvanField* dorvan_class_get_field_from_name(DorvanClass* klass, const char* name)
{
    return const_cast<Field*>(FindField(klass, name));
}

// Hands out one field per call. The caller's iterator holds the next index stored as a pointer, so
// it must start as null and be passed back unchanged until the call returns null. With two fields,
// the iterator goes 0, 1, 2 and the third call returns null. The parent's fields are not visited;
// walk dorvan_class_get_parent for those.
DorvanField* dorvan_class_get_fields(DorvanClass* klass, void** iterator)
{
    if (!klass || !iterator)
        return nullptr;
    size_t next = reinterpret_cast<size_t>(*iterator);
    if (next >= klass->fields.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(next + 1);
    return &klass->fields[next];
}

// Same iterator scheme as dorvan_class_get_fields. An iterator is just an index, so one used for
// fields must be reset to null before it walks methods.
DorvanMethod* dorvan_class_get_methods(DorvanClass* klass, void** iterator)
{
    if (!klass || !iterator)
        return nullptr;
    size_t next = reinterpret_cast<size_t>(*iterator);
    if (next >= klass->methods.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(next + 1);
    return &klass->methods[next];
}

DorvanMethod* dorvan_class_get_method_from_name(DorvanClass* klass, const char* name, int parameterCount)
{
    return const_cast<Method*>(FindMethod(klass, name, parameterCount, 0));
}

DorvanMethod* dorvan_class_get_method_from_name_flags(DorvanClass* klass, const char* name, int parameterCount, int flags)
{
    return const_cast<Method*>(FindMethod(klass, name, parameterCount, flags));
}

DorvanMethod* dorvan_class_get_virtual_method(DorvanClass* klass, DorvanMethod* method)
{
    return const_cast<Method*>(FindVirtualMethod(klass, method));
}

// A rank other than 1 gives null rather than some other array class, so callers must test the
// result.
DorvanClass* dorvan_array_class_get(DorvanClass* elementClass, uint32_t rank)
{
    return rank == 1 ? GetArrayClass(elementClass) : nullptr;  // only one-dimensional arrays exist here
}

int32_t dorvan_class_array_element_size(DorvanClass* arrayClass)
{
    return arrayClass && arrayClass->IsArray() ? static_cast<int32_t>(ElementSize(arrayClass)) : 0;
}

DorvanClass* dorvan_class_get_element_class(DorvanClass* arrayClass)
{
    return arrayClass && arrayClass->IsArray() ? arrayClass->elementClass : nullptr;
}

DorvanClass* dorvan_class_get_generic_definition(DorvanClass* klass)
{
    return klass ? klass->genericDefinition : nullptr;
}

// Null once the index passes the last argument, so a caller can count up from 0 until null. A
// class without generic arguments gives null at index 0.
DorvanClass* dorvan_class_get_generic_argument(DorvanClass* klass, uint32_t index)
{
    return klass && index < klass->genericArguments.size() ? klass->genericArguments[index] : nullptr;
}

const char* dorvan_method_get_name(DorvanMethod* method)
{
    return method ? method->name.c_str() : nullptr;
}

uint32_t dorvan_method_get_param_count(DorvanMethod* method)
{
    return method ? static_cast<uint32_t>(method->parameters.size()) : 0;
}

DorvanType* dorvan_method_get_param(DorvanMethod* method, uint32_t index)
{
    if (!method || index >= method->parameters.size())
        return nullptr;
    return const_cast<Type*>(method->parameters[index]);
}

DorvanClass* dorvan_method_get_class(DorvanMethod* method)
{
    return method ? method->declaringClass : nullptr;
}

DorvanType* dorvan_method_get_return_type(DorvanMethod* method)
{
    return method ? const_cast<Type*>(method->returnType) : nullptr;
}

bool dorvan_method_is_instance(DorvanMethod* method)
{
    return method && !method->IsStatic();
}

bool dorvan_method_is_generic(DorvanMethod* method)
{
    return method && method->genericDefinition;
}

bool dorvan_method_has_attribute(DorvanMethod* method, DorvanClass* attribute)
{
    return method && attribute && HasAttribute(method->attributes, attribute);
}

// Decided by the missing invoker rather than by a flag: a method without one has no body that
// could be called.
bool dorvan_method_is_abstract(DorvanMethod* method)
{
    return method && !method->invoker;
}

// The text is a fresh copy that the caller releases with dorvan_free_memory, unlike
// dorvan_method_get_name, whose pointer belongs to the method.
char* dorvan_method_get_signature(DorvanMethod* method)
{
    return method ? CopyToMalloc(MethodSignature(method)) : nullptr;
}

// Starts the search at the object's run-time class, so that an override in a derived class is
// found when the method passed in was declared on a base.
DorvanMethod* dorvan_object_get_virtual_method(DorvanObject* object, DorvanMethod* method)
{
    return object ? dorvan_class_get_virtual_method(object->GetClass(), method) : nullptr;
}

const char* dorvan_field_get_name(DorvanField* field)
{
    return field ? field->name.c_str() : nullptr;
}

uint32_t dorvan_field_get_flags(DorvanField* field)
{
    return field ? field->flags : 0;
}

DorvanClass* dorvan_field_get_parent(DorvanField* field)
{
    return field ? field->parent : nullptr;
}

int32_t dorvan_field_get_offset(DorvanField* field)
{
    return field ? field->offset : 0;
}

DorvanType* dorvan_field_get_type(DorvanField* field)
{
    return field ? const_cast<Type*>(field->type) : nullptr;
}

bool dorvan_field_has_attribute(DorvanField* field, DorvanClass* attribute)
{
    return field && attribute && HasAttribute(field->attributes, attribute);
}

int32_t dorvan_field_get_former_name_count(DorvanField* field)
{
    return field ? static_cast<int32_t>(field->formerNames.size()) : 0;
}

// Valid indexes run from 0 to dorvan_field_get_former_name_count minus 1; others give null. The
// text belongs to the field and must not be freed.
const char* dorvan_field_get_former_name(DorvanField* field, int32_t index)
{
    if (!field || index < 0 || static_cast<size_t>(index) >= field->formerNames.size())
        return nullptr;
    return field->formerNames[static_cast<size_t>(index)].c_str();
}

// Copies valueSize bytes of the field's type, so the buffer must have room for that many: 4 for an
// Int32, a pointer for a reference such as a String. When there is nothing to read, the buffer is
// left as it was, so callers should initialise it.
void dorvan_field_static_get_value(DorvanField* field, void* value)
{
    if (!field || !value || !(field->flags & kFieldStatic))
        return;
    // A constant has its value in the field record, not in static storage, so it must be handled
    // before staticAddress is looked at.
    if (field->flags & kFieldLiteral)
        std::memcpy(value, &field->literalValue, field->type->klass->valueSize);
    else if (field->staticAddress)
        std::memcpy(value, field->staticAddress, field->type->klass->valueSize);
}

// Takes a pointer to the value, also for reference types, where it is the address of the object
// pointer. Constants and fields without static storage are left untouched, and the caller is not
// told.
void dorvan_field_static_set_value(DorvanField* field, const void* value)
{
    if (!field || !value || !(field->flags & kFieldStatic) || (field->flags & kFieldLiteral) || !field->staticAddress)
        return;
    std::memcpy(field->staticAddress, value, field->type->klass->valueSize);
}

int dorvan_type_get_type(DorvanType* type)
{
    return type ? static_cast<int>(type->code) : 0;
}

bool dorvan_type_is_byref(DorvanType* type)
{
    return type && type->byRef;
}

DorvanClass* dorvan_type_get_class(DorvanType* type)
{
    return type ? type->klass : nullptr;
}

// Looks through one array level: Int32[] gives Int32, and Int32[][] gives Int32[].
DorvanClass* dorvan_type_get_class_or_element_class(DorvanType* type)
{
    if (!type || !type->klass)
        return nullptr;
    return type->klass->IsArray() ? type->klass->elementClass : type->klass;
}

char* dorvan_type_get_name(DorvanType* type)
{
    return type ? CopyToMalloc(TypeName(type)) : nullptr;
}

// Releases the texts returned by dorvan_method_get_signature, dorvan_type_get_name and
// dorvan_string_to_utf8. Null is allowed, as for free.
void dorvan_free_memory(void* memory)
{
    std::free(memory);
}

DorvanObject* dorvan_object_new(DorvanDomain*, DorvanClass* klass)
{
    if (!klass)
        return nullptr;
    // A managed exception travels as a C++ throw. It is caught here so that it does not unwind
    // into native callers, who see null instead and do not learn the reason.
    try
    {
        return NewObject(klass);
    }
    catch (const ManagedThrow&)
    {
        return nullptr;
    }
}

void dorvan_runtime_object_init(DorvanObject* object, DorvanException** exception)
{
    // Cleared before the early returns, so that a caller who tests it afterwards never reads a
    // stale exception.
    if (exception)
        *exception = nullptr;
    if (!object)
        return;
    const Method* constructor = FindMethod(object->GetClass(), ".ctor", 0, kSearchInstanceOnly);
    if (!constructor)
        return;  // no class in its chain registers a constructor body: nothing to run
    // The arguments may be null because the constructor found above takes none. An exception it
    // raises comes back through the out argument.
    dorvan_runtime_invoke(const_cast<Method*>(constructor), object, nullptr, exception);
}

DorvanClass* dorvan_object_get_class(DorvanObject* object)
{
    return object ? object->GetClass() : nullptr;
}

// Null for an object of a reference type, which holds no boxed value to point at.
void* dorvan_object_unbox(DorvanObject* object)
{
    return object && object->GetClass()->valueType ? Unbox(object) : nullptr;
}

DorvanObject* dorvan_value_box(DorvanDomain*, DorvanClass* klass, const void* value)
{
    return klass && value ? Box(klass, value) : nullptr;
}

DorvanString* dorvan_string_new_utf8(const char* text)
{
    return text ? NewStringUtf8(text) : nullptr;
}

// The length is explicit, so the text need not end in a zero. It counts bytes, not characters: "é"
// in UTF-8 needs 2.
DorvanString* dorvan_string_new_len(const char* text, uint32_t byteCount)
{
    return text ? NewStringUtf8(std::string_view(text, byteCount)) : nullptr;
}

DorvanString* dorvan_string_new_utf16(const char16_t* units, int32_t length)
{
    // A negative length must be refused before it becomes the view's unsigned size, where -1 would
    // turn into a huge count.
    return units && length >= 0 ? NewString(std::u16string_view(units, length)) : nullptr;
}

const char16_t* dorvan_string_chars(DorvanString* string)
{
    return string ? string->Chars() : nullptr;
}

int32_t dorvan_string_length(DorvanString* string)
{
    return string ? string->Length() : 0;
}

char* dorvan_string_to_utf8(DorvanString* string)
{
    return string ? CopyToMalloc(ToUtf8(string)) : nullptr;
}

// Takes the class of the elements, not of the array. As in dorvan_object_new, a managed exception
// from the allocation becomes null.
DorvanArray* dorvan_new_array_of_element(DorvanClass* elementClass, size_t length)
{
    if (!elementClass)
        return nullptr;
    try
    {
        return NewArray(elementClass, length);
    }
    catch (const ManagedThrow&)
    {
        return nullptr;
    }
}

size_t dorvan_array_length(DorvanArray* array)
{
    return array ? array->Length() : 0;
}

// The element size must match the array's own, as dorvan_class_array_element_size reports it,
// because the address is worked out from the size passed in.
void* dorvan_array_element_address(DorvanArray* array, size_t elementSize, size_t index)
{
    return array ? array->ElementAddress(index, elementSize) : nullptr;
}
