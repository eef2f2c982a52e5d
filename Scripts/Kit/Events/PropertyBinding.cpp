/*
 * Copies a value between two component members that are named by text and found by reflection. A
 * binding's frame callbacks lead to UpdateTarget, which reads one PropertyReference with Get and
 * hands the boxed value to the other's Set, where Convert adapts it to the member's type before
 * the write. Each reference keeps the members it has resolved, so a change of target or name has
 * to be followed by Reset before the next access. Two-way bindings also remember the last value
 * exchanged, to tell which side has changed.
 */
#include "Scripts/Kit/Events/PropertyBinding.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace Kiru
{
using VornaEngine::Component;

namespace
{
constexpr const char* kMissingValueText = "null";
constexpr const char* kMemberSeparator = ".";
constexpr const char* kNoMemberPlaceholder = "[property]";

bool AliveComponent(Component* component)
{
    return VornaEngine::Object::IsAlive(component);
}

// One constant for every reference: equal references must hash alike, and a later change of target
// or name can't strand an entry in a hash table. The price is that all references share one bucket
// there.
int32_t ReferenceHash()
{
    static const int32_t hash = dorvan::StringHash(dorvan::NewStringUtf8("PropertyBinding"));
    return hash;
}

std::string Trimmed(const std::string& text)
{
    const char* spaces = " \t\r\n";
    // Text made only of spaces has no first character to keep and gives an empty string, which
    // both parsers refuse.
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

bool ParseInvariantInt(const std::string& raw, int32_t& out)
{
    // std::from_chars accepts neither leading spaces nor a plus sign, so both are removed first: "
    // +42 " is parsed as "42".
    std::string text = Trimmed(raw);
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, out);
    // The whole text must be used up: "12abc" stops at the "a" and fails, and 2147483648 fails as
    // out of range. The out value counts only when the result is true.
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseInvariantFloat(const std::string& raw, float& out)
{
    std::string text = Trimmed(raw);
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    // std::from_chars ignores the locale, so the decimal mark is always a point: "1.5" and "1e3"
    // parse, while "1,5" stops at the comma and is refused.
    auto result = std::from_chars(text.data(), end, out, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == end;
}

std::string FloatText(double value, bool single)
{
    // std::to_chars would write "nan" and "inf", so these values get their own spelling first.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    // The shortest text that reads back to the same value is written, which fits the buffer
    // easily. A float must use the float overload: 0.1f gives "0.1", but widened to double it
    // would give "0.10000000149011612".
    auto result = single ? std::to_chars(buffer, buffer + sizeof(buffer), static_cast<float>(value))
                         : std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// The text form of a value: strings as they are, numbers in the invariant form, booleans as "True"
// and "False", other objects by their ToString (their class name when they have none).
dorvan::String* TextOf(dorvan::Object* value)
{
    // The value must not be null; Convert deals with null before calling.
    dorvan::Class* klass = value->GetClass();
    if (klass == dorvan::ClassOf<dorvan::String>())
        return static_cast<dorvan::String*>(value);
    void* payload = dorvan::Unbox(value);
    std::string text;
    // Enums are sent to the default case along with classes, so they are shown through their
    // ToString and not as a bare number.
    switch (klass->valueType && !klass->isEnum ? klass->typeCode : dorvan::kTypeClass)
    {
    case dorvan::kTypeBoolean: text = *static_cast<unsigned char*>(payload) ? "True" : "False"; break;
    case dorvan::kTypeInt32: text = std::to_string(*static_cast<int32_t*>(payload)); break;
    case dorvan::kTypeUInt32: text = std::to_string(*static_cast<uint32_t*>(payload)); break;
    case dorvan::kTypeInt64: text = std::to_string(*static_cast<int64_t*>(payload)); break;
    case dorvan::kTypeInt16: text = std::to_string(*static_cast<int16_t*>(payload)); break;
    case dorvan::kTypeByte: text = std::to_string(*static_cast<uint8_t*>(payload)); break;
    case dorvan::kTypeSingle: text = FloatText(*static_cast<float*>(payload), true); break;
    case dorvan::kTypeDouble: text = FloatText(*static_cast<double*>(payload), false); break;
    default:
        // The return type is checked before the cast, because a method called ToString could
        // return something else. Value types are invoked on their unboxed payload, classes on the
        // object itself.
        if (const dorvan::Method* toString = dorvan::FindMethod(klass, "ToString", 0, dorvan::kSearchInstanceOnly))
            if (toString->returnType != nullptr && toString->returnType->klass == dorvan::ClassOf<dorvan::String>())
                return static_cast<dorvan::String*>(dorvan::Invoke(toString, klass->valueType ? payload : value, nullptr));
        text = klass->FullName();
    }
    return dorvan::NewStringUtf8(text);
}

// A value's own equality: the same object, equal strings, equal boxed values, the same engine object.
bool ValueEquals(dorvan::Object* a, dorvan::Object* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->GetClass() != b->GetClass())
        return false;
    dorvan::Class* klass = a->GetClass();
    if (klass == dorvan::ClassOf<dorvan::String>())
        return dorvan::StringEquals(static_cast<dorvan::String*>(a), static_cast<dorvan::String*>(b));
    // Boxed values are compared byte by byte, so 0.0 and -0.0 count as different, while a NaN
    // equals another with the same bits. A change test needs this: a NaN compared as a number
    // would look changed on every run.
    if (klass->valueType)
        return std::memcmp(dorvan::Unbox(a), dorvan::Unbox(b), klass->valueSize) == 0;
    if (auto* engineA = dorvan::As<VornaEngine::Object>(a))
        return VornaEngine::Object::OpEquality(engineA, static_cast<VornaEngine::Object*>(b));
    return false;
}
}  // namespace

PropertyReference* PropertyReference::New()
{
    return dorvan::New<PropertyReference>();
}

PropertyReference* PropertyReference::New(Component* target, dorvan::String* name)
{
    // Nothing is looked up here; the member is resolved on first use.
    PropertyReference* reference = New();
    reference->m_Target = target;
    reference->m_Name = name;
    return reference;
}

void PropertyReference::SetTarget(Component* target)
{
    m_Target = target;
    Reset();
}

void PropertyReference::SetName(dorvan::String* name)
{
    m_Name = name;
    Reset();
}

bool PropertyReference::GetIsValid()
{
    return AliveComponent(m_Target) && !dorvan::IsNullOrEmpty(m_Name);
}

bool PropertyReference::GetIsEnabled()
{
    if (!AliveComponent(m_Target))
        return false;
    auto* behaviour = dorvan::As<VornaEngine::ScriptBehaviour>(m_Target);
    // Components that are not script behaviours have no enabled state to ask here and count as
    // enabled.
    return behaviour == nullptr || behaviour->GetEnabled();
}

void PropertyReference::Set(Component* target, dorvan::String* name)
{
    m_Target = target;
    m_Name = name;
}

void PropertyReference::Clear()
{
    m_Target = nullptr;
    m_Name = nullptr;
}

// Drops the members found for the earlier target and name, so that the next access looks them up
// again on the current class.
void PropertyReference::Reset()
{
    m_Field = nullptr;
    m_Getter = nullptr;
    m_Setter = nullptr;
    m_PropertyType = nullptr;
}

// Looks the name up on the target's actual class, both as a field and as a property, and returns
// whether either was found. A dead target or an empty name clears what was resolved before, so no
// member of an old target stays in use.
bool PropertyReference::Cache()
{
    if (AliveComponent(m_Target) && !dorvan::IsNullOrEmpty(m_Name))
    {
        const std::string name = dorvan::ToUtf8(m_Name);
        const dorvan::Class* klass = m_Target->GetClass();
        const dorvan::Field* field = dorvan::FindField(klass, name.c_str());
        // Only public fields can be bound; a private one of that name is treated as absent.
        m_Field = field != nullptr && (field->flags & dorvan::kFieldAccessMask) == dorvan::kFieldPublic ? field : nullptr;
        dorvan::Property property = dorvan::FindProperty(klass, name.c_str(), true);
        m_Getter = property.getter;
        m_Setter = property.setter;
        m_PropertyType = property.type;
        return m_Field != nullptr || property;
    }
    Reset();
    return false;
}

// Resolves the member if needed and gives its declared type. The void class stands for "nothing
// resolved", so callers get a class to compare with and not null.
dorvan::Class* PropertyReference::GetPropertyType()
{
    if (!HasCache() && GetIsValid())
        Cache();
    if (m_PropertyType != nullptr)
        return m_PropertyType->klass;
    if (m_Field != nullptr)
        return m_Field->type->klass;
    return dorvan::ClassOf<void>();
}

dorvan::Object* PropertyReference::Get()
{
    if (!HasCache() && !Cache())
        return nullptr;
    // A property takes precedence over a field of the same name, here as in Set and
    // GetPropertyType. One without a getter reads as null.
    if (m_PropertyType != nullptr)
        return m_Getter != nullptr ? dorvan::Invoke(m_Getter, m_Target, nullptr) : nullptr;
    if (m_Field != nullptr)
        return dorvan::GetFieldValue(m_Target, m_Field);
    return nullptr;
}

// Writes the value and returns whether a write took place. False covers an unresolved member, a
// value that can't be converted and a property without a setter.
bool PropertyReference::Set(dorvan::Object* value)
{
    if (!HasCache() && !Cache())
        return false;
    if (value == nullptr)
    {
        // Null skips conversion, which would turn it into the text "null" for some members. A
        // managed exception thrown by this write becomes a false result, whereas one thrown by the
        // non-null write below reaches the caller.
        try
        {
            if (m_PropertyType == nullptr && m_Field != nullptr)
            {
                dorvan::SetFieldValue(m_Target, m_Field, nullptr);
                return true;
            }
            if (m_Setter != nullptr)
            {
                dorvan::Object* arguments[1] = {nullptr};
                dorvan::InvokeBoxed(m_Setter, m_Target, arguments, 1);
                return true;
            }
        }
        catch (const dorvan::ManagedThrow&)
        {
            return false;
        }
    }
    dorvan::Class* from = value != nullptr ? value->GetClass() : nullptr;
    dorvan::Class* to = GetPropertyType();
    // On success the value may have been replaced by a new object of the member's type: "1.5" for
    // a float member is now a boxed 1.5. A null gets this far only when nothing is writable;
    // giving it the member's own type lets it pass without a warning and end at the final false.
    if (!Convert(value, from != nullptr ? from : to, to))
    {
        // The message is limited to play mode, so a mismatch while editing is reported through the
        // result alone.
        if (VornaEngine::Application::GetIsPlaying())
        {
            const std::string message = "Unable to convert " + (from != nullptr ? from->FullName() : std::string("null")) +
                                        " to " + to->FullName();
            VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(message));
        }
        return false;
    }
    if (m_Field != nullptr && m_PropertyType == nullptr)
    {
        dorvan::SetFieldValue(m_Target, m_Field, value);
        return true;
    }
    if (m_Setter != nullptr)
    {
        dorvan::Object* arguments[1] = {value};
        dorvan::InvokeBoxed(m_Setter, m_Target, arguments, 1);
        return true;
    }
    return false;
}

bool PropertyReference::Equals(dorvan::Object* other)
{
    // A reference that points at nothing usable counts as equal to null.
    if (other == nullptr)
        return !GetIsValid();
    if (PropertyReference* reference = dorvan::As<PropertyReference>(other))
        return VornaEngine::Object::OpEquality(m_Target, reference->m_Target) &&
               dorvan::StringEquals(m_Name, reference->m_Name);
    return false;
}

int32_t PropertyReference::GetHashCode()
{
    return ReferenceHash();
}

dorvan::String* PropertyReference::ToString()
{
    return ToString(m_Target, m_Name);
}

// Builds the short "Type.member" form: a component of class "VornaEngine.Transform" with member
// "position" gives "Transform.position", and without a member "Transform.[property]". A dead
// component gives null, not an empty string.
dorvan::String* PropertyReference::ToString(Component* component, dorvan::String* memberName)
{
    if (!AliveComponent(component))
        return nullptr;
    std::string type = component->GetClass()->FullName();
    const size_t period = type.rfind('.');
    if (period != std::string::npos && period > 0)
        type = type.substr(period + 1);
    if (!dorvan::IsNullOrEmpty(memberName))
        return dorvan::NewStringUtf8(type + kMemberSeparator + dorvan::ToUtf8(memberName));
    return dorvan::NewStringUtf8(type + kMemberSeparator + kNoMemberPlaceholder);
}

// Adapts the value in place and returns whether it now suits the wanted type; on failure the value
// is left as it was. The order matters: types that already fit pass untouched, then text accepts
// everything, and only then is null refused, since the number cases below read the value.
bool PropertyReference::Convert(dorvan::Object*& value, dorvan::Class* from, dorvan::Class* to)
{
    // A reference type accepts its subclasses, but a value type needs the exact class, because its
    // boxed bytes are read as that type.
    if (from != nullptr && to != nullptr && (from == to || (!to->valueType && dorvan::IsSubclassOf(from, to, true))))
        return true;
    if (to == dorvan::ClassOf<dorvan::String>())
    {
        value = value != nullptr ? TextOf(value) : dorvan::NewStringUtf8(kMissingValueText);
        return true;
    }
    if (value == nullptr)
        return false;
    if (to == dorvan::ClassOf<int32_t>())
    {
        if (from == dorvan::ClassOf<dorvan::String>())
        {
            int32_t parsed = 0;
            if (!ParseInvariantInt(dorvan::ToUtf8(static_cast<dorvan::String*>(value)), parsed))
                return false;
            value = dorvan::BoxValue(parsed);
            return true;
        }
        // A float is rounded to a whole number and boxed again, as an int member can't take a
        // boxed float.
        if (from == dorvan::ClassOf<float>())
        {
            value = dorvan::BoxValue(KiruMathUtil::RoundEvenToInt(dorvan::UnboxValue<float>(value)));
            return true;
        }
        return false;
    }
    // Only text is converted to float; a boxed int or double is refused.
    if (to == dorvan::ClassOf<float>())
    {
        if (from == dorvan::ClassOf<dorvan::String>())
        {
            float parsed = 0.0f;
            if (!ParseInvariantFloat(dorvan::ToUtf8(static_cast<dorvan::String*>(value)), parsed))
                return false;
            value = dorvan::BoxValue(parsed);
            return true;
        }
        return false;
    }
    return false;
}

// Asks about types alone. With no value to parse or round, it answers true just for types that
// already fit and for conversion to text.
bool PropertyReference::Convert(dorvan::Class* from, dorvan::Class* to)
{
    dorvan::Object* nothing = nullptr;
    return Convert(nothing, from, to);
}

bool PropertyReference::Convert(dorvan::Object*& value, dorvan::Class* to)
{
    // A null value is taken to have the wanted type already, so it passes and stays null.
    return Convert(value, value != nullptr ? value->GetClass() : to, to);
}

// Converts for this reference's own member. Null is accepted for reference types and refused for
// value types, which can't hold it.
bool PropertyReference::Convert(dorvan::Object*& value)
{
    if (!AliveComponent(m_Target))
        return false;
    dorvan::Class* to = GetPropertyType();
    dorvan::Class* from = nullptr;
    if (value != nullptr)
        from = value->GetClass();
    else if (!to->valueType)
        from = to;
    else
        return false;
    return Convert(value, from, to);
}

void PropertyBinding::Ctor()
{
    ScriptBehaviour::Ctor();
    direction = SourceUpdatesTarget;
    update = OnUpdate;
    editMode = true;
}

void PropertyBinding::Start()
{
    // The first copy is made at start in every mode, so the target doesn't wait for its first
    // frame callback.
    UpdateTarget();
    if (update == OnStart)
        SetEnabled(false);
}

// This and the next two callbacks each test the mode, so a binding copies in one phase of the
// frame only.
void PropertyBinding::Update()
{
    if (update == OnUpdate)
        UpdateTarget();
}

void PropertyBinding::LateUpdate()
{
    if (update == OnLateUpdate)
        UpdateTarget();
}

void PropertyBinding::FixedUpdate()
{
    if (update == OnFixedUpdate)
        UpdateTarget();
}

// Edited data can reach the references without passing through SetTarget or SetName, so their
// resolved members are dropped here.
void PropertyBinding::OnValidate()
{
    if (source != nullptr)
        source->Reset();
    if (target != nullptr)
        target->Reset();
}

// Does one exchange in the chosen direction and can also be called by hand. It does nothing until
// both references have a live target and a member name.
void PropertyBinding::UpdateTarget()
{
    if (source == nullptr || target == nullptr || !source->GetIsValid() || !target->GetIsValid())
        return;
    // The one-way modes copy on every call without comparing, so the receiving setter runs even
    // when the value is unchanged. Any other direction is two-way and needs equal types on both
    // sides, since values of different classes never compare equal.
    if (direction == SourceUpdatesTarget)
        target->Set(source->Get());
    else if (direction == TargetUpdatesSource)
        source->Set(target->Get());
    else if (source->GetPropertyType() == target->GetPropertyType())
    {
        dorvan::Object* current = source->Get();
        // The source is checked first and wins if both sides changed. With 5 remembered, source 6
        // and target 7, the target becomes 6; with source 5 and target 7, the source becomes 7.
        // Nothing is remembered on the first run, so the source's value goes to the target.
        if (m_LastValue != nullptr && ValueEquals(m_LastValue, current))
        {
            dorvan::Object* other = target->Get();
            if (!ValueEquals(m_LastValue, other))
            {
                // The target's value is remembered as read. If the source's setter limits it, say
                // 150 to 100, the next run finds 100 against the remembered 150 and sends 100 back
                // to the target.
                m_LastValue = other;
                source->Set(other);
            }
        }
        else
        {
            m_LastValue = current;
            target->Set(current);
        }
    }
}

DORVAN_DEFINE_CLASS(PropertyReference, "", "PropertyReference", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    // Private but saved with the binding that holds the reference.
    c.Field("target", &PropertyReference::m_Target, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mTarget");
    c.Field("name", &PropertyReference::m_Name, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().FormerName("mName");
    // The resolved members are pointers valid for this run only, so they are kept out of saved
    // data and found again by Cache.
    c.Field("cachedField", &PropertyReference::m_Field, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedGetter", &PropertyReference::m_Getter, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedSetter", &PropertyReference::m_Setter, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedPropertyType", &PropertyReference::m_PropertyType, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Method<&PropertyReference::GetIsValid>("get_isValid");
    c.Method<&PropertyReference::GetIsEnabled>("get_isEnabled");
    c.Method<&PropertyReference::Get>("Get");
    c.Method<&PropertyReference::Equals>("Equals", dorvan::kMethodVirtual);
    c.Method<&PropertyReference::GetHashCode>("GetHashCode", dorvan::kMethodVirtual);
    // The cast picks the overload without arguments, as the name alone would also match the static
    // two-argument one.
    c.Method<static_cast<dorvan::String* (PropertyReference::*)()>(&PropertyReference::ToString)>("ToString",
                                                                                              dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(PropertyBinding, "", "PropertyBinding", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("source", &PropertyBinding::source);
    c.Field("target", &PropertyBinding::target);
    c.Field("direction", &PropertyBinding::direction);
    c.Field("update", &PropertyBinding::update);
    c.Field("editMode", &PropertyBinding::editMode);
    // Not saved, so a loaded two-way binding begins by copying source to target.
    c.Field("lastValue", &PropertyBinding::m_LastValue, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&PropertyBinding::Ctor>();
    // The callbacks are registered by name, so these strings must stay as they are even if the C++
    // methods are renamed.
    c.Method<&PropertyBinding::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&PropertyBinding::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&PropertyBinding::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
    c.Method<&PropertyBinding::FixedUpdate>("FixedUpdate", dorvan::kMethodPrivate);
    c.Method<&PropertyBinding::OnValidate>("OnValidate", dorvan::kMethodPrivate);
    c.Method<&PropertyBinding::UpdateTarget>("UpdateTarget");
}
}  // namespace Kiru
