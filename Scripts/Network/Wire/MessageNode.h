#pragma once

// The value tree of every game-server package. A node holds one value and its kind; a table node holds
// children under keys, in the order their keys were first added. Arrays are tables keyed 0, 1, 2 ...
// A scalar node's value is the boxed integer or boolean, or the string.

#include "Platform/Dorvan/Runtime.h"

#include <string_view>

namespace GameNet
{
class MessageTable;

enum MessageKind : int32_t
{
    kMessageTable = 1,
    kMessageBoolean = 2,
    kMessageString = 3,
    kMessageInt32 = 4,
    kMessageInt64 = 5,
    kMessageNone = 6,
};

class MessageNode : public dorvan::Object
{
    DORVAN_CLASS(MessageNode)
public:
    dorvan::Object* m_Value;  // the scalar value (boxed), the MessageTable of a table, or a value of no kind of its own
    int32_t m_Kind;

    // Construction. FromValue follows the value's run-time type (boxed Int64, Int32, Boolean, String);
    // null or any other type gives kind none with the value kept unchanged.
    static MessageNode* New();  // kind none
    static MessageNode* FromValue(dorvan::Object* value);
    static MessageNode* FromInt32(int32_t value);
    static MessageNode* FromInt64(int64_t value);
    static MessageNode* FromBool(bool value);
    static MessageNode* FromString(dorvan::String* value);
    static MessageNode* FromUtf8(std::string_view value);
    static MessageNode* NewTable();  // an empty table (the array of no elements)
    // Mode 1: pairs key, value, ...; mode 0: elements under 0, 1, 2 ...; any other mode: kind none.
    // An odd number of pair elements raises ArgumentException after the complete pairs are added.
    static MessageNode* FromArray(int32_t mode, dorvan::Array<dorvan::Object*>* items);

    // Changing. A null key or value raises ArgumentNullException.
    void Add(dorvan::Object* key, dorvan::Object* value);  // a MessageNode value is the child itself
    void SetChild(dorvan::Object* key, MessageNode* node);  // makes this node a table first
    void Append(MessageNode* node);                         // under the 32-bit key Count()
    void AppendValue(dorvan::Object* value);
    void Set(dorvan::Object* key, MessageNode* node);       // only when already a table
    void AddNew(dorvan::Object* key, MessageNode* node);    // the caller knows the key is not taken

    // Reading.
    MessageNode* Get(dorvan::Object* key) const;
    MessageNode* Get(std::u16string_view name) const;  // a string key
    MessageNode* GetIndex(int32_t index) const;         // a 32-bit integer key
    MessageTable* AsTable() const;
    int32_t AsInteger() const;  // raises InvalidCastException unless a 32-bit integer
    int64_t AsLong() const;     // widens numbers, parses numeric text, null gives 0; else raises
    bool AsBool() const;        // raises InvalidCastException unless a boolean
    dorvan::String* AsString() const;
    dorvan::Object* RawValue() const;  // boxes inline values
    int32_t Kind() const { return m_Kind; }
    int32_t Count() const;  // children of a table, else 0
    bool IsTable() const { return m_Kind == kMessageTable; }
    bool IsBool() const { return m_Kind == kMessageBoolean; }
    bool IsString() const { return m_Kind == kMessageString; }
    bool IsInt32() const { return m_Kind == kMessageInt32; }
    bool IsInt64() const { return m_Kind == kMessageInt64; }

    void Ctor() { m_Kind = kMessageNone; }
    void CtorValue(dorvan::Object* value);

private:
    MessageTable* EnsureTable();
};

// The children of a table: parallel key and node arrays in insertion order. Keys compare by type and
// value (strings by content, boxed numbers by value; a 32-bit 3 is not a 64-bit 3). While every key is
// the 32-bit integer equal to its position (an array), lookups by index are direct; otherwise they scan.
class MessageTable : public dorvan::Object
{
    DORVAN_CLASS(MessageTable)
public:
    dorvan::Array<dorvan::Object*>* m_Keys;
    dorvan::Array<MessageNode*>* m_Nodes;
    int32_t m_Count;
    bool m_Sparse;  // some key is not its own position as a 32-bit integer

    static MessageTable* New();

    int32_t Count() const { return m_Count; }
    dorvan::Object* KeyAt(int32_t i) const { return m_Keys->Data()[i]; }
    MessageNode* NodeAt(int32_t i) const { return m_Nodes->Data()[i]; }

    int32_t Find(dorvan::Object* key) const;
    int32_t Find(std::u16string_view name) const;
    int32_t FindIndex(int32_t index) const;
    void Set(dorvan::Object* key, MessageNode* node);
    void AppendIndexed(MessageNode* node);  // under the 32-bit key Count(), known to be new
    void AppendNew(dorvan::Object* key, MessageNode* node);  // a key known not to be taken

    static bool KeysEqual(dorvan::Object* a, dorvan::Object* b);

    void Ctor() {}

private:
    void Grow();
};

// A boxed 32-bit integer, shared for small values: index keys are made for every array element.
dorvan::Object* BoxIndex(int32_t index);
}  // namespace GameNet
