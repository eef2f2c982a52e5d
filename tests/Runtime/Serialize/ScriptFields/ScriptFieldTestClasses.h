#pragma once

// Small managed classes for the script-field transfer tests: a slice of the engine's managed API in the
// image "Test.Engine" and game scripts in the script image "Test.Scripts", plus a bridge that knows them.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scriptfieldtest
{
using dorvan::Array;
using dorvan::List;
using dorvan::Object;
using dorvan::String;

// Engine side.
class EngineObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(EngineObject)
};

class ScriptBehaviour : public EngineObject
{
    DORVAN_CLASS(ScriptBehaviour)
};

class Texture2D : public EngineObject
{
    DORVAN_CLASS(Texture2D)
};

class SerializeField : public Object
{
    DORVAN_CLASS(SerializeField)
};

class SerializePrivateVariables : public Object
{
    DORVAN_CLASS(SerializePrivateVariables)
};

struct ISerializationCallbackReceiver
{
    DORVAN_CLASS(ISerializationCallbackReceiver)
};

class MulticastDelegate : public Object
{
    DORVAN_CLASS(MulticastDelegate)
};

struct Vector3
{
    DORVAN_CLASS(Vector3)
public:
    float x, y, z;
};

struct Matrix4x4
{
    DORVAN_CLASS(Matrix4x4)
public:
    float m[16];  // column by column
};

struct Color
{
    DORVAN_CLASS(Color)
public:
    float r, g, b, a;
};

struct Color32
{
    DORVAN_CLASS(Color32)
public:
    uint8_t r, g, b, a;
};

// Engine types whose managed objects stand for a native value; here the managed object holds the
// value's fields itself.
class RectOffset : public Object
{
    DORVAN_CLASS(RectOffset)
public:
    int32_t left, right, top, bottom;
    void Ctor() { left = 3; }
};

class GUIStyle : public Object
{
    DORVAN_CLASS(GUIStyle)
public:
    int32_t backgroundID;
    int32_t fontSize;
    int32_t afterDeserializeCount;
    void InternalOnAfterDeserialize() { ++afterDeserializeCount; }
};

// Script side.
struct Item
{
    DORVAN_CLASS(Item)
public:
    int32_t count;
    float weight;
};

class Inventory : public Object
{
    DORVAN_CLASS(Inventory)
public:
    bool open;
    String* label;
    void Ctor() { open = true; }
};

class Farmer : public ScriptBehaviour
{
    DORVAN_CLASS(Farmer)
public:
    bool flag;
    int32_t number;
    String* title;
    Array<Item>* items;
    List<Texture2D*>* textures;
    Inventory* inventory;
    int32_t secret;  // private, marked SerializeField
    int32_t hidden;  // private
    int32_t skipped;  // public, not serialized
    int32_t readOnly;  // public, init-only
};

enum class Season : int32_t
{
    Spring,
    Summer
};
enum class Mood : uint8_t
{
    Calm,
    Busy
};
enum class Weather : int16_t
{
    Sun,
    Rain
};

class Zoo : public ScriptBehaviour
{
    DORVAN_CLASS(Zoo)
public:
    uint8_t small;
    int32_t after;
    List<int16_t>* shorts;
    Array<int16_t>* refusedShorts;
    int64_t refusedLong;
    Matrix4x4 matrix;
    Color color;
    Color32 color32;
    Season season;
    Mood mood;
    Weather weather;
    Array<uint8_t>* bytes;
    Array<int32_t>* ints;
    Array<Array<int32_t>*>* nestedArrays;
    Vector3 position;
};

// A base class whose fields come first; private fields serialized through the class attribute.
class Animal : public ScriptBehaviour
{
    DORVAN_CLASS(Animal)
public:
    int32_t legs;
};

class Dog : public Animal
{
    DORVAN_CLASS(Dog)
public:
    int32_t tricks;
    Dog* friendDog;  // an engine-object reference: Dog derives from VornaEngine.Object
};

class Cell : public Object
{
    DORVAN_CLASS(Cell)
public:
    int32_t value;
    Cell* self;  // a plain class holding its own type: refused
    class Link* link;
};

// Link and Cell refer to each other, so nesting them goes on until the depth limit.
class Link : public Object
{
    DORVAN_CLASS(Link)
public:
    Cell* cell;
};

class Maze : public ScriptBehaviour
{
    DORVAN_CLASS(Maze)
public:
    Cell* start;
};

class Holder : public ScriptBehaviour
{
    DORVAN_CLASS(Holder)
public:
    Array<Inventory*>* boxes;
    List<Inventory*>* crates;
    Texture2D* texture;
    Array<Texture2D*>* textures;
    int32_t plain;
};

// A serializable class without stored fields: its elements take no bytes.
class Marker : public Object
{
    DORVAN_CLASS(Marker)
};

class Flock : public ScriptBehaviour
{
    DORVAN_CLASS(Flock)
public:
    Array<Marker*>* markers;
};

class Tailor : public ScriptBehaviour
{
    DORVAN_CLASS(Tailor)
public:
    RectOffset* margin;
    Array<RectOffset*>* paddings;
    GUIStyle* style;
    Array<GUIStyle*>* styles;
    int32_t stitches;
};

// A script as it was saved, and the same script after "hay" was renamed "straw" and marked with its former name.
class Barn : public ScriptBehaviour
{
    DORVAN_CLASS(Barn)
public:
    int32_t hay;
    float eggs;
};

class FormerlySerializedAsAttribute : public Object
{
    DORVAN_CLASS(FormerlySerializedAsAttribute)
};

class RenamedBarn : public ScriptBehaviour
{
    DORVAN_CLASS(RenamedBarn)
public:
    int32_t straw;  // formerly "hay"
    float eggs;
};

class Journal : public ScriptBehaviour
{
    DORVAN_CLASS(Journal)
public:
    int32_t entries;
    int32_t before;
    int32_t after;
    void OnBeforeSerialize() { ++before; }
    void OnAfterDeserialize() { ++after; }
};

// A serializable class whose constructor raises, and a script whose callback after the read raises.
class Sulk : public Object
{
    DORVAN_CLASS(Sulk)
public:
    int32_t mood;
    void Ctor();
};

class Grumbler : public ScriptBehaviour
{
    DORVAN_CLASS(Grumbler)
public:
    Sulk* sulk;
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
};

void RegisterTestClasses();

// A bridge over a table of engine objects by instance ID.
class TestBridge : public ScriptSerializationBridge
{
public:
    TestBridge();
    const ScriptFieldClasses& GetCommonClasses() const override { return m_Common; }
    bool IsScriptImage(DorvanImage* image) const override;
    int GetScriptAssetInstanceID(DorvanClass*) const override { return 77; }
    DorvanObject* InstanceIDToScriptingObject(int instanceID, uint32_t) const override;
    // Records each exception handed over, as its message and the object it ran on.
    void LogException(DorvanException* exception, DorvanObject* target) const override;
    mutable std::vector<std::pair<std::string, DorvanObject*>> loggedExceptions;

    // Makes an engine object of the class with the instance ID, found by InstanceIDToScriptingObject.
    template<class T>
    T* MakeEngineObject(int instanceID)
    {
        T* object = dorvan::New<T>();
        object->m_InstanceID = instanceID;
        Register(instanceID, object);
        return object;
    }
    void Register(int instanceID, Object* object) { m_Objects[instanceID] = dorvan::Handle<Object>(object); }

private:
    ScriptFieldClasses m_Common;
    std::unique_ptr<ScriptEngineValueType> m_RectOffset;
    std::unique_ptr<ScriptEngineValueType> m_GUIStyle;
    std::map<int, dorvan::Handle<Object>> m_Objects;
};
}  // namespace scriptfieldtest

DORVAN_DECLARE_ENUM(scriptfieldtest::Season)
DORVAN_DECLARE_ENUM(scriptfieldtest::Mood)
DORVAN_DECLARE_ENUM(scriptfieldtest::Weather)
