#pragma once

// The attribute classes with which the engine API, the UI library and the game's UI kit annotate
// their types, members and parameters. The runtime records a class's attributes by class; the data of
// RequiresComponentAttribute is declared beside the class (RequiresComponentAttribute::Declare) and
// made into attribute objects when it is asked for.

#include "Platform/Dorvan/Runtime.h"

#include <initializer_list>
#include <vector>

namespace VornaEngine
{
namespace Serialization
{
class FormerlySerializedAsAttribute : public dorvan::Object
{
    DORVAN_CLASS(FormerlySerializedAsAttribute)
public:
    dorvan::String* m_OldName;
    void Ctor(dorvan::String* oldName) { m_OldName = oldName; }
    dorvan::String* GetOldName() { return m_OldName; }
};
}  // namespace Serialization

// Up to three component classes a script needs on its game object.
class RequiresComponentAttribute : public dorvan::Object
{
    DORVAN_CLASS(RequiresComponentAttribute)
public:
    dorvan::ReflectionType* m_Type0;
    dorvan::ReflectionType* m_Type1;
    dorvan::ReflectionType* m_Type2;

    void Ctor(dorvan::ReflectionType* type) { m_Type0 = type; }
    void Ctor2(dorvan::ReflectionType* type, dorvan::ReflectionType* type2)
    {
        m_Type0 = type;
        m_Type1 = type2;
    }
    void Ctor3(dorvan::ReflectionType* type, dorvan::ReflectionType* type2, dorvan::ReflectionType* type3)
    {
        Ctor2(type, type2);
        m_Type2 = type3;
    }

    // The class carries one such attribute per call, in declaration order (at most three classes each).
    static void Declare(dorvan::Class* klass, std::initializer_list<dorvan::Class*> components);
    // The class's own attributes (not its bases'), as new attribute objects.
    static dorvan::GcVector<RequiresComponentAttribute*> Of(const dorvan::Class* klass);
};

class SingleInstanceAttribute : public dorvan::Object
{
    DORVAN_CLASS(SingleInstanceAttribute)
};

class RunsInEditModeAttribute : public dorvan::Object
{
    DORVAN_CLASS(RunsInEditModeAttribute)
};

class ComponentMenuPathAttribute : public dorvan::Object
{
    DORVAN_CLASS(ComponentMenuPathAttribute)
public:
    dorvan::String* m_Path;
    int32_t m_Order;
    void Ctor(dorvan::String* path) { CtorWithOrder(path, 0); }
    void CtorWithOrder(dorvan::String* path, int32_t order)
    {
        m_Path = path;
        m_Order = order;
    }
};

class InspectorCommandAttribute : public dorvan::Object
{
    DORVAN_CLASS(InspectorCommandAttribute)
public:
    dorvan::String* m_Command;
    void Ctor(dorvan::String* command) { m_Command = command; }
};

// The source text of a parameter's default value.
class ParameterDefaultAttribute : public dorvan::Object
{
    DORVAN_CLASS(ParameterDefaultAttribute)
public:
    dorvan::String* m_Text;
    void Ctor(dorvan::String* text) { m_Text = text; }
    dorvan::String* GetText() { return m_Text; }
    // Only another ParameterDefaultAttribute with the same text (both null counts as the same).
    bool Equals(dorvan::Object* other);
    int32_t GetHashCode();
};

class DocsExcludedAttribute : public dorvan::Object
{
    DORVAN_CLASS(DocsExcludedAttribute)
};

enum class TypeInferenceRules : int32_t
{
    TypeReferencedByFirstArgument = 0,
    TypeReferencedBySecondArgument = 1,
    ArrayOfTypeReferencedByFirstArgument = 2,
    TypeOfFirstArgument = 3,
};

class TypeInferenceAttribute : public dorvan::Object
{
    DORVAN_CLASS(TypeInferenceAttribute)
public:
    dorvan::String* m_Rule;
    void Ctor(dorvan::String* rule) { m_Rule = rule; }
    // Stores the rule's name: the text of the boxed enumerator.
    void CtorWithRule(TypeInferenceRules rule);
    dorvan::String* ToString() { return m_Rule; }
};

// Marks a field for serialization although it is not public.
class SerializeField : public dorvan::Object
{
    DORVAN_CLASS(SerializeField)
};

// On a class: its private fields are serialized too.
class SerializePrivateVariables : public dorvan::Object
{
    DORVAN_CLASS(SerializePrivateVariables)
};

class HideInInspector : public dorvan::Object
{
    DORVAN_CLASS(HideInInspector)
};

// A class that wants to hear about its serialization: before its fields are written, after they are read.
struct ISerializationCallbackReceiver
{
    DORVAN_CLASS(ISerializationCallbackReceiver)
};

class MemberMarkerAttribute : public dorvan::Object
{
    DORVAN_CLASS(MemberMarkerAttribute)
};

// What the engine asks about script classes, by class and method name.
class AttributeHelperEngine : public dorvan::Object
{
    DORVAN_CLASS(AttributeHelperEngine)
public:
    // The class nearest to ScriptBehaviour, among the type and its bases below it, that carries
    // SingleInstanceAttribute; null when none does.
    static dorvan::ReflectionType* GetParentTypeDisallowingMultipleInclusion(dorvan::ReflectionType* type);
    // The component classes the type and its bases below ScriptBehaviour require, most derived first;
    // null when none.
    static dorvan::Array<dorvan::ReflectionType*>* GetRequiredComponents(dorvan::ReflectionType* type);
    static bool CheckIsEditorScript(dorvan::ReflectionType* type);
};

// Calls a script method by name through reflection, for arguments the engine cannot pass directly.
class SetupCoroutine : public dorvan::Object
{
    DORVAN_CLASS(SetupCoroutine)
public:
    // The instance method of the name (public or not) on the target's class or its bases, with the
    // argument when there is one; its result, boxed. A null target raises NullReferenceException.
    static dorvan::Object* InvokeMember(dorvan::Object* target, dorvan::String* name, dorvan::Object* argument);
    // The same for a static method of the class.
    static dorvan::Object* InvokeStatic(dorvan::ReflectionType* klass, dorvan::String* name, dorvan::Object* argument);
};
}  // namespace VornaEngine

DORVAN_DECLARE_ENUM(VornaEngine::TypeInferenceRules)
