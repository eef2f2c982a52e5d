/*
 * Builds, changes and reads the tree of message values. A node pairs a kind with a boxed value, a
 * string or a MessageTable; the changing methods, apart from Set, turn a node into a table on
 * demand through EnsureTable, and the readers check the kind before they cast the value. The table
 * keeps keys and nodes in parallel arrays and answers index lookups without a scan until m_Sparse
 * is set. Appended elements take their keys from BoxIndex, which shares one process-wide set of
 * boxes.
 */
#include "Scripts/Network/Wire/MessageNode.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"

#include <cmath>
#include <mutex>

namespace GameNet
{
using dorvan::Array;
using dorvan::Class;
using dorvan::Object;
using dorvan::String;

namespace
{
constexpr int32_t kCachedIndexes = 1024;
Array<Object*>* gIndexBoxes;  // registered with MessageTable

// Null reports kTypeClass, so callers can switch on or compare the code without a null test of
// their own; null then falls into their default branch.
dorvan::TypeCode CodeOf(const Object* value)
{
    return value ? value->GetClass()->typeCode : dorvan::kTypeClass;
}

// Int64.Parse's accepted form: blanks around an optional sign and decimal digits.
bool ParseInt64(std::u16string_view text, int64_t& result)
{
    size_t i = 0, end = text.size();
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < end && blank(text[i]))
        ++i;
    while (end > i && blank(text[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Text that is empty, all blanks or only a sign is refused here, before the loop could accept
    // it as 0.
    if (i == end)
        return false;
    uint64_t magnitude = 0;
    // The negative range reaches one further than the positive: 9223372036854775808 is accepted
    // with a minus sign and raises without one.
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    for (; i < end; ++i)
    {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        uint64_t digit = text[i] - u'0';
        // Tests before multiplying, so magnitude never passes limit. For a positive number with
        // magnitude 922337203685477580, digit 7 gives (limit - 7) / 10 = 922337203685477580 and
        // passes; digit 8 gives 922337203685477579 and raises.
        if (magnitude > (limit - digit) / 10)
            dorvan::Raise<dorvan::OverflowException>("Value was either too large or too small for an Int64.");
        magnitude = magnitude * 10 + digit;
    }
    // Negating as unsigned also covers a magnitude of 2^63, which has no positive int64_t form to
    // negate.
    result = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

int64_t RoundToInt64(double value)
{
    // The range test is written negated so that NaN, for which both comparisons are false, raises
    // too instead of reaching the cast.
    if (!(value > -9223372036854775809.0 && value < 9223372036854775808.0))
        dorvan::Raise<dorvan::OverflowException>("Value was either too large or too small for an Int64.");
    return static_cast<int64_t>(std::nearbyint(value));  // to nearest, ties to even
}
}  // namespace

// Indexes 0 to 1023 return the same box on each call, so one box may be a key in many tables and
// its content must not be changed. Others get a new box per call.
Object* BoxIndex(int32_t index)
{
    if (index < 0 || index >= kCachedIndexes)
        return dorvan::BoxValue<int32_t>(index);
    static std::once_flag once;
    std::call_once(once, [] {
        MessageTable::StaticClass();  // registers the static before it holds anything
        Array<Object*>* boxes = dorvan::NewArrayOf<Object*>(kCachedIndexes);
        for (int32_t i = 0; i < kCachedIndexes; ++i)
            boxes->Data()[i] = dorvan::BoxValue<int32_t>(i);
        gIndexBoxes = boxes;
    });
    return gIndexBoxes->Data()[index];
}

// ---- MessageNode

MessageNode* MessageNode::New()
{
    MessageNode* node = dorvan::New<MessageNode>();
    node->m_Kind = kMessageNone;
    return node;
}

// Sets the kind from the run-time type alone. A MessageNode passed here would be stored as an
// opaque value of kind none, which is why Add and AppendValue test for a node first.
void MessageNode::CtorValue(Object* value)
{
    m_Kind = kMessageNone;
    m_Value = value;
    switch (CodeOf(value))
    {
        case dorvan::kTypeInt64:
            m_Kind = kMessageInt64;
            break;
        case dorvan::kTypeInt32:
            m_Kind = kMessageInt32;
            break;
        case dorvan::kTypeBoolean:
            m_Kind = kMessageBoolean;
            break;
        case dorvan::kTypeString:
            m_Kind = kMessageString;
            break;
        default:
            break;
    }
}

MessageNode* MessageNode::FromValue(Object* value)
{
    MessageNode* node = dorvan::New<MessageNode>();
    node->CtorValue(value);
    return node;
}

namespace
{
// Keeps kind and boxed type in step: AsInteger, AsLong and AsBool unbox by the kind without
// looking at the box's class, so a mismatched pair would be misread.
template <typename T>
MessageNode* NewScalar(MessageKind kind, T value)
{
    MessageNode* node = dorvan::New<MessageNode>();
    node->m_Kind = kind;
    node->m_Value = dorvan::BoxValue<T>(value);
    return node;
}

// The unboxed scalar of a node whose kind says what its value holds.
template <typename T>
T Scalar(dorvan::Object* value)
{
    return *static_cast<T*>(dorvan::Unbox(value));
}
}  // namespace

MessageNode* MessageNode::FromInt32(int32_t value)
{
    return NewScalar<int32_t>(kMessageInt32, value);
}

MessageNode* MessageNode::FromInt64(int64_t value)
{
    return NewScalar<int64_t>(kMessageInt64, value);
}

MessageNode* MessageNode::FromBool(bool value)
{
    return NewScalar<bool>(kMessageBoolean, value);
}

MessageNode* MessageNode::FromString(String* value)
{
    MessageNode* node = dorvan::New<MessageNode>();
    // A null string becomes kind none, so kind string implies a non-null value, which AsLong
    // relies on when it views the text.
    node->m_Kind = value ? kMessageString : kMessageNone;
    node->m_Value = value;
    return node;
}

MessageNode* MessageNode::FromUtf8(std::string_view value)
{
    return FromString(dorvan::NewStringUtf8(value));
}

MessageNode* MessageNode::NewTable()
{
    MessageNode* node = dorvan::New<MessageNode>();
    node->EnsureTable();
    return node;
}

// The node becomes a table only with its first child, so an empty array gives kind none here,
// unlike NewTable.
MessageNode* MessageNode::FromArray(int32_t mode, Array<Object*>* items)
{
    MessageNode* node = New();
    if (!items || (mode != 0 && mode != 1))
        return node;
    const int32_t length = static_cast<int32_t>(items->Length());
    if (mode == 0)
    {
        for (int32_t i = 0; i < length; ++i)
            node->AppendValue(items->Data()[i]);
        return node;
    }
    // With 5 items, the pairs (0, 1) and (2, 3) are added and item 4 is left for the odd-length
    // raise. A null value raises earlier, in Add.
    for (int32_t i = 0; i + 1 < length; i += 2)
        node->Add(items->Data()[i], items->Data()[i + 1]);
    if (length % 2 != 0)
        dorvan::Raise<dorvan::ArgumentException>("The key/value array has a key without a value.");
    return node;
}

// Turning a scalar node into a table drops its old value. A node that is already a table keeps its
// children.
MessageTable* MessageNode::EnsureTable()
{
    if (m_Kind != kMessageTable)
    {
        m_Kind = kMessageTable;
        m_Value = MessageTable::New();
    }
    return static_cast<MessageTable*>(m_Value);
}

void MessageNode::Add(Object* key, Object* value)
{
    if (!value)
        dorvan::RaiseArgumentNull("value");
    MessageNode* child = dorvan::As<MessageNode>(value);
    // The child node is linked, not copied, so later changes to it show in this tree as well.
    SetChild(key, child ? child : FromValue(value));
}

void MessageNode::SetChild(Object* key, MessageNode* node)
{
    // Checked before EnsureTable, so a null key leaves a scalar node as it was.
    if (!key)
        dorvan::RaiseArgumentNull("key");
    EnsureTable()->Set(key, node);
}

void MessageNode::Append(MessageNode* node)
{
    EnsureTable()->AppendIndexed(node);
}

void MessageNode::AppendValue(Object* value)
{
    // Unlike Add, a null value is accepted: FromValue wraps it in a node of kind none, which keeps
    // later elements at their index.
    MessageNode* child = dorvan::As<MessageNode>(value);
    Append(child ? child : FromValue(value));
}

void MessageNode::Set(Object* key, MessageNode* node)
{
    if (m_Kind == kMessageTable)
        SetChild(key, node);
}

// Skips the duplicate search. A key that is in fact taken would get a second entry, counted and
// dumped but not found by key, since lookups return the first match.
void MessageNode::AddNew(Object* key, MessageNode* node)
{
    EnsureTable()->AppendNew(key, node);
}

// Returns null alike for a node that is no table, a null key and an absent key, so chained reads
// need a test at each step.
MessageNode* MessageNode::Get(Object* key) const
{
    MessageTable* table = AsTable();
    if (!table || !key)
        return nullptr;
    int32_t i = table->Find(key);
    return i < 0 ? nullptr : table->NodeAt(i);
}

MessageNode* MessageNode::Get(std::u16string_view name) const
{
    MessageTable* table = AsTable();
    int32_t i = table ? table->Find(name) : -1;
    return i < 0 ? nullptr : table->NodeAt(i);
}

MessageNode* MessageNode::GetIndex(int32_t index) const
{
    MessageTable* table = AsTable();
    int32_t i = table ? table->FindIndex(index) : -1;
    return i < 0 ? nullptr : table->NodeAt(i);
}

MessageTable* MessageNode::AsTable() const
{
    return m_Kind == kMessageTable ? static_cast<MessageTable*>(m_Value) : nullptr;
}

int32_t MessageNode::Count() const
{
    MessageTable* table = AsTable();
    return table ? table->Count() : 0;
}

// Strict about width: a 64-bit node raises even when its number would fit. AsLong is the reader
// that takes both.
int32_t MessageNode::AsInteger() const
{
    if (m_Kind != kMessageInt32)
        dorvan::Raise<dorvan::InvalidCastException>("The message value is not a 32-bit integer.");
    return Scalar<int32_t>(m_Value);
}

bool MessageNode::AsBool() const
{
    if (m_Kind != kMessageBoolean)
        dorvan::Raise<dorvan::InvalidCastException>("The message value is not a boolean.");
    // Reads the box as a byte and compares with 0, so a payload other than 0 or 1 still counts as
    // true.
    return Scalar<unsigned char>(m_Value) != 0;
}

// The kinds with a type of their own are settled in the first switch. Kind none goes on to the
// second, which looks at the boxed type, because FromValue keeps such values without a kind.
int64_t MessageNode::AsLong() const
{
    switch (m_Kind)
    {
        case kMessageInt64:
            return Scalar<int64_t>(m_Value);
        case kMessageInt32:
            return Scalar<int32_t>(m_Value);
        case kMessageBoolean:
            return Scalar<unsigned char>(m_Value) != 0;
        case kMessageString:
        {
            int64_t result = 0;
            if (!ParseInt64(dorvan::View(static_cast<String*>(m_Value)), result))
                dorvan::Raise<dorvan::ArgumentException>("The message text is not an integer.");
            return result;
        }
        case kMessageNone:
            break;
        default:
            dorvan::Raise<dorvan::InvalidCastException>("A table has no integer value.");
    }
    if (!m_Value)
        return 0;
    void* payload = dorvan::Unbox(m_Value);
    switch (CodeOf(m_Value))
    {
        case dorvan::kTypeSByte: return *static_cast<int8_t*>(payload);
        case dorvan::kTypeByte: return *static_cast<uint8_t*>(payload);
        case dorvan::kTypeInt16: return *static_cast<int16_t*>(payload);
        case dorvan::kTypeUInt16: return *static_cast<uint16_t*>(payload);
        case dorvan::kTypeChar: return *static_cast<char16_t*>(payload);
        case dorvan::kTypeUInt32: return *static_cast<uint32_t*>(payload);
        case dorvan::kTypeUInt64:
        {
            uint64_t value = *static_cast<uint64_t*>(payload);
            // Values from 2^63 up would turn negative in the cast, so they raise.
            if (value > uint64_t(INT64_MAX))
                dorvan::Raise<dorvan::OverflowException>("Value was either too large or too small for an Int64.");
            return static_cast<int64_t>(value);
        }
        case dorvan::kTypeSingle: return RoundToInt64(*static_cast<float*>(payload));
        // Fractions are rounded, not cut off: 2.5 gives 2 and 3.5 gives 4.
        case dorvan::kTypeDouble: return RoundToInt64(*static_cast<double*>(payload));
        default:
            dorvan::Raise<dorvan::InvalidCastException>("The message value cannot be converted to a 64-bit integer.");
    }
}

String* MessageNode::AsString() const
{
    return m_Kind == kMessageString ? static_cast<String*>(m_Value) : nullptr;
}

Object* MessageNode::RawValue() const
{
    return m_Value;
}

// ---- MessageTable

MessageTable* MessageTable::New()
{
    return dorvan::New<MessageTable>();
}

bool MessageTable::KeysEqual(Object* a, Object* b)
{
    if (a == b)
        return true;
    // Comparing classes first makes a 32-bit 3 differ from a 64-bit 3, and lets the code below
    // unbox both sides as one type.
    if (!a || !b || a->GetClass() != b->GetClass())
        return false;
    const Class* klass = a->GetClass();
    if (klass->typeCode == dorvan::kTypeString)
        return dorvan::StringEquals(static_cast<String*>(a), static_cast<String*>(b));
    if (klass->valueType && klass->typeCode != dorvan::kTypeClass)
    {
        switch (klass->typeCode)
        {
            case dorvan::kTypeBoolean: return *static_cast<uint8_t*>(dorvan::Unbox(a)) == *static_cast<uint8_t*>(dorvan::Unbox(b));
            case dorvan::kTypeInt32: return *static_cast<int32_t*>(dorvan::Unbox(a)) == *static_cast<int32_t*>(dorvan::Unbox(b));
            case dorvan::kTypeInt64: return *static_cast<int64_t*>(dorvan::Unbox(a)) == *static_cast<int64_t*>(dorvan::Unbox(b));
            default: break;
        }
    }
    return false;
}

int32_t MessageTable::Find(Object* key) const
{
    // In a dense table a 32-bit key is its own position. Keys of other types take the scan below,
    // where the class test rejects them.
    if (!m_Sparse && CodeOf(key) == dorvan::kTypeInt32)
        return FindIndex(*static_cast<int32_t*>(dorvan::Unbox(key)));
    for (int32_t i = 0; i < m_Count; ++i)
        if (KeysEqual(m_Keys->Data()[i], key))
            return i;
    return -1;
}

int32_t MessageTable::Find(std::u16string_view name) const
{
    if (!m_Sparse)
        return -1;  // only 32-bit integer keys
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Object* key = m_Keys->Data()[i];
        if (CodeOf(key) == dorvan::kTypeString && dorvan::View(static_cast<String*>(key)) == name)
            return i;
    }
    return -1;
}

int32_t MessageTable::FindIndex(int32_t index) const
{
    // The position is the answer if it is in range: with 3 entries, index 2 gives 2 and index 3
    // gives -1.
    if (!m_Sparse)
        return index >= 0 && index < m_Count ? index : -1;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Object* key = m_Keys->Data()[i];
        if (CodeOf(key) == dorvan::kTypeInt32 && *static_cast<int32_t*>(dorvan::Unbox(key)) == index)
            return i;
    }
    return -1;
}

// Capacity goes 4, 8, 16 and so on. Both arrays are allocated and filled before either field
// changes, so keys and nodes stay equal in length.
void MessageTable::Grow()
{
    int32_t capacity = m_Keys ? static_cast<int32_t>(m_Keys->Length()) * 2 : 4;
    Array<Object*>* keys = dorvan::NewArrayOf<Object*>(capacity);
    Array<MessageNode*>* nodes = dorvan::NewArrayOf<MessageNode*>(capacity);
    for (int32_t i = 0; i < m_Count; ++i)
    {
        keys->Data()[i] = m_Keys->Data()[i];
        nodes->Data()[i] = m_Nodes->Data()[i];
    }
    m_Keys = keys;
    m_Nodes = nodes;
}

void MessageTable::Set(Object* key, MessageNode* node)
{
    // Replacing a node leaves the stored key and the count alone, so the order of the children
    // follows the first insertion.
    int32_t existing = Find(key);
    if (existing >= 0)
    {
        m_Nodes->Data()[existing] = node;  // keeps its place
        return;
    }
    AppendNew(key, node);
}

void MessageTable::AppendNew(Object* key, MessageNode* node)
{
    if (!m_Keys || m_Count == static_cast<int32_t>(m_Keys->Length()))
        Grow();
    // Must run before the count goes up, as m_Count is the position the key is about to take.
    // After keys 0 and 1, key 2 keeps the table dense while key 5 or a string makes it sparse;
    // nothing here sets it back.
    if (!m_Sparse && !(CodeOf(key) == dorvan::kTypeInt32 && *static_cast<int32_t*>(dorvan::Unbox(key)) == m_Count))
        m_Sparse = true;
    m_Keys->Data()[m_Count] = key;
    m_Nodes->Data()[m_Count] = node;
    ++m_Count;
}

void MessageTable::AppendIndexed(MessageNode* node)
{
    if (m_Sparse)
    {
        // With the keys "a" and 2 the count is 2, so the append finds key 2, replaces its node and
        // leaves the count at 2.
        Set(BoxIndex(m_Count), node);  // the key may already be taken in a keyed table
        return;
    }
    if (!m_Keys || m_Count == static_cast<int32_t>(m_Keys->Length()))
        Grow();
    // In a dense table the keys are exactly 0 to m_Count - 1, so m_Count is free and no search is
    // needed. The new key also keeps the table dense.
    m_Keys->Data()[m_Count] = BoxIndex(m_Count);
    m_Nodes->Data()[m_Count] = node;
    ++m_Count;
}

DORVAN_DEFINE_CLASS(MessageNode, "GameNet", "MessageNode", "Assembly-CSharp", dorvan::Object)
{
    c.Field("value", &MessageNode::m_Value);
    c.Field("kind", &MessageNode::m_Kind);
    c.Constructor<&MessageNode::Ctor>();
    c.Method<&MessageNode::AsInteger>("AsInteger");
    c.Method<&MessageNode::AsLong>("AsLong");
    c.Method<&MessageNode::AsBool>("AsBool");
    c.Method<&MessageNode::AsString>("AsString");
}

DORVAN_DEFINE_CLASS(MessageTable, "GameNet", "MessageTable", "Assembly-CSharp", dorvan::Object)
{
    c.Field("keys", &MessageTable::m_Keys, dorvan::kFieldPrivate);
    c.Field("nodes", &MessageTable::m_Nodes, dorvan::kFieldPrivate);
    c.Field("count", &MessageTable::m_Count, dorvan::kFieldPrivate);
    c.Field("sparse", &MessageTable::m_Sparse, dorvan::kFieldPrivate);
    // BoxIndex asks for StaticClass before it fills the array so that this registration comes
    // first.
    c.StaticField("gIndexBoxes", &gIndexBoxes, dorvan::kFieldPrivate);
    c.Constructor<&MessageTable::Ctor>();
}
}  // namespace GameNet
