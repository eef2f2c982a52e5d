#pragma once

// The runtime's native interface: the dorvan_* operations the engine's scripting bridge calls.
// Lookups answer null for what does not exist; operations given a null object answer null or zero.
// Every operation may be called on any thread attached to the runtime (the main thread is attached by
// dorvan_start_runtime).

#include <cstddef>
#include <cstdint>

namespace dorvan
{
class Object;
class String;
class ArrayBase;
class ReflectionType;
struct Class;
struct Field;
struct Method;
struct Type;
struct Image;
struct Assembly;
struct Domain;
struct Thread;
}  // namespace dorvan

typedef dorvan::Object DorvanObject;
typedef dorvan::String DorvanString;
typedef dorvan::ArrayBase DorvanArray;
typedef dorvan::Object DorvanException;
typedef dorvan::ReflectionType DorvanReflectionType;
typedef dorvan::Class DorvanClass;
typedef dorvan::Field DorvanField;
typedef dorvan::Method DorvanMethod;
typedef dorvan::Type DorvanType;
typedef dorvan::Image DorvanImage;
typedef dorvan::Assembly DorvanAssembly;
typedef dorvan::Domain DorvanDomain;
typedef dorvan::Thread DorvanThread;

// The codes dorvan_type_get_type answers.
enum DorvanTypeCode : uint32_t
{
    DORVAN_TYPE_VOID = 1,
    DORVAN_TYPE_BOOLEAN = 2,
    DORVAN_TYPE_CHAR = 3,
    DORVAN_TYPE_SBYTE = 4,
    DORVAN_TYPE_BYTE = 5,
    DORVAN_TYPE_INT16 = 6,
    DORVAN_TYPE_UINT16 = 7,
    DORVAN_TYPE_INT32 = 8,
    DORVAN_TYPE_UINT32 = 9,
    DORVAN_TYPE_INT64 = 10,
    DORVAN_TYPE_UINT64 = 11,
    DORVAN_TYPE_SINGLE = 12,
    DORVAN_TYPE_DOUBLE = 13,
    DORVAN_TYPE_STRING = 14,
    DORVAN_TYPE_VALUETYPE = 17,
    DORVAN_TYPE_CLASS = 18,
    DORVAN_TYPE_GENERICINST = 21,
    DORVAN_TYPE_INTPTR = 24,
    DORVAN_TYPE_UINTPTR = 25,
    DORVAN_TYPE_OBJECT = 28,
    DORVAN_TYPE_SZARRAY = 29,
};

// Bits of dorvan_field_get_flags.
enum : uint32_t
{
    DORVAN_FIELD_PRIVATE = 0x1,
    DORVAN_FIELD_FAMILY = 0x4,
    DORVAN_FIELD_PUBLIC = 0x6,
    DORVAN_FIELD_ACCESS_MASK = 0x7,
    DORVAN_FIELD_STATIC = 0x10,
    DORVAN_FIELD_INIT_ONLY = 0x20,
    DORVAN_FIELD_LITERAL = 0x40,
    DORVAN_FIELD_NOT_SERIALIZED = 0x80,
};

// Bits of dorvan_class_get_flags.
enum : uint32_t
{
    DORVAN_CLASS_PUBLIC = 0x1,
    DORVAN_CLASS_INTERFACE = 0x20,
    DORVAN_CLASS_ABSTRACT = 0x80,
    DORVAN_CLASS_SEALED = 0x100,
    DORVAN_CLASS_SERIALIZABLE = 0x2000,
};

// Flags of dorvan_class_get_method_from_name_flags.
enum : int
{
    DORVAN_SEARCH_INSTANCE_ONLY = 1,
    DORVAN_SEARCH_STATIC_ONLY = 2,
    DORVAN_SEARCH_NO_PARAMETERS = 4,
    DORVAN_SEARCH_DECLARED_ONLY = 8,
};

// Start-up, in the order the host calls it.
void dorvan_set_unhandled_exception_policy(int policy);
void dorvan_set_command_line(int argc, const char* const* argv);
void dorvan_set_configuration_directory(const char* directory);
void dorvan_set_data_directory(const char* directory);
DorvanDomain* dorvan_start_runtime(const char* rootDomainName);
// True when the last dorvan_start_runtime read a metadata file from the data directory that describes
// this program; false before any start, without a data directory, or with a missing or foreign file.
bool dorvan_runtime_metadata_valid();
// Diagnostics of the runtime itself (metadata mismatch, misuse) go to the platform status sink
// (Platform/Base/StatusSink.h).

// Internal calls.
void dorvan_register_internal_call(const char* name, const void* function);
const void* dorvan_codegen_resolve_internal_call(const char* name);

// Domains, assemblies, images.
DorvanDomain* dorvan_current_domain();
DorvanAssembly* dorvan_open_assembly(DorvanDomain* domain, const char* name);
DorvanImage* dorvan_assembly_image(DorvanAssembly* assembly);
DorvanImage* dorvan_get_core_library_image();
const char* dorvan_image_get_name(DorvanImage* image);

// Classes.
DorvanClass* dorvan_class_from_name(DorvanImage* image, const char* nameSpace, const char* name);
const char* dorvan_class_get_name(DorvanClass* klass);
const char* dorvan_class_get_namespace(DorvanClass* klass);
const char* dorvan_class_get_assembly_name(DorvanClass* klass);
DorvanClass* dorvan_class_get_parent(DorvanClass* klass);
DorvanImage* dorvan_class_get_image(DorvanClass* klass);
int32_t dorvan_class_instance_size(DorvanClass* klass);
int32_t dorvan_class_value_size(DorvanClass* klass);
uint32_t dorvan_class_get_flags(DorvanClass* klass);
bool dorvan_class_is_valuetype(DorvanClass* klass);
bool dorvan_class_is_enum(DorvanClass* klass);
bool dorvan_class_is_abstract(DorvanClass* klass);
bool dorvan_class_is_interface(DorvanClass* klass);
bool dorvan_class_is_generic(DorvanClass* klass);
DorvanClass* dorvan_class_enum_basetype(DorvanClass* klass);
DorvanType* dorvan_class_get_type(DorvanClass* klass);
DorvanReflectionType* dorvan_type_get_object(DorvanType* type);
DorvanClass* dorvan_class_from_system_type(DorvanReflectionType* type);
bool dorvan_class_is_subclass_of(DorvanClass* klass, DorvanClass* base, bool checkInterfaces);
bool dorvan_class_has_attribute(DorvanClass* klass, DorvanClass* attribute);
DorvanField* dorvan_class_get_field_from_name(DorvanClass* klass, const char* name);
// Iterators: *iterator starts null; each call returns the next item, null at the end.
DorvanField* dorvan_class_get_fields(DorvanClass* klass, void** iterator);
DorvanMethod* dorvan_class_get_methods(DorvanClass* klass, void** iterator);
DorvanMethod* dorvan_class_get_method_from_name(DorvanClass* klass, const char* name, int parameterCount);
// Flags: DORVAN_SEARCH_*.
DorvanMethod* dorvan_class_get_method_from_name_flags(DorvanClass* klass, const char* name, int parameterCount, int flags);
// The method an instance of the class runs for a virtual or interface method; null when the class does
// not implement an interface method.
DorvanMethod* dorvan_class_get_virtual_method(DorvanClass* klass, DorvanMethod* method);
DorvanClass* dorvan_array_class_get(DorvanClass* elementClass, uint32_t rank);
int32_t dorvan_class_array_element_size(DorvanClass* arrayClass);
// The element class of an array class; null for any other class.
DorvanClass* dorvan_class_get_element_class(DorvanClass* arrayClass);
// Generic instances (List<int>): the generic definition (List`1) and the type arguments in order; null
// for other classes and past the last argument.
DorvanClass* dorvan_class_get_generic_definition(DorvanClass* klass);
DorvanClass* dorvan_class_get_generic_argument(DorvanClass* klass, uint32_t index);

// Methods.
const char* dorvan_method_get_name(DorvanMethod* method);
uint32_t dorvan_method_get_param_count(DorvanMethod* method);
DorvanType* dorvan_method_get_param(DorvanMethod* method, uint32_t index);
DorvanClass* dorvan_method_get_class(DorvanMethod* method);
DorvanType* dorvan_method_get_return_type(DorvanMethod* method);
bool dorvan_method_is_instance(DorvanMethod* method);
bool dorvan_method_is_generic(DorvanMethod* method);
bool dorvan_method_has_attribute(DorvanMethod* method, DorvanClass* attribute);
// True for a method without a body: abstract methods and the methods of interfaces.
bool dorvan_method_is_abstract(DorvanMethod* method);
// "Ns.Class:Name(System.Int32,System.String)"; free with dorvan_free_memory.
char* dorvan_method_get_signature(DorvanMethod* method);
DorvanMethod* dorvan_object_get_virtual_method(DorvanObject* object, DorvanMethod* method);

// Fields.
const char* dorvan_field_get_name(DorvanField* field);
uint32_t dorvan_field_get_flags(DorvanField* field);
DorvanClass* dorvan_field_get_parent(DorvanField* field);
int32_t dorvan_field_get_offset(DorvanField* field);
DorvanType* dorvan_field_get_type(DorvanField* field);
bool dorvan_field_has_attribute(DorvanField* field, DorvanClass* attribute);
// The names the field was serialized under before (its FormerlySerializedAs marks), in declaration
// order; the index runs from 0 to the count - 1, other indices give null.
int32_t dorvan_field_get_former_name_count(DorvanField* field);
const char* dorvan_field_get_former_name(DorvanField* field, int32_t index);
void dorvan_field_static_get_value(DorvanField* field, void* value);
void dorvan_field_static_set_value(DorvanField* field, const void* value);

// Types.
int dorvan_type_get_type(DorvanType* type);
bool dorvan_type_is_byref(DorvanType* type);
DorvanClass* dorvan_type_get_class(DorvanType* type);
DorvanClass* dorvan_type_get_class_or_element_class(DorvanType* type);
char* dorvan_type_get_name(DorvanType* type);  // free with dorvan_free_memory
void dorvan_free_memory(void* memory);

// Objects, strings, arrays, boxing.
DorvanObject* dorvan_object_new(DorvanDomain* domain, DorvanClass* klass);
void dorvan_runtime_object_init(DorvanObject* object, DorvanException** exception);
DorvanClass* dorvan_object_get_class(DorvanObject* object);
void* dorvan_object_unbox(DorvanObject* object);
DorvanObject* dorvan_value_box(DorvanDomain* domain, DorvanClass* klass, const void* value);
DorvanString* dorvan_string_new_utf8(const char* text);
DorvanString* dorvan_string_new_len(const char* text, uint32_t byteCount);
DorvanString* dorvan_string_new_utf16(const char16_t* units, int32_t length);
const char16_t* dorvan_string_chars(DorvanString* string);
int32_t dorvan_string_length(DorvanString* string);
char* dorvan_string_to_utf8(DorvanString* string);  // free with dorvan_free_memory
DorvanArray* dorvan_new_array_of_element(DorvanClass* elementClass, size_t length);
size_t dorvan_array_length(DorvanArray* array);
// The address of element index of an array whose elements take elementSize bytes; no bounds check.
void* dorvan_array_element_address(DorvanArray* array, size_t elementSize, size_t index);

// Invocation. A managed exception is caught and stored in *exception (the result is then null).
// With exception null it propagates to the calling managed method as a C++ dorvan::ManagedThrow, or,
// when no managed method is running on the thread, is reported as unhandled and the result is null.
DorvanObject* dorvan_runtime_invoke(DorvanMethod* method, void* object, void** parameters, DorvanException** exception);
// The arguments are objects (value types boxed) and are converted to the parameter types.
DorvanObject* dorvan_runtime_invoke_convert_args(DorvanMethod* method, void* object, DorvanObject** arguments,
                                                 int argumentCount, DorvanException** exception);

// Exceptions.
DorvanException* dorvan_create_exception_by_name(DorvanImage* image, const char* nameSpace, const char* name, const char* message);
[[noreturn]] void dorvan_raise_exception(DorvanException* exception);
DorvanString* dorvan_stack_trace_current();

// Garbage collector. Handles are 32-bit; 0 is no handle.
uint32_t dorvan_gc_handle_new(DorvanObject* object, bool pinned);
uint32_t dorvan_gc_handle_new_weakref(DorvanObject* object, bool trackResurrection);
DorvanObject* dorvan_gc_handle_target(uint32_t handle);
void dorvan_gc_handle_free(uint32_t handle);
void dorvan_collect_garbage(int generation);
// Runs the finalisers of collected objects; the host calls it on the main thread once per frame.
int dorvan_gc_run_finalizers();

// Threads.
DorvanThread* dorvan_thread_current();
DorvanThread* dorvan_thread_attach(DorvanDomain* domain);
void dorvan_thread_detach(DorvanThread* thread);

// Reachability scan: reports the objects of the filter class (or any, when null) that the static
// fields and the given roots reach. GC handles are not roots.
typedef void (*DorvanLivenessCallback)(DorvanObject** objects, int count, void* userData);
typedef void (*DorvanWorldHook)();
struct DorvanLivenessState;
DorvanLivenessState* dorvan_liveness_begin(DorvanClass* filter, int maxObjects, DorvanLivenessCallback callback,
                                           void* userData, DorvanWorldHook onWorldStop, DorvanWorldHook onWorldStart);
void dorvan_liveness_from_statics(DorvanLivenessState* state);
void dorvan_liveness_from_root(DorvanObject* root, DorvanLivenessState* state);
void dorvan_liveness_end(DorvanLivenessState* state);
