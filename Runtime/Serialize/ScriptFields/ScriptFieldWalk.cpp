/*
 * Turns a script class into flat lists of field commands, one list each for the read, write, remap
 * and type tree passes, and runs those lists against instances. BuildClass walks the base classes
 * and fields, IsFieldSerializable filters them, and the steps bound to the pass key append
 * commands, with a class's own commands placed right after the command that owns them.
 * GetScriptCommands builds the four lists together on first request and publishes them in the
 * class's field cache. To run a list, RunNestedCommands moves a cursor held in the context, and
 * class commands use TakeNestedCommands to claim their part of the list before the outer loop goes
 * on. The helpers at the end find or create the instances, arrays and lists that the commands work
 * on.
 */
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldPasses.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// Deeper than this, class, array and list fields are refused: a class that holds itself through a
// chain of serializable classes would otherwise be walked without end.
constexpr int kMaxSerializationDepth = 8;

// A key that matches none of the three cases gets the remap table. PassSteps falls back the same
// way, and the two must agree, or a list would be built by one pass's steps with another pass's
// commands.
const ScriptPassCommands& PassCommands(uint16_t key)
{
    switch (key)
    {
        case kScriptPassRead: return GetReadPassCommands();
        case kScriptPassWrite: return GetWritePassCommands();
        case kScriptPassTypeTree: return GetTypeTreePassCommands();
        default: return GetRemapPassCommands();
    }
}

// References-only is a bit inside the pass key. Builders for such a key drop values that cannot
// hold a reference, and drop classes whose nested list comes out empty.
bool IsReferencesOnly(uint16_t key)
{
    return (key & kScriptPassReferencesOnly) != 0;
}

// One field as BuildClass found it, before it is known whether the field gets a command. depth
// counts the nested classes above the field: 0 for fields of the root class, 1 for fields of a
// class held by the root.
struct ScriptFieldDescriptor
{
    DorvanField* field;
    DorvanClass* typeClass;
    uint32_t typeCode;
    uint32_t attributes;
    const char* name;
    uint32_t metaFlags;
    int depth;
};

// These types are refused as a plain field and as the element of a T[]. The element of a list is
// not tested against this set; it goes straight to the element selection.
bool IsRefusedPrimitive(uint32_t code)
{
    switch (code)
    {
        case DORVAN_TYPE_CHAR:
        case DORVAN_TYPE_INT16:
        case DORVAN_TYPE_UINT16:
        case DORVAN_TYPE_UINT32:
        case DORVAN_TYPE_INT64:
        case DORVAN_TYPE_UINT64:
            return true;
        default:
            return false;
    }
}

// System.Object and System.ValueType: a class walk stops below them.
bool IsCoreRootClass(DorvanClass* klass)
{
    // Both lookups happen once, on the first call, and the class pointers are kept for the rest of
    // the process.
    static DorvanClass* const object = dorvan_class_from_name(dorvan_get_core_library_image(), "System", "Object");
    static DorvanClass* const valueType = dorvan_class_from_name(dorvan_get_core_library_image(), "System", "ValueType");
    return klass == object || klass == valueType;
}

// The field's node takes the names that data stored before a rename keys it under.
void NameFormerFieldNames(DorvanField& field, TypeTree& node)
{
    const int32_t count = dorvan_field_get_former_name_count(&field);
    for (int32_t i = 0; i < count; ++i)
        node.m_FormerNames.emplace_back(dorvan_field_get_former_name(&field, i));
}

// Logs the class being walked when the limit was met, which is the holder of the refused field and
// not the field's own type. Off the main thread, or without a bridge, the message is still logged
// but with context 0.
void ReportDepthLimit(DorvanClass* klass)
{
    const std::string name = ScriptClassName(klass, "::");
    std::string message = "Serialization depth limit exceeded at '" + name +
                          "'. There may be an object composition cycle in one or more of your serialized classes.";
    // The script asset is looked up on the main thread only: the scripting manager is not thread-safe.
    int context = 0;
    const ScriptSerializationBridge* bridge = gScriptSerializationBridge.Get();
    if (Thread::CurrentThreadIsMainThread() && bridge != nullptr)
        context = bridge->GetScriptAssetInstanceID(klass);
    ReportError(message.c_str(), 67, context);
}

// Decides whether a field gets a command, cheapest refusals first. The depth test stands before
// the name and access tests, so a private field at the limit can trigger the report too. walked is
// the class that declares the field, which during base recursion is the base class and not the
// class the build started from.
bool IsFieldSerializable(ScriptFieldCommandList& list, DorvanClass* walked, ScriptFieldDescriptor& descriptor,
                         const ScriptFieldClasses& common)
{
    // Set before the first return, so a field that passes carries this starting value into its
    // ScriptFieldInfo, where the selection may still change it.
    descriptor.metaFlags = kScriptFieldMetaFlag;
    if (descriptor.attributes & (DORVAN_FIELD_STATIC | DORVAN_FIELD_INIT_ONLY | DORVAN_FIELD_NOT_SERIALIZED))
        return false;
    if (IsRefusedPrimitive(descriptor.typeCode))
        return false;
    // Only the direct element is looked at: char[] is refused here, while char[][] has an array as
    // its element and goes on to the later tests.
    if (descriptor.typeCode == DORVAN_TYPE_SZARRAY)
    {
        DorvanClass* elementClass = dorvan_class_get_element_class(descriptor.typeClass);
        if (elementClass != nullptr && IsRefusedPrimitive(ScriptClassTypeCode(elementClass)))
            return false;
    }
    if (descriptor.typeCode == DORVAN_TYPE_CLASS)
    {
        if (common.multicastDelegate && dorvan_class_is_subclass_of(descriptor.typeClass, common.multicastDelegate, false))
            return false;
        // A class with a field of its own type would nest without end, so that field is refused
        // quietly. Engine objects are exempt: a behaviour may point to another behaviour of the
        // same class. Longer cycles, such as A holding B holding A, are not seen here and end at
        // the depth limit.
        const bool isEngineObject =
            common.engineObject && dorvan_class_is_subclass_of(descriptor.typeClass, common.engineObject, false);
        if (descriptor.typeClass == walked && !isEngineObject)
            return false;
    }
    // With a limit of 8, fields at depths 0 to 7 may still open a class, array or list, and at
    // depth 8 those are refused while numbers and other plain values of the same class still pass.
    // The test is on the kind of field, so the deepest class keeps its plain fields.
    if (descriptor.depth >= kMaxSerializationDepth &&
        (descriptor.typeCode == DORVAN_TYPE_CLASS || IsArrayOrList(descriptor.typeClass)))
    {
        // The flag lives in the list, so one build logs the first field that meets the limit and
        // refuses the later ones silently.
        if (!list.reported)
        {
            ReportDepthLimit(walked);
            list.reported = true;
        }
        return false;
    }
    if (std::strchr(descriptor.name, '.') != nullptr)
        return false;
    // The access level is a number within the masked bits and not a bit of its own, so it is
    // compared whole. Testing for a shared bit would also let other access levels through.
    if ((descriptor.attributes & DORVAN_FIELD_ACCESS_MASK) == DORVAN_FIELD_PUBLIC)
        return true;
    // The attribute counts for the fields of the class that carries it. A derived class with the
    // attribute does not open up the private fields of its base, since the base is walked as
    // itself.
    if (common.serializePrivateVariables && dorvan_class_has_attribute(walked, common.serializePrivateVariables))
        return true;
    return common.serializeField && dorvan_field_has_attribute(descriptor.field, common.serializeField);
}

// The value class and type code start out equal to the field's own, which is right for a single
// value. AddArrayFieldCommands then replaces both with the element's and leaves typeClass as the
// array or list class.
ScriptFieldInfo MakeScriptFieldInfo(const ScriptFieldDescriptor& descriptor)
{
    ScriptFieldInfo info;
    info.field = descriptor.field;
    info.name = descriptor.name;
    info.typeClass = descriptor.typeClass;
    info.typeName = dorvan_class_get_name(descriptor.typeClass);
    info.typeCode = descriptor.typeCode;
    info.offset = dorvan_field_get_offset(descriptor.field);
    info.metaFlags = descriptor.metaFlags;
    info.valueClass = descriptor.typeClass;
    info.valueTypeCode = descriptor.typeCode;
    return info;
}

// Zeroing the whole command first gives a plain value command a nestedCount of 0 and null callback
// and element pointers, so builders set only what differs.
ScriptFieldCommand MakeCommand(ScriptCommandFunction execute, const ScriptFieldInfo& info)
{
    ScriptFieldCommand command;
    std::memset(&command, 0, sizeof(command));
    command.execute = execute;
    command.info = info;
    return command;
}

void BuildClass(DorvanClass* klass, int depth, uint16_t key, bool baseRecursion, ScriptFieldCommandList& list);

// What a pass's selector chose for a value: its command (null: the pass has none for it), whether the
// value may hold a reference, and whether the selection rule took the value at all (classes and structs
// of the scripts' own are not taken: they get nested commands).
struct ScriptCommandSelection
{
    ScriptCommandFunction command = nullptr;
    bool hasReference = false;
    bool taken = false;
};

// The steps of a pass's builder; every pass has its own, named after it, over the shared bodies below.
struct ScriptPassSteps
{
    void (*addField)(const ScriptFieldDescriptor&, DorvanClass*, ScriptFieldCommandList&);
    void (*addArrayField)(const ScriptFieldDescriptor&, DorvanClass*, ScriptFieldCommandList&);
    void (*addNestedClass)(const ScriptFieldDescriptor&, const ScriptFieldInfo&, ScriptFieldCommandList&);
    void (*addClassArray)(const ScriptFieldDescriptor&, const ScriptFieldInfo&, ScriptFieldCommandList&);
    void (*addCallback)(DorvanClass*, const char*, ScriptFieldCommandList&);
    ScriptCommandSelection (*select)(const ScriptFieldInfo&, DorvanClass*, uint32_t&);
    ScriptCommandSelection (*selectElement)(const ScriptFieldInfo&, DorvanClass*, uint32_t&);
};

const ScriptPassSteps& PassSteps(uint16_t key);

ScriptCommandSelection SelectPassCommand(uint16_t key, bool element, const ScriptFieldInfo& info, DorvanClass* walked,
                                         uint32_t& metaFlags)
{
    const ScriptValueSelection selection = SelectScriptValue(info, walked, metaFlags);
    ScriptCommandSelection result;
    // taken stays false here, which tells the caller to try the value as a nested class. A kind
    // that was taken but has no command in this pass is different: the field then gets nothing at
    // all.
    if (selection.kind == kValueNone)
        return result;
    const ScriptPassCommands& pass = PassCommands(key);
    result.command = element ? pass.element[selection.kind] : pass.value[selection.kind];
    result.hasReference = selection.mayHoldReference;
    result.taken = true;
    return result;
}

// Appends a class (or class-array) command and the commands of klass built one level deeper.
// propagateReported: a depth limit met inside is remembered for the rest of the build.
void AppendNested(ScriptFieldCommand command, DorvanClass* klass, int depth, uint16_t key, bool propagateReported,
                  ScriptFieldCommandList& list)
{
    // The nested commands go into a list of their own first, because their number must be known
    // before the owning command is appended. The result is flat: fields a, s with x and y inside,
    // then b give a, s (nestedCount 2), x, y, b. Deeper levels count too, so a class inside s adds
    // its own command and all commands below it to the count of s.
    ScriptFieldCommandList nested;
    nested.reported = propagateReported ? list.reported : false;
    BuildClass(klass, depth, key, false, nested);
    const size_t n = nested.commands.Size();
    // An empty class is kept with nestedCount 0 in the other passes, since the class command
    // itself may still have work to do. In a references-only pass it holds nothing to visit and is
    // left out.
    if (!IsReferencesOnly(key) || n > 0)
    {
        command.nestedCount = static_cast<int32_t>(n);
        list.commands.PushBack(command);
        for (const ScriptFieldCommand& inner : nested.commands)
            list.commands.PushBack(inner);
    }
    if (propagateReported && nested.reported)
        list.reported = true;
}

// One array command stands for the whole field and is followed by the commands of one element,
// however many elements there are at run time. RunClassArrayElements replays that same stretch for
// each element.
void AddClassArrayCommands(uint16_t key, const ScriptFieldDescriptor& descriptor, const ScriptFieldInfo& info,
                           ScriptFieldCommandList& list)
{
    const ScriptPassCommands& pass = PassCommands(key);
    ScriptFieldCommand command = MakeCommand(pass.arrayCommand, info);
    command.elementCommand = pass.classArrayCommand;
    command.elementTypeName = dorvan_class_get_name(info.valueClass);
    // Elements get a reported flag of their own: the limit met inside an array of classes is logged for
    // each such field.
    AppendNested(command, info.valueClass, descriptor.depth + 1, key, false, list);
}

// Handles both T[] and lists: the element class is found first, then offered to the selection, and
// only an element that the selection did not take is considered as a class array.
void AddArrayFieldCommands(uint16_t key, const ScriptFieldDescriptor& descriptor, DorvanClass* walked,
                           ScriptFieldCommandList& list)
{
    const ScriptPassSteps& steps = PassSteps(key);
    DorvanClass* elementClass = GetArrayOrListElementClass(descriptor.typeClass);
    if (elementClass == nullptr)
        return;
    ScriptFieldInfo info = MakeScriptFieldInfo(descriptor);
    info.valueClass = elementClass;
    info.valueTypeCode = ScriptClassTypeCode(elementClass);
    const ScriptCommandSelection selection = steps.selectElement(info, walked, info.metaFlags);
    if (selection.taken)
    {
        // A taken element ends the field even without a command. Falling through would treat a
        // value the selection already knows as a script class and walk its insides.
        if (selection.command == nullptr || (IsReferencesOnly(key) && !selection.hasReference))
            return;
        ScriptFieldCommand command = MakeCommand(PassCommands(key).arrayCommand, info);
        command.elementCommand = selection.command;
        list.commands.PushBack(command);
        return;
    }
    // An array of arrays stops here unless the selection took it: the element's type code is that
    // of an array, neither a class nor a struct, so the field gets no command.
    if (info.valueTypeCode != DORVAN_TYPE_VALUETYPE && info.valueTypeCode != DORVAN_TYPE_CLASS)
        return;
    if (!IsSerializableScriptClass(elementClass))
        return;
    steps.addClassArray(descriptor, info, list);
}

void AddNestedClassCommands(uint16_t key, const ScriptFieldDescriptor& descriptor, const ScriptFieldInfo& info,
                            ScriptFieldCommandList& list)
{
    // The reported flag is carried in and out, so a chain of nested classes logs the depth limit
    // once, unlike class arrays.
    AppendNested(MakeCommand(PassCommands(key).classCommand, info), descriptor.typeClass, descriptor.depth + 1, key,
                 true, list);
}

// Arrays and lists are split off before the selection, because a list is itself a class and its
// contents, not its own fields, are what gets a command. Structs and classes that the selection
// leaves alone must also be serializable script classes, or the field is skipped.
void AddFieldCommands(uint16_t key, const ScriptFieldDescriptor& descriptor, DorvanClass* walked, ScriptFieldCommandList& list)
{
    const ScriptPassSteps& steps = PassSteps(key);
    if (IsArrayOrList(descriptor.typeClass))
    {
        steps.addArrayField(descriptor, walked, list);
        return;
    }
    ScriptFieldInfo info = MakeScriptFieldInfo(descriptor);
    const ScriptCommandSelection selection = steps.select(info, walked, info.metaFlags);
    if (selection.taken)
    {
        if (selection.command != nullptr && (!IsReferencesOnly(key) || selection.hasReference))
            list.commands.PushBack(MakeCommand(selection.command, info));
        return;
    }
    if (descriptor.typeCode != DORVAN_TYPE_VALUETYPE && descriptor.typeCode != DORVAN_TYPE_CLASS)
        return;
    if (!IsSerializableScriptClass(descriptor.typeClass))
        return;
    steps.addNestedClass(descriptor, info, list);
}

// The write pass's "OnBeforeSerialize" and the read pass's "OnAfterDeserialize"; a pass without that
// hook appends nothing.
void AddCallbackCommand(uint16_t key, DorvanClass* klass, const char* methodName, ScriptFieldCommandList& list)
{
    const ScriptPassCommands& pass = PassCommands(key);
    ScriptCommandFunction execute = std::strcmp(methodName, "OnBeforeSerialize") == 0 ? pass.beforeHook : pass.afterHook;
    // The bridge is used without a null test here and in BuildClass. BuildPassCommands tests it
    // before the walk starts, so a new caller must do the same.
    const ScriptFieldClasses& common = gScriptSerializationBridge.Get()->GetCommonClasses();
    if (execute == nullptr || common.serializationCallbackReceiver == nullptr ||
        !dorvan_class_is_subclass_of(klass, common.serializationCallbackReceiver, true))
        return;
    // The method is looked up on the interface and then resolved for klass, instead of searching
    // klass by name. An unrelated method with the same name is therefore not mistaken for the
    // callback.
    DorvanMethod* declared = dorvan_class_get_method_from_name_flags(common.serializationCallbackReceiver, methodName, 0,
                                                                     DORVAN_SEARCH_INSTANCE_ONLY);
    if (declared == nullptr)
        return;
    DorvanMethod* implementation = dorvan_class_get_virtual_method(klass, declared);
    if (implementation == nullptr || dorvan_method_is_abstract(implementation))
        return;
    // info stays zeroed, so info.field is null. RunNestedCommands relies on that to leave
    // callbacks out when it gives former names to nodes.
    ScriptFieldCommand command;
    std::memset(&command, 0, sizeof(command));
    command.execute = execute;
    command.callback = implementation;
    list.commands.PushBack(command);
}

// Each pass's steps are these bodies bound to its key.
template<uint16_t Key>
ScriptCommandSelection SelectCommandOf(const ScriptFieldInfo& info, DorvanClass* walked, uint32_t& metaFlags)
{
    return SelectPassCommand(Key, false, info, walked, metaFlags);
}

template<uint16_t Key>
ScriptCommandSelection SelectArrayElementCommandOf(const ScriptFieldInfo& info, DorvanClass* walked, uint32_t& metaFlags)
{
    return SelectPassCommand(Key, true, info, walked, metaFlags);
}

template<uint16_t Key>
void AddFieldCommandOf(const ScriptFieldDescriptor& descriptor, DorvanClass* walked, ScriptFieldCommandList& list)
{
    AddFieldCommands(Key, descriptor, walked, list);
}

template<uint16_t Key>
void AddArrayFieldCommandOf(const ScriptFieldDescriptor& descriptor, DorvanClass* walked, ScriptFieldCommandList& list)
{
    AddArrayFieldCommands(Key, descriptor, walked, list);
}

template<uint16_t Key>
void AddNestedClassCommandsOf(const ScriptFieldDescriptor& descriptor, const ScriptFieldInfo& info, ScriptFieldCommandList& list)
{
    AddNestedClassCommands(Key, descriptor, info, list);
}

template<uint16_t Key>
void AddClassArrayCommandsOf(const ScriptFieldDescriptor& descriptor, const ScriptFieldInfo& info, ScriptFieldCommandList& list)
{
    AddClassArrayCommands(Key, descriptor, info, list);
}

template<uint16_t Key>
void AddCallbackCommandOf(DorvanClass* klass, const char* methodName, ScriptFieldCommandList& list)
{
    AddCallbackCommand(Key, klass, methodName, list);
}

// The field steps.
constexpr auto AddReadFieldCommand = &AddFieldCommandOf<kScriptPassRead>;
constexpr auto AddWriteFieldCommand = &AddFieldCommandOf<kScriptPassWrite>;
constexpr auto AddRemapFieldCommand = &AddFieldCommandOf<kScriptPassRemap>;
constexpr auto AddTypeTreeFieldCommand = &AddFieldCommandOf<kScriptPassTypeTree>;
// The selections of a single value.
constexpr auto SelectReadCommand = &SelectCommandOf<kScriptPassRead>;
constexpr auto SelectWriteCommand = &SelectCommandOf<kScriptPassWrite>;
constexpr auto SelectRemapCommand = &SelectCommandOf<kScriptPassRemap>;
constexpr auto SelectTypeTreeCommand = &SelectCommandOf<kScriptPassTypeTree>;
// The array field steps.
constexpr auto AddReadArrayFieldCommand = &AddArrayFieldCommandOf<kScriptPassRead>;
constexpr auto AddWriteArrayFieldCommand = &AddArrayFieldCommandOf<kScriptPassWrite>;
constexpr auto AddRemapArrayFieldCommand = &AddArrayFieldCommandOf<kScriptPassRemap>;
constexpr auto AddTypeTreeArrayFieldCommand = &AddArrayFieldCommandOf<kScriptPassTypeTree>;
// The selections of the elements of an array or list.
constexpr auto SelectReadArrayElementCommand = &SelectArrayElementCommandOf<kScriptPassRead>;
constexpr auto SelectWriteArrayElementCommand = &SelectArrayElementCommandOf<kScriptPassWrite>;
constexpr auto SelectRemapArrayElementCommand = &SelectArrayElementCommandOf<kScriptPassRemap>;
constexpr auto SelectTypeTreeArrayElementCommand = &SelectArrayElementCommandOf<kScriptPassTypeTree>;
// The nested class steps.
constexpr auto AddReadNestedClassCommands = &AddNestedClassCommandsOf<kScriptPassRead>;
constexpr auto AddWriteNestedClassCommands = &AddNestedClassCommandsOf<kScriptPassWrite>;
constexpr auto AddRemapNestedClassCommands = &AddNestedClassCommandsOf<kScriptPassRemap>;
constexpr auto AddTypeTreeNestedClassCommands = &AddNestedClassCommandsOf<kScriptPassTypeTree>;
// The class array steps.
constexpr auto AddReadClassArrayCommands = &AddClassArrayCommandsOf<kScriptPassRead>;
constexpr auto AddWriteClassArrayCommands = &AddClassArrayCommandsOf<kScriptPassWrite>;
constexpr auto AddRemapClassArrayCommands = &AddClassArrayCommandsOf<kScriptPassRemap>;
constexpr auto AddTypeTreeClassArrayCommands = &AddClassArrayCommandsOf<kScriptPassTypeTree>;
// The callback steps.
constexpr auto AddReadCallbackCommand = &AddCallbackCommandOf<kScriptPassRead>;
constexpr auto AddWriteCallbackCommand = &AddCallbackCommandOf<kScriptPassWrite>;
constexpr auto AddRemapCallbackCommand = &AddCallbackCommandOf<kScriptPassRemap>;
constexpr auto AddTypeTreeCallbackCommand = &AddCallbackCommandOf<kScriptPassTypeTree>;

const ScriptPassSteps& PassSteps(uint16_t key)
{
    // The fallback after the loop picks the third row by index, so the remap row must stay third
    // when rows are added or moved.
    static const struct
    {
        uint16_t key;
        ScriptPassSteps steps;
    } kSteps[] = {
        {kScriptPassRead,
         {AddReadFieldCommand, AddReadArrayFieldCommand, AddReadNestedClassCommands, AddReadClassArrayCommands,
          AddReadCallbackCommand, SelectReadCommand, SelectReadArrayElementCommand}},
        {kScriptPassWrite,
         {AddWriteFieldCommand, AddWriteArrayFieldCommand, AddWriteNestedClassCommands, AddWriteClassArrayCommands,
          AddWriteCallbackCommand, SelectWriteCommand, SelectWriteArrayElementCommand}},
        {kScriptPassRemap,
         {AddRemapFieldCommand, AddRemapArrayFieldCommand, AddRemapNestedClassCommands, AddRemapClassArrayCommands,
          AddRemapCallbackCommand, SelectRemapCommand, SelectRemapArrayElementCommand}},
        {kScriptPassTypeTree,
         {AddTypeTreeFieldCommand, AddTypeTreeArrayFieldCommand, AddTypeTreeNestedClassCommands,
          AddTypeTreeClassArrayCommands, AddTypeTreeCallbackCommand, SelectTypeTreeCommand,
          SelectTypeTreeArrayElementCommand}},
    };
    for (const auto& entry : kSteps)
        if (entry.key == key)
            return entry.steps;
    return kSteps[2].steps;   // like PassCommands: any other key walks as the remap pass
}

// Appends the commands for one class in running order: before hook, base class fields, own fields,
// after hook. For B deriving from A this gives the hook of B, the fields of A, the fields of B,
// then the hook of B. The order decides the order of stored data, so the passes must walk alike.
void BuildClass(DorvanClass* klass, int depth, uint16_t key, bool baseRecursion, ScriptFieldCommandList& list)
{
    const ScriptFieldClasses& common = gScriptSerializationBridge.Get()->GetCommonClasses();
    const ScriptPassSteps& steps = PassSteps(key);
    // Hooks belong to the whole object and not to each level of its ancestry. The virtual lookup
    // on the most derived class already finds an inherited implementation, so adding hooks during
    // base recursion would call them more than once.
    if (!baseRecursion)
        steps.addCallback(klass, "OnBeforeSerialize", list);

    // The base is built into the same list at the same depth, because its fields are part of the
    // same object. The walk stops at the engine's and the runtime's own base classes, whose fields
    // are not script data.
    DorvanClass* base = dorvan_class_get_parent(klass);
    if (base != nullptr && base != common.scriptBehaviour && base != common.scriptableObject &&
        base != common.systemObject && !IsCoreRootClass(base))
        BuildClass(base, depth, key, true, list);

    // The runtime keeps its place in iterator between calls; it must start as null, and a null
    // field ends the loop.
    void* iterator = nullptr;
    while (DorvanField* field = dorvan_class_get_fields(klass, &iterator))
    {
        DorvanType* type = dorvan_field_get_type(field);
        ScriptFieldDescriptor descriptor;
        descriptor.field = field;
        descriptor.typeClass = dorvan_type_get_class(type);
        descriptor.typeCode = static_cast<uint32_t>(dorvan_type_get_type(type));
        descriptor.attributes = dorvan_field_get_flags(field);
        descriptor.name = dorvan_field_get_name(field);
        descriptor.metaFlags = 0;
        descriptor.depth = depth;
        // Literal fields are compile-time constants with no storage in the instance, so there is
        // no offset to read or write.
        if (descriptor.typeClass == nullptr || (descriptor.attributes & DORVAN_FIELD_LITERAL))
            continue;
        if (IsFieldSerializable(list, klass, descriptor, common))
            steps.addField(descriptor, klass, list);
    }

    // Placed last so that, in the read pass, the callback runs once the base fields and own fields
    // have been gone through.
    if (!baseRecursion)
        steps.addCallback(klass, "OnAfterDeserialize", list);
}

// The cache was made by placement new in labelled memory, so the destructor is called by hand and
// the memory goes back under the same label.
void FreeCache(ScriptCommandCache* cache)
{
    cache->~ScriptCommandCache();
    DeleteWithLabel(cache, kMemDorvan);
}
}  // namespace

// The lists handed out by GetScriptCommands live inside this cache and are not copied, so no list
// pointer may be used after its field cache is destroyed.
ScriptFieldCache::~ScriptFieldCache()
{
    if (ScriptCommandCache* cache = commandCache.load(std::memory_order_acquire))
        FreeCache(cache);
}

namespace
{
// Without a bridge or a class the list is left as it was, with no error; running an empty list
// does nothing.
void BuildPassCommands(DorvanClass* klass, int depth, uint16_t key, ScriptFieldCommandList& list)
{
    if (gScriptSerializationBridge.Get() != nullptr && klass != nullptr)
        BuildClass(klass, depth, key, false, list);
}

// The lists run through one loop; the passes differ only in the commands their builders chose.
void RunPassCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context)
{
    ScriptCommandCursor cursor{list.commands.begin(), list.commands.begin(), list.commands.end()};
    RunNestedCommands(cursor, context);
}
}  // namespace

// depth is the depth given to klass's own fields. GetScriptCommands starts at 0; a higher value
// leaves fewer levels before the limit.
void BuildReadCommands(DorvanClass* klass, int depth, ScriptFieldCommandList& list)
{
    BuildPassCommands(klass, depth, kScriptPassRead, list);
}

void BuildWriteCommands(DorvanClass* klass, int depth, ScriptFieldCommandList& list)
{
    BuildPassCommands(klass, depth, kScriptPassWrite, list);
}

void BuildRemapCommands(DorvanClass* klass, int depth, ScriptFieldCommandList& list)
{
    BuildPassCommands(klass, depth, kScriptPassRemap, list);
}

void BuildTypeTreeCommands(DorvanClass* klass, int depth, ScriptFieldCommandList& list)
{
    BuildPassCommands(klass, depth, kScriptPassTypeTree, list);
}

void RunReadCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context)
{
    RunPassCommands(list, context);
}

void RunWriteCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context)
{
    RunPassCommands(list, context);
}

void RunRemapCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context)
{
    RunPassCommands(list, context);
}

void RunTypeTreeCommands(const ScriptFieldCommandList& list, ScriptCommandContext& context)
{
    RunPassCommands(list, context);
}

// Returns the list for one pass, building all four when the class has none yet. reported goes in
// and out: a caller's true value silences the depth message in this build, and it comes back true
// if the limit was reported. When the cache already exists, reported is left untouched. The result
// is null without a class or a bridge.
const ScriptFieldCommandList* GetScriptCommands(ScriptFieldCache* fieldCache, uint16_t key, bool& reported)
{
    if (fieldCache == nullptr || fieldCache->klass == nullptr || gScriptSerializationBridge.Get() == nullptr)
        return nullptr;
    // At most one build happens per call: after the exchange the cache is set, by this thread or
    // another, so the next turn finds it and returns.
    for (;;)
    {
        if (ScriptCommandCache* cache = fieldCache->commandCache.load(std::memory_order_acquire))
        {
            for (int i = 0; i < cache->count; ++i)
                if (cache->entries[i].key == key)
                    return &cache->entries[i].list;
            // Unlike PassCommands, an unknown key gets null here and not the remap list.
            return nullptr;
        }

        void* memory = NewWithLabel(sizeof(ScriptCommandCache), kMemDorvan, false, alignof(ScriptCommandCache), "", 0);
        ScriptCommandCache* built = new (memory) ScriptCommandCache();
        static const struct
        {
            uint16_t key;
            void (*build)(DorvanClass*, int, ScriptFieldCommandList&);
        } kPasses[] = {{kScriptPassRead, &BuildReadCommands},
                       {kScriptPassWrite, &BuildWriteCommands},
                       {kScriptPassTypeTree, &BuildTypeTreeCommands},
                       {kScriptPassRemap, &BuildRemapCommands}};
        for (const auto& pass : kPasses)
        {
            ScriptCommandCache::Entry& entry = built->entries[built->count++];
            entry.key = pass.key;
            // Each pass starts with what the earlier ones reported. If the read build logs the
            // depth limit, the write, type tree and remap builds refuse the same field silently.
            // Class arrays start with a fresh flag, so they log again in each pass.
            entry.list.reported = reported;
            pass.build(fieldCache->klass, 0, entry.list);
            reported = reported || entry.list.reported;
        }
        // Lists are never changed once published, so readers need no lock; a thread that loses the race
        // drops its own build and uses the winner's.
        ScriptCommandCache* expected = nullptr;
        if (!fieldCache->commandCache.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            FreeCache(built);
    }
}

// Runs the commands from cursor.current to cursor.end. The cursor is put in the context so that a
// class command can find the commands that follow it, and the outer cursor is put back afterwards
// because nested runs may share one context.
void RunNestedCommands(ScriptCommandCursor& cursor, ScriptCommandContext& context)
{
    ScriptCommandCursor* outer = context.cursor;
    context.cursor = &cursor;
    // context.transfer is untyped, and only the type tree pass is known to hold a TypeTreeTransfer
    // there, so the cast depends on the pass.
    TypeTreeTransfer* describing =
        context.pass == kScriptPassTypeTree ? static_cast<TypeTreeTransfer*>(context.transfer) : nullptr;
    while (cursor.current != cursor.end)
    {
        // The cursor moves on before the command runs, since TakeNestedCommands expects current to
        // stand on the first nested command. Moving it afterwards would make a class command claim
        // itself.
        const ScriptFieldCommand& command = *cursor.current++;
        // Comparing the child count before and after shows whether the command added a node.
        // Without that check, a command that adds none would give its field's former names to the
        // node of the field before it.
        const size_t nodesBefore = describing != nullptr ? describing->GetCurrentNode()->m_Children.size() : 0;
        command.execute(command, context);
        if (describing != nullptr && command.info.field != nullptr &&
            describing->GetCurrentNode()->m_Children.size() > nodesBefore)
            NameFormerFieldNames(*command.info.field, describing->GetCurrentNode()->m_Children.back());
    }
    context.cursor = outer;
}


// Claims the nested commands of the command now running and moves the outer cursor past them. In
// a, s (nestedCount 2), x, y, b, the cursor stands on x while s runs; the nested range becomes x
// and y, and the outer loop goes on at b. A class command must call this even if it has no
// instance to visit, or x and y would run against the outer object.
ScriptCommandCursor TakeNestedCommands(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    ScriptCommandCursor nested;
    nested.begin = context.cursor->current;
    nested.current = nested.begin;
    nested.end = nested.begin + command.nestedCount;
    context.cursor->current = nested.end;
    return nested;
}

// An exception in the script's constructor is logged and the object is returned all the same, with
// whatever the constructor had set. Null comes back only if the object could not be created.
DorvanObject* NewScriptObjectWithConstructor(DorvanClass* klass)
{
    DorvanObject* object = dorvan_object_new(dorvan_current_domain(), klass);
    if (object == nullptr)
        return nullptr;
    DorvanException* exception = nullptr;
    dorvan_runtime_object_init(object, &exception);
    if (exception != nullptr)
        if (const ScriptSerializationBridge* bridge = gScriptSerializationBridge.Get())
            bridge->LogException(exception, nullptr);
    return object;
}

void InvokeLoggingException(DorvanMethod* method, void* target, bool targetIsObject)
{
    DorvanException* exception = nullptr;
    dorvan_runtime_invoke(method, target, nullptr, &exception);
    // For a struct the target is a bare address inside its holder and not an object, so null is
    // passed to the log in its place.
    if (exception != nullptr)
        if (const ScriptSerializationBridge* bridge = gScriptSerializationBridge.Get())
            bridge->LogException(exception, targetIsObject ? static_cast<DorvanObject*>(target) : nullptr);
}

void InvokeCallbackCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    if (context.instance != nullptr)
        InvokeLoggingException(command.callback, context.instance, context.instanceIsObject);
}

// Gives a copy of the context aimed at the class or struct in the field, leaving the caller's
// context unchanged. The array state is cleared because it describes the holder's current array
// and means nothing to the nested fields.
ScriptCommandContext FetchNestedInstance(const ScriptFieldInfo& info, const ScriptCommandContext& context)
{
    ScriptCommandContext nested = context;
    nested.klass = info.typeClass;
    nested.arrayState = nullptr;
    void* address = context.FieldAddress(info);
    // A struct lives inside its holder, so the field's address is the instance itself and changes
    // go straight into the holder. A class field holds a pointer, which is followed below.
    if (info.valueTypeCode == DORVAN_TYPE_VALUETYPE)
    {
        nested.instanceIsObject = address == nullptr;
        nested.instance = address;
        return nested;
    }
    nested.instanceIsObject = true;
    if (address == nullptr)
    {
        // The type tree of a class without an instance: a zeroed object stands for the field's value.
        nested.instance = dorvan_object_new(dorvan_current_domain(), info.typeClass);
        return nested;
    }
    DorvanObject*& slot = *static_cast<DorvanObject**>(address);
    // An empty field is filled with a new object that is stored in the holder at once, so values
    // then written to it are seen through the field. Merely fetching the instance can therefore
    // change the holder.
    if (slot == nullptr)
        slot = NewScriptObjectWithConstructor(info.typeClass);
    nested.instance = slot;
    return nested;
}

// Prepares a walk over the array in the context's array state and returns false if there is none.
// The count is capped by the array's real length: 5 asked of an array of 3 gives 3, while a list
// with 3 items in an array of 4 stops at 3.
bool BeginClassArrayElements(ScriptClassArrayElements& elements, const ScriptFieldInfo& info,
                             const ScriptCommandContext& context, int32_t count)
{
    ScriptArrayState* state = context.arrayState;
    if (state == nullptr || state->array == nullptr)
        return false;
    elements.array = state->array;
    elements.elementClass = info.valueClass;
    elements.valueElements = dorvan_class_is_valuetype(info.valueClass);
    // Structs lie in the array side by side, so the step is their value size; classes are stored
    // as pointers.
    elements.elementSize =
        elements.valueElements ? static_cast<size_t>(dorvan_class_value_size(info.valueClass)) : sizeof(void*);
    elements.count = std::min<size_t>(static_cast<size_t>(count), dorvan_array_length(state->array));
    elements.next = 0;
    // The element context is copied from the holder once, and the steps that follow change only
    // its instance. Pass and transfer thus stay the same for each element.
    elements.element = context;
    elements.element.klass = info.valueClass;
    elements.element.arrayState = nullptr;
    return true;
}

// Moves the element context to the next element and returns false past the last. Null slots of a
// class array are filled with new objects in the array itself, as FetchNestedInstance does for
// single fields.
bool NextClassArrayElement(ScriptClassArrayElements& elements)
{
    if (elements.next >= elements.count)
        return false;
    void* address = dorvan_array_element_address(elements.array, elements.elementSize, elements.next++);
    if (elements.valueElements)
    {
        elements.element.instanceIsObject = false;
        elements.element.instance = address;
        return true;
    }
    DorvanObject*& slot = *static_cast<DorvanObject**>(address);
    if (slot == nullptr)
        slot = NewScriptObjectWithConstructor(elements.elementClass);
    elements.element.instanceIsObject = true;
    elements.element.instance = slot;
    return true;
}

void RunClassArrayElements(ScriptCommandCursor& elementCommands, const ScriptFieldInfo& info,
                           ScriptCommandContext& context, int32_t count)
{
    ScriptClassArrayElements elements;
    if (!BeginClassArrayElements(elements, info, context, count))
        return;
    while (NextClassArrayElement(elements))
    {
        // Each element replays the same commands, so the cursor must be rewound first. With 3
        // elements and 2 commands, 6 commands run; without the rewind, the second and third
        // elements would find the cursor at its end and be skipped.
        elementCommands.current = elementCommands.begin;
        RunNestedCommands(elementCommands, elements.element);
    }
}

uint32_t ScriptClassTypeCode(DorvanClass* klass)
{
    return static_cast<uint32_t>(dorvan_type_get_type(dorvan_class_get_type(klass)));
}

// A class in the global namespace gets its bare name without a separator. With "::", namespace
// Game and class Player give "Game::Player".
std::string ScriptClassName(DorvanClass* klass, const char* separator)
{
    const std::string nameSpace = dorvan_class_get_namespace(klass);
    const char* name = dorvan_class_get_name(klass);
    return nameSpace.empty() ? name : nameSpace + separator + name;
}

bool IsArrayOrList(DorvanClass* klass)
{
    if (klass == nullptr)
        return false;
    if (ScriptClassTypeCode(klass) == DORVAN_TYPE_SZARRAY)
        return true;
    // Any List<T> shares one generic definition, so comparing definitions covers every element
    // type. A class derived from List<T> does not match. The null test keeps a failed lookup from
    // matching a class that has no generic definition either.
    static DorvanClass* const listDefinition =
        dorvan_class_from_name(dorvan_get_core_library_image(), "System.Collections.Generic", "List`1");
    return listDefinition != nullptr && dorvan_class_get_generic_definition(klass) == listDefinition;
}

// Call this only for a class that IsArrayOrList accepted: whatever is not an array is taken to be
// a list, and its first generic argument is returned.
DorvanClass* GetArrayOrListElementClass(DorvanClass* klass)
{
    if (ScriptClassTypeCode(klass) == DORVAN_TYPE_SZARRAY)
        return dorvan_class_get_element_class(klass);
    return dorvan_class_get_generic_argument(klass, 0);
}

// Decides whether a class may be opened up into nested commands: it must be marked serializable,
// be possible to instantiate, and come from a script image. Core library classes are refused even
// when marked serializable, so their internals are not walked. Without a bridge the answer is
// false.
bool IsSerializableScriptClass(DorvanClass* klass)
{
    if (klass == nullptr || (dorvan_class_get_flags(klass) & DORVAN_CLASS_SERIALIZABLE) == 0 ||
        dorvan_class_is_interface(klass) || dorvan_class_is_abstract(klass))
        return false;
    DorvanImage* image = dorvan_class_get_image(klass);
    if (image == dorvan_get_core_library_image())
        return false;
    const ScriptSerializationBridge* bridge = gScriptSerializationBridge.Get();
    return bridge != nullptr && bridge->IsScriptImage(image);
}

namespace ManagedArrayField
{
namespace
{
// Offsets of a list's two private fields from the start of the list object. -1 marks a field that
// was not found, and callers then leave the list alone.
struct ListLayout
{
    int32_t itemsOffset;
    int32_t sizeOffset;
};

ListLayout GetListLayout(DorvanClass* listClass)
{
    DorvanField* items = dorvan_class_get_field_from_name(listClass, "_items");
    DorvanField* size = dorvan_class_get_field_from_name(listClass, "_size");
    return {items ? dorvan_field_get_offset(items) : -1, size ? dorvan_field_get_offset(size) : -1};
}
}  // namespace

// Reads the array and count behind a T[] or list field. newList says whether a missing list may be
// created: pass null to only look. A created list is handed back through newList and not stored in
// the field; SetArray does that once the contents are in place.
ScriptArrayState GetArray(const ScriptFieldInfo& info, const ScriptCommandContext& context, DorvanObject** newList)
{
    ScriptArrayState state;
    void* address = context.FieldAddress(info);
    if (newList != nullptr)
        *newList = nullptr;
    if (address == nullptr)
        return state;
    if (info.typeCode == DORVAN_TYPE_SZARRAY)
    {
        // A T[] field holds the array itself.
        if (DorvanArray* array = *static_cast<DorvanArray**>(address))
        {
            state.array = array;
            state.count = static_cast<int32_t>(dorvan_array_length(array));
        }
        return state;
    }
    DorvanObject* value = *static_cast<DorvanObject**>(address);
    const ListLayout layout = GetListLayout(info.typeClass);
    if (layout.itemsOffset < 0 || layout.sizeOffset < 0)
        return state;
    if (value == nullptr)
    {
        if (newList == nullptr)
            return state;
        value = NewScriptObjectWithConstructor(info.typeClass);
        *newList = value;
        if (value == nullptr)
            return state;
    }
    char* list = reinterpret_cast<char*>(value);
    state.array = *reinterpret_cast<DorvanArray**>(list + layout.itemsOffset);
    // The count is the list's size and not the length of its array, which usually has spare room:
    // after adding 3 items the array may have 4 slots, and only the first 3 count.
    state.count = *reinterpret_cast<int32_t*>(list + layout.sizeOffset);
    return state;
}

// Puts an array and count back into the field, the counterpart of GetArray. A negative count
// leaves the field as it is.
void SetArray(const ScriptFieldInfo& info, const ScriptCommandContext& context, const ScriptArrayState& state,
              DorvanObject* newList)
{
    void* address = context.FieldAddress(info);
    if (address == nullptr || state.count < 0)
        return;
    if (info.typeCode == DORVAN_TYPE_SZARRAY)
    {
        *static_cast<DorvanArray**>(address) = state.array;
        return;
    }
    DorvanObject*& slot = *static_cast<DorvanObject**>(address);
    // A list already in the field is kept and filled in place, so other references to it see the
    // new contents. newList is used only when the field is empty.
    DorvanObject* list = slot != nullptr ? slot : newList;
    const ListLayout layout = GetListLayout(info.typeClass);
    if (list == nullptr || layout.itemsOffset < 0 || layout.sizeOffset < 0)
        return;
    char* bytes = reinterpret_cast<char*>(list);
    *reinterpret_cast<DorvanArray**>(bytes + layout.itemsOffset) = state.array;
    *reinterpret_cast<int32_t*>(bytes + layout.sizeOffset) = state.count;
    // Stored last, when the list already has its array and size, so the field does not point to a
    // half-filled list.
    slot = list;
}
}  // namespace ManagedArrayField

// Instance ID 0 means no object and gives null without asking the bridge. A null fieldClass skips
// the type check and accepts whatever object was found.
DorvanObject* InstanceIDToFieldObject(int instanceID, uint32_t transferFlags, DorvanClass* fieldClass)
{
    const ScriptSerializationBridge* bridge = gScriptSerializationBridge.Get();
    if (instanceID == 0 || bridge == nullptr)
        return nullptr;
    DorvanObject* object = bridge->InstanceIDToScriptingObject(instanceID, transferFlags);
    // A field typed as a derived class cannot hold an object of an unrelated class.
    if (object != nullptr && fieldClass != nullptr &&
        !dorvan_class_is_subclass_of(dorvan_object_get_class(object), fieldClass, false))
        return nullptr;
    return object;
}
