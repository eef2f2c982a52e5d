#pragma once

// The flat command lists that transfer a managed script instance's fields. One list per class and pass;
// a nested class or an array of classes is flattened into the list as a class command followed by the
// commands of its fields, so running a list is one loop over fixed-size records.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"

#include <cstdint>
#include <string>

struct ScriptFieldInfo;
struct ScriptCommandContext;

typedef void (*ScriptCommandFunction)(const struct ScriptFieldCommand& command, ScriptCommandContext& context);

// Pass keys: the command list a pass runs. Bit 0x100 marks a pass that visits only the fields that can
// hold an engine-object reference.
enum ScriptPassKey : uint16_t
{
    kScriptPassRead = 1,
    kScriptPassWrite = 3,
    kScriptPassTypeTree = 6,
    kScriptPassRemap = 0x107,
};
constexpr uint16_t kScriptPassReferencesOnly = 0x100;

// Meta flags of a script field's node.
enum : uint32_t
{
    kScriptFieldMetaFlag = 0x800,
    kScriptBoolMetaFlag = 0x100,
};

struct ScriptFieldInfo
{
    DorvanField* field;
    const char* name;
    const char* typeName;
    DorvanClass* typeClass;
    uint32_t typeCode;
    int32_t offset;  // counts the 16-byte object header, also for fields of value types
    uint32_t metaFlags;
    DorvanClass* valueClass;  // the field's class, or the element class of an array or list field
    uint32_t valueTypeCode;
};

struct ScriptFieldCommand
{
    ScriptCommandFunction execute;
    ScriptFieldInfo info;
    const char* elementTypeName;           // class-array commands
    ScriptCommandFunction elementCommand;  // array commands
    DorvanMethod* callback;                // callback commands: the class's implementation of the hook
    int32_t nestedCount;                   // class and class-array commands: commands that follow and belong to it
};

struct ScriptFieldCommandList
{
    DynamicArray<ScriptFieldCommand> commands;
    bool reported = false;  // the depth limit has been logged while this list was built
};

struct ScriptCommandCache
{
    static constexpr int kCapacity = 7;
    struct Entry
    {
        uint16_t key = 0;
        ScriptFieldCommandList list;
    };
    int count = 0;
    Entry entries[kCapacity];
};

struct ScriptCommandCursor
{
    const ScriptFieldCommand* begin;
    const ScriptFieldCommand* current;
    const ScriptFieldCommand* end;
};

// A managed array as an array command sees it; for a List<T> field the item array and the list's size.
struct ScriptArrayState
{
    DorvanArray* array = nullptr;
    int32_t count = -1;  // -1: the field holds no array
};

struct ScriptCommandContext
{
    bool instanceIsObject;  // false: a struct stored in place, whose fields lie 16 bytes earlier
    void* instance;         // may be null in the type-tree pass
    DorvanClass* klass;
    ScriptCommandCursor* cursor;
    void* transfer;  // the pass's transfer
    ScriptArrayState* arrayState;
    uint16_t pass = 0;  // the ScriptPassKey of the list being run

    // The address of a field of the instance; null without an instance.
    void* FieldAddress(const ScriptFieldInfo& info) const
    {
        if (instance == nullptr)
            return nullptr;
        return static_cast<char*>(instance) + info.offset - (instanceIsObject ? 0 : 16);
    }
};

// The cached list of a class for a pass, built with all four on first use; null without a field cache.
const ScriptFieldCommandList* GetScriptCommands(ScriptFieldCache* cache, uint16_t key, bool& reported);

// Each pass's builder: appends a class's list for that pass to list, at the given depth.
void BuildReadCommands(DorvanClass* klass, int depth, ScriptFieldCommandList& list);
void BuildWriteCommands(DorvanClass* klass, int depth, ScriptFieldCommandList& list);
void BuildRemapCommands(DorvanClass* klass, int depth, ScriptFieldCommandList& list);
void BuildTypeTreeCommands(DorvanClass* klass, int depth, ScriptFieldCommandList& list);

// Runs the commands from cursor.current to cursor.end against the context's instance.
void RunNestedCommands(ScriptCommandCursor& cursor, ScriptCommandContext& context);
// Each pass's runner: runs a whole list against the context's instance.
void RunReadCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context);
void RunWriteCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context);
void RunRemapCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context);
void RunTypeTreeCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context);

// For a class command: the context its nested commands run with.
ScriptCommandContext FetchNestedInstance(const ScriptFieldInfo& info, const ScriptCommandContext& context);

// A cursor over the commands of a class or class-array command, moving the enclosing cursor past them.
ScriptCommandCursor TakeNestedCommands(const ScriptFieldCommand& command, ScriptCommandContext& context);

// The elements of an array or list of classes or structs, one at a time: BeginClassArrayElements over
// elements 0..count-1 of the context's array state (false without an array), then NextClassArrayElement
// for each, which sets element to that element (a struct in place; a null class slot receives a new
// object whose parameterless constructor has run) and is false past the last.
struct ScriptClassArrayElements
{
    DorvanArray* array = nullptr;
    DorvanClass* elementClass = nullptr;
    bool valueElements = false;
    size_t elementSize = 0;
    size_t count = 0;
    size_t next = 0;
    ScriptCommandContext element;
};
bool BeginClassArrayElements(ScriptClassArrayElements& elements, const ScriptFieldInfo& info,
                             const ScriptCommandContext& context, int32_t count);
bool NextClassArrayElement(ScriptClassArrayElements& elements);

// Runs the element commands against each element 0..count-1 of the state's array.
void RunClassArrayElements(ScriptCommandCursor& elementCommands, const ScriptFieldInfo& info,
                           ScriptCommandContext& context, int32_t count);

// The type code of a class (DORVAN_TYPE_*).
uint32_t ScriptClassTypeCode(DorvanClass* klass);
// The namespace and name joined by separator; the name alone for a class without a namespace.
std::string ScriptClassName(DorvanClass* klass, const char* separator);

bool IsArrayOrList(DorvanClass* klass);
bool IsSerializableScriptClass(DorvanClass* klass);
// The element class of an array class or of a List<T> class.
DorvanClass* GetArrayOrListElementClass(DorvanClass* klass);

// Access to an array or list field (T[] or List<T>).
namespace ManagedArrayField
{
    // (array, length), (item array, size) or (null, -1). For a null list field a new list is made with
    // its parameterless constructor and returned in newList (not yet stored) when newList is given.
    ScriptArrayState GetArray(const ScriptFieldInfo& info, const ScriptCommandContext& context, DorvanObject** newList);
    // Stores the state: the array into a T[] field; the item array and size into the list, and the list
    // (newList when the field held none) into the field.
    void SetArray(const ScriptFieldInfo& info, const ScriptCommandContext& context, const ScriptArrayState& state,
                  DorvanObject* newList);
}

// A new object of the class with its parameterless constructor run; an exception is logged and the
// object kept as constructed so far.
DorvanObject* NewScriptObjectWithConstructor(DorvanClass* klass);
void InvokeLoggingException(DorvanMethod* method, void* target, bool targetIsObject);
