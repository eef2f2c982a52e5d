/*
 * Holds the list of core library classes to register, apart from the built-in ones made by hand.
 * GetCoreLibraryImage runs it once, after those built-in classes exist.
 */
#include "Platform/Dorvan/CoreLibrary/DateTime.h"
#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/MemoryStream.h"
#include "Platform/Dorvan/CoreLibrary/Stack.h"
#include "Platform/Dorvan/CoreLibrary/StringBuilder.h"
#include "Platform/Dorvan/CoreLibrary/TextEncoding.h"
#include "Platform/Dorvan/CoreLibrary/Xml.h"
#include "Platform/Dorvan/RuntimeInternal.h"

namespace dorvan
{
void RegisterExceptionClasses();

// Registers every class of the core library so that it is found by name.
void RegisterCoreLibrary()
{
    RegisterExceptionClasses();
    // Passes functions, not classes: StaticClass is not called in this list. A class added to the
    // core library needs an entry here to be registered with the others. List and Dictionary are
    // entered as their open definitions.
    RegisterClasses({&ListDefinition::StaticClass, &DictionaryDefinition::StaticClass, &StringBuilder::StaticClass,
                     &Delegate::StaticClass, &MulticastDelegate::StaticClass, &DelegateOf<void()>::StaticClass, &IEnumerator::StaticClass,
                     &IDisposable::StaticClass, &Stack::StaticClass, &DateTime::StaticClass,
                     &Encoding::StaticClass, &MemoryStream::StaticClass, &Hashtable::StaticClass});
    RegisterXmlClasses();
}
}  // namespace dorvan
