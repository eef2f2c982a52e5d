#pragma once

// How the legacy Animation component finds what its clips animate. Every distinct animated property
// (transform path, class, attribute, script) of all its clips gets a dense curve index from a key
// table; each index is then bound to a target in the scene: the address of the animated field and a
// kind that tells the blend how to write it. Binding never reports: a property that cannot be found
// keeps kind 0 and is skipped, while its index still exists so that every state keeps one slot per key.

#include <sparsehash/dense_hash_map>

#include <cstdint>
#include <map>
#include <vector>

class Object;
class Transform;
class TypeTree;

// One distinct animated property. The texts are not copied: they point into the clips' curve records,
// which outlive the key table.
struct CurveKey
{
    const char* path = "";       // "/"-separated below the animation's root; "" is the root
    int classID = -1;            // 1 GameObject, 4 Transform, 21 material properties, 114 scripts, ...
    const char* attribute = "";
    int scriptInstanceID = 0;    // the script asset of a script curve, 0 otherwise
    uint32_t hash = 0;           // 0 until computed; 0 and 1 are the table's empty and deleted keys

    CurveKey() = default;
    CurveKey(const char* inPath, int inClassID, const char* inAttribute, int inScript, uint32_t inHash)
        : path(inPath), classID(inClassID), attribute(inAttribute), scriptInstanceID(inScript), hash(inHash) {}

    // ELF hash of the path, ^ 4, ^ ELF hash of the attribute; never 0 or 1.
    void CalculateHash();
};

// The classic PJW/ELF string hash over the bytes taken as signed characters.
uint32_t ElfHash(const char* text);

struct CurveKeyHasher
{
    size_t operator()(const CurveKey& key) const { return key.hash; }
};
struct CurveKeyEqual
{
    bool operator()(const CurveKey& a, const CurveKey& b) const;
};

// Key -> curve index, built anew for each rebuild.
using CurveKeyMap = google::dense_hash_map<CurveKey, int32_t, CurveKeyHasher, CurveKeyEqual>;

// Kinds of a curve target (low four bits of the kind word).
enum CurveTargetKind : uint32_t
{
    kCurveUnbound = 0,
    kCurveLocalPosition = 1,
    kCurveLocalRotation = 2,
    kCurveLocalScale = 3,
    kCurveFloatField = 5,
    kCurveBoolField = 6,
    kCurveBlendShape = 7,          // kind word = shape index x 16 + 7
    kCurveGameObjectActive = 8,
    kCurveMaterialReference = 9,   // bound, never written by a float
    kCurveSpriteReference = 10,    // bound, never written by a float
    kCurveMaterialFloat = 11,      // kind word = property x 16 + 11
    kCurveMaterialColor = 12,      // kind word = component x 2^28 + property x 16 + 12
    kCurveMaterialScaleOffset = 13 // as 12
};

// One bound curve index.
struct CurveTarget
{
    int32_t targetInstanceID = 0;  // 0 when unbound
    void* targetPointer = nullptr; // the animated field, or the material slot index for kinds 11-13
    uint32_t kind = kCurveUnbound;
    uint32_t stateMask = 0;        // bit k: active state k animates this index (kept by the component)
    Object* targetObject = nullptr;
    // The interned property id of kinds 11-13. The kind word keeps only 24 bits of it, which would cut
    // the table bits of built-in property ids; writes use this one.
    int32_t propertyId = -1;

    uint32_t GetKind() const { return kind & 0xF; }
};

// Class ID -> type tree of an object of that class, for binding serialized fields. Script components
// are never cached (each script class lays out its own fields).
class LegacyTypeTreeCache
{
public:
    LegacyTypeTreeCache() = default;
    ~LegacyTypeTreeCache();
    LegacyTypeTreeCache(const LegacyTypeTreeCache&) = delete;
    LegacyTypeTreeCache& operator=(const LegacyTypeTreeCache&) = delete;

    // The tree of the object's class, generated from this object on first use.
    const TypeTree& Get(Object& object);
    void Clear();

private:
    std::map<int, TypeTree*> m_Trees;
};
// The process-wide cache; lives from engine start-up to shutdown.
LegacyTypeTreeCache& GetLegacyTypeTreeCache();

// Sets the empty and deleted keys of a fresh map and reserves room for 1024 keys.
void InitCurveKeyMap(CurveKeyMap& map);
// The key's index: the number of keys when it was first inserted.
int32_t InsertCurveKey(CurveKeyMap& map, const CurveKey& key);

// Binds every key of the map to a target below root: targets is resized to the number of keys (state
// masks of kept entries are left alone); the transforms to notify after a blend and the change bits for
// them are returned.
void BindCurveKeys(LegacyTypeTreeCache& cache, const CurveKeyMap& map, Transform& root,
                   std::vector<CurveTarget>& targets, std::vector<Transform*>& affectedTransforms,
                   int& channelMask);

// The field and kind that animate the attribute on the object; false (kind 0) when there is none. For
// class 21 the object is the renderer whose materials are meant.
bool CalculateCurveTarget(LegacyTypeTreeCache& cache, int classID, Object& target, const char* attribute,
                          CurveTarget& result);

// Writes one evaluated value into a target of kind 5-8 or 11-13; false when nothing was written. A
// boolean is true outside [-0.001, 0.001].
bool SetCurveTargetFloat(const CurveTarget& target, float value);
