/*
 * Puts the engine's scripting types on top of the managed runtime's dorvan functions, covering
 * objects, arrays, strings, classes, methods, fields, types, GC handles and liveness walks. Many
 * functions only forward; others add null handling, a conversion to std::string or a fallback.
 * Wrapper fields and array elements are reached directly in memory through fixed offsets, so those
 * functions depend on the runtime's object layout. The method searches by name all end in
 * ScriptingClassGetMethodFromNameFlags, and the ones that start from a class name resolve the
 * class first.
 */
#include "Runtime/Scripting/ScriptingApi.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/UTF8.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <cstring>

namespace
{
// Offsets of the engine-object wrapper's fields, pinned by the runtime's object layout.
constexpr size_t kWrapperInstanceIDOffset = 16;
// The 32-bit instance ID fills bytes 16 to 19 and the pointer starts at 24, a multiple of 8, so
// bytes 20 to 23 belong to neither field.
constexpr size_t kWrapperCachedPtrOffset = 24;
// The first field of an object, right after its two-word header.
constexpr size_t kFirstFieldOffset = 16;

// The offset counts from the start of the object, header included. T must be the field's real
// type, and the object must not be null, because nothing is checked here. The reference points
// into the managed object itself, so assigning to it changes the object.
template<class T>
T& FieldAt(ScriptingObjectPtr object, size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<char*>(object) + offset);
}
}  // namespace

void* ScriptingWrapperGetCachedPtr(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? FieldAt<void*>(wrapper, kWrapperCachedPtrOffset) : nullptr;
}

// The wrapper must not be null: the getter tests for that, the setter writes at once.
void ScriptingWrapperSetCachedPtr(ScriptingObjectPtr wrapper, void* native)
{
    FieldAt<void*>(wrapper, kWrapperCachedPtrOffset) = native;
}

// A null wrapper reads as 0, the same as a wrapper without a native object. A caller that has to
// tell the two apart tests for null itself, as CreateScriptableObjectForWrapper does.
int32_t ScriptingWrapperGetInstanceID(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? FieldAt<int32_t>(wrapper, kWrapperInstanceIDOffset) : 0;
}

void ScriptingWrapperSetInstanceID(ScriptingObjectPtr wrapper, int32_t instanceID)
{
    FieldAt<int32_t>(wrapper, kWrapperInstanceIDOffset) = instanceID;
}

// Makes no constructor call of its own; ScriptingObjectInit and ScriptingInvokeDefaultConstructor
// are the separate step for that. A null class gives a null object, which callers have to expect.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    return dorvan_object_new(ScriptingGetDomain(), klass);
}

void ScriptingObjectInit(ScriptingObjectPtr object, ScriptingExceptionPtr* exception)
{
    dorvan_runtime_object_init(ScriptingObjectToRuntimeObject(object), exception);
}

// An exception from the constructor is logged and goes no further, so the caller gets no sign that
// construction stopped half way.
void ScriptingInvokeDefaultConstructor(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    // It has to start as null, because the test below reads it even when the runtime stored
    // nothing.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectInit(object, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, "");
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object)
{
    return dorvan_object_get_class(ScriptingObjectToRuntimeObject(object));
}

// The object's actual class decides the result: given a base class method that this class
// overrides, the override comes back.
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return ScriptingMethodPtrFromRuntimeMethod(dorvan_object_get_virtual_method(ScriptingObjectToRuntimeObject(object), method.method));
}

// Makes the managed wrapper for a native class, falling back to the nearest base class that has a
// managed class. If class C has none but its base B does, the result is an instance of B's managed
// class.
ScriptingObjectPtr CreateScriptingWrapperByClassID(int classID)
{
    const DorvanManager* manager = GetDorvanManager();
    if (manager == nullptr)
        return nullptr;
    for (int current = classID;;)
    {
        if (ScriptingClassPtr klass = manager->GetScriptingClassForClassID(current))
            return ScriptingObjectNew(klass);
        current = GetSuperClassID(current);
        // The test follows the step up, so when the climb arrives at the root the search ends
        // without asking for the root's managed class.
        if (current == kClassIDObject)
            return nullptr;
    }
}

// Keeps one managed object per handle: while the handle has a target, that same object is returned
// and holder and klass are not used. Otherwise a new object is made, a handle to it is stored for
// the next call, and holder is written into the object. The caller owns the handle variable and
// must start it at 0.
ScriptingObjectPtr GetOrCreateManagedObjectForHandle(void* holder, ScriptingGCHandle* handle, ScriptingClassPtr klass)
{
    if (holder == nullptr || handle == nullptr)
        return nullptr;
    if (*handle != 0)
    {
        if (ScriptingObjectPtr target = ScriptingGCHandleGetTarget(*handle))
            return target;
        // The handle's target is gone, so the handle is released before it is replaced; otherwise
        // it would leak. Setting it to 0 matters when the allocation below fails, since the next
        // call would otherwise use a freed handle.
        ScriptingGCHandleFree(*handle);
        *handle = 0;
    }
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    *handle = ScriptingGCHandleNew(object);
    // The class must declare a pointer-sized first field for the holder, because this overwrites
    // the 8 bytes right after the object header.
    FieldAt<void*>(object, kFirstFieldOffset) = holder;
    return object;
}

size_t ScriptingArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? dorvan_array_length(array) : 0;
}

// For callers that already know the array is not null; ScriptingArrayLength is the variant that
// reads null as 0.
size_t ScriptingArrayLengthUnchecked(ScriptingArrayPtr array)
{
    return dorvan_array_length(array);
}

// Elements lie one after another behind the array header: index 3 with 8-byte elements is 24 bytes
// past it. The index is not compared with the length, and elementSize must be the array's real
// element size, or the address falls inside another element.
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, size_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayHeaderSize + index * elementSize;
}

ScriptingObjectPtr* ScriptingArrayObjectElementAddress(ScriptingArrayPtr array, size_t index)
{
    return static_cast<ScriptingObjectPtr*>(ScriptingArrayElementAddress(array, index, sizeof(ScriptingObjectPtr)));
}

ScriptingObjectPtr ScriptingArrayGetObjectElement(ScriptingArrayPtr array, size_t index)
{
    return *ScriptingArrayObjectElementAddress(array, index);
}

// Returns the address of the slot it wrote. The caller guarantees that the index is in range and
// that the value fits the array's element class, as neither is tested.
ScriptingObjectPtr* ScriptingArraySetObjectElement(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr value)
{
    ScriptingObjectPtr* element = ScriptingArrayObjectElementAddress(array, index);
    *element = value;
    return element;
}

// The unnamed middle parameter is ignored; the runtime is given just the element class and the
// length.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t, size_t length)
{
    return dorvan_new_array_of_element(elementClass, length);
}

ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank)
{
    return dorvan_array_class_get(elementClass, static_cast<uint32_t>(rank));
}

int32_t ScriptingClassGetArrayElementSize(ScriptingClassPtr arrayClass)
{
    return dorvan_class_array_element_size(arrayClass);
}

// Converts a managed UTF-16 string to UTF-8. Null, an empty string and a failed conversion all
// give an empty result, so the caller cannot tell them apart.
std::string ScriptingStringToCpp(ScriptingStringPtr string)
{
    const int32_t length = string != nullptr ? dorvan_string_length(string) : 0;
    if (length <= 0)
        return std::string();
    // Four bytes per UTF-16 unit is always enough: one unit needs at most 3 bytes in UTF-8, and a
    // surrogate pair needs 4 for its two units. "Enemy" gets a buffer of 20 bytes, of which 5 are
    // written and kept by the resize below.
    std::string buffer(static_cast<size_t>(length) * 4, '\0');
    int written = 0;
    if (!ConvertUTF16toUTF8(reinterpret_cast<const uint16_t*>(dorvan_string_chars(string)), length, buffer.data(),
                            written))
        return std::string();
    buffer.resize(static_cast<size_t>(written));
    return buffer;
}

ScriptingStringPtr ScriptingStringNew(const char* utf8)
{
    return dorvan_string_new_utf8(utf8 != nullptr ? utf8 : "");
}

// With a null pointer the count is forced to 0 as well; the caller's count would make the runtime
// read past the end of the empty literal.
ScriptingStringPtr ScriptingStringNewWithLength(const char* utf8, size_t byteCount)
{
    return dorvan_string_new_len(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? static_cast<uint32_t>(byteCount) : 0);
}

// The assembly name is ignored and the search goes by namespace and name, so the caller cannot use
// it to choose between two assemblies that declare the same class.
ScriptingClassPtr ScriptingClassFromName(const char*, const char* nameSpace, const char* name)
{
    return FindClassInAssemblies(nameSpace, name);
}

ScriptingClassPtr ScriptingClassFromImageAndName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return image != nullptr ? dorvan_class_from_name(image, nameSpace, name) : nullptr;
}

const char* ScriptingClassGetName(ScriptingClassPtr klass)
{
    return dorvan_class_get_name(klass);
}

const char* ScriptingClassGetNamespace(ScriptingClassPtr klass)
{
    return dorvan_class_get_namespace(klass);
}

const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass)
{
    return dorvan_class_get_assembly_name(klass);
}

ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass)
{
    return dorvan_class_get_parent(klass);
}

ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass)
{
    return dorvan_class_get_image(klass);
}

int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass)
{
    return dorvan_class_instance_size(klass);
}

int32_t ScriptingClassGetValueSize(ScriptingClassPtr klass)
{
    return dorvan_class_value_size(klass);
}

uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass)
{
    return dorvan_class_get_flags(klass);
}

bool ScriptingClassIsValueType(ScriptingClassPtr klass)
{
    return dorvan_class_is_valuetype(klass);
}

bool ScriptingClassIsEnum(ScriptingClassPtr klass)
{
    return dorvan_class_is_enum(klass);
}

bool ScriptingClassIsAbstract(ScriptingClassPtr klass)
{
    return dorvan_class_is_abstract(klass);
}

bool ScriptingClassIsInterface(ScriptingClassPtr klass)
{
    return dorvan_class_is_interface(klass);
}

bool ScriptingClassIsGeneric(ScriptingClassPtr klass)
{
    return dorvan_class_is_generic(klass);
}

// The runtime is asked only about enums; any other class gives null.
ScriptingClassPtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass)
{
    return ScriptingClassIsEnum(klass) ? dorvan_class_enum_basetype(klass) : nullptr;
}

ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass)
{
    return dorvan_class_get_type(klass);
}

// Gives the managed type object for a class; ScriptingClassFromReflectionType goes the opposite
// way.
ScriptingObjectPtr ScriptingClassGetReflectionType(ScriptingClassPtr klass)
{
    ScriptingTypePtr type = ScriptingClassGetType(klass);
    return type != nullptr ? reinterpret_cast<ScriptingObjectPtr>(dorvan_type_get_object(type)) : nullptr;
}

ScriptingClassPtr ScriptingClassFromReflectionType(ScriptingObjectPtr reflectionType)
{
    return dorvan_class_from_system_type(static_cast<DorvanReflectionType*>(reflectionType));
}

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return dorvan_class_is_subclass_of(klass, base, true);
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute)
{
    return dorvan_class_has_attribute(klass, attribute);
}

ScriptingFieldPtr ScriptingClassGetField(ScriptingClassPtr klass, const char* name)
{
    return dorvan_class_get_field_from_name(klass, name);
}

// Appends to the vector without clearing it, so a caller that reuses one has to empty it first.
// The iterator starts as null and carries the runtime's position from call to call until a null
// field ends the loop.
void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& fields)
{
    void* iterator = nullptr;
    while (ScriptingFieldPtr field = dorvan_class_get_fields(klass, &iterator))
        fields.push_back(field);
}

void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& methods)
{
    void* iterator = nullptr;
    while (DorvanMethod* method = dorvan_class_get_methods(klass, &iterator))
        methods.push_back(ScriptingMethodPtrFromRuntimeMethod(method));
}

// Recognizes the core library's List, both as the open generic class and with a type argument
// filled in. A filled-in List is compared through its generic definition; the open class has no
// definition to offer and is compared itself.
bool ScriptingClassIsGenericList(ScriptingClassPtr klass)
{
    ScriptingClassPtr definition = dorvan_class_get_generic_definition(klass);
    ScriptingClassPtr candidate = definition != nullptr ? definition : klass;
    // The image comparison keeps out a class of the same name declared in another assembly.
    return candidate != nullptr && std::strcmp(ScriptingClassGetName(candidate), "List`1") == 0 &&
           ScriptingClassGetImage(candidate) == ScriptingGetCorlibImage();
}

ScriptingFieldPtr ScriptingGenericListItemsField(ScriptingClassPtr klass)
{
    if (!ScriptingClassIsGenericList(klass))
        return nullptr;
    // The first field is stepped over and the second is returned, so the result depends on the
    // order in which the core library's List declares its fields. Check this when that library
    // changes.
    void* iterator = nullptr;
    dorvan_class_get_fields(klass, &iterator);
    return dorvan_class_get_fields(klass, &iterator);
}

ScriptingMethodPtr ScriptingClassGetMethodFromNameFlags(ScriptingClassPtr klass, const char* name, int parameterCount,
                                                        int flags)
{
    return ScriptingMethodPtrFromRuntimeMethod(
        dorvan_class_get_method_from_name_flags(klass, name, parameterCount, flags));
}

ScriptingMethodPtr ScriptingClassGetMethodFromName(ScriptingClassPtr klass, const char* name, int parameterCount)
{
    return ScriptingClassGetMethodFromNameFlags(klass, name, parameterCount, 0);
}

// Searches by name and flags alone: -1 goes in place of a parameter count because this function
// receives none. With overloads of one name, the runtime decides which is returned.
ScriptingMethodPtr ScriptingFindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int flags)
{
    if (klass == nullptr)
        return kScriptingNullMethod;
    return ScriptingClassGetMethodFromNameFlags(klass, name, -1, flags);
}

// A class that is not found needs no test here, since ScriptingFindMethodInHierarchy turns a null
// class into the null method.
ScriptingMethodPtr ScriptingFindMethodInClass(const char* assemblyName, const char* nameSpace, const char* className,
                                              const char* methodName, int flags)
{
    return ScriptingFindMethodInHierarchy(ScriptingClassFromName(assemblyName, nameSpace, className), methodName, flags);
}

ScriptingMethodPtr ScriptingMethodRegistry::GetMethod(const char* assemblyName, const char* nameSpace,
                                                     const char* className, const char* methodName, int flags)
{
    return ScriptingFindMethodInClass(assemblyName, nameSpace, className, methodName, flags);
}

// Each flag that is set narrows the choice, and a method must pass them all. With both the
// static-only and the instance-only flag nothing passes, as an instance method fails the first
// test and a static one the second.
bool ScriptingMethodFlagsAllow(ScriptingMethodPtr method, int flags)
{
    const bool isInstance = ScriptingMethodIsInstance(method);
    if ((flags & kScriptingMethodStaticOnly) != 0 && isInstance)
        return false;
    if ((flags & kScriptingMethodInstanceOnly) != 0 && !isInstance)
        return false;
    return (flags & kScriptingMethodNoParameters) == 0 || ScriptingMethodGetParameterCount(method) == 0;
}

// Collects methods from the class upwards through its bases, the most derived class first. An
// overridden method is listed again for the base that declares it, so a caller that wants one
// method per name should keep the first it meets. A null class gives an empty list.
std::vector<ScriptingMethodPtr> ScriptingMethodRegistry::AllMethodsInClass(ScriptingClassPtr klass, int flags)
{
    std::vector<ScriptingMethodPtr> found;
    std::vector<ScriptingMethodPtr> own;
    for (; klass != nullptr; klass = ScriptingClassGetParent(klass))
    {
        // ScriptingClassGetMethods appends, so without this the methods of a derived class would
        // be added again for each of its bases.
        own.clear();
        ScriptingClassGetMethods(klass, own);
        for (ScriptingMethodPtr method : own)
            if (!ScriptingMethodFlagsFilter(flags) || ScriptingMethodFlagsAllow(method, flags))
                found.push_back(method);
        // The check comes after the class's methods are added, so declared-only still returns
        // those and merely stops the climb to the parent.
        if ((flags & kScriptingMethodDeclaredOnly) != 0)
            break;
    }
    return found;
}

// The registry is built on the first call, and C++ guarantees that this happens once even if
// threads arrive together. The type registry below works the same way.
ScriptingMethodRegistry& GetScriptingMethodRegistry()
{
    static ScriptingMethodRegistry registry;
    return registry;
}

ScriptingTypeRegistry& GetScriptingTypeRegistry()
{
    static ScriptingTypeRegistry registry;
    return registry;
}

// The thunks take a registry first but leave it unused, and return what the plain function returns
// for the remaining arguments.
int ScriptingMethodGetParameterCountThunk(ScriptingMethodRegistry&, ScriptingMethodPtr method)
{
    return ScriptingMethodGetParameterCount(method);
}

ScriptingTypePtr ScriptingMethodGetParameterTypeThunk(ScriptingMethodRegistry&, ScriptingMethodPtr method, int index)
{
    return ScriptingMethodGetParameterType(method, index);
}

ScriptingClassPtr ScriptingObjectGetClassThunk(ScriptingTypeRegistry&, ScriptingObjectPtr object)
{
    return ScriptingObjectGetClass(object);
}

ScriptingClassPtr ScriptingClassFromSystemTypeThunk(ScriptingTypeRegistry&, ScriptingObjectPtr reflectionType)
{
    return ScriptingClassFromReflectionType(reflectionType);
}

const char* ScriptingMethodGetName(ScriptingMethodPtr method)
{
    return dorvan_method_get_name(method.method);
}

int ScriptingMethodGetParameterCount(ScriptingMethodPtr method)
{
    return static_cast<int>(dorvan_method_get_param_count(method.method));
}

// The range test also protects the cast: -1 would become 4294967295 as an unsigned index. For a
// method with 2 parameters, 0 and 1 are valid and 2 gives null.
ScriptingTypePtr ScriptingMethodGetParameterType(ScriptingMethodPtr method, int index)
{
    if (index < 0 || index >= ScriptingMethodGetParameterCount(method))
        return nullptr;
    return dorvan_method_get_param(method.method, static_cast<uint32_t>(index));
}

ScriptingClassPtr ScriptingMethodGetDeclaringClass(ScriptingMethodPtr method)
{
    return dorvan_method_get_class(method.method);
}

ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method)
{
    return dorvan_method_get_return_type(method.method);
}

bool ScriptingMethodIsInstance(ScriptingMethodPtr method)
{
    return dorvan_method_is_instance(method.method);
}

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute)
{
    return dorvan_method_has_attribute(method.method, attribute);
}

ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                         ScriptingArguments& arguments, ScriptingExceptionPtr* exception)
{
    return ScriptingMethodInvokeWithArguments(method, target, arguments, exception, false);
}

// Picks between the runtime's two ways to call a method. The converting call treats the argument
// pointers as managed objects and is told how many there are. The plain call receives no count, so
// the arguments must already match the method's parameters in number and type.
ScriptingObjectPtr ScriptingMethodInvokeWithArguments(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                                      ScriptingArguments& arguments,
                                                      ScriptingExceptionPtr* exception, bool convert)
{
    if (convert)
        return dorvan_runtime_invoke_convert_args(method.method, target,
                                                  reinterpret_cast<DorvanObject**>(arguments.GetArgumentPointers()),
                                                  arguments.GetCount(), exception);
    return dorvan_runtime_invoke(method.method, target, arguments.GetArgumentPointers(), exception);
}

const char* ScriptingFieldGetName(ScriptingFieldPtr field)
{
    return dorvan_field_get_name(field);
}

uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field)
{
    return dorvan_field_get_flags(field);
}

ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field)
{
    return dorvan_field_get_parent(field);
}

int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field)
{
    return dorvan_field_get_offset(field);
}

ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field)
{
    return dorvan_field_get_type(field);
}

// The class parameter is ignored; the field alone identifies what is examined.
bool ScriptingFieldHasAttribute(ScriptingClassPtr, ScriptingFieldPtr field, ScriptingClassPtr attribute)
{
    return dorvan_field_has_attribute(field, attribute);
}

// Builds message text only and reports nothing itself. A field "mode" of enum type Game.Mode in
// class Player gives "Unsupported enum type 'Game.Mode' used for field 'mode' in class 'Player'".
std::string ScriptingEnumFieldTypeName(ScriptingFieldPtr field)
{
    const std::string typeName = ScriptingTypeGetName(ScriptingFieldGetType(field));
    const char* fieldName = ScriptingFieldGetName(field);
    const char* className = ScriptingClassGetName(ScriptingFieldGetParent(field));
    // Null names are replaced by empty text because passing null for %s is undefined.
    return FormatToString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName.c_str(),
                        fieldName != nullptr ? fieldName : "", className != nullptr ? className : "");
}

int ScriptingTypeGetTypeCode(ScriptingTypePtr type)
{
    return dorvan_type_get_type(type);
}

ScriptingClassPtr ScriptingTypeGetClass(ScriptingTypePtr type)
{
    return dorvan_type_get_class(type);
}

ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type)
{
    return dorvan_type_get_class_or_element_class(type);
}

// The runtime hands over a buffer that must be given back through dorvan_free_memory, so the text
// is copied into the result before the buffer is freed.
std::string ScriptingTypeGetName(ScriptingTypePtr type)
{
    char* name = dorvan_type_get_name(type);
    std::string result = name != nullptr ? name : "";
    dorvan_free_memory(name);
    return result;
}

ScriptingImagePtr ScriptingGetCorlibImage()
{
    return dorvan_get_core_library_image();
}

ScriptingDomainPtr ScriptingGetDomain()
{
    return dorvan_current_domain();
}

// The returned thread is what ScriptingThreadDetach takes, so the caller keeps it until then.
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    return dorvan_thread_attach(domain);
}

void ScriptingThreadDetach(ScriptingThreadPtr thread)
{
    dorvan_thread_detach(thread);
}

// The caller owns the handle and has to release it with ScriptingGCHandleFree; dropping the number
// alone leaks it.
ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object)
{
    return dorvan_gc_handle_new(ScriptingObjectToRuntimeObject(object), true);
}

// Can return null for a nonzero handle, a case GetOrCreateManagedObjectForHandle handles by making
// a new object.
ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle)
{
    return dorvan_gc_handle_target(handle);
}

void ScriptingGCHandleFree(ScriptingGCHandle handle)
{
    dorvan_gc_handle_free(handle);
}

void ScriptingCollectGarbage()
{
    dorvan_collect_garbage(0);
}

int ScriptingRunPendingFinalizers()
{
    return dorvan_gc_run_finalizers();
}

// Begins a liveness walk. The returned state links the calls that follow: it is passed to
// ScriptingLivenessFromStatics or ScriptingLivenessFromRoot to choose where the walk starts, and
// last to ScriptingLivenessEnd.
DorvanLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int maxObjects, DorvanLivenessCallback callback,
                                            void* userData, DorvanWorldHook onWorldStop, DorvanWorldHook onWorldStart)
{
    return dorvan_liveness_begin(filter, maxObjects, callback, userData, onWorldStop, onWorldStart);
}

void ScriptingLivenessFromStatics(DorvanLivenessState* state)
{
    dorvan_liveness_from_statics(state);
}

void ScriptingLivenessFromRoot(ScriptingObjectPtr root, DorvanLivenessState* state)
{
    dorvan_liveness_from_root(ScriptingObjectToRuntimeObject(root), state);
}

// Comes last in the sequence; the state must not be used for another walk afterwards.
void ScriptingLivenessEnd(DorvanLivenessState* state)
{
    dorvan_liveness_end(state);
}
