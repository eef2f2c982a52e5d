/*
 * Keeps the registry of assemblies, images and classes, and answers the searches over their
 * descriptors. BeginDescribe takes the registry lock and EndDescribe releases it; in between, the
 * ClassBuilderBase methods append fields, methods and interfaces to the class. EndDescribe then
 * derives what depends on the whole class, enters it in its image and marks it described. Searches
 * that start from a class, such as FindMethod and IsSubclassOf, take no lock and so rely on that
 * work being finished. Array classes and type objects are made on first request through
 * CreateOnce.
 */
#include "Platform/Dorvan/Metadata.h"

#include "Platform/Dorvan/Registration.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <memory>
#include <mutex>

namespace dorvan
{
// Recursive because the lock is taken again by a thread that already holds it: EndDescribe calls
// AddClassToImage, which calls GetOrCreateImage, and each of the two locks for itself.
std::recursive_mutex& RegistryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace
{
// Callers hold RegistryMutex. Image pointers handed out point into these heap-allocated
// assemblies, so an entry must not be removed or replaced while they are in use.
std::map<std::string, std::unique_ptr<Assembly>>& Assemblies()
{
    static std::map<std::string, std::unique_ptr<Assembly>> assemblies;
    return assemblies;
}

void AppendParameters(std::string& out, const Method* method)
{
    out += '(';
    for (size_t i = 0; i < method->parameters.size(); ++i)
    {
        if (i)
            out += ',';
        out += TypeName(method->parameters[i]);
    }
    out += ')';
}

// Made once under the registry lock, then read without it.
template<class T, class Make>
T* CreateOnce(std::atomic<T*>& slot, Make make)
{
    // Pairs with the release store below: a thread that sees the pointer also sees everything make
    // wrote into the object.
    T* value = slot.load(std::memory_order_acquire);
    if (value)
        return value;
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    // Another thread may have filled the slot between the first look and the lock. The mutex
    // already orders this read, so relaxed is enough.
    value = slot.load(std::memory_order_relaxed);
    if (!value)
    {
        value = make();
        slot.store(value, std::memory_order_release);
    }
    return value;
}

// Types are compared by address. A class holds separate Type objects for by-value and by-reference
// use, so System.Int32 and System.Int32& count as different parameters.
bool SameParameters(const Method* a, const Method* b)
{
    if (a->parameters.size() != b->parameters.size())
        return false;
    for (size_t i = 0; i < a->parameters.size(); ++i)
        if (a->parameters[i] != b->parameters[i])
            return false;
    return true;
}
}  // namespace

void InitializeTypes(Class* klass)
{
    // Both types hold a copy of the type code, so this must run again whenever typeCode changes.
    // Their addresses stay the same, which keeps pointers already stored in fields and parameters
    // valid.
    klass->byvalType = Type{klass->typeCode, false, klass};
    klass->byrefType = Type{klass->typeCode, true, klass};
}

bool ValueHoldsReferences(const Class* klass)
{
    if (!klass)
        return false;
    // A slot of a reference type is itself a reference, whatever the object holds; a value type
    // counts only if its own fields hold references.
    return !klass->valueType || klass->hasReferences;
}

Image* GetOrCreateImage(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    auto& assemblies = Assemblies();
    auto it = assemblies.find(name);
    if (it != assemblies.end())
        return &it->second->image;
    auto assembly = std::make_unique<Assembly>();
    assembly->name = name;
    assembly->image.name = name;
    // The back pointer stays right after the move below, because only the unique_ptr moves and not
    // the assembly it owns.
    assembly->image.assembly = assembly.get();
    Image* image = &assembly->image;
    assemblies.emplace(name, std::move(assembly));
    return image;
}

Image* FindImage(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    auto it = Assemblies().find(name);
    return it == Assemblies().end() ? nullptr : &it->second->image;
}

// Returns a copy made under the lock, ordered by assembly name, so a caller can loop over it
// without holding the lock.
std::vector<Image*> GetImages()
{
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    std::vector<Image*> images;
    for (auto& entry : Assemblies())
        images.push_back(&entry.second->image);
    return images;
}

void AddClassToImage(Class* klass, const char* imageName)
{
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    Image* image = GetOrCreateImage(imageName);
    klass->image = image;
    image->classes.push_back(klass);
    // emplace leaves an existing entry alone. A second class of the same full name is still listed
    // in classes, but FindClass goes on returning the first.
    auto inserted = image->byName.emplace(std::make_pair(klass->nameSpace, klass->name), klass);
    if (!inserted.second)
        ReportDiagnostic(platform::StatusCode::kInvalidOperation, "Class " + klass->FullName() + " is registered twice in image " +
                                                      image->name + "; the first registration is kept");
}

Class* FindClass(const Image* image, const char* nameSpace, const char* name)
{
    if (!image || !nameSpace || !name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    auto it = image->byName.find(std::make_pair(std::string(nameSpace), std::string(name)));
    return it == image->byName.end() ? nullptr : it->second;
}

namespace detail
{
// On true the registry lock stays held, and the caller must reach EndDescribe on the same thread
// to release it. On false nothing is held, and the class is either described or being described
// further up this thread's own call stack; other threads wait at the lock and cannot see the state
// in between.
bool BeginDescribe(Class* klass, const ClassDefinition& definition)
{
    RegistryMutex().lock();
    if (klass->state.load(std::memory_order_relaxed) != Class::kUndescribed)
    {
        RegistryMutex().unlock();
        return false;
    }
    klass->state.store(Class::kDescribing, std::memory_order_relaxed);
    klass->name = definition.name;
    klass->nameSpace = definition.nameSpace;
    klass->image = GetOrCreateImage(definition.image);
    klass->parent = definition.parent;
    klass->instanceSize = definition.instanceSize;
    klass->valueSize = definition.valueSize;
    klass->valueType = definition.valueType;
    klass->typeCode = definition.valueType ? kTypeValueType : kTypeClass;
    klass->construct = definition.valueType ? CoreBoxedConstruct() : definition.construct;
    if (definition.isInterface)
        klass->flags |= kTypeInterface | kTypeAbstract;
    // Copied, not looked up later, so the parent must be described first. Without the inherited
    // hasReferences, a subclass that adds no reference fields would be skipped by the reachability
    // scan.
    if (klass->parent)
    {
        klass->finalizer = klass->parent->finalizer;
        klass->hasReferences = klass->parent->hasReferences;
    }
    InitializeTypes(klass);
    return true;
}

// Finishes what BeginDescribe started, once the members have been added. The order matters:
// reference flags and interface maps need the full member lists, and the class is published last.
void EndDescribe(Class* klass)
{
    for (const Field& field : klass->fields)
    {
        if (field.flags & kFieldStatic)
            continue;
        // Reads the flag of the field's class, so a value type stored in a field must be described
        // before the class that contains it.
        if (field.type->byRef || ValueHoldsReferences(field.type->klass))
            klass->hasReferences = true;
    }
    for (InterfaceImplementation& implementation : klass->interfaces)
    {
        for (const Method& interfaceMethod : implementation.interfaceClass->methods)
        {
            // The search includes base classes, so an inherited method can implement the
            // interface. An interface method without a body gets no entry, and FindVirtualMethod
            // then keeps looking in the base classes.
            const Method* body = FindMethod(klass, interfaceMethod.name.c_str(),
                                            static_cast<int>(interfaceMethod.parameters.size()), kSearchInstanceOnly);
            if (body)
                implementation.methodMap.emplace_back(&interfaceMethod, body);
        }
    }
    if (klass->genericDefinition)
        klass->typeCode = kTypeGenericInstance;
    // Repeated because the type code may just have become that of a generic instance, and the
    // copies made in BeginDescribe would be stale.
    InitializeTypes(klass);
    // Generic instances share their definition's name; only the definition is found by name.
    if (!klass->genericDefinition)
        AddClassToImage(klass, klass->image->name.c_str());
    // Release order makes the finished descriptor visible to a thread that reads this state with
    // acquire.
    klass->state.store(Class::kDescribed, std::memory_order_release);
    RegistryMutex().unlock();
}
}  // namespace detail

ClassBuilderBase& ClassBuilderBase::Flags(uint32_t typeAttributes)
{
    // Bits are added to those already set, so the default kTypePublic stays.
    m_Class->flags |= typeAttributes;
    return *this;
}

FieldBuilder ClassBuilderBase::Constant(const char* name, int32_t value, uint32_t flags)
{
    // A constant has no variable: offset 0 and a null address go in, and the value is kept in
    // literalValue.
    FieldBuilder builder = AddField(name, TypeOf<int32_t>(), 0, flags | kFieldStatic | kFieldLiteral, nullptr);
    m_Class->fields.back().literalValue = value;
    return builder;
}

ClassBuilderBase& ClassBuilderBase::GenericDefinition()
{
    m_Class->isGenericDefinition = true;
    m_Class->flags |= kTypeAbstract;
    return *this;
}

ClassBuilderBase& ClassBuilderBase::GenericInstance(Class* definition, std::initializer_list<Class*> arguments)
{
    // EndDescribe reads this to set the type code and to leave the instance out of its image's
    // name table.
    m_Class->genericDefinition = definition;
    m_Class->genericArguments.assign(arguments.begin(), arguments.end());
    return *this;
}

FieldBuilder ClassBuilderBase::AddField(const char* name, const Type* type, size_t offset, uint32_t flags, void* staticAddress)
{
    // fields is a deque, so appending does not move earlier elements and the pointers held by
    // FieldBuilder stay valid.
    Field& field = m_Class->fields.emplace_back();
    field.name = name;
    field.type = type;
    field.parent = m_Class;
    field.offset = static_cast<int32_t>(offset);
    field.flags = flags;
    field.staticAddress = staticAddress;
    return FieldBuilder(&field);
}

MethodBuilder ClassBuilderBase::AddMethod(const char* name, const Type* result, std::vector<const Type*> parameters,
                                          uint32_t flags, Invoker invoker)
{
    // As with fields, the deque keeps method addresses fixed; interface maps and MethodBuilder
    // store them.
    Method& method = m_Class->methods.emplace_back();
    method.name = name;
    method.declaringClass = m_Class;
    method.returnType = result;
    method.parameters = std::move(parameters);
    method.flags = flags;
    method.invoker = invoker;
    return MethodBuilder(&method);
}

void ClassBuilderBase::AddInterface(Class* interfaceClass)
{
    // The method map starts empty, since the bodies may not be added yet; EndDescribe fills it.
    m_Class->interfaces.push_back(InterfaceImplementation{interfaceClass, {}});
}

void RegisterClasses(std::initializer_list<Class* (*)()> classes)
{
    for (auto getter : classes)
    {
        Class* klass = getter();
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        // Being listed is separate from being in an image: EndDescribe enters a class in its image
        // without setting this.
        klass->listed = true;
    }
}

// A class counts as a subclass of itself. With checkInterfaces, the interfaces listed by the class
// and by its base classes count as bases too.
bool IsSubclassOf(const Class* klass, const Class* base, bool checkInterfaces)
{
    if (!klass || !base)
        return false;
    if (klass->IsArray() && base->IsArray())
    {
        const Class* element = klass->elementClass;
        const Class* baseElement = base->elementClass;
        if (element == baseElement)
            return true;
        // Arrays of reference types follow their elements, so a String[] passes as an Object[].
        // Value elements must match exactly, because they lie in the array itself with their own
        // size.
        return !element->valueType && !baseElement->valueType && IsSubclassOf(element, baseElement, checkInterfaces);
    }
    for (const Class* current = klass; current; current = current->parent)
    {
        if (current == base)
            return true;
        if (checkInterfaces && base->IsInterface())
            for (const InterfaceImplementation& implementation : current->interfaces)
                if (implementation.interfaceClass == base)
                    return true;
    }
    return false;
}

// The nearest class wins, so a field hides one of the same name in a base class.
const Field* FindField(const Class* klass, const char* name)
{
    if (!name)
        return nullptr;
    for (const Class* current = klass; current; current = current->parent)
        for (const Field& field : current->fields)
            if (field.name == name)
                return &field;
    return nullptr;
}

// A parameterCount of -1 accepts any number. Among overloads that pass the filters, the first
// declared in the nearest class is returned, and generic method definitions are skipped.
const Method* FindMethod(const Class* klass, const char* name, int parameterCount, int searchFlags)
{
    if (!name)
        return nullptr;
    for (const Class* current = klass; current; current = current->parent)
    {
        for (const Method& method : current->methods)
        {
            if (method.name != name || method.genericDefinition)
                continue;
            if (parameterCount != -1 && static_cast<size_t>(parameterCount) != method.parameters.size())
                continue;
            if ((searchFlags & kSearchStaticOnly) && !method.IsStatic())
                continue;
            if ((searchFlags & kSearchInstanceOnly) && method.IsStatic())
                continue;
            if ((searchFlags & kSearchNoParameters) && !method.parameters.empty())
                continue;
            return &method;
        }
        if (searchFlags & kSearchDeclaredOnly)
            break;
    }
    return nullptr;
}

// Finds the body that a call of method runs on an object of class klass, or null when klass
// neither derives from the declaring class nor maps the interface method.
const Method* FindVirtualMethod(const Class* klass, const Method* method)
{
    if (!klass || !method)
        return nullptr;
    if (method->IsStatic())
        return method;
    if (method->declaringClass->IsInterface())
    {
        // The mapped body may be overridden below the class that lists the interface. If a base
        // class maps Run to its virtual Run and klass overrides it, the map gives the base body
        // and the second search finds the override.
        for (const Class* current = klass; current; current = current->parent)
            for (const InterfaceImplementation& implementation : current->interfaces)
                for (const auto& entry : implementation.methodMap)
                    if (entry.first == method)
                        return (entry.second->flags & kMethodVirtual) ? FindVirtualMethod(klass, entry.second)
                                                                      : entry.second;
        return nullptr;
    }
    if (!IsSubclassOf(klass, method->declaringClass, false))
        return nullptr;
    // Walks up from the object's class, so the most derived override is met first; reaching the
    // declaring class means there was none.
    for (const Class* current = klass; current; current = current->parent)
    {
        if (current == method->declaringClass)
            return method;
        for (const Method& candidate : current->methods)
            if (!candidate.IsStatic() && candidate.name == method->name && SameParameters(&candidate, method))
                return &candidate;
    }
    return method;
}

Class* GetArrayClass(Class* elementClass)
{
    if (!elementClass)
        return nullptr;
    // One array class per element class, so array classes can be compared by address. It is not
    // entered in the image, so FindClass does not find it.
    return CreateOnce(elementClass->arrayClass, [elementClass] {
        // Array classes live as long as the process, as the classes they are made of.
        Class* arrayClass = new Class();
        arrayClass->name = elementClass->name + "[]";
        arrayClass->nameSpace = elementClass->nameSpace;
        arrayClass->image = elementClass->image;
        arrayClass->parent = CoreArrayClass();
        arrayClass->typeCode = kTypeSZArray;
        arrayClass->flags = kTypePublic | kTypeSealed | kTypeSerializable;
        // Covers the header alone, as the length differs from array to array; valueSize below is
        // that of a reference to the array.
        arrayClass->instanceSize = kArrayHeaderSize;
        arrayClass->valueSize = sizeof(void*);
        arrayClass->elementClass = elementClass;
        arrayClass->hasReferences = ValueHoldsReferences(elementClass);
        arrayClass->construct = CoreArrayConstruct();
        InitializeTypes(arrayClass);
        // Relaxed is enough here, because CreateOnce publishes the finished class with its release
        // store.
        arrayClass->state.store(Class::kDescribed, std::memory_order_relaxed);
        return arrayClass;
    });
}

Class* GetArrayClass(Class* elementClass, void (*typedConstruct)(void*))
{
    Class* arrayClass = GetArrayClass(elementClass);
    if (arrayClass && typedConstruct && !arrayClass->typedArrayConstruct.load(std::memory_order_acquire))
    {
        void (*expected)(void*) = nullptr;
        // If two threads arrive together, the exchange succeeds for one and leaves the other's
        // function unused.
        arrayClass->typedArrayConstruct.compare_exchange_strong(expected, typedConstruct, std::memory_order_acq_rel);
    }
    return arrayClass;
}

uint32_t ElementSize(const Class* arrayClass)
{
    const Class* element = arrayClass->elementClass;
    // The distance between elements: a 12-byte value type gives 12, a class the size of a pointer.
    // arrayClass must be an array class, since elementClass is read unchecked.
    return element->valueType ? element->valueSize : static_cast<uint32_t>(sizeof(void*));
}

ReflectionType* GetReflectionType(Class* klass)
{
    if (!klass)
        return nullptr;
    return CreateOnce(klass->reflectionType, [klass] {
        // Uncollectable, so the pointer cached in the class stays good for later calls.
        auto* type = static_cast<ReflectionType*>(NewUncollectableObject(CoreReflectionTypeClass()));
        type->m_Class = klass;
        return type;
    });
}

std::string TypeName(const Type* type)
{
    if (!type || !type->klass)
        return std::string();
    // Builds the name from the innermost element outwards, so a by-reference array of Game.Item
    // becomes "Game.Item[]&".
    std::string name = type->klass->IsArray() ? TypeName(&type->klass->elementClass->byvalType) + "[]"
                                              : type->klass->FullName();
    if (type->byRef)
        name += '&';
    return name;
}

// The return type is left out, so methods that differ in nothing else give the same text.
std::string MethodSignature(const Method* method)
{
    std::string text = method->declaringClass->FullName() + ":" + method->name;
    AppendParameters(text, method);
    return text;
}
}  // namespace dorvan
