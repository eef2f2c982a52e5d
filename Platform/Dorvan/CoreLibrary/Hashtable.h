#pragma once

// System.Collections.Hashtable: object keys to object values. Keys compare as the managed Equals does
// for the keys used here: strings by content, other references by identity. Small tables only (a
// form's headers): lookups are linear.

#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
class Hashtable : public Object
{
    DORVAN_CLASS(Hashtable)
public:
    Array<Object*>* m_Keys;
    Array<Object*>* m_Values;
    int32_t m_Count;

    static Hashtable* New();

    int32_t Count() const { return m_Count; }
    // A null key raises ArgumentNullException; Add raises ArgumentException for a key already present.
    void Add(Object* key, Object* value);
    Object* Get(Object* key);  // null when absent
    void Set(Object* key, Object* value);
    bool ContainsKey(Object* key);
    Object* KeyAt(int32_t index);  // in the order added

    void Ctor() {}

private:
    int32_t Find(Object* key);
};
}  // namespace dorvan
