/*
 * Describes the managed classes of the test image to the runtime. Each DORVAN_DEFINE block fills
 * in one type through the builder c, pairing a managed name with the C++ member behind it.
 * RegisterTestClasses then hands over the list of descriptors, which main does before it starts
 * the runtime.
 */
#include "tests/Platform/Dorvan/TestClasses.h"

namespace dorvantest
{
std::vector<int> gFinalizedMarks;
AssetHolder* AssetHolder::s_Current = nullptr;

String* Calculator::Greet(String* name)
{
    // Goes through UTF-8 and back, so the result is a newly made managed string: "Ann" gives
    // "Hello Ann".
    return dorvan::NewStringUtf8("Hello " + dorvan::ToUtf8(name));
}

DORVAN_DEFINE_VALUE_TYPE(Vec2, "Test.Game", "Vec2", "Test.Game")
{
    c.Field("x", &Vec2::x);
    c.Field("y", &Vec2::y);
    c.Method<&Vec2::Length2>("Length2");
}

DORVAN_DEFINE_INTERFACE(IGrowable, "Test.Game", "IGrowable", "Test.Game")
{
    c.AbstractMethod<int32_t(int32_t)>("Grow");
}

DORVAN_DEFINE_CLASS(SerializeFieldAttribute, "Test.Game", "SerializeField", "Test.Game", Object)
{
}

DORVAN_DEFINE_CLASS(Plant, "Test.Game", "Plant", "Test.Game", Object)
{
    c.Implements<IGrowable>();
    c.Field("m_Stage", &Plant::m_Stage);
    c.Field("m_Name", &Plant::m_Name, dorvan::kFieldPrivate).Attribute<SerializeFieldAttribute>().FormerName("name");
    c.Field("m_Position", &Plant::m_Position);
    c.Method<&Plant::Update>("Update").Attribute<SerializeFieldAttribute>();
    c.Method<&Plant::Count>("Count");
    // Tree registers the same name and signature with the same flag, so that a virtual call has
    // two answers to tell apart: from stage 1, Grow(3) gives 4 on a Plant and 7 on a Tree.
    c.Method<&Plant::Grow>("Grow", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(Tree, "Test.Game", "Tree", "Test.Game", Plant)
{
    c.Attribute<SerializeFieldAttribute>();
    c.Field("m_Seedling", &Tree::m_Seedling);
    // The managed name differs from the C++ one on purpose of the pairing: Plant has an Update
    // without arguments, Tree one that takes an int32_t, so a lookup by name alone is ambiguous
    // along the hierarchy.
    c.Method<&Tree::UpdateWith>("Update");
    c.Method<&Tree::Grow>("Grow", dorvan::kMethodVirtual);
    c.Constructor<&Tree::Ctor>();
}

DORVAN_DEFINE_CLASS(Calculator, "Test.Game", "Calculator", "Test.Game", Object)
{
    c.Method<&Calculator::Negate>("Negate");
    c.Method<&Calculator::Add>("Add");
    c.Method<&Calculator::Scale>("Scale");
    c.Method<&Calculator::Half>("Half");
    c.Method<&Calculator::Greet>("Greet");
    c.Method<&Calculator::Echo>("Echo");
    c.Method<&Calculator::Stretch>("Stretch");
    c.Method<&Calculator::MakeVec>("MakeVec");
    c.Method<&Calculator::PassPointer>("PassPointer");
    c.Method<&Calculator::SumVec>("SumVec");
}

DORVAN_DEFINE_CLASS(Node, "Test.Game", "Node", "Test.Game", Object)
{
    c.Field("m_Value", &Node::m_Value);
    c.Field("m_Next", &Node::m_Next);
}

DORVAN_DEFINE_CLASS(Asset, "Test.Game", "Asset", "Test.Game", Object)
{
    c.Field("m_Id", &Asset::m_Id);
}

DORVAN_DEFINE_CLASS(AssetHolder, "Test.Game", "AssetHolder", "Test.Game", Object)
{
    c.Field("m_Asset", &AssetHolder::m_Asset);
    c.Field("m_More", &AssetHolder::m_More);
    c.StaticField("s_Current", &AssetHolder::s_Current);
}

DORVAN_DEFINE_CLASS(Finalizable, "Test.Game", "Finalizable", "Test.Game", Object)
{
    c.Finalizer<&Finalizable::Finalize>();
}

}  // namespace dorvantest

// Names and values are written out by hand and must stay in step with the enumerators, which count
// from 0.
DORVAN_DEFINE_ENUM(dorvantest::Season, "Test.Game", "Season", "Test.Game")
{
    c.Constant("Spring", 0, dorvan::kFieldPublic);
    c.Constant("Summer", 1, dorvan::kFieldPublic);
    c.Constant("Autumn", 2, dorvan::kFieldPublic);
    c.Constant("Winter", 3, dorvan::kFieldPublic);
}

namespace dorvantest
{
void RegisterTestClasses()
{
    // A type defined above is registered only if it is listed here. Season is an enum and has no
    // StaticClass member, so its descriptor comes from ClassTraits.
    dorvan::RegisterClasses({&Vec2::StaticClass, &IGrowable::StaticClass, &SerializeFieldAttribute::StaticClass,
                             &Plant::StaticClass, &Tree::StaticClass, &Calculator::StaticClass, &Node::StaticClass,
                             &Asset::StaticClass, &AssetHolder::StaticClass, &Finalizable::StaticClass,
                             &dorvan::ClassTraits<Season>::Get});
}
}  // namespace dorvantest
