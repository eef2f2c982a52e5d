// The value kinds of script fields: the selection rule, their sizes, and the commands of the type-tree
// and remap passes.

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldPasses.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Stream forms and type-tree shapes of the single values.
struct ValueShape
{
    const char* typeName;  // null: made from the class (references)
    int version;
    uint32_t nodeFlag;
    int leafSize;  // a leaf node's size; 0 for nodes with children
    // Makes the value command align after the node is closed. It is set for the one- and two-byte
    // kinds; a string aligns inside its own node instead.
    bool alignAfter;
};

// Indexed directly by ScriptValueKind, so the rows must keep the order of the enum. The bound is
// fixed, so a missing row would still compile and leave a zeroed shape with a null typeName.
const ValueShape kShapes[kValueKindCount] = {
    {"UInt8", 1, 0, 1, true},          {"SInt8", 1, 0, 1, true},       {"UInt16", 1, 0, 2, true},
    {"SInt16", 1, 0, 2, true},         {"int", 1, 0, 4, false},        {"unsigned int", 1, 0, 4, false},
    {"SInt64", 1, 0, 8, false},        {"UInt64", 1, 0, 8, false},     {"float", 1, 0, 4, false},
    {"double", 1, 0, 8, false},        {"string", 1, 0, 0, false},     {"Vector3f", 1, kVectorValueNodeFlag, 0, false},
    {"Vector2f", 1, kVectorValueNodeFlag, 0, false}, {"Vector4f", 1, kVectorValueNodeFlag, 0, false}, {"Rectf", 2, 0, 0, false},
    {"Quaternionf", 1, kVectorValueNodeFlag, 0, false}, {"Matrix4x4f", 1, 0, 0, false}, {"AABB", 1, 0, 0, false},
    {"ColorRGBA", 1, kVectorValueNodeFlag, 0, false}, {"ColorRGBA", 2, 0, 0, false}, {"BitField", 2, 0, 0, false},
    {nullptr, 1, 0, 0, false},  {nullptr, 2, 0, 0, false},    {nullptr, 1, 0, 0, false},
    {nullptr, 1, 0, 0, false},  {nullptr, 1, 0, 0, false},
};

// The size has to be set between BeginField and EndField, while GetCurrentNode still returns the
// new node.
void Leaf(TypeTreeTransfer& transfer, const char* name, const char* type, int size, uint32_t metaFlags = 0)
{
    transfer.BeginField(name, type, nullptr, metaFlags);
    transfer.GetCurrentNode()->m_ByteSize = size;
    transfer.EndField();
}

void FloatLeaves(TypeTreeTransfer& transfer, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        Leaf(transfer, name, "float", 4);
}

// Gives the two halves of a bounds value the type name, flag and leaves that a kValueVector3 field
// gets through DescribeValue. A change to one has to be repeated in the other.
void Vector3Node(TypeTreeTransfer& transfer, const char* name)
{
    transfer.BeginField(name, "Vector3f", nullptr, 0);
    transfer.GetCurrentNode()->m_MetaFlag |= kVectorValueNodeFlag;
    FloatLeaves(transfer, {"x", "y", "z"});
    transfer.EndField();
}

// Adds children below the node the caller has opened. Kinds that reach the default add nothing;
// DescribeValue gives those a leaf size instead.
void DescribeChildren(TypeTreeTransfer& transfer, ScriptValueKind kind)
{
    switch (kind)
    {
        case kValueString:
        {
            // The characters are a variable-size array of one-byte leaves. The alignment follows
            // it inside the string node, which is why the string's shape asks for none.
            transfer.BeginArrayField("Array", "Array", nullptr, 0x1);
            Leaf(transfer, "data", "char", 1);
            transfer.EndVariableSizeField();
            transfer.Align();
            break;
        }
        case kValueVector3: FloatLeaves(transfer, {"x", "y", "z"}); break;
        case kValueVector2: FloatLeaves(transfer, {"x", "y"}); break;
        case kValueVector4:
        case kValueQuaternion: FloatLeaves(transfer, {"x", "y", "z", "w"}); break;
        case kValueRect: FloatLeaves(transfer, {"x", "y", "width", "height"}); break;
        case kValueColor: FloatLeaves(transfer, {"r", "g", "b", "a"}); break;
        case kValueMatrix4x4:
        {
            static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
            for (const char* name : kNames)
                Leaf(transfer, name, "float", 4);
            break;
        }
        case kValueBounds:
            Vector3Node(transfer, "m_Center");
            Vector3Node(transfer, "m_Extent");
            break;
        case kValueColor32: Leaf(transfer, "rgba", "unsigned int", 4); break;
        case kValueLayerMask: Leaf(transfer, "m_Bits", "unsigned int", 4); break;
        case kValueObjectReference:
            Leaf(transfer, "m_FileID", "int", 4, 0x1);
            Leaf(transfer, "m_PathID", "int", 4, 0x1);
            break;
        case kValueAnimationCurve:
        case kValueGradient:
        case kValueRectOffset:
        case kValueGUIStyle:
            // A default value describes the type: the field's own value is not read.
            if (const ScriptEngineValueType* type = GetEngineValueType(kind))
            {
                // The engine type adds the children itself, working on a temporary that lives
                // until the end of this block. If no type is registered, the node stays without
                // children.
                TemporaryEngineValue value(*type);
                type->TransferTypeTree(value.Get(), transfer);
            }
            break;
        default: break;
    }
}

// References and engine values have to be handled before the table lookup: their rows hold a null
// typeName, and building a std::string from null is undefined behaviour.
std::string ValueTypeName(ScriptValueKind kind, DorvanClass* valueClass)
{
    if (kind == kValueObjectReference)
        return MakeObjectReferenceTypeName(valueClass);
    if (IsEngineValueKind(kind))
    {
        const ScriptEngineValueType* type = GetEngineValueType(kind);
        return type != nullptr ? type->GetTypeName() : "";
    }
    return kShapes[kind].typeName;
}

// Opens the value's node, adds its children and closes it; alignment is the caller's.
void DescribeValue(TypeTreeTransfer& transfer, ScriptValueKind kind, DorvanClass* valueClass, const char* name,
                   void* data, uint32_t metaFlags)
{
    const ValueShape& shape = kShapes[kind];
    const std::string typeName = ValueTypeName(kind, valueClass);
    transfer.BeginField(name, typeName.c_str(), data, metaFlags);
    // Or-ed in, so that bits already on the node are kept.
    transfer.GetCurrentNode()->m_MetaFlag |= shape.nodeFlag;
    // The version matters for telling types apart: two kinds share the name ColorRGBA, one with
    // four float children at version 1, the other with a single packed "rgba" child at version 2.
    transfer.SetVersion(shape.version);
    // For kValueInt the table gives 4 and the node is finished; for kValueVector3 it gives 0, so
    // x, y and z are added as children.
    if (shape.leafSize != 0)
        transfer.GetCurrentNode()->m_ByteSize = shape.leafSize;
    else
        DescribeChildren(transfer, kind);
    transfer.EndField();
}

// The kind is a template argument so that every kind has a plain function of its own to put in the
// pass's table.
template<ScriptValueKind Kind>
void TypeTreeValueCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<TypeTreeTransfer*>(context.transfer);
    DescribeValue(transfer, Kind, command.info.valueClass, command.info.name, context.FieldAddress(command.info),
                  command.info.metaFlags);
    if (kShapes[Kind].alignAfter)
        transfer.Align();
}

// Describes an array of single values as a "vector" node around an "Array" node, whose one "data"
// child stands for all elements. That child gets no address because it describes the element type,
// not a particular element.
template<ScriptValueKind Kind>
void TypeTreeElementCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<TypeTreeTransfer*>(context.transfer);
    transfer.BeginField(command.info.name, "vector", context.FieldAddress(command.info), command.info.metaFlags);
    transfer.BeginArrayField("Array", "Array", nullptr, 0);
    DescribeValue(transfer, Kind, command.info.valueClass, "data", nullptr, 0);
    transfer.EndVariableSizeField();
    // Up to two alignments apply. UInt8 elements align inside the vector and again after it, SInt8
    // and two-byte elements only after it, and other sizes add none here.
    const int size = ScriptValueSize(Kind);
    if (size == 1 && Kind != kValueSInt8)
        transfer.Align();  // byte elements: the "Array" node is aligned inside the vector
    transfer.EndField();
    if (size == 1 || size == 2)
        transfer.Align();
}

// The nested commands run between BeginField and EndField, which makes their nodes children of
// this one. They get a context made from this field, not the outer one.
void TypeTreeClassCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<TypeTreeTransfer*>(context.transfer);
    ScriptCommandCursor nested = TakeNestedCommands(command, context);
    transfer.BeginField(command.info.name, command.info.typeName, context.FieldAddress(command.info),
                        command.info.metaFlags);
    ScriptCommandContext inner = FetchNestedInstance(command.info, context);
    RunNestedCommands(nested, inner);
    transfer.EndField();
}

// Fetches the array once and hands it to the element command through a copy of the context. The
// copy matters because arrayState points at a local, which must not stay behind in the caller's
// context.
void TypeTreeArrayFieldCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    // No slot for a new list is passed, since this pass never calls SetArray;
    // RemapArrayFieldCommand does both.
    ScriptArrayState state = ManagedArrayField::GetArray(command.info, context, nullptr);
    ScriptCommandContext inner = context;
    inner.arrayState = &state;
    command.elementCommand(command, inner);
}

// The nested commands run once inside the "data" node, so the tree has a single set of element
// fields whatever the array's length, including null and empty arrays.
void TypeTreeClassArrayCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<TypeTreeTransfer*>(context.transfer);
    ScriptCommandCursor nested = TakeNestedCommands(command, context);
    transfer.BeginField(command.info.name, command.elementTypeName, context.FieldAddress(command.info),
                        command.info.metaFlags);
    transfer.BeginArrayField("Array", "Array", nullptr, 0);
    transfer.BeginField("data", "Generic Script", nullptr, 0);
    // The element's fields are described once, from no instance.
    ScriptCommandContext element = context;
    // These members are reset because the copy still carries the outer instance, class and array
    // state, none of which apply to the element's fields.
    element.instanceIsObject = true;
    element.instance = nullptr;
    element.klass = command.info.valueClass;
    element.arrayState = nullptr;
    RunNestedCommands(nested, element);
    transfer.EndField();
    transfer.EndVariableSizeField();
    transfer.EndField();
}

// Remap pass.

// A field's meta flags in force for the references below it; 0 pushes nothing.
class ScopedMetaFlags
{
public:
    // m_Pushed records the decision so that the destructor pops exactly when the constructor
    // pushed. Early returns inside the scope therefore leave the flag stack balanced.
    ScopedMetaFlags(ReferenceRemapTransfer& transfer, uint32_t flags) : m_Transfer(transfer), m_Pushed(flags != 0)
    {
        if (m_Pushed)
            m_Transfer.PushMetaFlag(flags);
    }
    ~ScopedMetaFlags()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlag();
    }
    // A copy would pop the same flag a second time.
    ScopedMetaFlags(const ScopedMetaFlags&) = delete;
    ScopedMetaFlags& operator=(const ScopedMetaFlags&) = delete;

private:
    ReferenceRemapTransfer& m_Transfer;
    bool m_Pushed;
};

// Remaps a reference by way of its instance ID: the object in the field gives the ID, the transfer
// may replace it, and the field then receives the object found for the resulting ID and the
// declared class.
void RemapObjectReferenceCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<ReferenceRemapTransfer*>(context.transfer);
    void* address = context.FieldAddress(command.info);
    if (address == nullptr)
        return;
    // A reference to the field itself, so that the assignment at the end changes the managed
    // instance and not a local.
    DorvanObject*& slot = *static_cast<DorvanObject**>(address);
    int instanceID = ScriptingWrapperGetInstanceID(slot);
    ScriptReferenceID remap{instanceID};
    transfer.TransferPPtr(remap, command.info.name, command.info.metaFlags);
    slot = InstanceIDToFieldObject(remap.GetInstanceID(), transfer.GetFlags(), command.info.valueClass);
}

// Works in three steps: all IDs are read into a native vector, each ID is transferred, and then
// all elements are written. Missing, null and empty arrays return before that.
void RemapObjectReferenceArrayCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<ReferenceRemapTransfer*>(context.transfer);
    ScriptArrayState* state = context.arrayState;
    if (state == nullptr || state->array == nullptr || state->count <= 0)
        return;
    DorvanArray* array = state->array;
    // The smaller number bounds the loops: a count of 3 with an array length of 8 handles 3
    // elements, a count of 10 with a length of 4 handles 4. The cast cannot wrap because counts of
    // 0 or less have already returned.
    const size_t count = std::min<size_t>(static_cast<size_t>(state->count), dorvan_array_length(array));
    auto** elements = static_cast<DorvanObject**>(dorvan_array_element_address(array, sizeof(void*), 0));
    std::vector<int> ids(count);
    for (size_t i = 0; i < count; ++i)
        ids[i] = ScriptingWrapperGetInstanceID(elements[i]);
    // The TransferPPtr calls below pass no flags, unlike the single-field command, so the field's
    // flags are pushed once for the whole loop.
    ScopedMetaFlags flags(transfer, command.info.metaFlags);
    for (int& id : ids)
    {
        ScriptReferenceID remap{id};
        transfer.TransferPPtr(remap);
        id = remap.GetInstanceID();
    }
    for (size_t i = 0; i < count; ++i)
        elements[i] = InstanceIDToFieldObject(ids[i], transfer.GetFlags(), command.info.valueClass);
}

// Engine values that hold references: copied out, remapped, copied back (a null field receives a new
// object holding the result) and announced to the managed object.
void RemapEngineValue(ScriptValueKind kind, const ScriptEngineValueType& type, DorvanClass* klass, DorvanObject*& slot,
                      ReferenceRemapTransfer& transfer)
{
    // The remap works on this native copy; the managed object is touched only by the copies before
    // and after it.
    TemporaryEngineValue value(type);
    // Copied out as the write pass does: a null field is read from a new object that is not stored.
    DorvanObject* source = slot;
    CopyEngineValueFromManaged(kind, klass, source, value.Get());
    type.TransferRemap(value.Get(), transfer);
    // Passing slot here, and not source, is what lets a null field receive its new object.
    CopyEngineValueToManaged(kind, klass, value.Get(), slot);
    // The slot can still be null if no object could be created, so it is tested before the
    // callback.
    if (slot != nullptr && type.InvokesAfterDeserialize())
        InvokeGUIStyleAfterDeserialize(slot);
}

// The address is read as a pointer to an object reference, because engine values are held in
// fields as managed objects.
template<ScriptValueKind Kind>
void RemapEngineValueCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<ReferenceRemapTransfer*>(context.transfer);
    const ScriptEngineValueType* type = GetEngineValueType(Kind);
    void* address = context.FieldAddress(command.info);
    if (type == nullptr || address == nullptr)
        return;
    ScopedMetaFlags flags(transfer, command.info.metaFlags);
    RemapEngineValue(Kind, *type, command.info.valueClass, *static_cast<DorvanObject**>(address), transfer);
}

// Remaps each element in place. Null elements are not skipped: like a null field, they receive a
// new object holding the result.
template<ScriptValueKind Kind>
void RemapEngineValueArrayCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<ReferenceRemapTransfer*>(context.transfer);
    const ScriptEngineValueType* type = GetEngineValueType(Kind);
    ScriptArrayState* state = context.arrayState;
    if (type == nullptr || state == nullptr || state->array == nullptr || state->count <= 0)
        return;
    DorvanArray* array = state->array;
    const size_t count = std::min<size_t>(static_cast<size_t>(state->count), dorvan_array_length(array));
    auto** elements = static_cast<DorvanObject**>(dorvan_array_element_address(array, sizeof(void*), 0));
    ScopedMetaFlags flags(transfer, command.info.metaFlags);
    for (size_t i = 0; i < count; ++i)
        RemapEngineValue(Kind, *type, command.info.valueClass, elements[i], transfer);
}

// The field's flags stay pushed while the nested commands run, so they also cover references held
// deeper inside the nested class.
void RemapClassCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<ReferenceRemapTransfer*>(context.transfer);
    ScriptCommandCursor nested = TakeNestedCommands(command, context);
    ScriptCommandContext inner = FetchNestedInstance(command.info, context);
    ScopedMetaFlags flags(transfer, command.info.metaFlags);
    RunNestedCommands(nested, inner);
}

// Surrounds the element command with the fetch and the store. Element commands change the array
// through the shared state, and the state is put back into the field only when the transfer writes
// back.
void RemapArrayFieldCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<ReferenceRemapTransfer*>(context.transfer);
    DorvanObject* newList = nullptr;
    ScriptArrayState state = ManagedArrayField::GetArray(command.info, context, &newList);
    if (state.array == nullptr)
    {
        // A null array is replaced by one of length 0, so SetArray is handed an array and not
        // null. The count of 0 leaves the element command nothing to process.
        state.array = dorvan_new_array_of_element(command.info.valueClass, 0);
        state.count = 0;
    }
    ScriptCommandContext inner = context;
    inner.arrayState = &state;
    command.elementCommand(command, inner);
    if (transfer.WritesBack())
        ManagedArrayField::SetArray(command.info, context, state, newList);
}

// Runs the nested commands over the actual elements, where the type-tree pass describes just one.
// Without an array state the count is taken as 0.
void RemapClassArrayCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    auto& transfer = *static_cast<ReferenceRemapTransfer*>(context.transfer);
    ScriptCommandCursor elements = TakeNestedCommands(command, context);
    ScopedMetaFlags flags(transfer, command.info.metaFlags);
    RunClassArrayElements(elements, command.info, context, context.arrayState ? context.arrayState->count : 0);
}

// Restricts the after hook to transfers that write back, so a transfer that merely visits
// references does not trigger it. The before hook has no such condition.
void RemapAfterHookCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    if (static_cast<ReferenceRemapTransfer*>(context.transfer)->WritesBack())
        InvokeCallbackCommand(command, context);
}

// Expands the index sequence into one function per kind, so that entry i in both tables serves
// kind i. The remaining initialisers follow the member order of ScriptPassCommands; the two nulls
// are the hooks, which this pass does not have.
template<size_t... I>
constexpr ScriptPassCommands MakeTypeTreeCommands(std::index_sequence<I...>)
{
    return ScriptPassCommands{{&TypeTreeValueCommand<static_cast<ScriptValueKind>(I)>...},
                              {&TypeTreeElementCommand<static_cast<ScriptValueKind>(I)>...},
                              &TypeTreeClassCommand,
                              &TypeTreeArrayFieldCommand,
                              &TypeTreeClassArrayCommand,
                              nullptr,
                              nullptr};
}
}  // namespace

// Gives a lower bound, not the exact size: an empty string still takes the 4 bytes of its count,
// and a longer one takes more.
int ScriptValueMinimumStreamSize(ScriptValueKind kind)
{
    // Strings start with their count; every engine value's record is at least one int32.
    if (kind == kValueString || IsEngineValueKind(kind))
        return 4;
    return ScriptValueSize(kind);
}

// Tests in a fixed order and returns at the first match: primitive type codes, known value
// classes, enums, engine value types, then object references. If nothing matches, or the class or
// bridge is missing, the default selection is returned. Only the last two groups can set
// mayHoldReference.
ScriptValueSelection SelectScriptValue(const ScriptFieldInfo& info, DorvanClass* declaringClass, uint32_t& metaFlags)
{
    ScriptValueSelection selection;
    switch (info.valueTypeCode)
    {
        // Booleans and bytes share the UInt8 kind, so the meta flag is what keeps them
        // distinguishable. No other case changes metaFlags.
        case DORVAN_TYPE_BOOLEAN: metaFlags |= kScriptBoolMetaFlag; selection.kind = kValueUInt8; return selection;
        case DORVAN_TYPE_CHAR: selection.kind = kValueUInt16; return selection;
        case DORVAN_TYPE_SBYTE: selection.kind = kValueSInt8; return selection;
        case DORVAN_TYPE_BYTE: selection.kind = kValueUInt8; return selection;
        case DORVAN_TYPE_INT16: selection.kind = kValueSInt16; return selection;
        case DORVAN_TYPE_UINT16: selection.kind = kValueUInt16; return selection;
        case DORVAN_TYPE_INT32: selection.kind = kValueInt; return selection;
        case DORVAN_TYPE_UINT32: selection.kind = kValueUInt; return selection;
        case DORVAN_TYPE_INT64: selection.kind = kValueSInt64; return selection;
        case DORVAN_TYPE_UINT64: selection.kind = kValueUInt64; return selection;
        case DORVAN_TYPE_SINGLE: selection.kind = kValueFloat; return selection;
        case DORVAN_TYPE_DOUBLE: selection.kind = kValueDouble; return selection;
        case DORVAN_TYPE_STRING: selection.kind = kValueString; return selection;
        default: break;
    }
    DorvanClass* klass = info.valueClass;
    const ScriptSerializationBridge* bridge = gScriptSerializationBridge.Get();
    if (klass == nullptr || bridge == nullptr)
        return selection;
    const ScriptFieldClasses& common = bridge->GetCommonClasses();
    // Matched by class identity, so a script's own struct with the same layout as a vector is not
    // taken for one.
    const std::pair<DorvanClass*, ScriptValueKind> engineValues[] = {
        {common.vector3, kValueVector3},       {common.vector2, kValueVector2}, {common.vector4, kValueVector4},
        {common.rect, kValueRect},             {common.quaternion, kValueQuaternion},
        {common.matrix4x4, kValueMatrix4x4},   {common.bounds, kValueBounds}, {common.color, kValueColor},
        {common.color32, kValueColor32},       {common.layerMask, kValueLayerMask},
    };
    for (const auto& [valueClass, kind] : engineValues)
        if (valueClass != nullptr && klass == valueClass)
        {
            selection.kind = kind;
            return selection;
        }
    // An enum is handled as its base type, and only int and byte bases are accepted. An enum based
    // on short, for example, is reported with its field and class names, and the selection keeps
    // its default.
    if (dorvan_class_is_enum(klass))
    {
        DorvanClass* base = dorvan_class_enum_basetype(klass);
        const uint32_t baseCode = base != nullptr ? ScriptClassTypeCode(base) : 0;
        if (baseCode == DORVAN_TYPE_INT32)
            selection.kind = kValueInt;
        else if (baseCode == DORVAN_TYPE_BYTE)
            selection.kind = kValueUInt8;
        else
        {
            char* enumName = dorvan_type_get_name(dorvan_class_get_type(klass));
            const std::string message = std::string("Unsupported enum type '") + enumName + "' used for field '" +
                                        info.name + "' in class '" + dorvan_class_get_name(declaringClass) + "'";
            // This name is an allocation the caller must free, and it can go only after the
            // message has copied it. The class name above is borrowed and is not freed.
            dorvan_free_memory(enumName);
            ReportError(message.c_str(), 190);
        }
        return selection;
    }
    const std::pair<const ScriptEngineType*, ScriptValueKind> engineTypes[] = {
        {&common.animationCurve, kValueAnimationCurve},
        {&common.gradient, kValueGradient},
        {&common.rectOffset, kValueRectOffset},
        {&common.guiStyle, kValueGUIStyle},
    };
    // The class alone is not enough: without the native value type there would be nothing to copy
    // or describe the value with, so such an entry is passed over.
    for (const auto& [engineType, kind] : engineTypes)
        if (engineType->klass != nullptr && engineType->value != nullptr && klass == engineType->klass)
        {
            selection.kind = kind;
            selection.mayHoldReference = engineType->value->HoldsReferences();
            return selection;
        }
    // Comes last so that engine value types have already been picked out. The field must have the
    // plain class type code and derive from the engine's object class.
    if (info.valueTypeCode == DORVAN_TYPE_CLASS && dorvan_class_is_subclass_of(klass, common.engineObject, false))
    {
        selection.kind = kValueObjectReference;
        selection.mayHoldReference = true;
    }
    return selection;
}

// Null means that the bridge is not installed, the kind is not an engine value, or the bridge
// supplies no type for it. Callers have to test the result.
const ScriptEngineValueType* GetEngineValueType(ScriptValueKind kind)
{
    const ScriptSerializationBridge* bridge = gScriptSerializationBridge.Get();
    if (bridge == nullptr)
        return nullptr;
    const ScriptFieldClasses& common = bridge->GetCommonClasses();
    switch (kind)
    {
        case kValueAnimationCurve: return common.animationCurve.value;
        case kValueGradient: return common.gradient.value;
        case kValueRectOffset: return common.rectOffset.value;
        case kValueGUIStyle: return common.guiStyle.value;
        default: return nullptr;
    }
}

// The new object is stored in the slot itself. A caller whose field must stay null passes a local
// copy of the reference, as RemapEngineValue does. Callers still test the result for null.
DorvanObject* GetOrCreateEngineValueObject(DorvanObject*& slot, DorvanClass* klass)
{
    if (slot == nullptr)
        slot = NewScriptObjectWithConstructor(klass);
    return slot;
}

namespace
{
// Reading from a null slot creates an object first, so native receives the values its constructor
// set. If the type or the object is missing, native keeps its previous contents.
void CopyFromManagedOfKind(ScriptValueKind kind, DorvanClass* klass, DorvanObject*& slot, void* native)
{
    const ScriptEngineValueType* type = GetEngineValueType(kind);
    DorvanObject* object = GetOrCreateEngineValueObject(slot, klass);
    if (type != nullptr && object != nullptr)
        type->CopyFromManaged(object, native);
}

// A null slot is filled with a new object before the copy; an existing object is updated in place,
// so other references to it see the change.
void CopyToManagedOfKind(ScriptValueKind kind, DorvanClass* klass, const void* native, DorvanObject*& slot)
{
    const ScriptEngineValueType* type = GetEngineValueType(kind);
    DorvanObject* object = GetOrCreateEngineValueObject(slot, klass);
    if (type != nullptr && object != nullptr)
        type->CopyToManaged(native, object);
}
}  // namespace

// This wrapper and the seven after it fix the kind for callers that know it in advance. Callers
// with a kind known only at run time reach them through kEngineValueCopies.
void CopyAnimationCurveFromManaged(DorvanClass* klass, DorvanObject*& slot, void* native)
{
    CopyFromManagedOfKind(kValueAnimationCurve, klass, slot, native);
}

void CopyGradientFromManaged(DorvanClass* klass, DorvanObject*& slot, void* native)
{
    CopyFromManagedOfKind(kValueGradient, klass, slot, native);
}

void CopyRectOffsetFromManaged(DorvanClass* klass, DorvanObject*& slot, void* native)
{
    CopyFromManagedOfKind(kValueRectOffset, klass, slot, native);
}

void CopyGUIStyleFromManaged(DorvanClass* klass, DorvanObject*& slot, void* native)
{
    CopyFromManagedOfKind(kValueGUIStyle, klass, slot, native);
}

void CopyAnimationCurveToManaged(DorvanClass* klass, const void* native, DorvanObject*& slot)
{
    CopyToManagedOfKind(kValueAnimationCurve, klass, native, slot);
}

void CopyGradientToManaged(DorvanClass* klass, const void* native, DorvanObject*& slot)
{
    CopyToManagedOfKind(kValueGradient, klass, native, slot);
}

void CopyRectOffsetToManaged(DorvanClass* klass, const void* native, DorvanObject*& slot)
{
    CopyToManagedOfKind(kValueRectOffset, klass, native, slot);
}

void CopyGUIStyleToManaged(DorvanClass* klass, const void* native, DorvanObject*& slot)
{
    CopyToManagedOfKind(kValueGUIStyle, klass, native, slot);
}

namespace
{
// Both directions take the slot by reference, since either may have to create the object.
struct EngineValueCopies
{
    void (*fromManaged)(DorvanClass* klass, DorvanObject*& slot, void* native);
    void (*toManaged)(DorvanClass* klass, const void* native, DorvanObject*& slot);
};

// In the order of the engine value kinds.
constexpr EngineValueCopies kEngineValueCopies[] = {
    {&CopyAnimationCurveFromManaged, &CopyAnimationCurveToManaged},
    {&CopyGradientFromManaged, &CopyGradientToManaged},
    {&CopyRectOffsetFromManaged, &CopyRectOffsetToManaged},
    {&CopyGUIStyleFromManaged, &CopyGUIStyleToManaged},
};
// Catches a missing or extra row but not a wrong order. The lookups subtract kValueAnimationCurve
// from the kind, so GUIStyle must be at index 3.
static_assert(std::size(kEngineValueCopies) == kValueGUIStyle - kValueAnimationCurve + 1, "one entry per engine value kind");
}  // namespace

// The check keeps the table index in range; for any other kind nothing is copied and native is
// left as it was.
void CopyEngineValueFromManaged(ScriptValueKind kind, DorvanClass* klass, DorvanObject*& slot, void* native)
{
    if (IsEngineValueKind(kind))
        kEngineValueCopies[kind - kValueAnimationCurve].fromManaged(klass, slot, native);
}

void CopyEngineValueToManaged(ScriptValueKind kind, DorvanClass* klass, const void* native, DorvanObject*& slot)
{
    if (IsEngineValueKind(kind))
        kEngineValueCopies[kind - kValueAnimationCurve].toManaged(klass, native, slot);
}

// A class named Sample gives "PPtr<$Sample>".
std::string MakeObjectReferenceTypeName(DorvanClass* klass)
{
    return std::string("PPtr<$") + dorvan_class_get_name(klass) + ">";
}

// Each lookup covers only the methods a class declares itself, so the loop climbs from the
// object's own class through its parents. It stops at the first match, so a base class's version
// is not called as well.
void InvokeGUIStyleAfterDeserialize(DorvanObject* object)
{
    for (DorvanClass* klass = dorvan_object_get_class(object); klass != nullptr; klass = dorvan_class_get_parent(klass))
        if (DorvanMethod* method = dorvan_class_get_method_from_name_flags(
                klass, "InternalOnAfterDeserialize", 0, DORVAN_SEARCH_INSTANCE_ONLY | DORVAN_SEARCH_DECLARED_ONLY))
        {
            InvokeLoggingException(method, object, true);
            return;
        }
}

// The table is built on the first call and shared by all later ones, so the returned reference
// stays valid.
const ScriptPassCommands& GetTypeTreePassCommands()
{
    static const ScriptPassCommands commands =
        MakeTypeTreeCommands(std::make_index_sequence<kValueKindCount>());
    return commands;
}

const ScriptPassCommands& GetRemapPassCommands()
{
    static const ScriptPassCommands commands = [] {
        // Value-initialised, so a kind without an entry below keeps a null command. Among the
        // value kinds, only object references and GUI styles get one here.
        ScriptPassCommands table{};
        table.value[kValueObjectReference] = &RemapObjectReferenceCommand;
        table.element[kValueObjectReference] = &RemapObjectReferenceArrayCommand;
        table.value[kValueGUIStyle] = &RemapEngineValueCommand<kValueGUIStyle>;
        table.element[kValueGUIStyle] = &RemapEngineValueArrayCommand<kValueGUIStyle>;
        table.classCommand = &RemapClassCommand;
        table.arrayCommand = &RemapArrayFieldCommand;
        table.classArrayCommand = &RemapClassArrayCommand;
        table.beforeHook = &InvokeCallbackCommand;
        table.afterHook = &RemapAfterHookCommand;
        return table;
    }();
    return commands;
}
