/*
 * Stores keys and values in two parallel arrays in the order added, and finds a key by scanning
 * from the start. Add, Get, Set and ContainsKey all go through Find, which is where a null key
 * raises. The arrays are made by the first Add and double when full. Nothing removes a pair, so a
 * key keeps its index.
 */
#include "Platform/Dorvan/CoreLibrary/Hashtable.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"

#include <cstring>

namespace dorvan
{
DORVAN_DEFINE_CLASS(Hashtable, "System.Collections", "Hashtable", kCoreLibraryName, Object)
{
    c.Field("keys", &Hashtable::m_Keys, kFieldPrivate);
    c.Field("values", &Hashtable::m_Values, kFieldPrivate);
    c.Field("count", &Hashtable::m_Count, kFieldPrivate);
    c.Constructor<&Hashtable::Ctor>();
    c.Method<&Hashtable::Add>("Add");
    c.Method<&Hashtable::Get>("get_Item");
    c.Method<&Hashtable::Set>("set_Item");
    c.Method<&Hashtable::ContainsKey>("ContainsKey");
    c.Method<&Hashtable::Count>("get_Count");
}

Hashtable* Hashtable::New()
{
    return dorvan::New<Hashtable>();
}

int32_t Hashtable::Find(Object* key)
{
    if (key == nullptr)
        RaiseArgumentNull("key");
    // Content comparison casts to String, so both the key and the candidate must be exactly that
    // class.
    const bool isString = key->GetClass() == ClassOf<String>();
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Object* candidate = m_Keys->Data()[i];
        if (candidate == key)
            return i;
        if (isString && candidate->GetClass() == key->GetClass() &&
            StringEquals(static_cast<String*>(candidate), static_cast<String*>(key)))
            return i;
    }
    return -1;
}

void Hashtable::Add(Object* key, Object* value)
{
    // Comes first so that a null or duplicate key raises before anything changes.
    if (Find(key) >= 0)
        Raise<ArgumentException>("Item has already been added.");
    const int32_t capacity = m_Keys != nullptr ? static_cast<int32_t>(m_Keys->Length()) : 0;
    if (m_Count == capacity)
    {
        // Keeps the doubling below within int32_t. Capacities run 0, 4, 8, 16 and so on.
        if (capacity > INT32_MAX / 2)
            Raise<OutOfMemoryException>("The table cannot grow any further.");
        const int32_t grown = capacity == 0 ? 4 : capacity * 2;
        Array<Object*>* keys = NewArrayOf<Object*>(static_cast<size_t>(grown));
        Array<Object*>* values = NewArrayOf<Object*>(static_cast<size_t>(grown));
        for (int32_t i = 0; i < m_Count; ++i)
        {
            keys->Data()[i] = m_Keys->Data()[i];
            values->Data()[i] = m_Values->Data()[i];
        }
        m_Keys = keys;
        m_Values = values;
    }
    m_Keys->Data()[m_Count] = key;
    m_Values->Data()[m_Count] = value;
    ++m_Count;
}

Object* Hashtable::Get(Object* key)
{
    const int32_t index = Find(key);
    // A stored null looks the same as a missing key here; ContainsKey tells them apart.
    return index >= 0 ? m_Values->Data()[index] : nullptr;
}

void Hashtable::Set(Object* key, Object* value)
{
    // Replacing a value keeps the key object already stored and its position.
    const int32_t index = Find(key);
    if (index >= 0)
        m_Values->Data()[index] = value;
    else
        Add(key, value);
}

bool Hashtable::ContainsKey(Object* key)
{
    return Find(key) >= 0;
}

Object* Hashtable::KeyAt(int32_t index)
{
    // Bounded by the count, not the array length, as slots past the count hold no key.
    if (index < 0 || index >= m_Count)
        RaiseArgumentOutOfRange("index");
    return m_Keys->Data()[index];
}
}  // namespace dorvan
