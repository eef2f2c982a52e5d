/*
 * Answers the engine's questions about the attributes of script classes and runs script methods by
 * name. Whether a class carries an attribute is read from the class's own list, while the
 * component classes of a RequiresComponentAttribute sit in a process-wide map that Declare fills
 * and Of reads, so a declaration has to run before a query can see it. The queries walk from a
 * type through its bases and stop before ScriptBehaviour. The class and enum definitions register
 * the attributes with the runtime, and TypeInferenceAttribute reads the enum's registered
 * constants back to name its rule.
 */
#include "Scripts/Engine/Records/Attributes.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/EngineObject.h"

#include <algorithm>
#include <map>
#include <string>

namespace VornaEngine
{
namespace
{
// Class metadata lives for the whole process outside the collector's heap, so plain containers may
// hold it.
std::map<const dorvan::Class*, std::vector<std::vector<dorvan::Class*>>>& DeclaredRequirements()
{
    // Built on first use, so Declare can run during the static initialization of another source
    // file. Under each class, the outer vector has one entry per Declare call and the inner one
    // holds that call's component classes.
    static std::map<const dorvan::Class*, std::vector<std::vector<dorvan::Class*>>> declared;
    return declared;
}

// Compares class pointers in the class's own list: neither a base's attributes nor a class derived
// from the attribute count. Callers that want inherited attributes walk the bases themselves.
bool CarriesAttribute(const dorvan::Class* klass, const dorvan::Class* attribute)
{
    return std::find(klass->attributes.begin(), klass->attributes.end(), attribute) != klass->attributes.end();
}

// The type and its bases, most derived first, up to (without) ScriptBehaviour.
std::vector<dorvan::Class*> ClassesBelowScriptBehaviour(dorvan::ReflectionType* type)
{
    std::vector<dorvan::Class*> classes;
    // Both a null parent and ScriptBehaviour end the walk, so a type that does not derive from
    // ScriptBehaviour is listed up to its root. A null type, or ScriptBehaviour itself, gives an
    // empty list. For Boss : Enemy : ScriptBehaviour the result is Boss, Enemy.
    const dorvan::Class* stop = ScriptBehaviour::StaticClass();
    for (dorvan::Class* klass = type != nullptr ? type->m_Class : nullptr; klass != nullptr && klass != stop;
         klass = klass->parent)
        classes.push_back(klass);
    return classes;
}

dorvan::ReflectionType* TypeOrNull(dorvan::Class* klass)
{
    return klass != nullptr ? dorvan::GetReflectionType(klass) : nullptr;
}

// The common end of InvokeMember and InvokeStatic, which differ in the flags and in whether there
// is a target. The method is looked up by name and parameter count; the argument's type plays no
// part in the search.
dorvan::Object* InvokeByName(dorvan::Class* klass, dorvan::Object* target, dorvan::String* name,
                             dorvan::Object* argument, int flags)
{
    const std::string methodName = dorvan::ToUtf8(name);
    // A null argument means "no argument", so only a method without parameters is then searched
    // for; a null cannot be handed to a one-parameter method this way.
    const int count = argument != nullptr ? 1 : 0;
    const dorvan::Method* method = dorvan::FindMethod(klass, methodName.c_str(), count, flags);
    if (method == nullptr)
        dorvan::RaiseMissingMethod((klass->FullName() + "." + methodName).c_str());
    DorvanObject* arguments[1] = {reinterpret_cast<DorvanObject*>(argument)};
    // Inside a managed call an exception goes on to the caller unchanged.
    return reinterpret_cast<dorvan::Object*>(dorvan_runtime_invoke_convert_args(
        reinterpret_cast<DorvanMethod*>(const_cast<dorvan::Method*>(method)), target, arguments, count, nullptr));
}
}  // namespace

void RequiresComponentAttribute::Declare(dorvan::Class* klass, std::initializer_list<dorvan::Class*> components)
{
    // Indexing creates the class's entry on its first declaration, and each call appends one
    // group. The cap of three matches the three type slots that Of fills by index: from five
    // classes the first three are kept, and a longer group would run past those slots.
    DeclaredRequirements()[klass].emplace_back(components.begin(), components.begin() + std::min<size_t>(3, components.size()));
    // The marker is added once however many groups are declared: two Declare calls leave two
    // groups in the map but one entry in the attribute list.
    if (!CarriesAttribute(klass, StaticClass()))
        klass->attributes.push_back(StaticClass());
}

dorvan::GcVector<RequiresComponentAttribute*> RequiresComponentAttribute::Of(const dorvan::Class* klass)
{
    dorvan::GcVector<RequiresComponentAttribute*> attributes;
    // Uses find rather than indexing, so asking about a class without declarations adds no empty
    // entry to the map.
    auto found = DeclaredRequirements().find(klass);
    if (found == DeclaredRequirements().end())
        return attributes;
    for (const std::vector<dorvan::Class*>& components : found->second)
    {
        auto* attribute = dorvan::New<RequiresComponentAttribute>();
        // Pointers to the three fields let the loop fill them by index. Slots beyond the group's
        // size are not written here, and GetRequiredComponents depends on those being null.
        dorvan::ReflectionType** types[] = {&attribute->m_Type0, &attribute->m_Type1, &attribute->m_Type2};
        for (size_t i = 0; i < components.size(); ++i)
            *types[i] = TypeOrNull(components[i]);
        attributes.push_back(attribute);
    }
    return attributes;
}

bool ParameterDefaultAttribute::Equals(dorvan::Object* other)
{
    // Requires exactly this class, not a derived one; the cast below depends on that test.
    if (other == nullptr || other->GetClass() != StaticClass())
        return false;
    dorvan::String* otherText = static_cast<ParameterDefaultAttribute*>(other)->m_Text;
    if (m_Text == nullptr)
        return otherText == nullptr;
    // Compares the characters, so two separate string objects with the same text are equal.
    return otherText != nullptr && dorvan::ToUtf8(m_Text) == dorvan::ToUtf8(otherText);
}

int32_t ParameterDefaultAttribute::GetHashCode()
{
    if (m_Text == nullptr)
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this) >> 4);
    return dorvan::StringHash(m_Text);
}

dorvan::ReflectionType* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(dorvan::ReflectionType* type)
{
    const std::vector<dorvan::Class*> classes = ClassesBelowScriptBehaviour(type);
    // The list runs from most derived to least, so going backwards starts just below
    // ScriptBehaviour. If Boss and its base Enemy both carry the attribute, the answer is Enemy.
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        if (CarriesAttribute(*it, SingleInstanceAttribute::StaticClass()))
            return dorvan::GetReflectionType(*it);
    return nullptr;
}

// The result has one of two shapes: a fixed array of three that may contain nulls, or a packed
// array without nulls whose length is the number of required types. Callers have to cope with
// both.
dorvan::Array<dorvan::ReflectionType*>* AttributeHelperEngine::GetRequiredComponents(dorvan::ReflectionType* type)
{
    // Tells "no attribute at all", which gives null, from "attributes seen". An attribute that
    // reaches the list with three null slots still sets it and gives an array of length zero.
    bool started = false;
    dorvan::GcVector<dorvan::ReflectionType*> list;
    for (dorvan::Class* klass : ClassesBelowScriptBehaviour(type))
    {
        const dorvan::GcVector<RequiresComponentAttribute*> attributes = RequiresComponentAttribute::Of(klass);
        for (RequiresComponentAttribute* attribute : attributes)
        {
            // Taken when the only attribute on the whole walk belongs to the class directly below
            // ScriptBehaviour. Its slots are copied as they stand, so a group of two classes gives
            // length 3 with a null at the end.
            if (!started && attributes.size() == 1 && klass->parent == ScriptBehaviour::StaticClass())
            {
                auto* array = dorvan::NewArrayOf<dorvan::ReflectionType*>(3);
                (*array)[0] = attribute->m_Type0;
                (*array)[1] = attribute->m_Type1;
                (*array)[2] = attribute->m_Type2;
                return array;
            }
            started = true;
            // Nulls are dropped but repeats are kept. With two components on Boss and one on its
            // base Enemy, the array has three entries, those of Boss first; a component required
            // by both appears twice.
            for (dorvan::ReflectionType* required : {attribute->m_Type0, attribute->m_Type1, attribute->m_Type2})
                if (required != nullptr)
                    list.push_back(required);
        }
    }
    if (!started)
        return nullptr;
    auto* array = dorvan::NewArrayOf<dorvan::ReflectionType*>(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        (*array)[i] = list[i];
    return array;
}

// One marked class on the walk is enough, so a script inherits the mark from its bases. A null
// type gives false.
bool AttributeHelperEngine::CheckIsEditorScript(dorvan::ReflectionType* type)
{
    for (dorvan::Class* klass : ClassesBelowScriptBehaviour(type))
        if (CarriesAttribute(klass, RunsInEditModeAttribute::StaticClass()))
            return true;
    return false;
}

dorvan::Object* SetupCoroutine::InvokeMember(dorvan::Object* target, dorvan::String* name, dorvan::Object* argument)
{
    // Has to come before GetClass, which reads the target.
    dorvan::NullCheck(target);
    // The search starts at the object's actual class, so a method declared on a derived class is
    // found even if the caller knows only the base.
    return InvokeByName(target->GetClass(), target, name, argument, dorvan::kSearchInstanceOnly);
}

dorvan::Object* SetupCoroutine::InvokeStatic(dorvan::ReflectionType* klass, dorvan::String* name,
                                             dorvan::Object* argument)
{
    dorvan::NullCheck(klass);
    // There is no target for a static method, and the search flag keeps an instance method of the
    // same name from being picked and then run without one.
    return InvokeByName(klass->m_Class, nullptr, name, argument, dorvan::kSearchStaticOnly);
}

DORVAN_DEFINE_CLASS(Serialization::FormerlySerializedAsAttribute, "VornaEngine.Serialization",
                    "FormerlySerializedAsAttribute", kEngineAssemblyName, dorvan::Object)
{
    // The registered text, not the C++ member name, is what the runtime knows the field by; here
    // the two differ in case.
    c.Field("m_oldName", &Serialization::FormerlySerializedAsAttribute::m_OldName, dorvan::kFieldPrivate);
    c.Method<&Serialization::FormerlySerializedAsAttribute::Ctor>(".ctor");
    c.Method<&Serialization::FormerlySerializedAsAttribute::GetOldName>("get_oldName");
}
DORVAN_DEFINE_CLASS(RequiresComponentAttribute, "VornaEngine", "RequiresComponentAttribute", kEngineAssemblyName,
                    dorvan::Object)
{
    c.Field("m_Type0", &RequiresComponentAttribute::m_Type0);
    c.Field("m_Type1", &RequiresComponentAttribute::m_Type1);
    c.Field("m_Type2", &RequiresComponentAttribute::m_Type2);
    // The three constructors share one registered name and are told apart by taking one, two or
    // three types.
    c.Method<&RequiresComponentAttribute::Ctor>(".ctor");
    c.Method<&RequiresComponentAttribute::Ctor2>(".ctor");
    c.Method<&RequiresComponentAttribute::Ctor3>(".ctor");
}
// Nothing to register in the body: the attribute carries no data, and its presence in a class's
// attribute list is all that is asked about.
DORVAN_DEFINE_CLASS(SingleInstanceAttribute, "VornaEngine", "SingleInstanceAttribute", kEngineAssemblyName,
                    dorvan::Object) {}
DORVAN_DEFINE_CLASS(RunsInEditModeAttribute, "VornaEngine", "RunsInEditModeAttribute", kEngineAssemblyName,
                    dorvan::Object) {}
DORVAN_DEFINE_CLASS(ComponentMenuPathAttribute, "VornaEngine", "ComponentMenuPathAttribute", kEngineAssemblyName,
                    dorvan::Object)
{
    c.Field("m_Path", &ComponentMenuPathAttribute::m_Path, dorvan::kFieldPrivate);
    c.Field("m_Order", &ComponentMenuPathAttribute::m_Order, dorvan::kFieldPrivate);
    c.Method<&ComponentMenuPathAttribute::Ctor>(".ctor");
    c.Method<&ComponentMenuPathAttribute::CtorWithOrder>(".ctor");
}
DORVAN_DEFINE_CLASS(InspectorCommandAttribute, "VornaEngine", "InspectorCommandAttribute", kEngineAssemblyName,
                    dorvan::Object)
{
    c.Field("m_Command", &InspectorCommandAttribute::m_Command, dorvan::kFieldPrivate);
    c.Method<&InspectorCommandAttribute::Ctor>(".ctor");
}
DORVAN_DEFINE_CLASS(ParameterDefaultAttribute, "VornaEngine", "ParameterDefaultAttribute", kEngineAssemblyName,
                    dorvan::Object)
{
    c.Field("m_Text", &ParameterDefaultAttribute::m_Text, dorvan::kFieldPrivate);
    c.Method<&ParameterDefaultAttribute::Ctor>(".ctor");
    c.Method<&ParameterDefaultAttribute::GetText>("get_text");
    // Registered as virtual, as is GetHashCode, so that a managed call through the base object
    // type can reach this version.
    c.Method<&ParameterDefaultAttribute::Equals>("Equals", dorvan::kMethodVirtual);
    c.Method<&ParameterDefaultAttribute::GetHashCode>("GetHashCode", dorvan::kMethodVirtual);
}
DORVAN_DEFINE_CLASS(DocsExcludedAttribute, "VornaEngine", "DocsExcludedAttribute", kEngineAssemblyName,
                    dorvan::Object) {}
DORVAN_DEFINE_CLASS(TypeInferenceAttribute, "VornaEngine", "TypeInferenceAttribute", kEngineAssemblyName,
                    dorvan::Object)
{
    c.Field("m_Rule", &TypeInferenceAttribute::m_Rule, dorvan::kFieldPrivate);
    // Both constructors take one parameter, so neither name nor count separates them, only the
    // type: a text or a TypeInferenceRules value.
    c.Method<&TypeInferenceAttribute::Ctor>(".ctor");
    c.Method<&TypeInferenceAttribute::CtorWithRule>(".ctor");
    c.Method<&TypeInferenceAttribute::ToString>("ToString", dorvan::kMethodVirtual);
}
DORVAN_DEFINE_CLASS(SerializeField, "VornaEngine", "SerializeField", kEngineAssemblyName, dorvan::Object) {}
DORVAN_DEFINE_CLASS(SerializePrivateVariables, "VornaEngine", "SerializePrivateVariables", kEngineAssemblyName,
                    dorvan::Object) {}
DORVAN_DEFINE_CLASS(HideInInspector, "VornaEngine", "HideInInspector", kEngineAssemblyName, dorvan::Object) {}
DORVAN_DEFINE_INTERFACE(ISerializationCallbackReceiver, "VornaEngine", "ISerializationCallbackReceiver",
                        kEngineAssemblyName)
{
    c.AbstractMethod<void()>("OnBeforeSerialize");
    c.AbstractMethod<void()>("OnAfterDeserialize");
}
DORVAN_DEFINE_CLASS(MemberMarkerAttribute, "VornaEngine", "MemberMarkerAttribute", kEngineAssemblyName,
                    dorvan::Object) {}
DORVAN_DEFINE_CLASS(AttributeHelperEngine, "VornaEngine", "AttributeHelperEngine", kEngineAssemblyName, dorvan::Object)
{
    // The engine asks for these by class and method name, so the texts have to stay as they are
    // even if a C++ function is renamed.
    c.Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>(
        "GetParentTypeDisallowingMultipleInclusion");
    c.Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents");
    c.Method<&AttributeHelperEngine::CheckIsEditorScript>("CheckIsEditorScript");
}
DORVAN_DEFINE_CLASS(SetupCoroutine, "VornaEngine", "SetupCoroutine", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&SetupCoroutine::InvokeMember>("InvokeMember");
    c.Method<&SetupCoroutine::InvokeStatic>("InvokeStatic");
}
}  // namespace VornaEngine

DORVAN_DEFINE_ENUM(VornaEngine::TypeInferenceRules, "VornaEngine", "TypeInferenceRules", VornaEngine::kEngineAssemblyName)
{
    // The numbers repeat those of the enum in the header. CtorWithRule finds a name by its number,
    // so a constant changed on one side only would store the wrong text.
    c.Constant("TypeReferencedByFirstArgument", 0, dorvan::kFieldPublic);
    c.Constant("TypeReferencedBySecondArgument", 1, dorvan::kFieldPublic);
    c.Constant("ArrayOfTypeReferencedByFirstArgument", 2, dorvan::kFieldPublic);
    c.Constant("TypeOfFirstArgument", 3, dorvan::kFieldPublic);
}

namespace VornaEngine
{
void TypeInferenceAttribute::CtorWithRule(TypeInferenceRules rule)
{
    // The boxed enumerator's text is the name of its constant, or its number when it has none.
    dorvan::Object* boxed = dorvan::BoxValue(rule);
    // Boxing the rule serves only to reach the enum's class, whose field list holds the constants
    // registered above.
    const dorvan::Class* enumClass = boxed->GetClass();
    const int64_t value = static_cast<int64_t>(rule);
    // The literal flag leaves out fields that are not constants. The rule with value 3 stores
    // "TypeOfFirstArgument"; a value of 7 matches nothing and is stored as "7".
    for (const dorvan::Field& field : enumClass->fields)
        if ((field.flags & dorvan::kFieldLiteral) != 0 && field.literalValue == value)
        {
            m_Rule = dorvan::NewStringUtf8(field.name);
            return;
        }
    m_Rule = dorvan::NewStringUtf8(std::to_string(value));
}
}  // namespace VornaEngine
