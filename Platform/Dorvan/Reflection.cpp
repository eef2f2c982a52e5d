/*
 * Looks up property accessors by their get_ and set_ names and reads or writes fields through
 * their descriptors. GetFieldValue and SetFieldValue settle constants first, then share
 * FieldAddress, which finds the storage and checks the target. Values of value types travel boxed,
 * references as they are.
 */
#include "Platform/Dorvan/Runtime.h"

#include <cstring>
#include <string>

namespace dorvan
{
namespace
{
const Method* FindAccessor(const Class* klass, const std::string& name, size_t parameterCount, bool publicOnly)
{
    // The search goes from the class towards its root, so the most derived match wins. Parameter
    // types are not compared, only their number.
    for (const Class* current = klass; current; current = current->parent)
        for (const Method& method : current->methods)
        {
            if (method.name != name || method.genericDefinition || method.IsStatic() ||
                method.parameters.size() != parameterCount)
                continue;
            // A skipped accessor does not end the search: a public one in a parent class can still
            // be found.
            if (publicOnly && (method.flags & (kMethodPrivate | kMethodFamily)))
                continue;
            return &method;
        }
    return nullptr;
}

void* FieldAddress(Object* target, const Field* field)
{
    // A static field ignores the target, which may then be null.
    if (field->flags & kFieldStatic)
        return field->staticAddress;
    if (!target)
        RaiseNullReference();
    if (!IsSubclassOf(target->GetClass(), field->parent, false))
        RaiseInvalidCast(target->GetClass(), field->parent);
    // Offsets count from the object's start, header included: a member 4 bytes into a value type
    // has offset 20 in its boxed form.
    return reinterpret_cast<char*>(target) + field->offset;
}
}  // namespace

Property FindProperty(const Class* klass, const char* name, bool publicOnly)
{
    Property property;
    if (!klass || !name || !*name)
        return property;
    property.getter = FindAccessor(klass, std::string("get_") + name, 0, publicOnly);
    property.setter = FindAccessor(klass, std::string("set_") + name, 1, publicOnly);
    if (property.getter && property.getter->returnType && property.getter->returnType->code != kTypeVoid)
        property.type = property.getter->returnType;
    else if (property.getter)
        property.getter = nullptr;  // a get_ without a result is no accessor
    // Reached without a type when there is no usable getter. The setter was matched with one
    // parameter, so parameters[0] exists.
    if (!property.type && property.setter)
        property.type = property.setter->parameters[0];
    return property;
}

Object* GetFieldValue(Object* target, const Field* field)
{
    if (!field)
        RaiseArgumentNull("field");
    // A constant is answered from its descriptor before the target is looked at, so a null target
    // is accepted.
    if (field->flags & kFieldLiteral)
        return Box(ClassOf<int32_t>(), &field->literalValue);
    void* address = FieldAddress(target, field);
    Class* klass = field->type->klass;
    if (klass->valueType)
        return Box(klass, address);
    return *static_cast<Object**>(address);
}

void SetFieldValue(Object* target, const Field* field, Object* value)
{
    if (!field)
        RaiseArgumentNull("field");
    if (field->flags & kFieldLiteral)
        Raise<ArgumentException>("Cannot set a constant field.");
    Class* klass = field->type->klass;
    if (!BoxedValueFits(value, klass))
    {
        std::string message = "Object of type '" + value->GetClass()->FullName() + "' cannot be converted to type '" +
                              klass->FullName() + "'.";
        Raise<ArgumentException>(message.c_str());
    }
    void* address = FieldAddress(target, field);
    if (klass->valueType)
    {
        // The payload is copied without the header; null clears the field, so an int32_t becomes
        // 0.
        if (value)
            std::memcpy(address, Unbox(value), klass->valueSize);
        else
            std::memset(address, 0, klass->valueSize);
    }
    else
        *static_cast<Object**>(address) = value;
}
}  // namespace dorvan
