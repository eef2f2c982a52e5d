#include "tests/Runtime/Serialize/ScriptFields/ScriptFieldTestClasses.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include <gtest/gtest.h>

namespace scriptfieldtest
{
namespace
{
// IsScriptImage compares against kScriptImage, so the constant a class is defined with decides
// whether the bridge counts it as script code.
constexpr const char* kEngineImage = "Test.Engine";
constexpr const char* kScriptImage = "Test.Scripts";
constexpr uint32_t kSerializable = dorvan::kTypeSerializable;
}  // namespace

// Empty bodies are enough here: these classes matter through their identity and their place in the
// hierarchy, and no field of theirs takes part in a transfer.
DORVAN_DEFINE_CLASS(EngineObject, "VornaEngine", "Object", kEngineImage, Object) {}
DORVAN_DEFINE_CLASS(ScriptBehaviour, "VornaEngine", "ScriptBehaviour", kEngineImage, EngineObject) {}
DORVAN_DEFINE_CLASS(Texture2D, "VornaEngine", "Texture2D", kEngineImage, EngineObject) {}
DORVAN_DEFINE_CLASS(SerializeField, "VornaEngine", "SerializeField", kEngineImage, Object) {}
DORVAN_DEFINE_CLASS(SerializePrivateVariables, "VornaEngine", "SerializePrivateVariables", kEngineImage, Object) {}
DORVAN_DEFINE_CLASS(MulticastDelegate, "System", "MulticastDelegate", kEngineImage, Object) {}
DORVAN_DEFINE_INTERFACE(ISerializationCallbackReceiver, "VornaEngine", "ISerializationCallbackReceiver", kEngineImage)
{
    // Journal and Grumbler register virtual methods under exactly these two names. Renaming one
    // here means renaming it there too.
    c.AbstractMethod<void()>("OnBeforeSerialize");
    c.AbstractMethod<void()>("OnAfterDeserialize");
}
DORVAN_DEFINE_VALUE_TYPE(Vector3, "VornaEngine", "Vector3", kEngineImage)
{
    c.Field("x", &Vector3::x);
    c.Field("y", &Vector3::y);
    c.Field("z", &Vector3::z);
}
// These three value types register no fields although their structs have members. The bridge
// passes their class pointers in m_Common, and the tests expect fixed layouts for them, such as a
// matrix written row by row.
DORVAN_DEFINE_VALUE_TYPE(Matrix4x4, "VornaEngine", "Matrix4x4", kEngineImage) {}
DORVAN_DEFINE_VALUE_TYPE(Color, "VornaEngine", "Color", kEngineImage) {}
DORVAN_DEFINE_VALUE_TYPE(Color32, "VornaEngine", "Color32", kEngineImage) {}

DORVAN_DEFINE_CLASS(RectOffset, "VornaEngine", "RectOffset", kEngineImage, Object)
{
    c.Field("left", &RectOffset::left);
    c.Field("right", &RectOffset::right);
    c.Field("top", &RectOffset::top);
    c.Field("bottom", &RectOffset::bottom);
    // The constructor sets left to 3, which lets a test tell a constructed object (3, 0, 0, 0)
    // from a zeroed native value (0, 0, 0, 0).
    c.Constructor<&RectOffset::Ctor>();
}

DORVAN_DEFINE_CLASS(GUIStyle, "VornaEngine", "GUIStyle", kEngineImage, Object)
{
    c.Field("backgroundID", &GUIStyle::backgroundID);
    c.Field("fontSize", &GUIStyle::fontSize);
    c.Field("afterDeserializeCount", &GUIStyle::afterDeserializeCount);
    // The method counts its own calls in afterDeserializeCount. NativeStyle has no such member, so
    // a transfer neither stores nor overwrites the counter.
    c.Method<&GUIStyle::InternalOnAfterDeserialize>("InternalOnAfterDeserialize");
}

DORVAN_DEFINE_CLASS(Barn, "Game", "Barn", kScriptImage, ScriptBehaviour)
{
    c.Field("hay", &Barn::hay);
    c.Field("eggs", &Barn::eggs);
}

DORVAN_DEFINE_CLASS(FormerlySerializedAsAttribute, "VornaEngine.Serialization", "FormerlySerializedAsAttribute",
                    kEngineImage, Object) {}

DORVAN_DEFINE_CLASS(RenamedBarn, "Game", "RenamedBarn", kScriptImage, ScriptBehaviour)
{
    // The former name shows up in the type tree only. Reading Barn's bytes works because straw has
    // the type and the position of hay.
    c.Field("straw", &RenamedBarn::straw).Attribute<FormerlySerializedAsAttribute>().FormerName("hay");
    c.Field("eggs", &RenamedBarn::eggs);
}

DORVAN_DEFINE_CLASS(Tailor, "Game", "Tailor", kScriptImage, ScriptBehaviour)
{
    c.Field("margin", &Tailor::margin);
    c.Field("paddings", &Tailor::paddings);
    c.Field("style", &Tailor::style);
    c.Field("styles", &Tailor::styles);
    c.Field("stitches", &Tailor::stitches);
}

DORVAN_DEFINE_VALUE_TYPE(Item, "Game", "Item", kScriptImage)
{
    c.Flags(kSerializable);
    c.Field("count", &Item::count);
    c.Field("weight", &Item::weight);
}

DORVAN_DEFINE_CLASS(Inventory, "Game", "Inventory", kScriptImage, Object)
{
    c.Flags(kSerializable);
    c.Field("open", &Inventory::open);
    c.Field("label", &Inventory::label);
    // The constructor opens the inventory, so a test that finds open set on an object the transfer
    // made knows that the constructor ran.
    c.Constructor<&Inventory::Ctor>();
}

// The last four fields cover the access rules. The private secret is stored because of its
// SerializeField attribute, while the private hidden, the not-serialized skipped and the init-only
// readOnly stay out of the stream.
DORVAN_DEFINE_CLASS(Farmer, "Game", "Farmer", kScriptImage, ScriptBehaviour)
{
    c.Field("flag", &Farmer::flag);
    c.Field("number", &Farmer::number);
    c.Field("title", &Farmer::title);
    c.Field("items", &Farmer::items);
    c.Field("textures", &Farmer::textures);
    c.Field("inventory", &Farmer::inventory);
    c.Field("secret", &Farmer::secret, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("hidden", &Farmer::hidden, dorvan::kFieldPrivate);
    c.Field("skipped", &Farmer::skipped, dorvan::kFieldPublic | dorvan::kFieldNotSerialized);
    c.Field("readOnly", &Farmer::readOnly, dorvan::kFieldPublic | dorvan::kFieldInitOnly);
}

// Accepted and refused field types are mixed on purpose. The refused shorts, the 64-bit integer,
// the 16-bit enum and the array of arrays add no bytes, so the fields after them must still land
// at the right offsets. The single byte in small comes before an int to force padding.
DORVAN_DEFINE_CLASS(Zoo, "Game", "Zoo", kScriptImage, ScriptBehaviour)
{
    c.Field("small", &Zoo::small);
    c.Field("after", &Zoo::after);
    c.Field("shorts", &Zoo::shorts);
    c.Field("refusedShorts", &Zoo::refusedShorts);
    c.Field("refusedLong", &Zoo::refusedLong);
    c.Field("matrix", &Zoo::matrix);
    c.Field("color", &Zoo::color);
    c.Field("color32", &Zoo::color32);
    c.Field("season", &Zoo::season);
    c.Field("mood", &Zoo::mood);
    c.Field("weather", &Zoo::weather);
    c.Field("bytes", &Zoo::bytes);
    c.Field("ints", &Zoo::ints);
    c.Field("nestedArrays", &Zoo::nestedArrays);
    c.Field("position", &Zoo::position);
}

DORVAN_DEFINE_CLASS(Animal, "Game", "Animal", kScriptImage, ScriptBehaviour)
{
    // The attribute sits on the class and admits its private fields, so legs is stored without an
    // attribute of its own.
    c.Attribute<SerializePrivateVariables>();
    c.Field("legs", &Animal::legs, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_CLASS(Dog, "Game", "Dog", kScriptImage, Animal)
{
    c.Field("tricks", &Dog::tricks);
    c.Field("friendDog", &Dog::friendDog);
}

// Two kinds of recursion meet here: self is a plain class holding its own type and is refused at
// once, while link leads through Link back to Cell and is cut by the depth limit.
DORVAN_DEFINE_CLASS(Cell, "Game", "Cell", kScriptImage, Object)
{
    c.Flags(kSerializable);
    c.Field("value", &Cell::value);
    c.Field("self", &Cell::self);
    c.Field("link", &Cell::link);
}

DORVAN_DEFINE_CLASS(Link, "Game", "Link", kScriptImage, Object)
{
    c.Flags(kSerializable);
    c.Field("cell", &Link::cell);
}

DORVAN_DEFINE_CLASS(Maze, "Game", "Maze", kScriptImage, ScriptBehaviour)
{
    c.Field("start", &Maze::start);
}

DORVAN_DEFINE_CLASS(Holder, "Game", "Holder", kScriptImage, ScriptBehaviour)
{
    c.Field("boxes", &Holder::boxes);
    c.Field("crates", &Holder::crates);
    c.Field("texture", &Holder::texture);
    c.Field("textures", &Holder::textures);
    c.Field("plain", &Holder::plain);
}

// Without fields an element takes no bytes, so an array of ten markers is stored as its four-byte
// count alone.
DORVAN_DEFINE_CLASS(Marker, "Game", "Marker", kScriptImage, Object)
{
    c.Flags(kSerializable);
}

DORVAN_DEFINE_CLASS(Flock, "Game", "Flock", kScriptImage, ScriptBehaviour)
{
    c.Field("markers", &Flock::markers);
}

// The mood is set before the exception leaves, so the object is already partly constructed when
// the caller sees the failure.
void Sulk::Ctor()
{
    mood = 1;
    dorvan::Raise<dorvan::InvalidOperationException>("sulking");
}

// Only the callback after a read raises. OnBeforeSerialize does nothing, so a write logs no
// callback exception for this class.
void Grumbler::OnAfterDeserialize()
{
    dorvan::Raise<dorvan::InvalidOperationException>("grumbling");
}

DORVAN_DEFINE_CLASS(Sulk, "Game", "Sulk", kScriptImage, Object)
{
    c.Flags(kSerializable);
    c.Field("mood", &Sulk::mood);
    c.Constructor<&Sulk::Ctor>();
}

DORVAN_DEFINE_CLASS(Grumbler, "Game", "Grumbler", kScriptImage, ScriptBehaviour)
{
    c.Implements<ISerializationCallbackReceiver>();
    c.Field("sulk", &Grumbler::sulk);
    c.Method<&Grumbler::OnBeforeSerialize>("OnBeforeSerialize", dorvan::kMethodVirtual);
    c.Method<&Grumbler::OnAfterDeserialize>("OnAfterDeserialize", dorvan::kMethodVirtual);
}

// The two counters are private and carry no attribute, which keeps them out of the stream. A read
// therefore cannot overwrite the counts that the tests check.
DORVAN_DEFINE_CLASS(Journal, "Game", "Journal", kScriptImage, ScriptBehaviour)
{
    c.Implements<ISerializationCallbackReceiver>();
    c.Field("entries", &Journal::entries);
    c.Field("before", &Journal::before, dorvan::kFieldPrivate);
    c.Field("after", &Journal::after, dorvan::kFieldPrivate);
    c.Method<&Journal::OnBeforeSerialize>("OnBeforeSerialize", dorvan::kMethodVirtual);
    c.Method<&Journal::OnAfterDeserialize>("OnAfterDeserialize", dorvan::kMethodVirtual);
}
}  // namespace scriptfieldtest

// The enums are defined outside the namespace, where the unqualified kScriptImage is not in scope,
// so the image name is spelled out. It has to stay equal to that constant.
DORVAN_DEFINE_ENUM(scriptfieldtest::Season, "Game", "Season", "Test.Scripts")
{
    c.Constant("Spring", 0, dorvan::kFieldPublic);
    c.Constant("Summer", 1, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(scriptfieldtest::Mood, "Game", "Mood", "Test.Scripts")
{
    c.Constant("Calm", 0, dorvan::kFieldPublic);
    c.Constant("Busy", 1, dorvan::kFieldPublic);
}
// Weather has a 16-bit base type, unlike the int of Season and the byte of Mood. This is the enum
// the serializer refuses with a message.
DORVAN_DEFINE_ENUM(scriptfieldtest::Weather, "Game", "Weather", "Test.Scripts")
{
    c.Constant("Sun", 0, dorvan::kFieldPublic);
    c.Constant("Rain", 1, dorvan::kFieldPublic);
}

namespace scriptfieldtest
{
// Takes the addresses of the StaticClass functions rather than their results, so forming the list
// calls none of them. RuntimeEnvironment calls this once the runtime is up.
void RegisterTestClasses()
{
    dorvan::RegisterClasses({&EngineObject::StaticClass, &ScriptBehaviour::StaticClass, &Texture2D::StaticClass,
                             &Farmer::StaticClass, &Zoo::StaticClass, &Dog::StaticClass, &Maze::StaticClass,
                             &Holder::StaticClass, &Marker::StaticClass, &Flock::StaticClass, &Journal::StaticClass, &Tailor::StaticClass,
                             &Barn::StaticClass, &RenamedBarn::StaticClass, &Sulk::StaticClass, &Grumbler::StaticClass});
}

namespace
{
void IntLeaf(TypeTreeTransfer& transfer, const char* name, int32_t& value)
{
    transfer.Transfer(value, name);
}

// Four ints without padding, 16 bytes in all. The binary passes copy the struct as one block, so
// the member order is the stream order and must match the order in TransferTypeTree.
struct NativeRectOffset
{
    int32_t left, right, top, bottom;
};

// The native side travels as a void pointer that each method casts back without a check, so only a
// pointer from this class's NewNative may be passed in, and DeleteNative must release it.
class RectOffsetValue : public ScriptEngineValueType
{
public:
    const char* GetTypeName() const override { return "RectOffset"; }
    // The braces zero the struct. A null array element is written from such a fresh value, as four
    // zeros.
    void* NewNative() const override { return new NativeRectOffset{}; }
    void DeleteNative(void* native) const override { delete static_cast<NativeRectOffset*>(native); }
    void CopyFromManaged(DorvanObject* object, void* native) const override
    {
        auto* managed = static_cast<RectOffset*>(object);
        *static_cast<NativeRectOffset*>(native) = {managed->left, managed->right, managed->top, managed->bottom};
    }
    void CopyToManaged(const void* native, DorvanObject* object) const override
    {
        const auto& value = *static_cast<const NativeRectOffset*>(native);
        auto* managed = static_cast<RectOffset*>(object);
        managed->left = value.left;
        managed->right = value.right;
        managed->top = value.top;
        managed->bottom = value.bottom;
    }
    void TransferTypeTree(void* native, TypeTreeTransfer& transfer) const override
    {
        auto& value = *static_cast<NativeRectOffset*>(native);
        IntLeaf(transfer, "m_Left", value.left);
        IntLeaf(transfer, "m_Right", value.right);
        IntLeaf(transfer, "m_Top", value.top);
        IntLeaf(transfer, "m_Bottom", value.bottom);
    }
    void TransferRead(void* native, BinaryReadTransfer& transfer) const override
    {
        transfer.ReadDirect(native, sizeof(NativeRectOffset));
    }
    void TransferWrite(void* native, BinaryWriteTransfer& transfer) const override
    {
        transfer.GetCachedWriter().Write(native, sizeof(NativeRectOffset));
    }
};

// In memory this is 8 bytes, but the background is streamed as a reference of two ints, which
// makes 12 bytes in the stream. That is why the style is transferred member by member and not as a
// block like the offsets.
struct NativeStyle
{
    int32_t backgroundID;
    int32_t fontSize;
};

// Gives TransferPPtr the getter and setter it works with. It points into the native style instead
// of copying the ID, so an ID set by a read or a remap lands there directly. It must not outlive
// that style.
struct StyleBackground
{
    int32_t* id;
    int GetInstanceID() const { return *id; }
    void SetInstanceID(int value) { *id = value; }
};

class GUIStyleValue : public ScriptEngineValueType
{
public:
    const char* GetTypeName() const override { return "GUIStyle"; }
    void* NewNative() const override { return new NativeStyle{}; }
    void DeleteNative(void* native) const override { delete static_cast<NativeStyle*>(native); }
    void CopyFromManaged(DorvanObject* object, void* native) const override
    {
        auto* managed = static_cast<GUIStyle*>(object);
        *static_cast<NativeStyle*>(native) = {managed->backgroundID, managed->fontSize};
    }
    void CopyToManaged(const void* native, DorvanObject* object) const override
    {
        auto* managed = static_cast<GUIStyle*>(object);
        managed->backgroundID = static_cast<const NativeStyle*>(native)->backgroundID;
        managed->fontSize = static_cast<const NativeStyle*>(native)->fontSize;
    }
    void TransferTypeTree(void* native, TypeTreeTransfer& transfer) const override
    {
        auto& value = *static_cast<NativeStyle*>(native);
        // BeginField and EndField have to pair up around the reference, otherwise m_FontSize would
        // become a child of m_Background instead of its sibling.
        transfer.BeginField("m_Background", "PPtr<Texture2D>", nullptr, 0);
        StyleBackground background{&value.backgroundID};
        transfer.TransferPPtr(background);
        transfer.EndField();
        IntLeaf(transfer, "m_FontSize", value.fontSize);
    }
    // Keeps the order of TransferWrite and TransferTypeTree: the reference first, then the font
    // size. A change to one of the three needs the same change in the others.
    void TransferRead(void* native, BinaryReadTransfer& transfer) const override
    {
        auto& value = *static_cast<NativeStyle*>(native);
        StyleBackground background{&value.backgroundID};
        transfer.TransferPPtr(background);
        transfer.TransferBasicData(value.fontSize);
    }
    void TransferWrite(void* native, BinaryWriteTransfer& transfer) const override
    {
        auto& value = *static_cast<NativeStyle*>(native);
        StyleBackground background{&value.backgroundID};
        transfer.TransferPPtr(background);
        transfer.TransferBasicData(value.fontSize);
    }
    // Makes the remap pass visit styles. RectOffsetValue has no such override, and the remap tests
    // see no visit for offsets.
    bool HoldsReferences() const override { return true; }
    void TransferRemap(void* native, ReferenceRemapTransfer& transfer) const override
    {
        StyleBackground background{&static_cast<NativeStyle*>(native)->backgroundID};
        transfer.TransferPPtr(background);
    }
    // Asks for InternalOnAfterDeserialize on the managed object once it has been filled. The tests
    // expect one call after a read and one after a remap with write-back.
    bool InvokesAfterDeserialize() const override { return true; }
};
}  // namespace

// The common table holds plain pointers to the two value types that this bridge owns, so the table
// is good only while the bridge lives.
TestBridge::TestBridge()
    : m_RectOffset(std::make_unique<RectOffsetValue>())
    , m_GUIStyle(std::make_unique<GUIStyleValue>())
{
    m_Common.rectOffset = {RectOffset::StaticClass(), m_RectOffset.get()};
    m_Common.guiStyle = {GUIStyle::StaticClass(), m_GUIStyle.get()};
    m_Common.scriptBehaviour = ScriptBehaviour::StaticClass();
    m_Common.systemObject = dorvan::ClassOf<Object>();
    m_Common.multicastDelegate = MulticastDelegate::StaticClass();
    m_Common.engineObject = EngineObject::StaticClass();
    m_Common.serializeField = SerializeField::StaticClass();
    m_Common.serializePrivateVariables = SerializePrivateVariables::StaticClass();
    m_Common.serializationCallbackReceiver = ISerializationCallbackReceiver::StaticClass();
    m_Common.vector3 = Vector3::StaticClass();
    m_Common.matrix4x4 = Matrix4x4::StaticClass();
    m_Common.color = Color::StaticClass();
    m_Common.color32 = Color32::StaticClass();
}

bool TestBridge::IsScriptImage(DorvanImage* image) const
{
    return image != nullptr && image->name == kScriptImage;
}

void TestBridge::LogException(DorvanException* exception, DorvanObject* target) const
{
    // The message is converted to text at once, so the entry does not depend on the exception
    // object. The target is kept as a bare pointer for comparing identity. The vector is mutable
    // because the interface makes this method const.
    loggedExceptions.emplace_back(dorvan::ToUtf8(static_cast<dorvan::Exception*>(exception)->GetMessage()), target);
}

DorvanObject* TestBridge::InstanceIDToScriptingObject(int instanceID, uint32_t) const
{
    // An ID that was not registered gives null, which is how a missing object reads back. Using
    // find also keeps a lookup from adding an empty entry.
    auto found = m_Objects.find(instanceID);
    return found == m_Objects.end() ? nullptr : found->second.Get();
}

namespace
{
// The runtime starts on the main thread before any test, as the player starts it before the engine.
class RuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // A current runtime thread means the runtime is already up, so a second SetUp in the same
        // process does not start it again.
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        RegisterTestClasses();
    }
};

// Initializing this variable registers the environment before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const testing::Environment* const gRuntime = testing::AddGlobalTestEnvironment(new RuntimeEnvironment);
}  // namespace
}  // namespace scriptfieldtest
