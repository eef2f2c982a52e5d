/*
 * Describes the open generic definitions of the two collections, so that they can be found by name
 * and recognised as generic. The list also shows its fields to reflection; the dictionary shows
 * none.
 */
#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/List.h"

namespace dorvan
{
DORVAN_DEFINE_CLASS(ListDefinition, "System.Collections.Generic", "List`1", kCoreLibraryName, Object)
{
    c.GenericDefinition();
    c.Flags(kTypeSerializable);
    c.Constant("DefaultCapacity", List<Object*>::kDefaultCapacity);
    c.Field("_items", &ListDefinition::m_Items, kFieldPrivate);
    c.Field("_size", &ListDefinition::m_Size, kFieldPrivate);
    c.Field("_version", &ListDefinition::m_Version, kFieldPrivate);
}

DORVAN_DEFINE_CLASS(DictionaryDefinition, "System.Collections.Generic", "Dictionary`2", kCoreLibraryName, Object)
{
    c.GenericDefinition();
}
}  // namespace dorvan
