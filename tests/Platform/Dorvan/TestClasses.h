#pragma once

// Small managed classes the runtime tests share, in the image "Test.Game".

#include "Platform/Dorvan/Runtime.h"

#include <vector>

namespace dorvantest
{
using dorvan::Object;
using dorvan::String;

struct Vec2
{
    DORVAN_CLASS(Vec2)
public:
    float x;
    float y;
    float Length2() const { return x * x + y * y; }
};

struct IGrowable
{
    DORVAN_CLASS(IGrowable)
};

class SerializeFieldAttribute : public Object
{
    DORVAN_CLASS(SerializeFieldAttribute)
};

class Plant : public Object
{
    DORVAN_CLASS(Plant)
public:
    int32_t m_Stage;
    String* m_Name;
    Vec2 m_Position;

    void Update() { ++m_Stage; }
    static int32_t Count() { return 7; }
    virtual int32_t Grow(int32_t steps) { return m_Stage += steps; }
};

class Tree : public Plant
{
    DORVAN_CLASS(Tree)
public:
    Plant* m_Seedling;
    void UpdateWith(int32_t steps) { m_Stage += steps; }
    int32_t Grow(int32_t steps) override { return m_Stage += 2 * steps; }
    void Ctor() { m_Stage = 100; }
};

// One method for every kind of argument the engine passes.
class Calculator : public Object
{
    DORVAN_CLASS(Calculator)
public:
    bool Negate(bool value) { return !value; }
    int32_t Add(int32_t a, int32_t b) { return a + b; }
    float Scale(float value) { return value * 2.0f; }
    double Half(double value) { return value / 2; }
    String* Greet(String* name);
    Object* Echo(Object* value) { return value; }
    void Stretch(Vec2& value)
    {
        value.x *= 2;
        value.y *= 2;
    }
    Vec2 MakeVec(float x, float y) { return Vec2{x, y}; }
    static void* PassPointer(void* pointer) { return pointer; }
    float SumVec(Vec2 value) { return value.x + value.y; }
};

class Node : public Object
{
    DORVAN_CLASS(Node)
public:
    int32_t m_Value;
    Node* m_Next;
};

class Asset : public Object
{
    DORVAN_CLASS(Asset)
public:
    int32_t m_Id;
};

class AssetHolder : public Object
{
    DORVAN_CLASS(AssetHolder)
public:
    Asset* m_Asset;
    dorvan::Array<Asset*>* m_More;
    static AssetHolder* s_Current;
};

// The marks of the finalised objects, in the order their finalisers ran. A test follows its own objects
// by their marks: a conservative collection may free an object of an earlier test late.
extern std::vector<int> gFinalizedMarks;
class Finalizable : public Object
{
    DORVAN_CLASS(Finalizable)
public:
    int m_Mark = 0;
    void Finalize() { gFinalizedMarks.push_back(m_Mark); }
};

void RegisterTestClasses();
}  // namespace dorvantest

namespace dorvantest
{
enum class Season : int32_t
{
    Spring,
    Summer,
    Autumn,
    Winter
};
}  // namespace dorvantest
DORVAN_DECLARE_ENUM(dorvantest::Season)
