#pragma once

// The engine's one layer over the managed runtime: every engine operation on managed objects, classes,
// methods, fields, strings, arrays, GC handles and threads goes through these functions. Null inputs give
// null or zero results unless stated. They hold no state and take no lock; call them only on a thread
// attached to the runtime (the main thread, the preload thread, or a foreign thread inside
// AttachScriptingThreadIfNotMain).

#include "Platform/Dorvan/DorvanApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A managed object reference; the same opaque form the engine's object model keeps its wrappers in.
typedef void* ScriptingObjectPtr;
typedef DorvanString* ScriptingStringPtr;
typedef DorvanArray* ScriptingArrayPtr;
typedef DorvanException* ScriptingExceptionPtr;
typedef DorvanClass* ScriptingClassPtr;
typedef DorvanField* ScriptingFieldPtr;
typedef DorvanType* ScriptingTypePtr;
typedef DorvanImage* ScriptingImagePtr;
typedef DorvanDomain* ScriptingDomainPtr;
typedef DorvanThread* ScriptingThreadPtr;
typedef uint32_t ScriptingGCHandle;

// A managed method. The second word is unused by this runtime and always zero; the null method is both
// words zero.
struct ScriptingMethodPtr
{
    DorvanMethod* method = nullptr;
    void* unused = nullptr;

    bool IsNull() const { return method == nullptr; }
    explicit operator bool() const { return method != nullptr; }
    bool operator==(const ScriptingMethodPtr& other) const { return method == other.method; }
};
constexpr ScriptingMethodPtr kScriptingNullMethod{};

// Search flags of ScriptingClassGetMethodFromNameFlags.
enum ScriptingMethodSearchFlags : int
{
    kScriptingMethodInstanceOnly = DORVAN_SEARCH_INSTANCE_ONLY,
    kScriptingMethodStaticOnly = DORVAN_SEARCH_STATIC_ONLY,
    kScriptingMethodNoParameters = DORVAN_SEARCH_NO_PARAMETERS,
    kScriptingMethodDeclaredOnly = DORVAN_SEARCH_DECLARED_ONLY,
};

// Managed arrays keep their elements this many bytes after the array's address.
constexpr size_t kScriptingArrayHeaderSize = 32;

class ScriptingArguments;

// Wrappers of engine objects (subclasses of VornaEngine.Object): the engine object's instance ID and
// cached native pointer after the object header.
void* ScriptingWrapperGetCachedPtr(ScriptingObjectPtr wrapper);
void ScriptingWrapperSetCachedPtr(ScriptingObjectPtr wrapper, void* native);
int32_t ScriptingWrapperGetInstanceID(ScriptingObjectPtr wrapper);
void ScriptingWrapperSetInstanceID(ScriptingObjectPtr wrapper, int32_t instanceID);

// Objects. ScriptingObjectNew runs no constructor; null when the allocation raised.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
void ScriptingObjectInit(ScriptingObjectPtr object, ScriptingExceptionPtr* exception);
// Runs the parameterless constructor; an exception it throws is logged (instance ID 0, no prefix).
void ScriptingInvokeDefaultConstructor(ScriptingObjectPtr object);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
inline ScriptingObjectPtr ScriptingObjectNull()
{
    return nullptr;
}
// A new wrapper (no constructor runs) of the managed class that stands for the native class or, where the
// class table has none, for its nearest native base below class 0; null when there is none or before the
// scripting manager is loaded.
ScriptingObjectPtr CreateScriptingWrapperByClassID(int classID);
// For a native record whose managed counterpart holds the record's address in its first field: the
// live object of the record's handle, or a new object of the class (no constructor) bound to the record
// through a new pinned handle. A dead handle is freed and replaced.
ScriptingObjectPtr GetOrCreateManagedObjectForHandle(void* holder, ScriptingGCHandle* handle, ScriptingClassPtr klass);

// Arrays. The element address functions check no bounds.
size_t ScriptingArrayLength(ScriptingArrayPtr array);
size_t ScriptingArrayLengthUnchecked(ScriptingArrayPtr array);
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, size_t index, size_t elementSize);
ScriptingObjectPtr* ScriptingArrayObjectElementAddress(ScriptingArrayPtr array, size_t index);
ScriptingObjectPtr ScriptingArrayGetObjectElement(ScriptingArrayPtr array, size_t index);
ScriptingObjectPtr* ScriptingArraySetObjectElement(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr value);
// A one-dimensional array of the element class; the element size is the class's own.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t elementSize, size_t length);
ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank = 1);
int32_t ScriptingClassGetArrayElementSize(ScriptingClassPtr arrayClass);
inline ScriptingArrayPtr ScriptingObjectToArray(ScriptingObjectPtr object)
{
    return static_cast<ScriptingArrayPtr>(object);
}
inline DorvanObject* ScriptingObjectToRuntimeObject(ScriptingObjectPtr object)
{
    return static_cast<DorvanObject*>(object);
}

// Strings. Null converts to the empty string, as does text the UTF-16 to UTF-8 conversion refuses;
// ill-formed UTF-8 or UTF-16 converts leniently.
std::string ScriptingStringToCpp(ScriptingStringPtr string);
ScriptingStringPtr ScriptingStringNew(const char* utf8);
ScriptingStringPtr ScriptingStringNewWithLength(const char* utf8, size_t byteCount);

// Classes. ScriptingClassFromName looks in the core library, then in the script assemblies in their
// order; the assembly name is not consulted.
ScriptingClassPtr ScriptingClassFromName(const char* assemblyName, const char* nameSpace, const char* name);
ScriptingClassPtr ScriptingClassFromImageAndName(ScriptingImagePtr image, const char* nameSpace, const char* name);
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
int32_t ScriptingClassGetValueSize(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
ScriptingObjectPtr ScriptingClassGetReflectionType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromReflectionType(ScriptingObjectPtr reflectionType);
// True also for the class itself and for the interfaces it implements.
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute);
// Base classes are searched.
ScriptingFieldPtr ScriptingClassGetField(ScriptingClassPtr klass, const char* name);
void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& fields);
// The class's own methods only.
void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodPtr>& methods);
// The core library's "List`1" (its generic instances included).
bool ScriptingClassIsGenericList(ScriptingClassPtr klass);
// The field that holds the item array of the core library's "List`1"; null for any other class.
ScriptingFieldPtr ScriptingGenericListItemsField(ScriptingClassPtr klass);
// The first own method with the name and parameter count (-1: any) that passes the flags, skipping
// generic method definitions; then the base classes unless kScriptingMethodDeclaredOnly is set.
ScriptingMethodPtr ScriptingClassGetMethodFromNameFlags(ScriptingClassPtr klass, const char* name, int parameterCount,
                                                        int flags);
ScriptingMethodPtr ScriptingClassGetMethodFromName(ScriptingClassPtr klass, const char* name, int parameterCount);
// Whether the flags restrict the kind of method (instance only, static only or no parameters).
inline bool ScriptingMethodFlagsFilter(int flags)
{
    return (flags & (kScriptingMethodInstanceOnly | kScriptingMethodStaticOnly | kScriptingMethodNoParameters)) != 0;
}
// Whether the method is of the kind the flags ask for.
bool ScriptingMethodFlagsAllow(ScriptingMethodPtr method, int flags);
// Any parameter count.
ScriptingMethodPtr ScriptingFindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int flags);
ScriptingMethodPtr ScriptingFindMethodInClass(const char* assemblyName, const char* nameSpace, const char* className,
                                              const char* methodName, int flags);

// The registries that some method and type lookups take as their first argument. This runtime keeps no
// state in them: every operation on them forwards to the functions of this file.
class ScriptingMethodRegistry
{
public:
    // ScriptingFindMethodInClass.
    ScriptingMethodPtr GetMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                 const char* methodName, int flags);
    // The methods of the class that pass the search flags (instance only, static only, no parameters),
    // then, unless kScriptingMethodDeclaredOnly is set, those of each base class in turn; each class's
    // methods in the runtime's order.
    std::vector<ScriptingMethodPtr> AllMethodsInClass(ScriptingClassPtr klass, int flags);
};
class ScriptingTypeRegistry
{
};
ScriptingMethodRegistry& GetScriptingMethodRegistry();
ScriptingTypeRegistry& GetScriptingTypeRegistry();

// Methods.
const char* ScriptingMethodGetName(ScriptingMethodPtr method);
int ScriptingMethodGetParameterCount(ScriptingMethodPtr method);
// Null past the last parameter.
ScriptingTypePtr ScriptingMethodGetParameterType(ScriptingMethodPtr method, int index);
ScriptingClassPtr ScriptingMethodGetDeclaringClass(ScriptingMethodPtr method);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute);
inline ScriptingMethodPtr ScriptingMethodPtrFromRuntimeMethod(DorvanMethod* method)
{
    return ScriptingMethodPtr{method, nullptr};
}
// A managed exception is caught into *exception and the result is then null. With convert, the
// arguments are the argument objects and the runtime converts them to the parameter types.
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                         ScriptingArguments& arguments, ScriptingExceptionPtr* exception);
ScriptingObjectPtr ScriptingMethodInvokeWithArguments(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                                      ScriptingArguments& arguments,
                                                      ScriptingExceptionPtr* exception, bool convert);

// The forms that call sites holding a registry use; the registry is ignored.
int ScriptingMethodGetParameterCountThunk(ScriptingMethodRegistry& registry, ScriptingMethodPtr method);
ScriptingTypePtr ScriptingMethodGetParameterTypeThunk(ScriptingMethodRegistry& registry, ScriptingMethodPtr method,
                                                      int index);
ScriptingClassPtr ScriptingObjectGetClassThunk(ScriptingTypeRegistry& registry, ScriptingObjectPtr object);
ScriptingClassPtr ScriptingClassFromSystemTypeThunk(ScriptingTypeRegistry& registry, ScriptingObjectPtr reflectionType);

// Fields. The offset is in bytes from the object's start.
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
inline bool ScriptingFieldIsPublic(uint32_t fieldFlags)
{
    return (fieldFlags & 15) == DORVAN_FIELD_PUBLIC;
}
bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attribute);
// The report for a field of an enum type the serializer cannot store.
std::string ScriptingEnumFieldTypeName(ScriptingFieldPtr field);

// Types.
int ScriptingTypeGetTypeCode(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeGetClass(ScriptingTypePtr type);
// The element class for an array type.
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
std::string ScriptingTypeGetName(ScriptingTypePtr type);

// Images, domains, threads (see AttachedThreadTable.h for foreign threads).
ScriptingImagePtr ScriptingGetCorlibImage();
ScriptingDomainPtr ScriptingGetDomain();
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
void ScriptingThreadDetach(ScriptingThreadPtr thread);

// GC handles made here pin their object; a handle whose object is gone gives null.
ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object);
ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle);
void ScriptingGCHandleFree(ScriptingGCHandle handle);
void ScriptingCollectGarbage();
// Runs the finalisers of the managed objects earlier collections found dead (main thread only); until
// they run, those objects and all they reference stay allocated. Returns how many ran.
int ScriptingRunPendingFinalizers();
// Called right before ScriptingCollectGarbage when levels unload; does nothing.
inline int ScriptingNoOpBeforeCollect()
{
    return 0;
}

// Reachability scan over what the static fields and the given roots reach (the unused-asset collector).
DorvanLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int maxObjects, DorvanLivenessCallback callback,
                                            void* userData, DorvanWorldHook onWorldStop, DorvanWorldHook onWorldStart);
void ScriptingLivenessFromStatics(DorvanLivenessState* state);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, DorvanLivenessState* state);
void ScriptingLivenessEnd(DorvanLivenessState* state);
