// The commands of the read and write passes: the bytes of each value kind, arrays and lists (reused when
// the length read matches, replaced otherwise), nested classes and arrays of classes.

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldPasses.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace
{
bool IsFixedSize(ScriptValueKind kind)
{
    return kind != kValueString && kind != kValueObjectReference && kind != kValueMatrix4x4 && !IsEngineValueKind(kind);
}

bool NeedsAlign(ScriptValueKind kind)
{
    return ScriptValueSize(kind) <= 2;
}

BlockCachedReader& Reader(ScriptCommandContext& context)
{
    return static_cast<BinaryReadTransfer*>(context.transfer)->GetCachedReader();
}

BlockCachedWriter& Writer(ScriptCommandContext& context)
{
    return static_cast<BinaryWriteTransfer*>(context.transfer)->GetCachedWriter();
}

uint32_t Flags(ScriptCommandContext& context)
{
    // Both binary transfers keep the flags word in the same base; reading it through either is exact.
    return static_cast<BinaryReadTransfer*>(context.transfer)->GetFlags();
}

// A count from the stream, 0 when count x minimumElementSize bytes cannot follow (reported as corruption).
int32_t ReadCount(BlockCachedReader& reader, uint64_t minimumElementSize)
{
    int32_t count = 0;
    reader.Read(&count, sizeof(count));
    return reader.ValidateElementCount(count, minimumElementSize) ? count : 0;
}

// Elements that take no stream bytes (a class without stored fields) cannot be bounded by the bytes left;
// their count is bounded by this many instead, beyond which it is bounded as one byte each.
constexpr int32_t kMaxElementsWithoutBytes = 1 << 20;

// The fewest stream bytes one element of a class array takes: the least form of each of its commands,
// a nested class's commands once, an inner array by its count alone.
uint64_t MinimumElementStreamSize(const ScriptCommandCursor& elements)
{
    const ScriptPassCommands& pass = GetReadPassCommands();
    uint64_t bytes = 0;
    for (const ScriptFieldCommand* command = elements.begin; command < elements.end; ++command)
    {
        if (command->execute == pass.arrayCommand)
        {
            bytes += sizeof(int32_t);
            if (command->elementCommand == pass.classArrayCommand)
                command += command->nestedCount;
            continue;
        }
        for (int kind = 0; kind < kValueKindCount; ++kind)
            if (command->execute == pass.value[kind])
            {
                bytes += ScriptValueMinimumStreamSize(static_cast<ScriptValueKind>(kind));
                break;
            }
    }
    return bytes;
}

int32_t ReadClassArrayCount(BlockCachedReader& reader, const ScriptCommandCursor& elements)
{
    const uint64_t minimum = MinimumElementStreamSize(elements);
    if (minimum != 0)
        return ReadCount(reader, minimum);
    int32_t count = 0;
    reader.Read(&count, sizeof(count));
    if (count >= 0 && count <= kMaxElementsWithoutBytes)
        return count;
    return reader.ValidateElementCount(count, 1) ? count : 0;
}

void WriteCount(BlockCachedWriter& writer, int32_t count)
{
    writer.Write(&count, sizeof(count));
}

// Values one at a time, at the address of the field or element.

void ReadMatrix(BlockCachedReader& reader, void* address)
{
    // The stream holds rows, memory holds columns.
    float values[16];
    reader.Read(values, sizeof(values));
    float* matrix = static_cast<float*>(address);
    for (int k = 0; k < 16; ++k)
        matrix[(k % 4) * 4 + k / 4] = values[k];
}

void WriteMatrix(BlockCachedWriter& writer, const void* address)
{
    const float* matrix = static_cast<const float*>(address);
    float values[16];
    for (int k = 0; k < 16; ++k)
        values[k] = matrix[(k % 4) * 4 + k / 4];
    writer.Write(values, sizeof(values));
}

void ReadString(BlockCachedReader& reader, void* address)
{
    const int32_t length = ReadCount(reader, 1);
    std::string bytes(static_cast<size_t>(length), '\0');
    reader.Read(bytes.data(), bytes.size());
    reader.Align();
    // The text ends at the first zero byte.
    bytes.resize(std::strlen(bytes.c_str()));
    *static_cast<DorvanString**>(address) = dorvan_string_new_len(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The engine string becomes the managed string's UTF-8 text, which ends at its first zero byte; empty for
// null.
void ManagedStringToEngineString(DorvanString* managed, std::string& engine)
{
    char* text = dorvan_string_to_utf8(managed);
    engine.assign(text != nullptr ? text : "");
    dorvan_free_memory(text);
}

void WriteString(BlockCachedWriter& writer, const void* address)
{
    std::string text;
    ManagedStringToEngineString(*static_cast<DorvanString* const*>(address), text);
    WriteCount(writer, static_cast<int32_t>(text.size()));
    if (!text.empty())
        writer.Write(text.data(), text.size());
    writer.Align();
}

void ReadReference(ScriptCommandContext& context, DorvanClass* valueClass, void* address)
{
    BlockCachedReader& reader = Reader(context);
    SerializedPPtr stored;
    reader.Read(&stored.fileID, sizeof(stored.fileID));
    reader.Read(&stored.pathID, sizeof(stored.pathID));
    const uint32_t flags = Flags(context);
    const int instanceID = SerializedPPtrToInstanceID(stored, (flags & TransferFlags::FileReferences) != 0);
    *static_cast<DorvanObject**>(address) = InstanceIDToFieldObject(instanceID, flags, valueClass);
}

void WriteReference(ScriptCommandContext& context, const void* address)
{
    const int instanceID = ScriptingWrapperGetInstanceID(*static_cast<DorvanObject* const*>(address));
    const SerializedPPtr stored =
        InstanceIDToSerializedPPtr(instanceID, (Flags(context) & TransferFlags::FileReferences) != 0);
    BlockCachedWriter& writer = Writer(context);
    writer.Write(&stored.fileID, sizeof(stored.fileID));
    writer.Write(&stored.pathID, sizeof(stored.pathID));
}

void ReadEngineValue(ScriptValueKind kind, ScriptCommandContext& context, DorvanClass* valueClass, void* address)
{
    const ScriptEngineValueType* type = GetEngineValueType(kind);
    if (type == nullptr)
        return;
    TemporaryEngineValue value(*type);
    type->TransferRead(value.Get(), *static_cast<BinaryReadTransfer*>(context.transfer));
    DorvanObject*& slot = *static_cast<DorvanObject**>(address);
    CopyEngineValueToManaged(kind, valueClass, value.Get(), slot);
    if (slot != nullptr && type->InvokesAfterDeserialize())
        InvokeGUIStyleAfterDeserialize(slot);
}

// A null field is written as a new default object would be; a null element as the default native value.
void WriteEngineValue(ScriptValueKind kind, ScriptCommandContext& context, DorvanClass* valueClass,
                      const void* address, bool isElement)
{
    const ScriptEngineValueType* type = GetEngineValueType(kind);
    if (type == nullptr)
        return;
    TemporaryEngineValue value(*type);
    // A copy of the field: the new object a null field is read from is not stored.
    DorvanObject* object = *static_cast<DorvanObject* const*>(address);
    if (object != nullptr || !isElement)
        CopyEngineValueFromManaged(kind, valueClass, object, value.Get());
    type->TransferWrite(value.Get(), *static_cast<BinaryWriteTransfer*>(context.transfer));
}

// A compile-time size lets the block reader's copy of a single value inline.
template<ScriptValueKind Kind>
constexpr size_t kSize = static_cast<size_t>(ScriptValueSize(Kind));

template<ScriptValueKind Kind>
void ReadOne(ScriptCommandContext& context, DorvanClass* valueClass, void* address)
{
    if constexpr (Kind == kValueString)
        ReadString(Reader(context), address);
    else if constexpr (Kind == kValueObjectReference)
        ReadReference(context, valueClass, address);
    else if constexpr (Kind == kValueMatrix4x4)
        ReadMatrix(Reader(context), address);
    else if constexpr (IsEngineValueKind(Kind))
        ReadEngineValue(Kind, context, valueClass, address);
    else
        Reader(context).Read(address, kSize<Kind>);
}

template<ScriptValueKind Kind>
void WriteOne(ScriptCommandContext& context, DorvanClass* valueClass, const void* address, bool isElement)
{
    if constexpr (Kind == kValueString)
        WriteString(Writer(context), address);
    else if constexpr (Kind == kValueObjectReference)
        WriteReference(context, address);
    else if constexpr (Kind == kValueMatrix4x4)
        WriteMatrix(Writer(context), address);
    else if constexpr (IsEngineValueKind(Kind))
        WriteEngineValue(Kind, context, valueClass, address, isElement);
    else
        Writer(context).Write(address, kSize<Kind>);
}

template<ScriptValueKind Kind>
void ReadValueCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    void* address = context.FieldAddress(command.info);
    if (address == nullptr)
        return;
    ReadOne<Kind>(context, command.info.valueClass, address);
    if (NeedsAlign(Kind))
        Reader(context).Align();
}

template<ScriptValueKind Kind>
void WriteValueCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    void* address = context.FieldAddress(command.info);
    if (address == nullptr)
        return;
    WriteOne<Kind>(context, command.info.valueClass, address, false);
    if (NeedsAlign(Kind))
        Writer(context).Align();
}

// Replaces the state's array by a new one of the element class when its length is not count; arrays of
// values are resized by it as well.
void ResizeClassArray(ScriptArrayState& state, DorvanClass* elementClass, int32_t count)
{
    const bool reusable = state.count == count && (count == 0 || (state.array != nullptr &&
                                                                  dorvan_array_length(state.array) >= static_cast<size_t>(count)));
    if (reusable)
        return;
    state.array = dorvan_new_array_of_element(elementClass, static_cast<size_t>(count));
    state.count = count;
}

template<ScriptValueKind Kind>
void ReadElementsCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    ScriptArrayState& state = *context.arrayState;
    BlockCachedReader& reader = Reader(context);
    const int32_t count = ReadCount(reader, ScriptValueMinimumStreamSize(Kind));
    ResizeClassArray(state, command.info.valueClass, count);
    if (count > 0)
    {
        const size_t size = ScriptValueSize(Kind);
        if (IsFixedSize(Kind))
            reader.Read(dorvan_array_element_address(state.array, size, 0), size * static_cast<size_t>(count));
        else
            for (int32_t i = 0; i < count; ++i)
                ReadOne<Kind>(context, command.info.valueClass,
                              dorvan_array_element_address(state.array, size, static_cast<size_t>(i)));
    }
    if (NeedsAlign(Kind))
        reader.Align();
}

template<ScriptValueKind Kind>
void WriteElementsCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    ScriptArrayState& state = *context.arrayState;
    BlockCachedWriter& writer = Writer(context);
    DorvanArray* array = state.array;
    // A list's size never exceeds its item array; clamp anyway so that a damaged list cannot overrun.
    const int32_t count =
        array == nullptr ? 0 : std::min<int32_t>(state.count, static_cast<int32_t>(dorvan_array_length(array)));
    WriteCount(writer, count);
    const size_t size = ScriptValueSize(Kind);
    if (count > 0)
    {
        if (IsFixedSize(Kind))
            writer.Write(dorvan_array_element_address(array, size, 0), size * static_cast<size_t>(count));
        else
            for (int32_t i = 0; i < count; ++i)
                WriteOne<Kind>(context, command.info.valueClass,
                               dorvan_array_element_address(array, size, static_cast<size_t>(i)), true);
    }
    if (NeedsAlign(Kind))
        writer.Align();
}

void ReadArrayFieldCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    DorvanObject* newList = nullptr;
    ScriptArrayState state = ManagedArrayField::GetArray(command.info, context, &newList);
    ScriptCommandContext inner = context;
    inner.arrayState = &state;
    command.elementCommand(command, inner);
    if (state.count != -1)
        ManagedArrayField::SetArray(command.info, context, state, newList);
}

void WriteArrayFieldCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    ScriptArrayState state = ManagedArrayField::GetArray(command.info, context, nullptr);
    if (state.count == -1)
    {
        // Written as an empty array; the field keeps holding nothing.
        state.array = dorvan_new_array_of_element(command.info.valueClass, 0);
        state.count = 0;
    }
    ScriptCommandContext inner = context;
    inner.arrayState = &state;
    command.elementCommand(command, inner);
}

// Read and write run a nested class's commands alike: against the instance FetchNestedInstance gives.
void RunNestedClassCommands(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    ScriptCommandCursor nested = TakeNestedCommands(command, context);
    ScriptCommandContext inner = FetchNestedInstance(command.info, context);
    RunNestedCommands(nested, inner);
}

void ReadClassCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    RunNestedClassCommands(command, context);
}

void WriteClassCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    RunNestedClassCommands(command, context);
}

// The stored count, then the element commands against each element of the resized array.
void ReadClassArrayElements(ScriptCommandCursor& elements, const ScriptFieldCommand& command,
                            ScriptCommandContext& context)
{
    ScriptArrayState& state = *context.arrayState;
    const int32_t count = ReadClassArrayCount(Reader(context), elements);
    ResizeClassArray(state, command.info.valueClass, count);
    RunClassArrayElements(elements, command.info, context, count);
}

// The state's count, then the element commands against each element.
void WriteClassArrayElements(ScriptCommandCursor& elements, const ScriptFieldCommand& command,
                             ScriptCommandContext& context)
{
    ScriptArrayState& state = *context.arrayState;
    DorvanArray* array = state.array;
    const int32_t count =
        array == nullptr ? 0 : std::min<int32_t>(state.count, static_cast<int32_t>(dorvan_array_length(array)));
    WriteCount(Writer(context), count);
    RunClassArrayElements(elements, command.info, context, count);
}

void ReadClassArrayCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    ScriptCommandCursor elements = TakeNestedCommands(command, context);
    ReadClassArrayElements(elements, command, context);
}

void WriteClassArrayCommand(const ScriptFieldCommand& command, ScriptCommandContext& context)
{
    ScriptCommandCursor elements = TakeNestedCommands(command, context);
    WriteClassArrayElements(elements, command, context);
}

template<size_t... I>
ScriptPassCommands MakeReadCommands(std::index_sequence<I...>)
{
    return ScriptPassCommands{{&ReadValueCommand<static_cast<ScriptValueKind>(I)>...},
                              {&ReadElementsCommand<static_cast<ScriptValueKind>(I)>...},
                              &ReadClassCommand,
                              &ReadArrayFieldCommand,
                              &ReadClassArrayCommand,
                              nullptr,
                              &InvokeCallbackCommand};
}

template<size_t... I>
ScriptPassCommands MakeWriteCommands(std::index_sequence<I...>)
{
    return ScriptPassCommands{{&WriteValueCommand<static_cast<ScriptValueKind>(I)>...},
                              {&WriteElementsCommand<static_cast<ScriptValueKind>(I)>...},
                              &WriteClassCommand,
                              &WriteArrayFieldCommand,
                              &WriteClassArrayCommand,
                              &InvokeCallbackCommand,
                              nullptr};
}
}  // namespace

const ScriptPassCommands& GetReadPassCommands()
{
    static const ScriptPassCommands commands = MakeReadCommands(std::make_index_sequence<kValueKindCount>());
    return commands;
}

const ScriptPassCommands& GetWritePassCommands()
{
    static const ScriptPassCommands commands = MakeWriteCommands(std::make_index_sequence<kValueKindCount>());
    return commands;
}
