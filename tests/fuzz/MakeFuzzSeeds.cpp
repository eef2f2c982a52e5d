// Writes the seed corpus of every fuzz target: files made by the engine's own writers (the serialized
// file writer, the web-archive test writer over the LZMA encoder, the wire codec's encoder, the
// navigation tile producer, the animation clip, mesh, font and particle system writers, the audio test writers;
// shader texts are written by hand or taken from the bundle descriptions), one folder per target under the
// folder given.
//
//     fuzz_seeds <folder>

#include "Platform/Media/MovieFile.h"
#include "Platform/Occlusion/OcclusionRuntime.h"
#include "Platform/Procedural/SubstanceKit.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Platform/Net/NetBitStream.h"
#include "Platform/Net/NetPeer.h"
#include "Platform/Net/NetHostTable.h"
#include "Platform/Net/NetMasterService.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkStatePacker.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Animation/clip/ClipBuilder.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "Runtime/GfxDevice/Metal/FixedFunctionMetal.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/TextMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Particles/LineRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/TrailRenderer.h"
#include "Runtime/Camera/FlaresAndHalos/Flare.h"
#include "Runtime/Camera/FlaresAndHalos/Halo.h"
#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Camera/Rendering/Projector.h"
#include "Runtime/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/MeshParticleEmitter.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/WorldParticleCollider.h"
#include "tests/fuzz/LegacyParticleFuzzing.h"
#include "tests/fuzz/ParticleSystemFuzzing.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "tests/fuzz/CanvasFuzzing.h"
#include "tests/fuzz/GUIElementsFuzzing.h"
#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Camera/LegacyGUI/GUITexture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/DownloadCache/DownloadCache.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "tests/Platform/Audio/AudioTestFiles.h"
#include "Runtime/Animation/animator/Animator.h"
#include "tests/Runtime/Animation/AnimatorAssetSupport.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/Serialize/WebArchive/WebArchiveTestSupport.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/KitTextFuzzing.h"
#include "tests/fuzz/GameConfigFuzzing.h"
#include "tests/fuzz/XmlReaderFuzzing.h"
#include "tests/fuzz/LocalizationFuzzing.h"
#include "tests/fuzz/AssetBundleFuzzing.h"
#include "tests/fuzz/Physics2DFuzzing.h"
#include "tests/fuzz/PhysicsJointsFuzzing.h"
#include "tests/fuzz/PlayerSettingsFuzzing.h"
#include "tests/fuzz/SerializedEventFuzzing.h"
#include "tests/fuzz/UIComponentsFuzzing.h"
#include "tests/fuzz/SerializedFileFuzzing.h"
#include "tests/fuzz/TextureFuzzing.h"
#include "tests/fuzz/WireFuzzing.h"
#include "tests/fuzz/JsonFuzzing.h"
#include "Scripts/Network/Json/JsonCodec.h"
#include "Scripts/Network/Json/JsonStreamCodec.h"
#include "tools/navtiles/NavTileBuilder.h"
#include "Runtime/Navigation/NavMesh.h"
#include "tools/procedural/PackageBuilder.h"
#include "Runtime/Procedural/OutputCache.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace GameNet;

namespace
{
// Fills a folder tree with starting inputs for the fuzz targets. main takes one root folder, opens
// a SeedFolder for each target below it and hands that to a writer function, which builds objects,
// packets or texts in memory, turns them into bytes and adds each result as a numbered file. The
// writers share process-wide state, such as the managed runtime and the registered classes, so the
// order of the calls in main matters. Seeds for targets that handle several kinds of input also
// carry a selector byte, which has to agree with what the target reads. Failures are mostly
// reported by throwing std::runtime_error, which main does not catch, so the run then ends
// abnormally.
class SeedFolder
{
public:
    // create_directories also makes missing parents and accepts a folder that is already there, so
    // the root need not exist beforehand. Nothing is cleared: a second run writes over the files
    // with the same numbers, and files with higher numbers from an earlier, longer run stay.
    SeedFolder(const std::filesystem::path& root, const char* target) : m_Path(root / target)
    {
        std::filesystem::create_directories(m_Path);
    }
    // Each call takes the next number of this folder, so names follow the order of the calls:
    // seed-000, seed-001 and so on. Putting a new seed in the middle of a writer therefore renames
    // all later ones. A size of 0 is valid and gives an empty file.
    void Add(const uint8_t* data, size_t size)
    {
        // Binary mode keeps the bytes as they are on platforms that would otherwise translate line
        // ends. An existing file of that name is cut to nothing on opening, so no tail of a longer
        // old seed remains.
        std::ofstream file(m_Path / FormatToString("seed-%03d", m_Count++), std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        // One check serves for opening and writing, since writing to a stream that did not open
        // also sets its error state.
        if (!file)
            throw std::runtime_error("cannot write a seed into " + m_Path.string());
    }
    void Add(const std::vector<uint8_t>& bytes) { Add(bytes.data(), bytes.size()); }

private:
    std::filesystem::path m_Path;
    // The number of the next seed. It belongs to this folder and starts at 0 in each run, whatever
    // files are already on disk.
    int m_Count = 0;
};

// Serialized files of each format version the reader takes, with every kind of field, references
// inside the file and to another file, raw and destroyed objects.
void WriteSerializedFileSeeds(SeedFolder& seeds)
{
    fuzz::StartObjectModel();
    // The version also decides the two options. Versions 5 and 2 are written with their type tree,
    // 9, 8 and 7 without it, and only version 8 uses long path IDs, so the five seeds cover four
    // different layouts besides the version number itself.
    for (uint32_t version : {9u, 8u, 7u, 5u, 2u})
    {
        SerializedFileWriter writer("level.assets");
        writer.SetVersion(version);
        writer.SetTypeTreeFlag(version < 7 ? 1 : 0);
        writer.SetLongPathIDs(version == 8);
        FieldsObject root(kMemBaseObject);
        root.m_Enabled = true;
        root.m_Layer = 5;
        root.m_Name = "root";
        root.m_Values = {1, 2, 3};
        root.m_Bytes = {4, 5};
        // The negative instance IDs are only keys for this writer. SetReferenceTarget below ties
        // -100 to object 3 of another file and -102 to object 2 of this same file, the scalars
        // object. The second element of m_Children gets no ID, so the array holds one set and one
        // unset reference.
        root.m_Target.SetInstanceID(-100);
        root.m_Children.resize(2);
        root.m_Children[0].SetInstanceID(-102);
        root.m_Named["self"].SetInstanceID(-102);
        // Both targets are stated before the object that uses them is added, an order that the
        // renderer and animation blocks below keep as well. An ID used in an object needs its own
        // line here: -102 is used twice, by a child and by the named entry, and is stated once.
        writer.SetReferenceTarget(-100, "shared.assets", 3);
        writer.SetReferenceTarget(-102, "level.assets", 2);
        writer.AddObject(1, root);
        ScalarsObject scalars(kMemBaseObject);
        scalars.m_Flag = true;
        scalars.m_Count = 7;
        scalars.m_Weight = 0.5f;
        writer.AddObject(2, scalars);
        // The bytes go in as given, without a write pass of the class. The length has to be passed
        // because the literal contains zeros: it holds 1, 2 and seven zero bytes, nine in all, and
        // a length taken from the string would stop at 2.
        writer.AddObjectData(3, ScalarsObject::kClassID, "\1\2\0\0\0\0\0\0\0", 9);
        // An entry with no data at all: the pointer is null, the size 0, and the last argument
        // marks the object as destroyed.
        writer.AddObjectData(4, FieldsObject::kClassID, nullptr, 0, true);
        seeds.Add(writer.Write());
    }
    // A skinned mesh renderer with its mesh, bones and root bone in another file, blend-shape weights
    // and bounds, with and without its type tree.
    for (uint32_t typeTree : {0u, 1u})
    {
        // Here the type tree is switched on for version 9, which the loop above writes only
        // without one.
        SerializedFileWriter writer("skinned.assets");
        writer.SetVersion(9);
        writer.SetTypeTreeFlag(typeTree);
        SkinnedMeshRenderer renderer(kMemBaseObject);
        renderer.SetQuality(2);
        renderer.SetUpdateWhenOffscreen(true);
        renderer.SetMesh(PPtr<Mesh>(-200));
        std::vector<PPtr<Transform>> bones{PPtr<Transform>(-201), PPtr<Transform>(-202)};
        // The ID -201 is both the first bone and the root bone, so one external object is reached
        // through two fields of the renderer and still needs a single reference target.
        renderer.SetBones(bones);
        renderer.SetRootBone(PPtr<Transform>(-201));
        renderer.SetLocalAABB(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
        writer.SetReferenceTarget(-200, "shared.assets", 4);
        writer.SetReferenceTarget(-201, "shared.assets", 5);
        writer.SetReferenceTarget(-202, "shared.assets", 6);
        writer.AddObject(1, renderer);
        seeds.Add(writer.Write());
    }
    // A legacy Animation component with its default clip and clip list in another file (one entry null),
    // a wrap mode and a culling type read back as another, with and without its type tree.
    for (uint32_t typeTree : {0u, 1u})
    {
        SerializedFileWriter writer("animated.assets");
        writer.SetVersion(9);
        writer.SetTypeTreeFlag(typeTree);
        Animation animation(kMemBaseObject);
        animation.SetDefaultClip(PPtr<AnimationClip>(-300));
        // -300 is the default clip as well as the first of the list, the middle entry is null and
        // -302 is found only in the list. Only the two set IDs get a reference target below.
        animation.SetClips({PPtr<AnimationClip>(-300), PPtr<AnimationClip>(), PPtr<AnimationClip>(-302)});
        animation.SetWrapMode(2);
        animation.SetAnimatePhysics(true);
        animation.SetCullingType(3);
        writer.SetReferenceTarget(-300, "shared.assets", 7);
        writer.SetReferenceTarget(-302, "shared.assets", 8);
        writer.AddObject(1, animation);
        seeds.Add(writer.Write());
    }
}

// Archives compressed and plain, of each header format, with one or several levels.
void WriteWebArchiveSeeds(SeedFolder& seeds)
{
    // The second file has no bytes, so its end and its start are the same offset; the others have
    // distinct noise, from different last arguments, so a mixed-up file shows in its content.
    const std::vector<ArchiveFile> files = {
        {"mainData", MakeNoise(300, 1)}, {"empty", {}}, {"level0", MakeNoise(700, 2)}, {"sharedassets0.assets", MakeNoise(90, 3)}};
    std::vector<uint32_t> offsets;
    // MakeBody also fills in where each file starts in the body. The loop below needs these
    // offsets for the level ends, and all kinds share this one body, so the archives differ only
    // in what surrounds it.
    const Bytes body = MakeBody(files, &offsets);
    struct Kind
    {
        bool compressed;
        uint32_t formatVersion;
        bool levelPerFile;
    };
    // Six archives: version 3 in all four combinations of compressed or plain and one or several
    // levels, then versions 2 and 1, plain and with one level only.
    for (const Kind& kind : {Kind{true, 3, false}, Kind{true, 3, true}, Kind{false, 3, false}, Kind{false, 3, true},
                             Kind{false, 2, false}, Kind{false, 1, false}})
    {
        ArchiveOptions options;
        options.compressed = kind.compressed;
        options.formatVersion = kind.formatVersion;
        if (kind.levelPerFile)
        {
            // A level ends where its file ends, so each file gives one entry: its start plus its
            // size. A file that starts at 400 and holds 700 bytes gives 1100. The ends rise with
            // the file order, and the empty file adds an end equal to its own start.
            for (size_t i = 0; i < files.size(); ++i)
                options.levelEnds.push_back(uint32_t(offsets[i] + files[i].data.size()));
            options.levelsNeeded = 2;
        }
        seeds.Add(MakeArchive(body, options));
    }
}

// A value of the type for sample trees: built-in values, or a struct down to the given depth.
MessageNode* SampleStruct(SchemaType* type, int depth);

// Picks the value by comparing the field's type with the schema's own built-in type objects;
// whatever is none of them is treated as a struct. The salt varies the value and its form from
// field to field. A null result means that the depth is used up, and callers have to leave the
// field out.
MessageNode* SampleValue(SchemaField* field, int salt, int depth)
{
    ProtocolSchema* schema = field->m_Schema;
    SchemaType* type = field->m_Type;
    // An odd salt gives a 32-bit number, an even one a 64-bit number beyond the 32-bit range,
    // except that salt 0 gives 0. Salt 3 becomes 3000009, and salt 2 becomes 2 << 40 =
    // 2199023255552.
    if (type == schema->m_Integer)
        return salt % 2 ? MessageNode::FromInt32(salt * 1000003) : MessageNode::FromInt64(int64_t(salt) << 40);
    if (type == schema->m_Boolean)
        return MessageNode::FromBool(salt % 2 == 0);
    // The second text has characters that take two bytes in UTF-8, so its byte length, 5, differs
    // from its 3 characters.
    if (type == schema->m_String)
        return MessageNode::FromUtf8(salt % 2 ? "seed" : "\xc3\xa9t\xc3\xa9");
    // The depth falls by one with each nested struct, which ends the recursion for types that
    // contain themselves. At depth 0 a struct field yields null instead of an empty table.
    return depth > 0 ? SampleStruct(type, depth - 1) : nullptr;
}

// Every field set, arrays of two elements; keyed arrays are left out (their keys must be distinct).
MessageNode* SampleStruct(SchemaType* type, int depth)
{
    // The field's position is its salt, so neighbouring fields of the same type get different
    // values. Called with depth 2, the result has the top struct and up to two levels of structs
    // inside it.
    MessageNode* table = MessageNode::NewTable();
    for (int32_t i = 0; i < type->FieldCount(); ++i)
    {
        SchemaField* field = type->FieldAt(i);
        // Resolve has to come first, because the type read in SampleValue is only used for fields
        // that resolved; a field that fails is skipped and the rest of the struct is still
        // written.
        if (!field->Resolve() || (field->m_IsArray && field->m_KeyName))
            continue;
        MessageNode* value = SampleValue(field, i, depth);
        if (value && field->m_IsArray)
        {
            // An array is a table with the boxed keys 0 and 1. The second element uses the next
            // salt, which has the other parity: an integer array at field 2 holds 2 << 40 and then
            // 3000009, so the two elements are also encoded in different forms. A null first
            // element skips this block, and the field is left out below.
            MessageNode* array = MessageNode::NewTable();
            array->SetChild(BoxIndex(0), value);
            array->SetChild(BoxIndex(1), SampleValue(field, i + 1, depth));
            value = array;
        }
        if (value)
            table->SetChild(field->m_Name, value);
    }
    return table;
}

// Accepts null and then writes nothing, so callers can pass on the result of a packing call
// unchecked. The size is the frame's length, without the big-endian prefix that AppendFrame adds
// for streams.
void AddFrame(SeedFolder& seeds, PackBuffer* frame)
{
    if (frame)
        seeds.Add(frame->Data(), size_t(frame->Length()));
}

// Per protocol of the game's schema: the request as this side sends it, and the peer's response to
// the session it opens.
void WriteWireSeeds(SeedFolder& seeds)
{
    // The hosts, messages and strings below are managed objects, so the runtime has to run first.
    // The JSON writer and the hub screen writer do not start it themselves and rely on this
    // function having run before them.
    fuzz::StartManagedRuntime();
    dorvan::String* schemaText = fuzz::GameSchemaText();
    PackageHost* client = fuzz::NewGameHost(schemaText);
    PackageHost* server = fuzz::NewGameHost(schemaText);
    // Walks the whole tag range and skips tags without a protocol, so a protocol added to the
    // schema below kMaxProtocolTag gets its seeds without a change here.
    for (int32_t tag = 0; tag < fuzz::kMaxProtocolTag; ++tag)
    {
        SchemaProtocol* protocol = client->m_AttachedSchema->GetProtocolByTag(tag);
        if (!protocol)
            continue;
        MessageNode* request = protocol->m_Request ? SampleStruct(protocol->m_Request, 2) : nullptr;
        // Client and server are built from the same schema, and both sides take the session number
        // from SessionOf, so the response below answers exactly this request. A protocol without a
        // request struct sends a null message.
        PackBuffer* frame = client->RequestPacked(dorvan::View(protocol->m_Name), request, fuzz::SessionOf(protocol));
        AddFrame(seeds, frame);
        if (!frame || !protocol->m_Response)
            continue;
        // Packing leaves the position elsewhere in the buffer, so it is set back to the start
        // before the server reads the same buffer. The dispatch opens the session on the server's
        // side, and only then can Response answer it. The request was already stored above, before
        // it is read here.
        frame->SetPosition(frame->Start());
        server->Dispatch(frame);
        AddFrame(seeds, server->Response(fuzz::SessionOf(protocol), SampleStruct(protocol->m_Response, 2)));
    }
    // The record reply as the photo screen reads it: photo owner ids the cache must refuse, and one it
    // takes.
    SchemaProtocol* record = client->m_AttachedSchema->GetProtocol(dorvan::NewStringUtf8("record"));
    // Each owner gives one reply. If the schema has no such protocol, or the protocol has no
    // response, the loop ends at once and no seeds are added, without an error.
    for (const char* owner : {"1042", "../x", "a/b", ""})
    {
        if (!record || !record->m_Response)
            break;
        // Built by hand and not with SampleStruct, because the photo field needs these exact
        // texts; the other fields stay the same in all four replies, so the seeds differ only in
        // the owner.
        MessageNode* reply = MessageNode::NewTable();
        reply->SetChild(dorvan::NewStringUtf8("id"), MessageNode::FromInt32(7));
        reply->SetChild(dorvan::NewStringUtf8("name"), MessageNode::FromUtf8("Barn"));
        reply->SetChild(dorvan::NewStringUtf8("photo"), MessageNode::FromUtf8(owner));
        reply->SetChild(dorvan::NewStringUtf8("kind"), MessageNode::FromInt32(2));
        reply->SetChild(dorvan::NewStringUtf8("text"), MessageNode::FromUtf8("a record"));
        // Every round sends a new request, since a response needs an open session on the server.
        // Only the response is stored as a seed; the request serves just to open the session.
        PackBuffer* request =
            client->RequestPacked(dorvan::View(record->m_Name), SampleStruct(record->m_Request, 1), fuzz::SessionOf(record));
        if (!request)
            break;
        request->SetPosition(request->Start());
        server->Dispatch(request);
        AddFrame(seeds, server->Response(fuzz::SessionOf(record), reply));
    }
}

// Each codec's writer over the sample values (the runtime is up once the wire seeds are written).
void WriteJsonSeeds(SeedFolder& codecSeeds, SeedFolder& streamSeeds)
{
    // The two codecs get separate lists of samples, chosen by the flag. Encode can return null for
    // a value it does not write, and such a value gives no seed. The managed text is turned into
    // UTF-8 first, as the seeds are bytes.
    for (dorvan::Object* value : fuzz::JsonSampleValues(false))
        if (dorvan::String* text = GameNet::JsonCodec::Encode(value))
        {
            const std::string utf8 = dorvan::ToUtf8(text);
            codecSeeds.Add(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
        }
    for (dorvan::Object* value : fuzz::JsonSampleValues(true))
    {
        const std::string utf8 = dorvan::ToUtf8(GameNet::JsonStreamCodec::Serialize(value));
        streamSeeds.Add(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    }
}

// An empty bundle, and one with equal names, runs inside and outside the preload table and both
// compatibility lists.
void WriteAssetBundleSeeds(SeedFolder& seeds)
{
    // The same bundle is written twice: first as constructed, then with every list below filled.
    AssetBundle bundle(kMemBaseObject);
    seeds.Add(fuzz::AssetBundleSeed(bundle));
    bundle.SetName("farm");
    bundle.GetPreloadTable() = {PPtr<Object>(), PPtr<Object>()};
    // The preload table has two entries. The first run, from 0 with length 2, covers it exactly;
    // the second starts at 1 with length 5 and so would end at 6; the third starts at -3. The
    // first two also share a name, so a lookup of it finds more than one entry.
    bundle.GetContainer().entries = {{"barn", AssetInfo{0, 2, PPtr<Object>()}},
                                     {"barn", AssetInfo{1, 5, PPtr<Object>()}},
                                     {"silo", AssetInfo{-3, 1, PPtr<Object>()}}};
    bundle.GetMainAsset() = AssetInfo{0, 1, PPtr<Object>()};
    bundle.GetScriptCompatibility() = {AssetBundleScriptInfo{"Cow", "Farm", "Game.dll", 7}};
    bundle.GetClassCompatibility() = {{28, 5u}, {1, 2u}};
    seeds.Add(fuzz::AssetBundleSeed(bundle));
}

// Lets a nested reply be written in the shape in which it is sent. The values are finished nodes,
// so inner tables and arrays are built before the table that takes them.
MessageNode* SeedTable(std::initializer_list<std::pair<const char*, MessageNode*>> fields)
{
    MessageNode* table = MessageNode::NewTable();
    for (const auto& [key, value] : fields)
        table->Add(dorvan::NewStringUtf8(key), value);
    return table;
}

// The counterpart for lists, where Append gives the elements their places. An empty list gives a
// table without elements, as for the second statistics row below.
MessageNode* SeedArray(std::initializer_list<MessageNode*> elements)
{
    MessageNode* array = MessageNode::NewTable();
    for (MessageNode* element : elements)
        array->Append(element);
    return array;
}

// Replies of the forms the hub's screens read: a record page with new, handled and other records, a
// statistics page whose amounts have and lack their point, holdings of known and unknown kinds, and a
// found account.
std::vector<std::pair<const char16_t*, MessageNode*>> HubReplies()
{
    // Makes one row of the record list. Only id and state change from row to row; the list below
    // uses the states 1, 0, 1, 2 and 0, so each state is followed by a different one, and the
    // total of 5 matches the number of rows.
    auto record = [](int32_t id, int32_t state) {
        return SeedTable({{"id", MessageNode::FromInt32(id)}, {"name", MessageNode::FromUtf8("Bea")},
                          {"text", MessageNode::FromUtf8("[ff0000]ripe")}, {"state", MessageNode::FromInt32(state)}});
    };
    // Amounts travel as text, not as numbers. That is why the rows can have "2.25" beside "7" and
    // "3.0", three forms that a number field would not keep apart.
    auto entry = [](int32_t number, const char* value) {
        return SeedTable({{"number", MessageNode::FromInt32(number)}, {"value", MessageNode::FromUtf8(value)}});
    };
    // The amounts are again texts: one without a point, one with decimals and one that ends in its
    // point.
    auto holding = [](int32_t kind, const char* text) {
        return SeedTable({{"kind", MessageNode::FromInt32(kind)}, {"text", MessageNode::FromUtf8(text)}});
    };
    // The first part of each pair is looked up as a protocol name by HubReplyFrames, which uses
    // the result directly. A name here therefore has to exist in the game's schema, and each name
    // may appear only once, because of the rule of one response per session.
    return {
        {u"records", SeedTable({{"total", MessageNode::FromInt32(5)},
                                {"list", SeedArray({record(11, 1), record(12, 0), record(13, 1), record(14, 2),
                                                    record(15, 0)})}})},
        {u"stats", SeedTable({{"total", MessageNode::FromInt32(41)},
                              {"list", SeedArray({SeedTable({{"name", MessageNode::FromUtf8("first")},
                                                             {"tab_a", SeedArray({entry(1, "2.25"), entry(3, "7")})},
                                                             {"tab_b", SeedArray({entry(2, "1.5")})}}),
                                                  SeedTable({{"name", MessageNode::FromUtf8("second")},
                                                             {"tab_a", SeedArray({entry(7, "3.0")})},
                                                             {"tab_b", SeedArray({})}})})}})},
        {u"detail", SeedTable({{"list", SeedArray({holding(2, "7"), holding(5, "7.25"), holding(9, "7.")})}})},
        {u"search", SeedTable({{"account", MessageNode::FromUtf8("taker001")}, {"name", MessageNode::FromUtf8("Bea")},
                               {"phone", MessageNode::FromUtf8("555-0100")}, {"extra", MessageNode::FromUtf8("")},
                               {"remark", MessageNode::FromUtf8("")}})},
    };
}

// Appends the frame as the server sends it, a 2-byte big-endian length and its bytes; nothing for none.
void AppendFrame(std::vector<uint8_t>& stream, PackBuffer* frame)
{
    // For a missing frame not even a length is written, so the stream stays a plain chain of
    // length and bytes that a reader can follow.
    if (!frame)
        return;
    // The high byte goes first: a frame of 300 bytes, 0x012C, gets the prefix 1, 44. The second
    // cast keeps only the low eight bits. Two bytes can state lengths up to 65535.
    const int32_t length = frame->Length();
    stream.push_back(uint8_t(length >> 8));
    stream.push_back(uint8_t(length));
    stream.insert(stream.end(), frame->Data(), frame->Data() + length);
}

// The replies the hub's screens read, framed as the server sends them: record pages, the statistics,
// the holdings and the account search, and a state package with value texts of the charts' form.
std::vector<uint8_t> HubReplyFrames(PackageHost* server)
{
    // Collects all frames in one stream, in the order of HubReplies, with the state package last.
    // The caller adds its own first byte, since this stream has none.
    std::vector<uint8_t> stream;
    auto append = [&](PackBuffer* frame) { AppendFrame(stream, frame); };
    // One response per session: the client drops a second one on the same session.
    for (const auto& [name, reply] : HubReplies())
    {
        SchemaProtocol* protocol = server->m_HostSchema->GetProtocol(name);
        // No request is dispatched here, so the session is entered into the server's table by
        // hand; Response then finds the protocol to answer. WriteWireSeeds gets the same effect by
        // dispatching a real request.
        server->m_Sessions->Set(fuzz::SessionOf(protocol), protocol);
        append(server->Response(fuzz::SessionOf(protocol), reply));
    }
    // The package is a push from the server, so it goes out as a request with session 0 and
    // expects no answer. The texts are lists with commas, seven numbers for the daily and twelve
    // for the monthly one, most of them 0.
    MessageNode* state = MessageNode::NewTable();
    state->Add(dorvan::NewStringUtf8("daily"), MessageNode::FromUtf8("4,3,2,0,0,0,0"));
    state->Add(dorvan::NewStringUtf8("monthly"), MessageNode::FromUtf8("40,20,0,0,0,0,0,0,0,0,0,0"));
    append(server->RequestPacked(u"state", state, 0));
    return stream;
}

// Streams as the server sends them: the answer to an opening request, a heartbeat's answer, and a
// push of every package of the server's own, each a 2-byte big-endian length and the frame; a first
// byte picks the receive size.
void WriteNetFrameSeeds(SeedFolder& seeds)
{
    // Starts the runtime itself, so this writer does not depend on the wire seeds having been
    // written first.
    fuzz::StartManagedRuntime();
    dorvan::String* schemaText = fuzz::GameSchemaText();
    PackageHost* server = fuzz::NewGameHost(schemaText);
    std::vector<uint8_t> stream;
    auto append = [&](PackBuffer* frame) { AppendFrame(stream, frame); };
    // These answers lead the stream, before any push, as the opening answer has to come first in a
    // session. Each session is entered in the table by hand, since no client request is
    // dispatched.
    for (const char16_t* name : {u"handshake", u"heartbeat"})
    {
        SchemaProtocol* protocol = server->m_HostSchema->GetProtocol(name);
        server->m_Sessions->Set(fuzz::SessionOf(protocol), protocol);
        append(server->Response(fuzz::SessionOf(protocol),
                                protocol->m_Response ? SampleStruct(protocol->m_Response, 2) : nullptr));
    }
    // Takes the tags from 100 up, the range of the packages that the server sends on its own. Each
    // goes out as a request with session 0; tags without a protocol are skipped.
    for (int32_t tag = 100; tag < fuzz::kMaxProtocolTag; ++tag)
        if (SchemaProtocol* protocol = server->m_HostSchema->GetProtocolByTag(tag))
            append(server->RequestPacked(dorvan::View(protocol->m_Name),
                                         protocol->m_Request ? SampleStruct(protocol->m_Request, 2) : nullptr, 0));
    // Uses the same server as the frames before, so the hub's replies follow in one stream with
    // them and are read in the same run.
    const std::vector<uint8_t> hub = HubReplyFrames(server);
    stream.insert(stream.end(), hub.begin(), hub.end());
    // The three seeds have the same stream and differ only in the first byte. The target thus gets
    // the same frames cut at different places, which reaches the code that puts a frame together
    // from several reads.
    for (uint8_t receiveSize : {uint8_t(0), uint8_t(7), uint8_t(255)})
    {
        std::vector<uint8_t> seed = {receiveSize};
        seed.insert(seed.end(), stream.begin(), stream.end());
        seeds.Add(seed);
    }
}

// The frames the local game server sends to the farm field in a short game (tools/farmserver makes
// them), after a first byte for the receive size.
std::vector<uint8_t> FieldFrames(const std::filesystem::path& root)
{
    // The frames go through a file in the seed root, since the script is a separate process. The
    // name ends in .frames and lies beside the target folders, not in one of them, and it is
    // removed once read.
    const std::filesystem::path stream = root / "farm_field.frames";
    // The shell changes to the source folder first, because python finds the module
    // tools.farmserver.fieldframes from the current folder. The single quotes keep spaces in
    // either path together. Making these seeds therefore needs python3 on the machine.
    const std::string command = "cd '" + std::string(VORNA_SOURCE_DIR) + "' && python3 -m tools.farmserver.fieldframes '" +
                                stream.string() + "'";
    // A status other than 0 covers a failed cd, a missing python3 and an error in the script
    // alike, since the parts are joined with &&.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the game server's frames were not written");
    std::ifstream file(stream, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(stream);
    // The first byte is the receive size and the frames start after it, so fewer than two bytes
    // means that there are no frames. The check also lets callers set bytes[0] without looking at
    // the size.
    if (bytes.size() < 2)
        throw std::runtime_error("the game server wrote no frames");
    return bytes;
}

// The game's frames at three receive sizes.
void WriteFarmFieldSeeds(SeedFolder& seeds, const std::filesystem::path& root)
{
    std::vector<uint8_t> bytes = FieldFrames(root);
    for (uint8_t receiveSize : {uint8_t(0), uint8_t(7), uint8_t(255)})
    {
        // Overwrites the first byte that the script already wrote, where the other frame writers
        // put a new one in front. The frames stay where they are and the length does not change.
        bytes[0] = receiveSize;
        seeds.Add(bytes);
    }
}

// The hub's replies alone at two receive sizes, and after the game's frames (whose limits the holdings
// need).
void WriteHubScreenSeeds(SeedFolder& seeds, const std::filesystem::path& root)
{
    // Creates a managed host without starting the runtime, so a writer that does so has to run
    // earlier; main runs the wire and net frame writers before this one.
    const std::vector<uint8_t> hub = HubReplyFrames(fuzz::NewGameHost(fuzz::GameSchemaText()));
    for (uint8_t receiveSize : {uint8_t(3), uint8_t(255)})
    {
        std::vector<uint8_t> seed = {receiveSize};
        seed.insert(seed.end(), hub.begin(), hub.end());
        seeds.Add(seed);
    }
    // These bytes already begin with a receive size, so the hub's frames are joined on directly
    // without a second one. The script is run again for this, and the result is a single seed in
    // which the game's limits are known before the holdings arrive.
    std::vector<uint8_t> bytes = FieldFrames(root);
    bytes.insert(bytes.end(), hub.begin(), hub.end());
    seeds.Add(bytes);
}

// Each settings manager with its defaults, and with values that its repairs and legacy conversions
// touch.
void WritePlayerSettingsSeeds(SeedFolder& seeds)
{
    // Each manager is written before and after the changes, always through the same object, so the
    // second seed differs from the first only in the fields set in between. The constant passed
    // along tells the target which manager class follows.
    PlayerSettings player(kMemBaseObject);
    seeds.Add(fuzz::PlayerManagerSeed(fuzz::kFuzzPlayerSettings, player));
    player.companyName = "Farmers";
    player.targetIOSGraphics = 9000;
    player.targetResolution = 1;
    player.m_ActiveColorSpace = 5;
    player.defaultCursor.SetInstanceID(-4);
    seeds.Add(fuzz::PlayerManagerSeed(fuzz::kFuzzPlayerSettings, player));

    BuildSettings build(kMemBaseObject);
    seeds.Add(fuzz::PlayerManagerSeed(fuzz::kFuzzBuildSettings, build));
    build.levels = {"Assets/Farm.scene", "Assets/Shop.scene"};
    build.runtimeClassHashes = {{1, 2}, {4, 5}};
    seeds.Add(fuzz::PlayerManagerSeed(fuzz::kFuzzBuildSettings, build));

    QualitySettings quality(kMemBaseObject);
    seeds.Add(fuzz::PlayerManagerSeed(fuzz::kFuzzQualitySettings, quality));
    // The first quality seed is the object as constructed. The defaults are filled in only after
    // it, as the next line changes entry 0 in place and needs that entry to be there.
    quality.ResetToDefaults();
    quality.m_QualitySettings[0].antiAliasing = 5;
    quality.m_CurrentQuality = 9;
    seeds.Add(fuzz::PlayerManagerSeed(fuzz::kFuzzQualitySettings, quality));

    TimeManager time(kMemBaseObject);
    seeds.Add(fuzz::PlayerManagerSeed(fuzz::kFuzzTimeManager, time));

    ResourceManager resources(kMemBaseObject);
    // Both objects are stored under the same path, so the table has two entries with equal keys.
    // The dependency below then links the same two IDs, from -2 to -4.
    resources.AddResource("items/seed", -2);
    resources.AddResource("items/seed", -4);
    ResourceManager_Dependency dependency;
    dependency.m_Object.SetInstanceID(-2);
    dependency.m_Dependencies.resize(1);
    dependency.m_Dependencies[0].SetInstanceID(-4);
    resources.SetDependencies({dependency});
    seeds.Add(fuzz::PlayerManagerSeed(fuzz::kFuzzResourceManager, resources));
}

// An engine object's stored bytes as its own write pass makes them.
template<class T>
void AddWrittenObject(SeedFolder& seeds, T& object)
{
    // For targets that read a single class: the seed is the object's bytes and nothing else.
    // Targets that choose between classes use the helpers further down, which put a selector byte
    // in front.
    DynamicArray<uint8_t> buffer;
    if (!fuzz::WriteObject(object, buffer))
        throw std::runtime_error("cannot write an object seed");
    seeds.Add(buffer.Data(), buffer.Size());
}

// A muscle constant whose clip has streamed, dense and constant curves, value deltas and index slots,
// made in the clip's blob allocator.
sorvik::ClipMuscleConstant* BuildSeedMuscleClip(sorvik::memory::ChainedAllocator& allocator)
{
    // Together with the two dense curves and the two constants, these three streamed curves make 7
    // values, and that sum fixes the other counts: seven deltas and seven index slots here, and
    // seven bindings in WriteAnimationClipSeeds. A change to one of them has to be made in all.
    AnimationCurve curves[3];
    for (int key = 0; key < 4; ++key)
    {
        // Curve 0 has its keys at 0, 0.25, 0.5 and 0.75, curve 2 at 0, 0.4, 0.8 and 1.2. After the
        // shared start they never fall on the same time, so the streamed keys of the two alternate
        // instead of coming in pairs.
        curves[0].AddKey(Keyframe(0.25f * key, float(key), 1.0f, -1.0f));
        curves[2].AddKey(Keyframe(0.4f * key, float(-key), 0.0f, 2.0f));
    }
    curves[1].AddKey(Keyframe(0.0f, 5.0f, 0.0f, 0.0f));
    sorvik::ClipContent content;
    content.streamedKeys = sorvik::BuildStreamedKeys(curves, 3);
    content.streamedCurveCount = 3;
    content.denseFrameCount = 3;
    content.denseCurveCount = 2;
    content.denseSampleRate = 4.0f;
    // Three frames of two curves need 3 x 2 = 6 samples; the size has to follow the two counts
    // above.
    content.denseSamples = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    content.constants = {7.0f, 8.0f};
    // The constant, its clip and the deltas all come from the allocator passed in, so they live as
    // long as the clip that owns it and are not freed one by one. The caller has to pass the
    // allocator of the very clip that receives the result.
    sorvik::ClipMuscleConstant* constant = allocator.Construct<sorvik::ClipMuscleConstant>(16);
    constant->m_Clip.Set(sorvik::CreateClip(content, allocator));
    // Allocate gives plain memory, so the loop has to fill all seven entries before the pointer is
    // stored in the constant.
    auto* deltas = static_cast<sorvik::ValueDelta*>(allocator.Allocate(7 * sizeof(sorvik::ValueDelta), 4));
    for (int i = 0; i < 7; ++i)
        deltas[i] = {float(i), float(2 * i)};
    constant->m_ValueArrayDelta.m_Count = 7;
    constant->m_ValueArrayDelta.m_Data.Set(deltas);
    // Spreads the seven values over the index array at steps of 19, from 0 to 114. The entries
    // between them keep what the construction gave them.
    for (int slot = 0; slot < 7; ++slot)
        constant->m_IndexArray[slot * 19] = slot;
    constant->m_LoopTime = true;
    return constant;
}

// Keyed curves of every kind, with events.
void FillSeedCurves(AnimationClip& clip)
{
    // Shared by the legacy and the Animator clip. Each curve list is assigned whole, so calling it
    // on a clip replaces whatever curves and events were there.
    QuaternionCurve rotation;
    rotation.path = "Hips/Spine";
    for (int key = 0; key < 3; ++key)
    {
        // Sine and cosine of the same angle in y and w keep each rotation at unit length: the
        // angles are 0, 0.3 and 0.6 at the times 0, 0.5 and 1. The two slopes of a key differ in
        // x, so in and out slopes cannot be swapped unnoticed.
        const float angle = 0.3f * key;
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f * key, Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle)),
                                                       Quaternionf(0.0f, 0.3f, 0.0f, -0.1f), Quaternionf(0.1f, 0.3f, 0.0f, -0.1f)));
    }
    clip.m_RotationCurves = {rotation};
    Vector3Curve position;
    position.path = "Hips";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 1, 0)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 2, 1), Vector3f(0, 1, 1), Vector3f(0, 1, 1)));
    clip.m_PositionCurves = {position};
    // One scale curve with neither a path nor keys, the case of a curve that is listed but has
    // nothing to evaluate.
    clip.m_ScaleCurves = {Vector3Curve()};
    FloatCurve weight;
    weight.attribute = "blendShape.Smile";
    weight.path = "Body";
    weight.classID = 137;
    weight.curve.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 1.0f));
    weight.curve.AddKey(Keyframe(1.0f, 1.0f, 1.0f, 0.0f));
    // Only the behaviour after the last key is changed; the one before the first key stays at its
    // default, so the two settings differ in the stored curve.
    weight.curve.m_PostInfinity = kCurveWrapPingPong;
    clip.m_FloatCurves = {weight};
    PPtrCurve sprite;
    sprite.attribute = "m_Sprite";
    sprite.classID = 212;
    // Object curves hold references instead of numbers: two IDs, at 0 and at 0.5 seconds.
    sprite.curve = {{0.0f, PPtr<Object>(-2)}, {0.5f, PPtr<Object>(-4)}};
    clip.m_PPtrCurves = {sprite};
    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = "OnStep";
    step.data = "left";
    clip.m_Events = {step};
}

// Packets for the network dispatch: a selector byte (odd: the server), the sender (IPv4 and port), then
// a message as peers send it: a timestamped state of a transform, plain and delta, a setup request, a
// setup with batches, a short timestamped packet and a kit event.
// Master-server traffic: a host-list answer (table bytes, and the whole packet), the three table requests
// (the row update with its column names), an identifier, a notice and a redirect.
void WriteHostTableSeeds(SeedFolder& seeds)
{
    auto add = [&seeds](const net::BitStream& message) {
        seeds.Add(std::vector<uint8_t>(message.Data(), message.Data() + message.NumberOfBytes()));
    };
    net::MasterService::Host host;
    host.identifier = 7;
    // Text is padded with zero bytes to a cell of fixed width: 8 characters and 24 zeros make 32
    // bytes. It has to be a binary cell, as the zeros belong to the value.
    std::string slots("10.0.0.7");
    slots.resize(32, '\0');
    // The cells are in the order of the column names given for the row update below, eight of
    // each. Index 5, changed for the second row, is thus the address column.
    host.columns = {net::TableCell::Numeric(0), net::TableCell::Text("Valley"), net::TableCell::Numeric(2),
                    net::TableCell::Numeric(9), net::TableCell::Numeric(0), net::TableCell::Binary(slots),
                    net::TableCell::Numeric(25000), net::TableCell::Text("cows")};
    net::Table table;
    table.rows.push_back(net::MasterServiceAnswerRow(host));
    // The second row carries 20 bytes in the same column, without padding, so one table holds two
    // widths for it. The changed columns are also the ones used for the requests further down.
    host.columns[5] = net::TableCell::Binary(std::string(20, '1'));
    table.rows.push_back(net::MasterServiceAnswerRow(host));
    // The table is stored twice, once on its own and once behind its message byte, so both the
    // table reader and the packet reader have a valid start.
    net::BitStream tableOnly;
    net::WriteTable(tableOnly, table);
    add(tableOnly);
    net::BitStream answer;
    answer.WriteU8(net::kIdTableQueryResult);
    net::WriteTable(answer, table);
    add(answer);
    for (uint8_t id : {net::kIdTableRowUpdate, net::kIdTableRowRemoval, net::kIdTableQuery})
    {
        net::TableRequest request;
        request.id = id;
        request.version[0] = 2;
        request.table = "farm";
        // Only the update uses row ID -1 and names its columns. The removal and the query name row
        // 7 and leave the column names empty, while all three carry the same cells.
        request.rowID = id == net::kIdTableRowUpdate ? -1 : 7;
        request.updateMode = 1;
        request.cells = host.columns;
        if (id == net::kIdTableRowUpdate)
            request.columnNames = {"NAT", "Game name", "Connected players", "Player limit", "Password protected",
                                   "IP address", "Port", "Comment"};
        net::BitStream message;
        net::WriteTableRequest(message, request);
        add(message);
    }
    net::BitStream identifier;
    identifier.WriteU8(net::kIdMasterIdentifier);
    identifier.WriteU32(7);
    add(identifier);
    net::BitStream notice;
    notice.WriteU8(net::kIdMasterNotice);
    // The length goes before the text and has to equal the count passed to WriteBytes; the
    // terminating zero of the literal is not sent.
    notice.WriteU32(5);
    notice.WriteBytes("hello", 5);
    add(notice);
    net::BitStream redirect;
    redirect.WriteU8(net::kIdMasterRedirect);
    for (int i = 0; i < 2; ++i)
    {
        // All bits of the address are inverted before it is written, as in the relayed packets of
        // WriteNetworkDispatchSeeds. The two entries share the address and differ in their port,
        // 23466 and 23467. No count is written before them.
        redirect.WriteU32(~0x7f000001u);
        redirect.WriteU16(static_cast<uint16_t>(23466 + i));
    }
    add(redirect);
}

// Builds each message as a peer would send it and puts the sender in front, so the target can feed
// it to the dispatch as if it had come from the network. Most go through add, those from the relay
// proxy through fromProxy.
void WriteNetworkDispatchSeeds(SeedFolder& seeds)
{
    auto add = [&seeds](uint8_t selector, const net::BitStream& message) {
        // Seven bytes before the message: the selector, four address bytes and the port with its
        // high byte first, 0x61A8 = 25000.
        std::vector<uint8_t> bytes = {selector, 127, 0, 0, 1, 0x61, 0xA8};
        bytes.insert(bytes.end(), message.Data(), message.Data() + message.NumberOfBytes());
        seeds.Add(bytes);
    };
    // Two forms of the same state. The plain one names a low scene ID and has no earlier state to
    // compare with; the delta one names scene ID 1024 and gets a state buffer, which is still
    // empty at this point.
    for (bool delta : {false, true})
    {
        net::BitStream message;
        // The timestamp is a wrapper: its byte and the 64-bit time come first, and the byte of the
        // real message follows. The reader takes them in this order, so nothing may be written in
        // between.
        message.WriteU8(ID_TIMESTAMP);
        message.WriteU64(123456);
        message.WriteU8(delta ? ID_VIEW_STATE : ID_VIEW_STATE_FULL);
        NetworkViewID viewID;
        viewID.SetSceneID(delta ? 1024 : 3);
        viewID.Write(message);
        std::vector<uint8_t> state;
        NetworkStatePacker packer(message, delta ? &state : nullptr, nullptr, 0, false);
        Vector3f position(1.0f, 2.0f, 3.0f);
        Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
        Vector3f scale(1.0f, 1.0f, 1.0f);
        // Position, rotation and scale go in this fixed order. The packer writes into the message
        // that already holds the view ID, so the packet is complete after the third call.
        packer.Serialize(position, 1e-5f);
        packer.Serialize(rotation, 1e-4f);
        packer.Serialize(scale, 1e-5f);
        add(1, message);
    }
    net::BitStream request;
    request.WriteU8(ID_PEER_SETUP_REQUEST);
    request.WriteI32(1);
    add(1, request);
    // The setup is added with selector 0 and so reaches the client side, while the setup request
    // above uses 1 and reaches the server: each message goes to the side that expects it.
    net::BitStream setup;
    setup.WriteU8(ID_PEER_SETUP);
    for (int32_t value : {1, 0, 4})
        setup.WriteI32(value);
    setup.WriteU32(50);
    setup.WriteU32(2);
    setup.WriteU32(6);
    setup.WriteU32(7);
    add(0, setup);
    net::BitStream drop;
    drop.WriteU8(ID_DROP_BUFFERED_RPCS);
    drop.WriteI32(-1);
    // This view ID is of the allocated kind, while those in the state messages are scene IDs, so
    // both written forms of an ID occur in the seeds.
    NetworkViewID allocated;
    allocated.SetAllocatedID(20000);
    allocated.Write(drop);
    drop.WriteU32(~0u);
    add(1, drop);
    // The stamp has 32 bits here where the state messages write 64, and no message follows it, so
    // the packet ends in the middle of the timestamp.
    net::BitStream shortStamp;
    shortStamp.WriteU8(ID_TIMESTAMP);
    shortStamp.WriteU32(1);
    add(0, shortStamp);
    net::BitStream event;
    event.WriteU8(20);
    add(1, event);
    // From the server's relay proxy (10.0.0.1:10746): its grant of a relay port, and a client's set-up and
    // batch request relayed through it.
    auto fromProxy = [&seeds](const net::BitStream& message) {
        // The same seven-byte head with the proxy as the sender and the server as the receiver;
        // 0x29FA is port 10746. The messages below depend on it, as they only make sense from that
        // sender.
        std::vector<uint8_t> bytes = {1, 10, 0, 0, 1, 0x29, 0xFA};
        bytes.insert(bytes.end(), message.Data(), message.Data() + message.NumberOfBytes());
        seeds.Add(bytes);
    };
    net::BitStream grant;
    grant.WriteU8(ID_PROXY_SERVICE);
    grant.WriteI32(1);
    grant.WriteU16(4000);
    fromProxy(grant);
    for (int kind = 0; kind < 2; ++kind)
    {
        // A relayed packet starts with the true sender, its inverted address and its port, and
        // then holds the message as the client would have sent it directly: for kind 0 the setup
        // request, for kind 1 a call without arguments.
        net::BitStream relayed;
        relayed.WriteU8(ID_RELAYED_FROM_PEER);
        relayed.WriteU32(~0x0a000009u);
        relayed.WriteU16(5000);
        if (kind == 0)
        {
            relayed.WriteU8(ID_PEER_SETUP_REQUEST);
            relayed.WriteI32(1);
        }
        else
            relayed.WriteStream(net::Peer::MakeCallPacket("__RPCRequestViewIDBatch", net::BitStream(), std::nullopt));
        fromProxy(relayed);
    }
}

// Terrain data: empty; one level with heights, errors marked for recomputation, splats, details and
// trees; and one whose heights do not fit its levels.
void WriteTerrainDataSeeds(SeedFolder& seeds)
{
    // Written without any setup, so all lists and the height field are as the constructor leaves
    // them.
    TerrainData empty(kMemBaseObject);
    AddWrittenObject(seeds, empty);

    TerrainData filled(kMemBaseObject);
    filled.SetName("Meadow");
    Heightmap& heightmap = filled.GetHeightmap();
    heightmap.SetResolution(1, Vector3f(2, 600, 3));
    // Gives the heights a pattern without symmetry, so that swapped axes would show: x = 2, z = 1
    // gives 85 and x = 1, z = 2 gives 59. The remainder keeps larger fields within the positive
    // 16-bit range.
    for (int x = 0; x < heightmap.GetWidth(); ++x)
        for (int z = 0; z < heightmap.GetHeight(); ++z)
            heightmap.SetStoredHeight(x, z, int16_t((x * 37 + z * 11) % 32767));
    filled.GetSplatDatabase().m_Splats.resize(5);
    filled.GetSplatDatabase().m_AlphaTextures.resize(2);
    DetailPatch patch;
    // The patch names the layers 0 and 1, but only one detail prototype is added below, so layer 1
    // has none behind it. Its three object counts belong to no complete grid of cells either.
    patch.layerIndices = {0, 1};
    patch.numberOfObjects = {3, 4, 5};
    filled.GetDetailDatabase().m_Patches = {patch};
    filled.GetDetailDatabase().m_DetailPrototypes.resize(1);
    filled.GetTreeDatabase().m_Instances.resize(2);
    filled.GetTreeDatabase().m_Prototypes.resize(1);
    AddWrittenObject(seeds, filled);

    // Grass: a 2 x 2 grid of 4 x 4-cell patches, one with two layers of a prototype per render mode.
    DetailDatabase& details = filled.GetDetailDatabase();
    // Two patches to a side make the four assigned below. A patch has 4 x 4 = 16 cells, and two
    // layers of it need the 32 counts that the loop adds; the counts run 0, 1, 2, 3, so every
    // fourth cell is empty.
    details.m_PatchCount = 2;
    details.m_PatchSamples = 4;
    details.m_Patches.assign(4, DetailPatch());
    details.m_Patches[1].layerIndices = {0, 2};
    for (int i = 0; i < 32; ++i)
        details.m_Patches[1].numberOfObjects.push_back(uint8_t(i % 4));
    details.m_DetailPrototypes.resize(3);
    // Prototype and render mode have the same number, so the patch, with its layers 0 and 2,
    // covers two of the modes.
    for (int mode = 0; mode < 3; ++mode)
        details.m_DetailPrototypes[size_t(mode)].renderMode = mode;
    AddWrittenObject(seeds, filled);

    // A wood: 1200 trees on a diagonal band, enough for the partition to split twice.
    std::vector<TreeInstance>& wood = filled.GetTreeDatabase().m_Instances;
    // A reference into the terrain, so the trees are changed in place and written with the grass
    // from above. Both coordinates are fractions of the terrain: x rises evenly from just above 0
    // to just below 1, while z steps through seven rows from 0 to 6/7.
    wood.resize(1200);
    for (size_t i = 0; i < wood.size(); ++i)
        wood[i].position = Vector3f((float(i) + 0.5f) / 1200.0f, 0.0f, float(i % 7) / 7.0f);
    AddWrittenObject(seeds, filled);

    TerrainData broken(kMemBaseObject);
    broken.GetHeightmap().SetResolution(1, Vector3f(1, 1, 1));
    // Takes one entry off the errors after the resolution has set their number, so the stored list
    // is one shorter than the levels call for.
    broken.GetHeightmap().GetPrecomputedErrors().pop_back();
    AddWrittenObject(seeds, broken);
}

// Clips as bundles hold them: an empty legacy clip; one with every kind of curve, stored plain and
// packed; an Animator clip with a muscle constant and its bindings.
void WriteAnimationClipSeeds(SeedFolder& seeds)
{
    AnimationClip empty(kMemAnimation);
    AddWrittenObject(seeds, empty);

    AnimationClip keyed(kMemAnimation);
    keyed.SetName("Walk");
    FillSeedCurves(keyed);
    AddWrittenObject(seeds, keyed);
    // Only this flag changes between the two writes, so both storage forms hold the same curves
    // and their results can be compared.
    keyed.m_Compressed = true;
    AddWrittenObject(seeds, keyed);

    AnimationClip animator(kMemAnimation);
    animator.SetName("Run");
    animator.m_AnimationType = AnimationClip::kGeneric;
    FillSeedCurves(animator);
    // The muscle data is built in the allocator of the same clip that takes it. Memory from
    // another clip's allocator would end with that clip.
    animator.SetMuscleClip(BuildSeedMuscleClip(animator.GetMuscleClipAllocator()));
    GenericBinding binding;
    binding.path = 0x1234;
    binding.attribute = 1;
    binding.classID = 4;
    // Seven bindings, one for each value of the muscle clip: three streamed, two dense and two
    // constant. The single mapping below belongs to the one object curve.
    animator.m_GenericBindings.assign(7, binding);
    animator.m_PPtrCurveMapping = {PPtr<Object>(-2)};
    AddWrittenObject(seeds, animator);
}

// The animator assets, each behind the byte that selects its kind: avatars (never loaded, humanoid),
// controllers (never loaded, with layers, blend trees and parameters), an override controller, and an
// Animator component.
template<class T>
void AddWrittenAnimatorAsset(SeedFolder& seeds, uint8_t kind, T& asset)
{
    DynamicArray<uint8_t> buffer;
    if (!fuzz::WriteObject(asset, buffer))
        throw std::runtime_error("cannot write an animator asset seed");
    // The kind byte is written before the object: 0 for an avatar, 1 for a controller, 2 for an
    // override controller and 3 for an Animator. The template cannot check it, so a caller has to
    // pass the byte that fits the type.
    std::vector<uint8_t> bytes{kind};
    bytes.insert(bytes.end(), buffer.begin(), buffer.end());
    seeds.Add(bytes);
}

// For avatars and controllers the bare constructed object comes first, then built ones. The third
// avatar passes false to the builder and is otherwise made like the second.
void WriteAnimatorAssetSeeds(SeedFolder& seeds)
{
    Avatar empty(kMemAnimation);
    AddWrittenAnimatorAsset(seeds, 0, empty);
    Avatar humanoid(kMemAnimation);
    humanoid.SetName("Farmer");
    animator_test::BuildHumanoidAvatar(humanoid);
    AddWrittenAnimatorAsset(seeds, 0, humanoid);
    Avatar unrepaired(kMemAnimation);
    animator_test::BuildHumanoidAvatar(unrepaired, false);
    AddWrittenAnimatorAsset(seeds, 0, unrepaired);

    AnimatorController emptyController(kMemAnimation);
    AddWrittenAnimatorAsset(seeds, 1, emptyController);
    // Two controllers, one without move leaves and without a skeleton mask, one with three leaves
    // and the mask, so the mask is never seen without leaves.
    for (uint32_t moveLeaves : {0u, 3u})
    {
        AnimatorController controller(kMemAnimation);
        controller.SetName("Farmhand");
        animator_test::ControllerShape shape;
        shape.moveLeaves = moveLeaves;
        shape.withSkeletonMask = moveLeaves != 0;
        // As with the muscle clip, the constant is built in the allocator of the controller that
        // takes it. The twelve clips added next are null references; they only give the clip
        // indices something to point into.
        controller.SetControllerConstant(animator_test::BuildControllerConstant(controller.GetAllocator(), shape));
        controller.m_AnimationClips.resize(12);
        controller.m_TOS[animator_test::NameID("Speed")] = "Speed";
        AddWrittenAnimatorAsset(seeds, 1, controller);
    }

    AnimatorOverrideController overrides(kMemAnimation);
    overrides.m_Controller.SetInstanceID(-4);
    // One pair with both clips set and one pair left at its defaults, which has neither an
    // original nor a replacement.
    overrides.m_Clips = {AnimationClipOverride{PPtr<AnimationClip>(-6), PPtr<AnimationClip>(-8)}, AnimationClipOverride{}};
    AddWrittenAnimatorAsset(seeds, 2, overrides);

    Animator animator(kMemAnimation);
    animator.SetUpdateMode(Animator::UpdateModeFixed);
    animator.SetApplyRootMotion(false);
    animator.SetHasTransformHierarchy(false);
    AddWrittenAnimatorAsset(seeds, 3, animator);
}

// Meshes as bundles hold them: empty, raw with every kind of stored data, and at each compression level.
void WriteMeshSeeds(SeedFolder& seeds)
{
    Mesh empty(kMemBaseObject);
    AddWrittenObject(seeds, empty);
    Mesh quad(kMemBaseObject);
    quad.SetName("Quad");
    FillSampleMesh(quad);
    // The same quad is written four times, and only the compression changes. Level 0 gives the raw
    // form, so the four seeds describe one shape in the different storage forms.
    for (uint8_t level : {0, 1, 2, 3})
    {
        quad.SetMeshCompression(level);
        AddWrittenObject(seeds, quad);
    }
}

// Light probe sets: empty, and four probes in one inner cell with a cubic and a quadratic outer cell
// beyond its slanted face.
void WriteLightProbesSeeds(SeedFolder& seeds)
{
    LightProbes empty(kMemBaseObject);
    AddWrittenObject(seeds, empty);
    // The two values mark the last index of the outer cell and are the only difference between the
    // two files. A negative index is no probe: an outer cell has three probes and is open on its
    // far side.
    for (int outerKind : {-1, -2})
    {
        LightProbes probes(kMemBaseObject);
        probes.SetName("Level Probes");
        std::vector<LightProbeCoefficients> records(4);
        for (int probe = 0; probe < 4; ++probe)
        {
            // Each coefficient is different within a probe and between probes, so a mixed-up index
            // changes the blend. Coefficient 5 of probe 2 is 0.3 + 0.05 = 0.35.
            for (int i = 0; i < 27; ++i)
                records[size_t(probe)].sh[i] = float(probe + 1) * 0.1f + float(i) * 0.01f;
        }
        Tetrahedron inner, outer;
        // Slot k names the cell across the face that lies opposite index k, and -1 means that
        // there is none. The inner cell has cell 1 in slot 3, across the face of the probes 0, 1
        // and 2; the outer cell lists these same three and points back to cell 0 in its own slot
        // 3. Both links have to agree.
        const int innerNeighbors[4] = {-1, -1, -1, 1};
        const int outerIndices[4] = {0, 2, 1, outerKind};
        const int outerNeighbors[4] = {-1, -1, -1, 0};
        for (int k = 0; k < 4; ++k)
        {
            inner.indices[k] = k;
            inner.neighbors[k] = innerNeighbors[k];
            outer.indices[k] = outerIndices[k];
            outer.neighbors[k] = outerNeighbors[k];
        }
        // The unit matrix is right for these positions, as the first three probes lie at 1 on each
        // axis and the fourth at the origin. The weights of the first three are then the
        // coordinates themselves: (0.2, 0.3, 0.1) gives 0.2, 0.3 and 0.1, and 0.4 is left for the
        // fourth.
        for (int row = 0; row < 3; ++row)
            inner.matrix.Get(row, row) = 1.0f;
        // Read as factors of x, y and z and a constant, the first and third rows are (1 - x - y -
        // z) / 3. That is 0 on the slanted face and negative beyond it: -2/3 at (1, 1, 1). The
        // middle row is 1 everywhere.
        const float rows[3][4] = {{-1.0f / 3, -1.0f / 3, -1.0f / 3, 1.0f / 3}, {0, 0, 0, 1},
                                  {-1.0f / 3, -1.0f / 3, -1.0f / 3, 1.0f / 3}};
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 4; ++column)
                outer.matrix.Get(row, column) = rows[row][column];
        }
        // The positions match the matrices above, so neither can be changed alone. The last
        // argument has one direction for each of the four probes, all along (1, 1, 1), which
        // points straight out of the slanted face.
        probes.SetData({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, records, {inner, outer},
                       std::vector<Vector3f>(4, Vector3f(1, 1, 1)));
        AddWrittenObject(seeds, probes);
    }
}

// Legacy particle effects: the defaults with either emitter; a busy one-shot ellipsoid in local space with
// forces, autodestruct and a sorted 4 x 2 sheet; a systematic mesh emitter over the sample quad with tail
// stretching; and a mesh emitter placing particles inside the quad's triangles.
void WriteLegacyParticleSeeds(SeedFolder& seeds)
{
    Mesh quad(kMemBaseObject);
    FillSampleMesh(quad);
    // The quad is written once and its bytes are shared by the seeds with a mesh emitter. noBytes
    // stays empty and takes the mesh's place in the others.
    DynamicArray<uint8_t> quadBytes, noBytes;
    fuzz::WriteObject(quad, quadBytes);
    // Writes the parts separately and joins them in the fixed order emitter, animator, collider,
    // renderer, mesh. The emitter comes as its base class, so the flag has to state its real kind:
    // it is stored for the reader and also decides whether the quad is attached.
    auto add = [&](ParticleEmitter& emitter, ParticleAnimator& animator, WorldParticleCollider& collider,
                   ParticleRenderer& renderer, bool meshEmitter) {
        DynamicArray<uint8_t> emitterBytes, animatorBytes, colliderBytes, rendererBytes;
        fuzz::WriteObject(emitter, emitterBytes);
        fuzz::WriteObject(animator, animatorBytes);
        fuzz::WriteObject(collider, colliderBytes);
        fuzz::WriteObject(renderer, rendererBytes);
        const DynamicArray<uint8_t>* const parts[fuzz::kLegacyParticlePartCount] = {
            &emitterBytes, &animatorBytes, &colliderBytes, &rendererBytes, meshEmitter ? &quadBytes : &noBytes};
        seeds.Add(fuzz::JoinLegacyParticleInput(meshEmitter, parts));
    };
    {
        EllipsoidParticleEmitter emitter(kMemBaseObject);
        ParticleAnimator animator(kMemBaseObject);
        WorldParticleCollider collider(kMemBaseObject);
        ParticleRenderer renderer(kMemBaseObject);
        add(emitter, animator, collider, renderer, false);
        MeshParticleEmitter meshEmitter(kMemBaseObject);
        add(meshEmitter, animator, collider, renderer, true);
    }
    {
        EllipsoidParticleEmitter emitter(kMemBaseObject);
        // Each setting moves one part of the emission off its default: amount, velocities,
        // rotation and the shape it starts from. Emission between 40 and 80 leaves the count to
        // chance, unlike the mesh emitter below.
        emitter.SetOneShot(true);
        emitter.SetUseWorldSpace(false);
        emitter.SetEmissionRange(40, 80);
        emitter.SetRandomVelocity(Vector3f(1, 2, 3));
        emitter.SetTangentVelocity(Vector3f(1, 1, 1));
        emitter.SetAngularVelocity(90, 45);
        emitter.SetRandomRotation(true);
        emitter.SetEllipsoid(Vector3f(2, 1, 3));
        emitter.SetMinEmitterRange(0.5f);
        ParticleAnimator animator(kMemBaseObject);
        animator.SetForce(Vector3f(0, -9.81f, 0));
        animator.SetRandomForce(Vector3f(1, 1, 1));
        animator.SetSizeGrow(0.5f);
        animator.SetDamping(0.7f);
        animator.SetWorldRotationAxis(Vector3f(0, 3, 0));
        animator.SetAutodestruct(true);
        WorldParticleCollider collider(kMemBaseObject);
        collider.SetSendCollisionMessage(true);
        collider.SetMinKillVelocity(0.5f);
        collider.SetCollisionEnergyLoss(0.1f);
        ParticleRenderer renderer(kMemBaseObject);
        // The sorted mode and the 4 x 2 sheet are set on the same renderer, so one seed covers
        // both the ordering of the particles and the choice of their image.
        renderer.SetStretchMode(kParticleSortedCameraFacing);
        renderer.SetUVAnimation(4, 2, 2);
        add(emitter, animator, collider, renderer, false);
    }
    {
        MeshParticleEmitter emitter(kMemBaseObject);
        emitter.SetSystematic(true);
        emitter.SetNormalVelocityRange(1, 2);
        // Equal ends of the range give a fixed emission of 30, so this seed's count does not vary.
        emitter.SetEmissionRange(30, 30);
        ParticleAnimator animator(kMemBaseObject);
        WorldParticleCollider collider(kMemBaseObject);
        ParticleRenderer renderer(kMemBaseObject);
        renderer.SetStretchMode(kParticleTailStretch);
        renderer.SetVelocityScale(0.1f);
        add(emitter, animator, collider, renderer, true);
        // The same emitter is added again with two switches changed. The velocity range, the
        // emission and the stretched renderer carry over from the seed before.
        emitter.SetSystematic(false);
        emitter.SetInterpolateTriangles(true);
        add(emitter, animator, collider, renderer, true);
    }
}

// Fonts as bundles hold them: the defaults; a bitmap font with case conversion, records, kerning pairs
// and the old layout; a dynamic font embedding a DejaVu face.
void WriteFontSeeds(SeedFolder& seeds)
{
    // Here and in the blocks below the defaults are set before anything else, so that fields not
    // named by this writer still have defined values in the stored font.
    Font empty(kMemBaseObject);
    empty.ResetToDefaults();
    AddWrittenObject(seeds, empty);

    Font bitmap(kMemBaseObject);
    bitmap.ResetToDefaults();
    bitmap.SetName("Bitmap");
    bitmap.SetConvertCase(2);
    bitmap.SetAsciiStartOffset(32);
    bitmap.SetPixelScale(-16.0f);
    std::vector<CharacterInfo> records(3);
    for (size_t i = 0; i < records.size(); ++i)
    {
        // The first two records are the characters 33 and 34, just above the start offset of 32.
        // The third has the largest 32-bit index, far past any character, so a table sized by the
        // highest index would not do.
        records[i].index = i == 2 ? 0xFFFFFFFFu : uint32_t(33 + i);
        records[i].uv = Rectf(0.25f * float(i), 0.0f, 0.25f, 0.5f);
        records[i].vert = Rectf(0.0f, 0.0f, 8.0f, -8.0f);
        records[i].width = 7.0f;
    }
    bitmap.SetCharacterRects(records);
    // The first pair uses a character outside ASCII and the second only plain letters, so both
    // occur on the left side of a pair.
    bitmap.SetKerningValues({{{0x141, 'V'}, -1.0f}, {{'A', 'V'}, -2.0f}});
    AddWrittenObject(seeds, bitmap);

    Font dynamic(kMemBaseObject);
    dynamic.ResetToDefaults();
    dynamic.SetName("Dynamic");
    // A special value of the case conversion is what marks a font as dynamic; there is no separate
    // flag set here.
    dynamic.SetConvertCase(Font::kDynamicFont);
    dynamic.SetFontSize(16);
    dynamic.SetAscent(15.0f);
    dynamic.SetFontNames({"DejaVu Sans Mono"});
    // Reading from a file that did not open gives an empty vector, so the check below covers both
    // a missing and an empty file. Making this seed therefore needs the DejaVu font installed at
    // exactly this path.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf", std::ios::binary);
    dynamic.SetFontData(std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    if (dynamic.GetFontData().empty())
        throw std::runtime_error("cannot read the DejaVu Sans Mono font file");
    AddWrittenObject(seeds, dynamic);
    // The second dynamic font embeds the same face and changes only its rendering mode, style and
    // padding.
    dynamic.SetFontRenderingMode(2);
    dynamic.SetDefaultStyle(3);
    dynamic.SetCharacterPadding(2);
    AddWrittenObject(seeds, dynamic);
}

// Canvases: a rect transform, a canvas and a canvas group as each mode and a group out of range store them.
void WriteCanvasSeeds(SeedFolder& seeds)
{
    struct Setup
    {
        int mode;
        float alpha;
        bool overrideSorting;
        int16_t order;
    };
    // Each row pairs a render mode with a different group opacity; 1.7 in the last row lies above
    // full opacity. The sorting orders cover zero, a positive and a negative value, and only the
    // camera row overrides the sorting.
    const Setup setups[] = {{UI::kRenderModeOverlay, 1.0f, false, 0}, {UI::kRenderModeCamera, 0.5f, true, 3},
                            {UI::kRenderModeWorld, 1.7f, false, -5}};
    for (const Setup& setup : setups)
    {
        RectTransform rect(kMemBaseObject);
        // The same layout goes into all three seeds, with different pivots, offsets and anchors in
        // x and y so that the axes cannot be confused.
        rect.SetLayout({0, 0}, {1, 1}, {5, -5}, {-20, 40}, {0.25f, 0.75f});
        UI::Canvas canvas(kMemBaseObject);
        canvas.SetRenderMode(setup.mode);
        canvas.SetOverrideSorting(setup.overrideSorting);
        canvas.SetSortingOrder(setup.order);
        canvas.SetPlaneDistance(12.0f);
        UI::CanvasGroup group(kMemBaseObject);
        group.SetAlpha(setup.alpha);
        DynamicArray<uint8_t> rectBytes, canvasBytes, groupBytes;
        if (!fuzz::WriteObject(rect, rectBytes) || !fuzz::WriteObject(canvas, canvasBytes) ||
            !fuzz::WriteObject(group, groupBytes))
            throw std::runtime_error("cannot write a canvas seed");
        // The target takes the input apart in this order, so the rect has to stay first and the
        // group last.
        seeds.Add(fuzz::JoinCanvasInput(rectBytes, canvasBytes, groupBytes));
    }
}

// GUI elements: texts with each anchor, alignment, rich text and scaled drawing beside textures with
// borders, insets and colours.
void WriteGUIElementSeeds(SeedFolder& seeds)
{
    struct Setup
    {
        const char* text;
        int16_t anchor, alignment;
        float lineSpacing, tabSize;
        int fontSize, fontStyle;
        bool pixelCorrect, richText;
        int border;
        Rectf inset;
    };
    // The rows move several settings at once: anchors 0, 4 and 8, alignments 0, 1 and 2, and font
    // sizes 0, 24 and 300. The last row also has a tab size below 1.
    const Setup setups[] = {
        {"Score: 12", 0, 0, 1.0f, 4.0f, 0, 0, true, true, 0, Rectf(0, 0, 0, 0)},
        {"two\nlines\tand a tab", 4, 1, 1.5f, 8.0f, 24, 1, false, false, 4, Rectf(-50, -20, 100, 40)},
        {"<b>bold</b> <color=#ff0000>red</color>", 8, 2, 0.5f, 0.25f, 300, 3, true, true, 40, Rectf(0, 0, 20, 10)},
    };
    for (const Setup& setup : setups)
    {
        GUIText text(kMemBaseObject);
        text.ResetToDefaults();
        text.SetText(setup.text);
        text.SetAnchor(setup.anchor);
        text.SetAlignment(setup.alignment);
        text.SetLineSpacing(setup.lineSpacing);
        text.SetTabSize(setup.tabSize);
        text.SetFontSize(setup.fontSize);
        text.SetFontStyle(setup.fontStyle);
        text.SetPixelCorrect(setup.pixelCorrect);
        text.SetRichText(setup.richText);
        text.SetPixelOffset(Vector2f(float(setup.border) * 0.5f, -3.0f));
        GUITexture texture(kMemBaseObject);
        texture.ResetToDefaults();
        // The borders come from one number: 40 gives 40, 20, 40 and 1. With the inset of 20 by 10
        // in that row, the borders are larger than the picture they frame.
        texture.SetBorders(setup.border, setup.border / 2, setup.border, 1);
        texture.SetPixelInset(setup.inset);
        texture.SetColor(ColorRGBAf(1.0f, 0.25f, 0.5f, 0.75f));
        DynamicArray<uint8_t> textBytes, textureBytes;
        if (!fuzz::WriteObject(text, textBytes) || !fuzz::WriteObject(texture, textureBytes))
            throw std::runtime_error("cannot write a GUI element seed");
        seeds.Add(fuzz::JoinGUIElementsInput(textBytes, textureBytes));
    }
}

// GUI styles as skins store them: a plain one, one with offsets, wrapping, clipping and fixed sizes, each
// followed by a content-kind byte.
void WriteGUIStyleSeeds(SeedFolder& seeds)
{
    // Variant 0 keeps all defaults besides its name. Variants 1 and 2 share the settings below and
    // differ in image position, font size and fixed height.
    for (int variant = 0; variant < 3; ++variant)
    {
        GUIStyle style;
        style.m_Name = variant == 0 ? "label" : "button";
        if (variant > 0)
        {
            style.m_Border = RectOffset{4, 4, 4, 4};
            style.m_Padding = RectOffset{6, 6, 3, 3};
            style.m_Overflow = RectOffset{1, 1, 0, 2};
            style.m_Alignment = 4;
            style.m_WordWrap = true;
            style.m_TextClipping = 1;
            style.m_ImagePosition = variant == 2 ? kImageAbove : kImageLeft;
            style.m_ContentOffset = Vector2f(1, -2);
            style.m_FontSize = variant == 2 ? 40 : 0;
            style.m_FixedHeight = variant == 2 ? 18.0f : 0.0f;
            style.m_Hover.m_TextColor = ColorRGBAf(1, 0.5f, 0, 1);
        }
        DynamicArray<uint8_t> bytes;
        // A style is not an engine object, so AddWrittenObject does not apply here. The write pass
        // is set up by hand: a memory writer over the byte array, and the transfer function run on
        // it.
        MemoryCacheWriter cacher(bytes);
        BinaryWriteTransfer writer;
        writer.Init(0).InitWrite(cacher);
        style.Transfer(writer);
        // The writer is cached, so the bytes are complete only after this call; the array must not
        // be read before it. A false result means that something was not written.
        if (!writer.GetCachedWriter().CompleteWriting())
            throw std::runtime_error("cannot write a GUI style seed");
        std::vector<uint8_t> seed(bytes.Data(), bytes.Data() + bytes.Size());
        // The content byte follows the style, so the reader takes the style first and the byte
        // after it. The plain variant gets 1, the two others 15.
        seed.push_back(uint8_t(variant == 0 ? 1 : 15));
        seeds.Add(seed);
    }
}

// Texts for the layout (mode byte, seven setting bytes, UTF-16 units) and stored TextMesh objects (mode
// byte 1, then the object).
void WriteTextLayoutSeeds(SeedFolder& seeds)
{
    const std::u16string texts[] = {
        u"Hello, world\tand a tab\nsecond line",
        u"a<b>bold</b> <i>it</i> <color=#f00>red</color><color=RED>R</color><size=40>big</size>",
        u"<quad material=1 size=20 x=0 y=0 width=1 height=1> <material=9>m</material> <b>unbalanced",
        u"averyveryverylongwordthatdoesnotfitinthewidth and more words to wrap around",
    };
    // Four heads, each joined with each of the four texts, give 16 seeds. The first byte is 0 and
    // selects the layout; the TextMesh seeds below begin with 1. The second byte is made of single
    // bits, each a switch of its own.
    const uint8_t settings[][8] = {
        {0, 1 | 2, 0, 40, 30, 4, 0, 0}, {0, 1 | 8 | 64, 4, 20, 10, 0, 32, 1}, {0, 1 | 4 | 8 | 16 | 32, 2, 10, 50, 8, 12, 3},
        {0, 2 | 64 | 128, 7, 0, 0, 2, 200, 2},
    };
    for (const std::u16string& text : texts)
        for (const uint8_t* header : settings)
        {
            std::vector<uint8_t> bytes(header, header + 8);
            // The text goes in as the raw memory of its 16-bit units, in the byte order of the
            // machine, hence two bytes per unit in the length below.
            const uint8_t* units = reinterpret_cast<const uint8_t*>(text.data());
            bytes.insert(bytes.end(), units, units + text.size() * 2);
            seeds.Add(bytes.data(), bytes.size());
        }

    TextMesh textMesh(kMemBaseObject);
    textMesh.ResetToDefaults();
    for (const char* text : {"", "Text mesh\n<color=#00ff00>green</color>", "<size=30>x</size>\ty"})
    {
        textMesh.SetText(text);
        textMesh.SetAnchor(4);
        textMesh.SetAlignment(1);
        DynamicArray<uint8_t> buffer;
        if (!fuzz::WriteObject(textMesh, buffer))
            throw std::runtime_error("cannot write a text mesh seed");
        // One byte with the value 1, the selector for a stored TextMesh: the first argument is the
        // count, the second the value.
        std::vector<uint8_t> bytes(1, 1);
        bytes.insert(bytes.end(), buffer.Data(), buffer.Data() + buffer.Size());
        seeds.Add(bytes.data(), bytes.size());
    }
}

// A particle system and its renderer as the particle system target reads them.
void AddParticleSystemSeed(SeedFolder& seeds, ParticleSystem& system, ParticleSystemRenderer& renderer)
{
    // The two objects are written to separate buffers and joined by the helper that belongs to the
    // target, so the layout of the input is defined in one place for the writer and the reader.
    DynamicArray<uint8_t> systemBytes, rendererBytes;
    if (!fuzz::WriteObject(system, systemBytes) || !fuzz::WriteObject(renderer, rendererBytes))
        throw std::runtime_error("cannot write a particle system seed");
    seeds.Add(fuzz::JoinParticleSystemInput(systemBytes, rendererBytes));
}

// Particle systems: the defaults, and one with every module on, curves of each state, bursts and a mesh
// shape without a mesh; their renderers in turn the defaults and stretched quads sorted by depth with a
// size limit, the normals half way between facing and the corners.
void WriteParticleSystemSeeds(SeedFolder& seeds)
{
    ParticleSystemRenderer plain(kMemBaseObject);
    ParticleSystemRenderer stretched(kMemBaseObject);
    stretched.renderMode = ParticleSystemRenderer::kRenderStretched;
    stretched.sortMode = ParticleSystemRenderer::kSortByDepth;
    stretched.maxParticleSize = 0.2f;
    stretched.velocityScale = 0.3f;
    stretched.lengthScale = 3.0f;
    stretched.cameraVelocityScale = 1.0f;
    stretched.normalDirection = 0.5f;
    int seedCount = 0;
    // The renderers take turns by the number of systems added so far: the defaults get the plain
    // one, the first busy system the stretched one, the next the plain one again. Adding a system
    // in the middle swaps the renderers of all that follow.
    auto add = [&](ParticleSystem& system) {
        AddParticleSystemSeed(seeds, system, seedCount++ % 2 == 0 ? plain : stretched);
    };
    ParticleSystem defaults(kMemBaseObject);
    add(defaults);

    ParticleSystem busy(kMemBaseObject);
    // The modules are members of different types, so the list goes through pointers to their
    // common base. A module that is missing from this list would stay at its default state in all
    // busy seeds.
    for (ParticleSystemModule* module :
         std::initializer_list<ParticleSystemModule*>{&busy.initialModule, &busy.shapeModule, &busy.emissionModule,
                                                      &busy.sizeModule, &busy.rotationModule, &busy.colorModule,
                                                      &busy.uvModule, &busy.velocityModule, &busy.forceModule,
                                                      &busy.externalForcesModule, &busy.clampVelocityModule,
                                                      &busy.sizeBySpeedModule, &busy.rotationBySpeedModule,
                                                      &busy.colorBySpeedModule, &busy.collisionModule, &busy.subModule})
        module->enabled = true;
    busy.GetSettings().looping = false;
    busy.GetSettings().moveWithTransform = false;
    busy.emissionModule.rate.scalar = 200.0f;
    // The count says how many of the burst entries are used. Only the second gets a time, 0.5; the
    // first keeps its default.
    busy.emissionModule.m_BurstCount = 2;
    busy.emissionModule.burstTimes[1] = 0.5f;
    // The lifetime lies between two curves with different key counts, two for the upper and three
    // for the lower. The upper rises from 1 to 3 and passes 2 at the middle, where the lower has
    // its own key of 2, so the range shrinks to nothing there.
    MinMaxCurve& lifetime = busy.initialModule.startLifetime;
    lifetime.minMaxState = kMinMaxCurveTwoCurves;
    lifetime.maxCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    lifetime.maxCurve.AddKey(Keyframe(1.0f, 3.0f, 0.0f, 0.0f));
    lifetime.minCurve.AddKey(Keyframe(0.0f, 0.5f, 0.0f, 0.0f));
    lifetime.minCurve.AddKey(Keyframe(0.5f, 2.0f, 1.0f, -1.0f));
    lifetime.minCurve.AddKey(Keyframe(1.0f, 0.5f, 0.0f, 0.0f));
    busy.initialModule.startSpeed.minMaxState = kMinMaxCurveTwoScalars;
    busy.initialModule.startSpeed.maxCurve.AddKey(Keyframe(0.0f, 4.0f, 0.0f, 0.0f));
    busy.initialModule.startSpeed.minCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    busy.initialModule.startColor.minMaxState = kMinMaxGradientTwoColors;
    // Goes through the shape types in the order of their enumeration, including the last, and adds
    // a seed for each. No mesh is ever set, so a mesh type in this range runs without one.
    for (int type = kShapeSphereVolume; type <= kShapeConeSurface; ++type)
    {
        busy.shapeModule.type = type;
        add(busy);
    }
    // Moving and colliding: curves on the velocity and clamp, a re-randomised force, world collision
    // with the plane cache and events, then planes in local space.
    busy.shapeModule.type = kShapeSphereVolume;
    busy.initialModule.gravityModifier = 1.0f;
    // From here on the same system is changed further, so the modules, bursts and curves set above
    // are also in the last two seeds.
    busy.velocityModule.y.minMaxState = kMinMaxCurveCurve;
    busy.velocityModule.y.maxCurve.AddKey(Keyframe(0.0f, -1.0f, 0.0f, 0.0f));
    busy.velocityModule.y.maxCurve.AddKey(Keyframe(1.0f, 2.0f, 0.0f, 0.0f));
    // Has to come after the keys, since it derives its faster form from the curve as it stands.
    busy.velocityModule.y.BuildOptimizedCurves();
    busy.forceModule.randomizePerFrame = true;
    busy.forceModule.x.minMaxState = kMinMaxCurveTwoScalars;
    busy.forceModule.x.maxCurve.AddKey(Keyframe(0.0f, 3.0f, 0.0f, 0.0f));
    busy.forceModule.x.minCurve.AddKey(Keyframe(0.0f, -3.0f, 0.0f, 0.0f));
    busy.clampVelocityModule.separateAxis = true;
    busy.clampVelocityModule.inWorldSpace = true;
    busy.collisionModule.type = kCollisionTypeWorld;
    busy.collisionModule.quality = 1;
    busy.collisionModule.collisionMessages = true;
    busy.collisionModule.minKillSpeed = 0.5f;
    busy.collisionModule.energyLossOnCollision = 0.25f;
    add(busy);
    // Switches from world to planes. The messages, the kill speed and the energy loss stay as set
    // for the world seed.
    busy.collisionModule.type = kCollisionTypePlanes;
    busy.GetSettings().moveWithTransform = true;
    busy.clampVelocityModule.separateAxis = false;
    add(busy);
}

// The per-camera effects, each behind the byte that picks its class: defaults (after ResetToDefaults),
// and a busy form of each (perspective and orthographic projectors, a flare of three elements in each
// layout, a halo, a line of three points in local space, a trail with its colours).
template<class T>
void AddEffectSeed(SeedFolder& seeds, uint8_t kind, T& object)
{
    // The byte in front picks the class: 0 projector, 1 flare, 2 lens flare, 3 halo, 4 line, 5
    // trail. It has to fit the object passed, as nothing here compares the two.
    DynamicArray<uint8_t> buffer;
    if (!fuzz::WriteObject(object, buffer))
        throw std::runtime_error("cannot write an effect seed");
    std::vector<uint8_t> bytes(1, kind);
    bytes.insert(bytes.end(), buffer.Data(), buffer.Data() + buffer.Size());
    seeds.Add(bytes);
}

// Each object is set to its defaults before its own settings, so every seed starts from defined
// values.
void WriteCameraEffectsSeeds(SeedFolder& seeds)
{
    for (bool orthographic : {false, true})
    {
        Projector projector(kMemBaseObject);
        projector.ResetToDefaults();
        projector.SetOrthographic(orthographic);
        projector.SetOrthographicSize(2.0f);
        projector.SetClipPlanes(0.5f, 30.0f);
        projector.SetIgnoreLayers(1u << 8);
        AddEffectSeed(seeds, 0, projector);
    }
    for (int layout = 0; layout < 5; ++layout)
    {
        Flare flare(kMemBaseObject);
        flare.ResetToDefaults();
        flare.SetTextureLayout(layout);
        for (int i = 0; i < 3; ++i)
        {
            // The three elements differ in each field: images 0, 3 and 6, positions -0.25, 0.25
            // and 0.75, sizes 5, 6 and 7. Only the middle one rotates and only the last does not
            // zoom. The flare is stored once for each of the five layouts.
            FlareElement element;
            element.m_ImageIndex = uint32_t(i * 3);
            element.m_Position = 0.5f * float(i) - 0.25f;
            element.m_Size = 5.0f + float(i);
            element.m_Rotate = i == 1;
            element.m_Zoom = i != 2;
            flare.GetElements().push_back(element);
        }
        AddEffectSeed(seeds, 1, flare);
    }
    LensFlare lensFlare(kMemBaseObject);
    lensFlare.ResetToDefaults();
    lensFlare.SetBrightness(2.0f);
    lensFlare.SetDirectional(true);
    AddEffectSeed(seeds, 2, lensFlare);
    Halo halo(kMemBaseObject);
    halo.ResetToDefaults();
    halo.SetColor(ColorRGBA32(200, 100, 50, 255));
    halo.SetSize(1.5f);
    AddEffectSeed(seeds, 3, halo);
    LineRenderer line(kMemBaseObject);
    line.ResetToDefaults();
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)};
    line.SetPositions(points, 3);
    // The points are kept as given but read relative to the object, so drawing them has to apply
    // the object's transform.
    line.SetUseWorldSpace(false);
    line.SetColors(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255));
    AddEffectSeed(seeds, 4, line);
    TrailRenderer trail(kMemBaseObject);
    trail.ResetToDefaults();
    trail.SetTime(2.0f);
    trail.SetMinVertexDistance(0.1f);
    trail.SetAutodestruct(true);
    for (int i = 0; i < TrailRenderer::kColorCount; ++i)
        trail.SetColor(i, ColorRGBA32(uint8_t(50 * i), 0, 0, 255));
    AddEffectSeed(seeds, 5, trail);
}

// Occlusion data blocks: empty, objects only, objects and gates, with an occluder box, and one of another
// version.
void WriteOcclusionDataSeeds(SeedFolder& seeds)
{
    // One data block grows from seed to seed, so each file holds everything of the one before plus
    // one more part. That way the change between two files is a single section.
    occlusion::Data data;
    std::vector<uint8_t> bytes;
    data.Serialize(bytes);
    seeds.Add(bytes);
    // The last ID leaves a gap after 2, so the IDs cannot be taken as positions in the list.
    data.m_ObjectUserIDs = {0, 1, 2, 99};
    data.Serialize(bytes);
    seeds.Add(bytes);
    data.m_GateUserValues = {4, 5, -1};
    data.Serialize(bytes);
    seeds.Add(bytes);
    data.m_OccluderBoxes = {0.0f, 0.0f, 5.0f, 1.0f, 1.0f, 1.0f};
    data.Serialize(bytes);
    seeds.Add(bytes);
    // Comes last, as the block is never set back: seeds written after it would carry this version
    // too.
    data.m_Version = 7;
    data.Serialize(bytes);
    seeds.Add(bytes);
}

// Procedural output-cache files: a full RGBA32 chain, one level, and a 4 bpp chain.
void WriteProceduralCacheSeeds(SeedFolder& seeds)
{
    // One buffer serves all three shapes and has to be large enough for the biggest. The 16 x 8
    // picture with 4 bytes a pixel needs 512 bytes, and the other two need less for their whole
    // chains, so 4096 is ample.
    std::vector<uint8_t> pixels(4096);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13);
    const struct
    {
        uint16_t width, height;
        uint8_t mips;
        uint32_t format;
    } shapes[] = {{8, 4, 0, 4}, {16, 8, 1, 4}, {16, 16, 0, 33}};
    // A mip count of 0 asks for the full chain and 1 for a single level. An empty result means
    // that the output could not be stored, which ends the run.
    for (const auto& shape : shapes)
    {
        const SubstanceOutputData output = {pixels.data(), shape.width, shape.height, 0, 0, shape.mips, 0};
        const std::string bytes = SerializeCachedOutput(output, shape.format);
        if (bytes.empty())
            throw std::runtime_error("cannot build a procedural cache seed");
        seeds.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

// Procedural packages: one graph of every generator, two graphs, and the linked block of the first.
void WriteProceduralPackageSeeds(SeedFolder& seeds)
{
    using namespace procedural;
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    procedural_tools::GraphBuilder stone("stone");
    // The numbers are IDs that the outputs use to name their sources. The blend takes the mix
    // input 3 and the outputs 11 and 12, the image output takes the picture input 4. Changing an
    // ID means changing it in those places as well.
    stone.StandardInputs(1, 2, 2, 2, 7)
        .FloatInput(3, "mix", kInputFloat1, {0.5f})
        .IntegerInput(4, "picture", kInputImage, {})
        .Output(10, "constant", kGeneratorConstant, red, blue)
        .Output(11, "gradient", kGeneratorGradient, red, blue)
        .Output(12, "checker", kGeneratorChecker, red, blue, 2.0f)
        .Output(13, "noise", kGeneratorNoise, red, blue, 4.0f, 2)
        .Output(14, "blend", kGeneratorBlend, red, blue, 0.0f, 3, 11, 12)
        .Output(15, "image", kGeneratorImage, red, blue, 0.0f, 4);
    const std::vector<uint8_t> package = procedural_tools::BuildPackage({stone});
    seeds.Add(package);
    procedural_tools::GraphBuilder wood("wood");
    // The IDs start at 20, apart from the ones in the first graph, which go up to 15, so the
    // package with both graphs has no ID twice.
    wood.StandardInputs(20, 1, 3, 21, 0).Output(22, "grain", kGeneratorNoise, blue, red, 8.0f, 21);
    seeds.Add(procedural_tools::BuildPackage({stone, wood}));

    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    const void* linked = nullptr;
    size_t size = 0;
    // Each call needs the result of the one before, and the || stops at the first that fails. The
    // package is only passed by pointer, so it has to stay alive until the link is done.
    if (substanceLinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform) != 0 ||
        substanceLinkerHandleInit(&linker, context) != 0 ||
        substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()) != 0 ||
        substanceLinkerHandleLink(linker, &linked, &size) != 0)
        throw std::runtime_error("cannot link the procedural seed package");
    // The linked block comes from the linker, so its bytes are stored before the handle is
    // released. The handle is then released before the context it was made with.
    seeds.Add(static_cast<const uint8_t*>(linked), size);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}

// Navigation mesh sets: grids of one and of several tiles, with and without bounds trees, with holes
// and areas, an off-mesh connection across a tile border, an unused entry and no entries at all.
void WriteNavMeshSetSeeds(SeedFolder& seeds)
{
    navtiles::GridLayout grid;
    seeds.Add(navtiles::buildGridMeshSet(grid, 1, 1));
    // The second grid drops the bounds trees and gets holes and areas: a cell is a hole when x + z
    // is a multiple of 3, as at (0, 0) and (1, 2), and the areas run from 0 to 3. These settings
    // stay in the grid for the hand-made set below.
    grid.boundsTree = false;
    grid.walkable = [](int x, int z) { return (x + z) % 3 != 0; };
    grid.area = [](int x, int z) { return (x * z) % 4; };
    seeds.Add(navtiles::buildGridMeshSet(grid, 2, 2));
    seeds.Add(navtiles::buildConnectedPairMeshSet(Vector3f(1.5f, 0, 1.5f)));
    seeds.Add(navtiles::buildConnectedPairMeshSet(Vector3f(2.5f, 0, 1.5f)));  // across the tile border

    // Handles with salt 1 over 1 tile bit and 4 polygon bits: slot 0, then an unused entry.
    const dtTileGridParams params = navtiles::gridParams(grid, 2, 1, 16);
    // Two tiles need 1 bit and 16 polygons 4 bits, so the salt starts at bit 5 and 1 << 5 = 32
    // means salt 1, tile 0, polygon 0. The second entry has neither a handle nor any bytes.
    seeds.Add(navtiles::buildMeshSet(params, {{1u << 5, navtiles::buildTile(navtiles::gridTileLayout(grid, 0, 0))}, {0u, {}}}));
    seeds.Add(navtiles::buildMeshSet(params, {}));
}

// Navigation mesh assets: none, a plain grid, a height-mesh tile over two listed terrains, a linked pair.
void WriteNavMeshAssetSeeds(SeedFolder& seeds)
{
    // The asset wraps the same kind of set that WriteNavMeshSetSeeds stores bare. This writer adds
    // what surrounds it: the name, the list of terrains and the case of no mesh at all.
    NavMesh empty(kMemBaseObject);
    AddWrittenObject(seeds, empty);
    navtiles::GridLayout grid;
    NavMesh plain(kMemBaseObject);
    plain.SetName("Level Mesh");
    plain.GetMeshDataArray() = navtiles::buildGridMeshSet(grid, 2, 1);
    AddWrittenObject(seeds, plain);
    navtiles::TileLayout tile = navtiles::gridTileLayout(grid, 0, 0);
    // The flag has to be set before the tile is built below, since it becomes part of the tile's
    // bytes.
    tile.flags = DT_TILE_HEIGHT_MESH;
    NavMesh overTerrain(kMemBaseObject);
    overTerrain.GetMeshDataArray() = navtiles::buildMeshSet(navtiles::gridParams(grid, 1, 1, 16), {{1u << 5, navtiles::buildTile(tile)}});
    // Two terrains with different positions but null data, so the tile refers to heights that are
    // not there.
    overTerrain.GetHeightmaps().push_back(HeightmapData{Vector3f(0, 0, 0), PPtr<Object>()});
    overTerrain.GetHeightmaps().push_back(HeightmapData{Vector3f(-4, 1, 2), PPtr<Object>()});
    AddWrittenObject(seeds, overTerrain);
    NavMesh linked(kMemBaseObject);
    linked.GetMeshDataArray() = navtiles::buildConnectedPairMeshSet(Vector3f(2.5f, 0, 1.5f));
    AddWrittenObject(seeds, linked);
}

// Audio effects: a class byte (as the fuzzer reads it) and each effect's stored form, with its defaults
// and with settings that reach the ends of its ranges; zones with a preset and with a user room.
template<class T>
void AddAudioEffectSeed(SeedFolder& seeds, uint8_t kind, T& object)
{
    // The class byte comes first: 0 chorus, 1 distortion, 2 echo, 3 high-pass, 4 low-pass, 5
    // reverb filter, 6 reverb zone.
    DynamicArray<uint8_t> buffer;
    if (!fuzz::WriteObject(object, buffer))
        throw std::runtime_error("cannot write an audio effect seed");
    std::vector<uint8_t> bytes(1, kind);
    bytes.insert(bytes.end(), buffer.Data(), buffer.Data() + buffer.Size());
    seeds.Add(bytes.data(), bytes.size());
}

// Objects written twice keep their earlier settings, so the second seed is the first one plus the
// changes between the two calls.
void WriteAudioEffectSeeds(SeedFolder& seeds)
{
    AudioChorusFilter chorus(kMemBaseObject);
    AddAudioEffectSeed(seeds, 0, chorus);
    chorus.Set(AudioChorusFilter::kDelay, 100.0f);
    chorus.Set(AudioChorusFilter::kDepth, 1.0f);
    chorus.Set(AudioChorusFilter::kRate, 20.0f);
    AddAudioEffectSeed(seeds, 0, chorus);
    AudioDistortionFilter distortion(kMemBaseObject);
    distortion.SetDistortionLevel(1.0f);
    AddAudioEffectSeed(seeds, 1, distortion);
    AudioEchoFilter echo(kMemBaseObject);
    AddAudioEffectSeed(seeds, 2, echo);
    // The largest value that an unsigned 32-bit delay can hold; any sum with it would wrap.
    echo.SetDelay(4294967295u);
    echo.SetDecayRatio(1.0f);
    AddAudioEffectSeed(seeds, 2, echo);
    AudioHighPassFilter highPass(kMemBaseObject);
    highPass.SetCutoffFrequency(22000.0f);
    highPass.SetResonanceQ(10.0f);
    AddAudioEffectSeed(seeds, 3, highPass);
    AudioLowPassFilter lowPass(kMemBaseObject);
    lowPass.CheckConsistency();
    AddAudioEffectSeed(seeds, 4, lowPass);
    AudioReverbFilter reverb(kMemBaseObject);
    AddAudioEffectSeed(seeds, 5, reverb);
    // The preset is chosen first and the single value after it, so the value set by hand is the
    // last word on its field.
    reverb.SetReverbPreset(25);
    reverb.Set(AudioReverbFilter::kReflectionsDelay, 3.0f);
    AddAudioEffectSeed(seeds, 5, reverb);
    AudioReverbZone zone(kMemBaseObject);
    AddAudioEffectSeed(seeds, 6, zone);
    zone.SetReverbPreset(27);
    zone.SetRoom(0);
    zone.SetDecayTime(20.0f);
    zone.SetDistances(0.0f, 0.0f);
    AddAudioEffectSeed(seeds, 6, zone);
}

// Audio clips: each kind the test writers make, mono and stereo, short and a few blocks long.
void WriteAudioClipSeeds(SeedFolder& seeds)
{
    using audiotest::FileKind;
    // Up to eight clips, four kinds with one and two channels. An encoder that returns no bytes is
    // passed over without an error, so the number of seeds can be smaller, and the later ones then
    // move up in their numbering.
    for (FileKind kind : {FileKind::kWav16, FileKind::kWavFloat, FileKind::kOggVorbis, FileKind::kMp3})
        for (int channels : {1, 2})
        {
            // At 22050 samples a second, the mono clip lasts about 54 milliseconds and the stereo
            // clip about 218, long enough for several blocks of a compressed format.
            const int frames = channels == 1 ? 1200 : 4800;
            const std::vector<uint8_t> bytes =
                audiotest::Encode(kind, audiotest::Sine(frames, channels, 22050, 440.0f, 0.5f), channels, 22050);
            if (!bytes.empty())
                seeds.Add(bytes);
        }
}

// Small motion-JPEG movies from the movie writer: one and several frames, with and without audio
// tracks, odd rates.
void WriteMovieReaderSeeds(SeedFolder& seeds)
{
    // The movie writer only writes to a path, so each movie passes through this one file, which is
    // overwritten by the next and removed at the end.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "vorna-movie-seed.avi";
    const struct
    {
        int width, height, frames, fps, audioTracks;
    } movies[] = {{16, 16, 1, 1, 0}, {32, 16, 3, 2, 0}, {8, 24, 2, 30, 1}, {16, 8, 4, 5, 2}};
    for (const auto& movie : movies)
    {
        std::vector<media::PixelBufferPtr> frames;
        for (int i = 0; i < movie.frames; ++i)
        {
            // A pixel has four bytes, hence the inner loop to width * 4. The pattern shifts by 50
            // with each frame, so consecutive frames differ; values over 255 wrap.
            media::PixelBufferPtr frame = media::CreatePixelBuffer(movie.width, movie.height);
            for (int y = 0; y < movie.height; ++y)
                for (int x = 0; x < movie.width * 4; ++x)
                    frame->GetRow(y)[x] = uint8_t(x * 7 + y * 3 + i * 50);
            frames.push_back(frame);
        }
        if (!media::WriteMovie(scratch.string(), frames, movie.fps, movie.audioTracks).IsOk())
            throw std::runtime_error("cannot write a movie seed");
        std::ifstream file(scratch, std::ios::binary);
        seeds.Add(std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    }
    std::filesystem::remove(scratch);
}

// GLSL ES program texts as the OpenGL ES devices receive them: common text, a VERTEX and a FRAGMENT
// section, nested conditionals, directives before the fragment code.
void WriteGlslSectionSeeds(SeedFolder& seeds)
{
    // The second text ends without a line break after its last directive, and the third opens a
    // section that it never closes. All are stored without the terminating zero, so a reader has
    // to go by the size.
    const char* const texts[] = {
        "uniform vec4 _Color;\n#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n"
        "#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = _Color; }\n#endif\n",
        "#version 100\n#extension GL_OES_standard_derivatives : enable\n#ifdef VERTEX\n#if defined(A)\n#ifdef B\n"
        "#endif\n#else\n#endif\nvoid main() {}\n#endif\n#ifdef FRAGMENT\n#ifndef C\n#endif\nvoid main() {}\n#endif",
        "#ifdef VERTEX\nno end",
    };
    for (const char* text : texts)
        seeds.Add(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// Shading-language texts of the Metal stand-in: the fixed-function generator's output for keys that use
// each part of it, and programs in the form translated shader programs take.
void WriteMetalShaderSeeds(SeedFolder& seeds)
{
    // The first key stays at its defaults and gives the simplest program. The second adds
    // lighting, the third two texture units with their combiners, and the fourth fog and an alpha
    // test, each without the features of the others.
    std::vector<FixedFunctionKeyMetal> keys(4);
    keys[1].flags = FixedFunctionKeyMetal::kLighting | FixedFunctionKeyMetal::kHasNormals | FixedFunctionKeyMetal::kSpecular;
    keys[1].lightCount = 3;
    keys[1].lightTypes = 0x210;
    keys[2].unitCount = 2;
    keys[2].cubeMask = 2;
    keys[2].texGen[0] = 2;
    keys[2].texGen[1] = 4;
    keys[2].colourCombiner[0] = keys[2].alphaCombiner[0] = 0x00010100;
    keys[2].colourCombiner[1] = 0x00010200;
    keys[2].alphaCombiner[1] = 0x8001A100;
    keys[3].fogMode = 3;
    keys[3].alphaTestFunc = 5;
    for (const FixedFunctionKeyMetal& key : keys)
    {
        const std::string source = BuildFixedFunctionProgramSource(key);
        seeds.Add(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    }
    // The first two are a vertex and a fragment program. The third is a kernel function, which is
    // neither, and the last reads element 7 of an array of three.
    const char* const texts[] = {
        "#include <metal_stdlib>\nusing namespace metal;\nstruct xlatMtlShaderInput {\n  float4 _glesVertex [[attribute(0)]];\n};\n"
        "struct xlatMtlShaderOutput {\n  float4 gl_Position [[position]];\n  half4 xlv_COLOR;\n};\n"
        "struct xlatMtlShaderUniform {\n  float4x4 glstate_matrix_mvp;\n  half4 _Color;\n  float4 _Lights[4];\n};\n"
        "vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u "
        "[[buffer(0)]])\n{\n  xlatMtlShaderOutput _mtl_o;\n  _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);\n"
        "  int i = 2;\n  _mtl_o.xlv_COLOR = half4(_mtl_u._Color) * (half)_mtl_u._Lights[i].x;\n  return _mtl_o;\n}\n",
        "using namespace metal;\nstruct xlatMtlShaderInput {\n  half4 xlv_COLOR;\n  float2 uv;\n};\n"
        "struct xlatMtlShaderOutput {\n  half4 _glesFragData_0 [[color(0)]];\n};\nstruct xlatMtlShaderUniform {\n  half _Cutoff;\n};\n"
        "fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u "
        "[[buffer(0)]], texture2d<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]])\n{\n"
        "  xlatMtlShaderOutput _mtl_o;\n  half4 c = _MainTex.sample(_mtlsmp__MainTex, _mtl_i.uv, bias(-1.0));\n"
        "  if (c.w < _mtl_u._Cutoff) discard_fragment();\n  _mtl_o._glesFragData_0 = c * _mtl_i.xlv_COLOR;\n  return _mtl_o;\n}\n",
        "kernel void k() {}",
        "struct S { float a[3]; };\nfragment float4 f(constant S& s [[buffer(0)]]) { return float4(s.a[7]); }",
    };
    for (const char* text : texts)
        seeds.Add(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// The shader texts of a bundle description: each shader's m_Script lines, joined as the builder joins them.
void CollectShaderTexts(const nlohmann::json& value, std::vector<std::string>& texts)
{
    // Walks the whole tree, because shaders can sit at any depth. Values that are neither objects
    // nor arrays end the walk without an effect.
    if (value.is_object())
    {
        for (const auto& [key, field] : value.items())
        {
            // A field of that name counts only if it is a list whose first line begins with
            // "Shader"; other uses of the name are searched like any field. The tests run from
            // left to right, so field[0] is read only once the list is known to have an element.
            if (key == "m_Script" && field.is_array() && !field.empty() && field[0].is_string() &&
                field[0].get_ref<const std::string&>().rfind("Shader", 0) == 0)
            {
                std::string text;
                // Line breaks go between the lines and not after the last: the lines "a" and "b"
                // give "a\nb". All lines have to be strings, as get throws for anything else.
                for (size_t i = 0; i < field.size(); ++i)
                    text += (i != 0 ? "\n" : "") + field[i].get<std::string>();
                texts.push_back(text);
            }
            else
                CollectShaderTexts(field, texts);
        }
    }
    else if (value.is_array())
    {
        for (const nlohmann::json& item : value)
            CollectShaderTexts(item, texts);
    }
}

// The Metal program translator's inputs behind their choice byte (0: one GLSL text, 1: a shader text):
// the shaders of the built-in and terrain descriptions (built-in, shadow-collecting and keyword-variant
// programs among them), each distinct GLSL text of theirs, one program wrapped in a keyword variant
// without a fragment program, and truncated texts of both kinds.
void WriteMetalProgramSeeds(SeedFolder& seeds)
{
    // Puts the choice byte in front, so that one target can take both kinds of text.
    const auto add = [&seeds](uint8_t mode, const std::string& text) {
        std::vector<uint8_t> bytes = {mode};
        bytes.insert(bytes.end(), text.begin(), text.end());
        seeds.Add(bytes);
    };
    std::vector<std::string> shaders;
    // Both files add to the same list, so the shaders of the first description come before those
    // of the second. front() and back() below therefore usually belong to different files.
    for (const char* description : {"sample.json", "terrain.json"})
    {
        std::ifstream file(std::filesystem::path(VORNA_SOURCE_DIR) / "tools/databuilder/samples" / description);
        if (!file)
            throw std::runtime_error(std::string("cannot read the bundle description ") + description);
        CollectShaderTexts(nlohmann::json::parse(file), shaders);
    }
    std::vector<std::string> programs;
    std::set<std::string> seen;
    for (const std::string& shader : shaders)
    {
        add(1, shader);
        // Finds each program by the quotation mark and the tag that open it and takes the text up
        // to the next quotation mark. The search goes on one character after the last hit, so
        // several programs in a shader are all found.
        for (size_t at = shader.find("\"!!GLES"); at != std::string::npos; at = shader.find("\"!!GLES", at + 1))
        {
            // Skips the opening quotation mark and the tag: 7 characters for the plain form, 8
            // where a 3 follows. Without the distinction, the 3 would become the first character
            // of the program.
            const size_t begin = at + (shader.compare(at, 8, "\"!!GLES3") == 0 ? 8 : 7);
            const size_t end = shader.find('"', begin);
            if (end == std::string::npos)
                break;
            const std::string program = shader.substr(begin, end - begin);
            // Only texts with a vertex section are complete programs. The set keeps out repeats,
            // while the list keeps the order in which they were found, so the seed numbers do not
            // depend on sorting.
            if (program.find("#ifdef VERTEX") != std::string::npos && seen.insert(program).second)
                programs.push_back(program);
        }
    }
    for (const std::string& program : programs)
        add(0, program);
    // Has to stand before the lines below, which use front() and back() and need at least one
    // program and one shader.
    if (programs.empty() || shaders.empty())
        throw std::runtime_error("the bundle descriptions hold no GLSL programs");
    add(1, "Shader \"Seed/Keywords\" { SubShader { Pass { Program \"vp\" {\nSubProgram \"gles \" { Keywords { \"POINT\" \"SHADOWS_OFF\" } \"!!GLES" +
               programs.front() + "\" }\n} } } }");
    // Cuts up to three programs after a third and after half of their length: 300 characters give
    // texts of 100 and 150. The cuts fall wherever the length puts them, often inside a word or an
    // open conditional.
    for (size_t k = 0; k < std::min<size_t>(programs.size(), 3); ++k)
    {
        add(0, programs[k].substr(0, programs[k].size() / 3));
        add(0, programs[k].substr(0, programs[k].size() / 2));
    }
    add(1, shaders.front().substr(0, shaders.front().size() / 2));
    add(1, shaders.back().substr(0, shaders.back().size() * 2 / 3));
}

// Shader texts: every block of the language once, platform-specific programs, directives and
// comments. Written here by hand: the engine has no writer of shader text.
void WritePrismelSeeds(SeedFolder& seeds)
{
    // Each text takes a different part of the language: the empty shader, properties and passes,
    // fixed-function state, programs, and directives. The last begins with a byte order mark and
    // has one comment inside another as well as mixed line ends.
    const char* const texts[] = {
        "Shader \"Seed/Empty\" { SubShader { Pass { } } }",
        R"(Shader "Seed/Properties" {
    Properties {
        _Color ("Main Color", Color) = (1, 0.5, 0, 0.5)
        [HideInInspector] [Foo] _Cutoff ("Cutoff", Float) = 0.5
        _Dir ("Direction", Vector) = (0, 1, 0)
        _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
        _MainTex ("Base", 2D) = "white" { TexGen SphereMap Matrix [_Rot] LightmapMode }
        _Cube ("Reflection", Cube) = "" { }
    }
    Category {
        ZWrite Off Tags { "Queue"="Transparent" }
        SubShader {
            LOD 200 Cull Front
            Pass { Name "base" Tags { LightMode=Always } Blend SrcAlpha OneMinusSrcAlpha, One Zero BlendOp Add }
            GrabPass { "_Grabbed" Name "grab" }
            UsePass "Other/BASE"
        }
        Fallback "Diffuse", 2
    }
    Dependency "Base" = "Hidden/Base"
    CustomEditor "Inspector"
})",
        R"(Shader "Seed/State" { SubShader { Pass {
    AlphaTest Greater [_Cutoff] Lighting On SeparateSpecular On AlphaToMask [_A2M] ZTest Off
    Color (1, 0.5, 0.25) Offset -1, [_Units] ColorMask RB ColorMaterial AmbientAndDiffuse GpuProgramID 7
    Material { Diffuse [_Color] Ambient (0.1, 0.2, 0.3, 0.4) Shininess 0.7 }
    Fog { Mode Exp2 Density 0.5 Range 1, [_FogEnd] Color (1,0,0,1) }
    Stencil { Ref [_Ref] ReadMask 15 Comp Equal Pass Replace ZFailBack IncrWrap }
    BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 Bind "normal", texcoord1 }
    SetTexture [_A]
    SetTexture [_B] { constantColor (1, 1, 1, 0.5) combine texture * primary double, texture alpha + constant }
    SetTexture [_C] { combine previous lerp (texture) one - constant quad Matrix [_M] }
    SetTexture [_D] { combine texture * primary + - previous, texture dot3rgba primary }
} } })",
        R"(Shader "Seed/Programs" { SubShader { Pass {
    Program "vp" {
        SubProgram "opengl " { Bind "vertex" Vertex "skipped" }
        SubProgram "gles " {
            Keywords { "LIGHTMAP_ON" "SPOT" }
            Bind "vertex" Vertex
            "vertex text"
            Vector 0 [_MainTex_ST] Float 1 [_Cutoff] Matrix 2 [_Object2World] 3 VectorHalf 4 [_Tint] 3
            ConstBuffer "Globals" 64 Vector 0 [_InBuffer] 2 BindCB "Globals" 1 SetBuffer 2 [_Data]
            SetTexture 5 [_MainTex] 2D 6
        }
    }
    Program "fp" { SubProgram { "fragment" SetTexture [_A] 2D } }
} } })",
        ("\xEF\xBB\xBF// comment\n/* nested /* block */ comment */\n#LINE 40\n#WARNING careful\r\n"
         "Shader \"Seed/Directives\" { SubShader { Pass { } } FallBack Off }"),
    };
    for (const char* text : texts)
        seeds.Add(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// 2D textures of each format class (uncompressed, DXT, ETC2, PVRTC), with and without mips and at sizes
// that are not powers of two or multiples of the block size, and a cube map; each under every kind of
// non-power-of-two support.
void WriteTextureSeeds(SeedFolder& seeds)
{
    struct Shape
    {
        int width, height;
        uint32_t format;
        bool mips;
    };
    // Eleven shapes, each under three kinds of support, and the cube map make 34 seeds. The 6 x 6
    // DXT5 texture is the case where the size is not a multiple of the block, since such blocks
    // are 4 x 4.
    const Shape shapes[] = {
        {4, 4, kTexFormatRGBA32, true},   {6, 3, kTexFormatARGB32, false}, {5, 7, kTexFormatRGB24, true},
        {8, 8, kTexFormatDXT1, true},     {6, 6, kTexFormatDXT5, false},   {8, 4, kTexFormatETC2_RGBA8, true},
        {8, 8, kTexFormatPVRTC_RGB4, false}, {3, 2, kTexFormatRGB565, false}, {2, 2, kTexFormatAlpha8, true},
        {32, 16, kTexFormatPVRTC_RGBA2, true}, {12, 12, kTexFormatPVRTC_RGBA4, true},
    };
    for (const Shape& shape : shapes)
    {
        Texture2D texture(kMemTexture);
        texture.SetName("seed");
        if (!texture.InitTexture(shape.width, shape.height, shape.format, shape.mips ? 1 : 0, 1))
            throw std::runtime_error("cannot make a texture seed");
        for (int i = 0; i < texture.GetImageSize(); ++i)
            texture.GetImageData()[i] = uint8_t(i * 37 + 11);
        // The support goes one bit up, giving 0, 2 and 4 and leaving the lowest bit clear. The
        // cube map below carries a 4 as well, the same as support 2, beside its own bit.
        for (uint8_t support = 0; support < 3; ++support)
            seeds.Add(fuzz::TextureSeed(uint8_t(support << 1), texture));
    }
    Cubemap cube(kMemTexture);
    if (!cube.InitTexture(4, 4, kTexFormatRGBA32, 1, 6))
        throw std::runtime_error("cannot make a cube map seed");
    // The image size counts one face, so the whole cube needs six times as many bytes.
    for (int i = 0; i < cube.GetImageSize() * 6; ++i)
        cube.GetImageData()[i] = uint8_t(i * 13);
    // Only the third source texture is set; the others stay null.
    cube.GetSourceTextures()[2].SetInstanceID(-4);
    seeds.Add(fuzz::TextureSeed(fuzz::kFuzzTextureCubemapBit | 4, cube));
}
// PNG and JPEG files of the shapes the decoders take apart: RGB, RGBA, odd sizes, and for JPEG a few
// qualities, each also cut short.
// A collision stream that keeps what the kit's cooking writes.
class SeedStream : public physics::Stream
{
public:
    // Cooking only writes, so reading always reports the end of the data and leaves the target
    // buffer alone.
    platform::Status ReadBuffer(void*, uint64_t) override { return platform::StatusCode::kEndOfData; }
    // The cooking code may store its output in many small pieces, so each call appends. The data
    // is copied, and the source need not outlive the call.
    Stream& StoreBuffer(const void* source, uint64_t n) override
    {
        const auto* begin = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), begin, begin + n);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

void WriteCookedMeshSeeds(SeedFolder& seeds)
{
    // Four corners of a square and a tip above its centre. The triangles cover the base with two
    // faces and only two of the four sides, so the mesh is open; the convex mesh below uses the
    // points alone and closes over them.
    const std::vector<physics::Vec3> points = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 1, 0}};
    const std::vector<uint16_t> triangles = {0, 2, 1, 0, 3, 2, 0, 1, 4, 1, 2, 4};
    for (bool flip : {false, true})
    {
        // The description only points to the two vectors, so they have to stay unchanged until the
        // cooking is done. Twelve indices make four triangles.
        physics::TriangleMeshDesc desc;
        desc.pointCount = uint32_t(points.size());
        desc.points = points.data();
        desc.triangleCount = uint32_t(triangles.size() / 3);
        desc.triangles = triangles.data();
        desc.flipNormals = flip;
        SeedStream stream;
        // A mesh that cannot be cooked gives no seed, and the run goes on, unlike in the writers
        // that throw.
        if (physics::CookTriangleMesh(desc, stream).IsOk())
            seeds.Add(stream.bytes);
    }
    physics::ConvexMeshDesc convex;
    convex.pointCount = uint32_t(points.size());
    convex.points = points.data();
    SeedStream stream;
    if (physics::CookConvexMesh(convex, stream).IsOk())
        seeds.Add(stream.bytes);
    // Cloth: a 3 × 3 grid of particles, cooked tearable and not.
    std::vector<physics::Vec3> grid;
    std::vector<uint16_t> cells;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            grid.push_back(physics::Vec3{float(column), 0, float(row)});
    for (uint16_t row = 0; row < 2; ++row)
        for (uint16_t column = 0; column < 2; ++column)
        {
            // The index of the cell's first corner in a grid three wide. The cell is split into
            // two triangles: row 1, column 0 gives corner 3 and the triangles 3, 6, 4 and 4, 6, 7.
            // The four cells make eight triangles.
            const uint16_t a = row * 3 + column;
            cells.insert(cells.end(), {a, uint16_t(a + 3), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 3), uint16_t(a + 4)});
        }
    // The index flag is in both variants, as the indices above are 16 bits wide; without it they
    // would be read at the wrong size. Only the tearing differs.
    for (uint32_t flags : {uint32_t(physics::kClothMesh16BitIndices), uint32_t(physics::kClothMesh16BitIndices | physics::kClothMeshTearable)})
    {
        physics::ClothMeshDesc cloth;
        cloth.pointCount = uint32_t(grid.size());
        cloth.points = grid.data();
        cloth.triangleCount = uint32_t(cells.size() / 3);
        cloth.triangles = cells.data();
        cloth.flags = flags;
        SeedStream clothStream;
        if (physics::CookClothMesh(cloth, clothStream).IsOk())
            seeds.Add(clothStream.bytes);
    }
}

// Each shape gives two PNG files, whole and cut to half, and four JPEG files, three qualities and
// one cut.
void WriteImageFileSeeds(SeedFolder& pngSeeds, SeedFolder& jpegSeeds)
{
    struct Shape
    {
        int width, height;
        uint32_t format;
    };
    const Shape shapes[] = {{8, 8, kTexFormatRGB24}, {5, 3, kTexFormatRGBA32}, {17, 9, kTexFormatARGB32},
                            {1, 1, kTexFormatAlpha8}};
    for (const Shape& shape : shapes)
    {
        Texture2D texture(kMemTexture);
        if (!texture.InitTexture(shape.width, shape.height, shape.format, 0, 1))
            throw std::runtime_error("cannot make an image seed");
        for (int i = 0; i < texture.GetImageSize(); ++i)
            texture.GetImageData()[i] = uint8_t(i * 29 + 3);
        std::vector<uint8_t> png, jpeg;
        if (!texture.EncodeToPNG(png))
            throw std::runtime_error("cannot encode a PNG seed");
        pngSeeds.Add(png);
        pngSeeds.Add(std::vector<uint8_t>(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)));
        for (int quality : {10, 75, 100})
        {
            // The same vector is used for all qualities, so it is emptied first. After the loop it
            // still holds the last one, quality 100, and that is the file cut in half below.
            jpeg.clear();
            if (!texture.EncodeToJPG(jpeg, quality))
                throw std::runtime_error("cannot encode a JPEG seed");
            jpegSeeds.Add(jpeg);
        }
        jpegSeeds.Add(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)));
    }
}
// The 2D settings with their defaults and with changed values (a short layer matrix included), and
// box, circle and edge colliders as their writers store them.
void WritePhysicsJointSeeds(SeedFolder& seeds)
{
    // Each joint is stored with its defaults and then changed and stored again, behind the
    // constant of its class. The changed values include limits that no working joint would have,
    // for the checks made on loading.
    HingeJoint hinge(kMemBaseObject);
    hinge.ResetToDefaults();
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzHingeJoint, hinge));
    hinge.m_UseLimits = hinge.m_UseMotor = hinge.m_UseSpring = true;
    hinge.m_Limits.min = -400;
    hinge.m_Limits.max = 30;
    hinge.m_Motor.targetVelocity = 180;
    hinge.m_Motor.force = 10;
    hinge.SetBreakForce(50);
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzHingeJoint, hinge));
    SpringJoint spring(kMemBaseObject);
    spring.ResetToDefaults();
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzSpringJoint, spring));
    // The smallest distance is above the largest, and the spring is negative.
    spring.m_MinDistance = 3;
    spring.m_MaxDistance = 1;
    spring.m_Spring = -2;
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzSpringJoint, spring));
    FixedJoint fixed(kMemBaseObject);
    fixed.ResetToDefaults();
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzFixedJoint, fixed));
    fixed.SetBreakTorque(0.5f);
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzFixedJoint, fixed));
    CharacterJoint character(kMemBaseObject);
    character.ResetToDefaults();
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzCharacterJoint, character));
    // The lower twist limit, 60, lies above the upper one, -60.
    character.m_LowTwistLimit.limit = 60;
    character.m_HighTwistLimit.limit = -60;
    character.m_Swing1Limit.limit = 200;
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzCharacterJoint, character));
    ConfigurableJoint configurable(kMemBaseObject);
    configurable.ResetToDefaults();
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzConfigurableJoint, configurable));
    configurable.m_XMotion = 1;
    configurable.m_AngularXMotion = 0;
    configurable.m_LinearLimit.limit = 0.5f;
    configurable.m_ProjectionMode = 1;
    configurable.m_ConfiguredInWorldSpace = configurable.m_SwapBodies = true;
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzConfigurableJoint, configurable));
    WheelCollider wheel(kMemBaseObject);
    wheel.ResetToDefaults();
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzWheelCollider, wheel));
    // A negative radius and no mass: both are values by which a wheel cannot simply be divided or
    // scaled.
    wheel.SetRadius(-0.3f);
    wheel.SetSuspensionSpring(JointSpring{500, 50, 0.5f});
    wheel.SetSidewaysFriction(WheelFrictionCurve{0, 1, 0, 2, -1});
    wheel.SetMassInternal(0.0f);
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzWheelCollider, wheel));
    CharacterController controller(kMemBaseObject);
    controller.ResetToDefaults();
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzCharacterController, controller));
    // A radius of 2 needs a height of 4 for the two round ends alone, far more than the 0.1 given
    // here.
    controller.m_Height = 0.1f;
    controller.m_Radius = 2.0f;
    controller.m_SlopeLimit = 120.0f;
    controller.m_StepOffset = 0.0f;
    controller.m_MinMoveDistance = 0.5f;
    controller.m_Center = PhysicsVector3(0, 1, 0);
    seeds.Add(fuzz::PhysicsJointSeed(fuzz::kFuzzCharacterController, controller));
}

void WritePhysics2DSeeds(SeedFolder& seeds)
{
    Physics2DSettings settings(kMemBaseObject);
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzPhysics2DSettings, settings));
    settings.SetGravity(Vector2f(3, -20));
    settings.SetVelocityThreshold(0.5f);
    settings.SetIgnoreLayerCollision(0, 0, true);
    settings.SetChangeStopsCallbacks(true);
    // Kept in a variable because the short matrix below is cut out of these same bytes.
    std::vector<uint8_t> changed = fuzz::Physics2DSeed(fuzz::kFuzzPhysics2DSettings, settings);
    seeds.Add(changed);
    // The same settings with a matrix of 3 entries.
    std::vector<uint8_t> shortMatrix(changed.begin(), changed.end() - 33 * 4);
    // The matrix is the last thing stored, a count and 32 rows, so 33 x 4 = 132 bytes are cut off
    // the end. A count of 3 and three rows, 16 bytes, take their place. Should a field ever be
    // stored after the matrix, this cut would hit the wrong bytes.
    const uint32_t three[4] = {3, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x1u};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(three);
    shortMatrix.insert(shortMatrix.end(), raw, raw + sizeof(three));
    seeds.Add(shortMatrix);

    BoxCollider2D box(kMemBaseObject);
    box.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzBoxCollider2D, box));
    box.SetIsTrigger(true);
    box.SetSize(Vector2f(3, 0.25f));
    box.SetCenter(Vector2f(0.5f, -1));
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzBoxCollider2D, box));
    CircleCollider2D circle(kMemBaseObject);
    circle.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzCircleCollider2D, circle));
    circle.SetRadius(2.5f);
    circle.SetCenter(Vector2f(-1, 1));
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzCircleCollider2D, circle));
    EdgeCollider2D edge(kMemBaseObject);
    edge.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzEdgeCollider2D, edge));
    // The second and third points are only 0.001 apart, so the edge between them has almost no
    // length.
    const Vector2f points[5] = {{-2, 0}, {-1, 1}, {-1, 1.001f}, {1, -1}, {2, 0}};
    edge.SetPoints(points, 5);
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzEdgeCollider2D, edge));
}

// Polygon colliders (the default pentagon, a ring with a hole, a path with a far point) and each joint
// kind with its defaults and with changed settings, as their writers store them.
void WritePhysics2DShapeSeeds(SeedFolder& seeds)
{
    PolygonCollider2D polygon(kMemBaseObject);
    polygon.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzPolygonCollider2D, polygon));
    const Vector2f outer[4] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    const Vector2f inner[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // One point lies two million units away, while the two others are within one unit of each
    // other, which makes a very long and thin triangle.
    const Vector2f far[3] = {{0, 0}, {2000000, 0}, {0, 1}};
    // The number of paths is set first, so that the three indices used below exist. The second
    // square lies inside the first and forms the hole.
    polygon.GetPolygon().SetPathCount(3);
    polygon.GetPolygon().SetPath(0, outer, 4);
    polygon.GetPolygon().SetPath(1, inner, 4);
    polygon.GetPolygon().SetPath(2, far, 3);
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzPolygonCollider2D, polygon));

    DistanceJoint2D distance(kMemBaseObject);
    distance.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzDistanceJoint2D, distance));
    distance.m_MaxDistanceOnly = true;
    distance.m_Distance = 2.5f;
    distance.SetAnchor(Vector2f(0.5f, 0));
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzDistanceJoint2D, distance));
    HingeJoint2D hinge(kMemBaseObject);
    hinge.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzHingeJoint2D, hinge));
    hinge.m_UseLimits = hinge.m_UseMotor = true;
    // The limits are the wrong way round, 90 before -90, and a motor is switched on along with
    // them.
    hinge.m_AngleLimits = JointAngleLimit2D{90, -90};
    hinge.m_Motor = JointMotor2D{180, 50};
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzHingeJoint2D, hinge));
    SliderJoint2D slider(kMemBaseObject);
    slider.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzSliderJoint2D, slider));
    slider.m_Angle = 90;
    slider.m_UseLimits = true;
    slider.m_TranslationLimits = JointTranslationLimits2D{-1, 2};
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzSliderJoint2D, slider));
    SpringJoint2D spring(kMemBaseObject);
    spring.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzSpringJoint2D, spring));
    // The only change to the spring is a frequency of 0, which a formula that divides by it has to
    // handle.
    spring.m_Frequency = 0.0f;
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzSpringJoint2D, spring));
    WheelJoint2D wheel(kMemBaseObject);
    wheel.ResetToDefaults();
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzWheelJoint2D, wheel));
    wheel.m_UseMotor = true;
    wheel.m_Suspension = JointSuspension2D{1, 5, 45};
    seeds.Add(fuzz::Physics2DSeed(fuzz::kFuzzWheelJoint2D, wheel));
}

// Entry and folder "__info" files as the download cache writes them, and a few it must refuse.
void WriteCacheInfoSeeds(SeedFolder& seeds)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vorna-cache-info-seeds";
    std::filesystem::create_directories(folder);
    // The cache always writes the same file name in the folder it is given, so each call
    // overwrites the last and the bytes are read back at once. A return value of 0 means failure.
    auto addWritten = [&](const std::vector<std::string>& names, int64_t time) {
        if (DownloadCache::WriteInfoFile(folder.string(), names, time) == 0)
            throw std::runtime_error("cannot write a cache info file");
        std::ifstream in(folder / "__info", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        seeds.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    // The first call has no names, as for a folder; the others are entries with three files and
    // with one. The last time, 4102444800, does not fit into 32 signed bits, whose largest value
    // is 2147483647.
    addWritten({}, 1800000000);
    addWritten({"mainData", "level0", "sharedassets0.assets"}, 1800000000);
    addWritten({"mainData"}, 4102444800);
    std::filesystem::remove_all(folder);
    // Written by hand, as the cache itself would not make them. The last one stops after its first
    // line.
    for (const char* text : {"-1\n5\n2000000000\na\n", "0\n5\n1\na\n", "1800000000\n1\n1700000000\n", "2147483647\n"})
        seeds.Add(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}
}  // namespace

// One saved listener of each mode on the lamp's float event (and one on its two-argument event), with
// its receiver and fixed values, as the engine stores the lamp's fields.
void WriteSerializedEventSeeds(SeedFolder& seeds)
{
    // The events and the lamp are managed objects of a running scene, so it has to be started
    // before they are used and stopped once all seeds are written.
    auto scene = std::make_unique<eventfuzz::LampScene>();
    scene->Start();
    eventfuzz::Lamp* lamp = scene->GetLamp();
    struct Row
    {
        VornaEngine::ListenerMode mode;
        const char* function;
        bool twoArguments;
    };
    const Row rows[] = {
        {VornaEngine::ListenerMode::FromEvent, "Dim", false},   {VornaEngine::ListenerMode::NoArgument, "Lit", false},
        {VornaEngine::ListenerMode::FixedObject, "Take", false}, {VornaEngine::ListenerMode::FixedInt, "Count", false},
        {VornaEngine::ListenerMode::FixedFloat, "Dim", false},  {VornaEngine::ListenerMode::FixedString, "Say", false},
        {VornaEngine::ListenerMode::FixedBool, "Flag", false},  {VornaEngine::ListenerMode::FromEvent, "Tag", true},
    };
    for (const Row& row : rows)
    {
        // New events for each row clear the listener of the row before, so each seed holds exactly
        // one listener, on one of the two events.
        lamp->m_OnDim = eventfuzz::DimEvent::New();
        lamp->m_OnTag = eventfuzz::TagEvent::New();
        VornaEngine::PersistentListener* listener = VornaEngine::PersistentListener::New();
        listener->m_Receiver = lamp;
        listener->m_Function = dorvan::NewStringUtf8(row.function);
        listener->m_ListenerMode = row.mode;
        // All fixed values are filled in whatever the mode, so the stored data has the same shape
        // in every row and only the mode decides which value is used.
        VornaEngine::ListenerArguments* arguments = listener->m_ArgumentValues;
        arguments->m_ObjectValue = lamp->GetGameObject();
        arguments->m_ObjectValueTypeName = dorvan::NewStringUtf8("VornaEngine.GameObject, VornaEngine");
        arguments->m_IntValue = 3;
        arguments->m_FloatValue = 0.25f;
        arguments->m_StringValue = dorvan::NewStringUtf8("hay");
        arguments->m_BoolValue = true;
        // The two events have different classes, and a conditional expression needs one common
        // type, so one side is cast to the shared base.
        VornaEngine::SerializedEventBase* event = row.twoArguments ? static_cast<VornaEngine::SerializedEventBase*>(lamp->m_OnTag)
                                                                   : lamp->m_OnDim;
        event->GetSavedListeners()->m_Entries->Add(listener);
        seeds.Add(scene->Write());
    }
    scene->Stop();
}

// UI components as the engine stores them: the defaults, odd and empty sample rectangles, a tint, stated
// layout sizes, a raycaster that keeps reversed graphics and one with every blocking mode, then the image
// in each of its modes and fill methods, with the effects, fitters and scaler in their modes, every group,
// and the text in its settings.
void WriteUIComponentSeeds(SeedFolder& seeds)
{
    // One scene serves for all seeds, and each Write stores all its components. Nothing is set
    // back between the calls, so a seed holds all changes made so far; moving a block changes
    // every seed after it.
    auto scene = std::make_unique<uifuzz::UiComponentsScene>();
    scene->Start(false);
    VornaEngine::UI::RawImage* image = scene->image();
    VornaEngine::UI::LayoutElement* element = scene->element();
    VornaEngine::UI::GraphicRaycaster* raycaster = scene->raycaster();
    seeds.Add(scene->Write());
    image->sampleRect = VornaEngine::Rect(0.5f, 0.0f, 0.5f, 1.0f);
    image->color = VornaEngine::Color(1.0f, 0.0f, 0.0f, 0.5f);
    seeds.Add(scene->Write());
    image->sampleRect = VornaEngine::Rect(0.0f, 0.0f, 0.0f, 0.0f);
    // The minimum width, 50, is larger than the preferred width, 20, so the layout has to settle
    // which of them counts.
    element->m_WidthMin = 50.0f;
    element->m_WidthPreferred = 20.0f;
    element->m_HeightFlexible = 1.0f;
    seeds.Add(scene->Write());
    element->m_ExcludeFromLayout = true;
    raycaster->ignoreReversed = false;
    raycaster->blockingMode = VornaEngine::UI::BlockingObjectsMode::All;
    raycaster->blockerLayers = 5;
    seeds.Add(scene->Write());
    VornaEngine::UI::Image* sprited = scene->sprited();
    for (int type = 0; type < 4; ++type)
    {
        sprited->imageType = static_cast<VornaEngine::UI::ImageType>(type);
        sprited->keepAspect = type == 0;
        sprited->drawCentre = type != 2;
        seeds.Add(scene->Write());
    }
    // The image type stays at the last value of the loop above, 3, for all five methods. The
    // fraction goes from 0.3 to 0.7, and the start wraps, so the fifth method begins at 0 again.
    for (int method = 0; method < 5; ++method)
    {
        sprited->fillMethod = static_cast<VornaEngine::UI::FillMethod>(method);
        sprited->fillFraction = 0.3f + 0.1f * static_cast<float>(method);
        sprited->fillStart = method % 4;
        sprited->clockwiseFill = method % 2 == 0;
        sprited->alphaHitThreshold = 0.5f;
        seeds.Add(scene->Write());
    }
    // The numbers are places in the scene's own list of components and have to match the type
    // asked for. A change to that list has to be repeated here.
    scene->component<VornaEngine::UI::Shadow>(3)->m_ShadowOffset = VornaEngine::Vector2(600, -600);
    scene->component<VornaEngine::UI::Mask>(4)->m_DrawMaskGraphic = false;
    scene->component<VornaEngine::UI::AspectRatioFitter>(5)->m_RatioMode = VornaEngine::UI::RatioMode::CoverParent;
    scene->component<VornaEngine::UI::AspectRatioFitter>(5)->m_Ratio = 2.0f;
    scene->component<VornaEngine::UI::CanvasScaler>(6)->m_ScaleMode = VornaEngine::UI::ScaleMode::ScreenSize;
    scene->component<VornaEngine::UI::ContentSizeFitter>(10)->m_WidthFit = VornaEngine::UI::FitMode::ToPreferred;
    seeds.Add(scene->Write());
    scene->component<VornaEngine::UI::CanvasScaler>(6)->m_ScaleMode = VornaEngine::UI::ScaleMode::PhysicalSize;
    scene->component<VornaEngine::UI::ContentSizeFitter>(10)->m_HeightFit = VornaEngine::UI::FitMode::ToMinimum;
    seeds.Add(scene->Write());
    // Every group: grid count rules, corners and fill axes; linear groups aligned, spaced and not expanding.
    auto* grid = scene->component<VornaEngine::UI::GridLayoutGroup>(11);
    auto* column = scene->component<VornaEngine::UI::VerticalLayoutGroup>(12);
    auto* row = scene->component<VornaEngine::UI::HorizontalLayoutGroup>(13);
    // One counter drives several settings of the three groups at once: the grid's anchors are 0, 4
    // and 8, the column's 8, 7 and 6, the row's 3, 4 and 5. Three seeds thus touch all nine
    // anchors.
    for (int rule = 0; rule < 3; ++rule)
    {
        grid->m_CountRule = static_cast<VornaEngine::UI::GridCountRule>(rule);
        grid->m_FirstCorner = static_cast<VornaEngine::UI::GridCorner>(rule);
        grid->m_FillAxis = static_cast<VornaEngine::UI::GridAxis>(rule % 2);
        grid->m_Gap = VornaEngine::Vector2(4.0f * static_cast<float>(rule), 2.0f);
        grid->m_ChildAnchor = rule * 4;
        column->m_Gap = 3.0f * static_cast<float>(rule);
        column->m_ExpandChildHeight = rule != 1;
        column->m_ChildAnchor = 8 - rule;
        row->m_ExpandChildWidth = rule != 2;
        row->m_ChildAnchor = rule + 3;
        row->margins()->SetLeft(rule * 5);
        row->margins()->SetTop(rule);
        seeds.Add(scene->Write());
    }
    // The text: anchored at each corner and the centre, sized, wrapped, rich, best-fit and empty.
    VornaEngine::UI::Text* text = scene->text();
    // The anchor also supplies the other numbers: font sizes 0, 20 and 40 and line heights 0.5,
    // 1.5 and 2.5. Wrapping is changed across for the centre only and downwards for the last
    // corner only.
    for (int anchor : {0, 4, 8})
    {
        text->set_alignment(anchor);
        text->set_fontSize(anchor * 5);
        text->set_wrapHorizontal(anchor == 4 ? 1 : 0);
        text->set_wrapVertical(anchor == 8 ? 1 : 0);
        text->set_richText(anchor != 0);
        text->set_lineHeightScale(0.5f + static_cast<float>(anchor) / 4.0f);
        seeds.Add(scene->Write());
    }
    text->set_autoSize(true);
    text->set_autoSizeMin(2);
    text->set_autoSizeMax(300);
    seeds.Add(scene->Write());
    text->set_text(dorvan::NewStringUtf8(""));
    seeds.Add(scene->Write());
    // The widgets: each slider and scrollbar orientation, whole numbers, steps, thumb sizes, a toggle on.
    for (int orientation = 0; orientation < 4; ++orientation)
    {
        auto* slider = scene->slider();
        slider->set_orientation(static_cast<VornaEngine::UI::SliderOrientation>(orientation));
        // Orientation 3 has both ends at 5, a range without length, where a position worked out as
        // a fraction of the range would divide by 0. The value 3.5 is set after the ends and lies
        // inside -2 to 10 but outside 5 to 5.
        slider->set_lowest(orientation == 3 ? 5.0f : -2.0f);
        slider->set_highest(orientation == 3 ? 5.0f : 10.0f);
        slider->set_integersOnly(orientation % 2 == 1);
        slider->set_current(3.5f);
        auto* scrollbar = scene->scrollbar();
        scrollbar->set_orientation(static_cast<VornaEngine::UI::ScrollbarOrientation>(orientation));
        // The steps are 0, 3, 6 and 9, and the thumb grows from a quarter to the full length,
        // where it leaves no room to move.
        scrollbar->set_stepCount(orientation * 3);
        scrollbar->set_thumbSize(0.25f * static_cast<float>(orientation + 1));
        scrollbar->set_value(0.4f);
        scene->toggle()->set_switchedOn(orientation % 2 == 0);
        auto* scroll = scene->scrollRect();
        scroll->movementKind = static_cast<VornaEngine::UI::ScrollMovementKind>(orientation % 3);
        scroll->horizontal = orientation != 1;
        scroll->vertical = orientation != 2;
        scroll->keepsMoving = orientation != 3;
        scroll->slowdown = orientation == 3 ? -1.0f : 0.135f;
        seeds.Add(scene->Write());
    }
    // The input field in each content kind, with a limit, a mask, many lines and a stored text.
    auto* field = scene->inputField();
    for (int kind = 0; kind < 10; ++kind)
    {
        field->set_contentKind(static_cast<VornaEngine::UI::InputContentKind>(kind));
        // Every third kind has no limit, and the others are limited to their own number. Kind 7
        // also changes the mask character.
        field->set_characterLimit(kind % 3 == 0 ? 0 : kind);
        field->set_maskChar(kind == 7 ? u'#' : u'*');
        if (kind == 1)
            field->set_lineMode(VornaEngine::UI::InputLineMode::ManyLinesNewline);
        // Assigned to the field itself and not through a set_ function like the settings above, so
        // a text can be stored that breaks the limit: the 14 characters here against a limit of 7
        // for kind 7.
        field->textValue = dorvan::NewStringUtf8(kind % 2 == 0 ? "" : "Oat field 12.5");
        seeds.Add(scene->Write());
    }
    scene->Stop();
}

// Runs all writers one after the other in a single process. Their order is part of the logic,
// because some leave classes registered or the managed runtime started for the ones that follow.
int main(int argc, char** argv)
{
    // Exactly one argument is taken. Anything else prints the usage and returns 2, before any
    // folder is made.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    fuzz::SilenceEngineReports();
    const std::filesystem::path root = argv[1];
    // First, before the serialized-file seeds register their stand-in script class under the script
    // component's class ID; its scene is gone again when it returns.
    SeedFolder serializedEvents(root, "serialized_event");
    WriteSerializedEventSeeds(serializedEvents);
    // Also a scene of script components, so it stays with the event seeds before the serialized
    // files. Its scene is stopped again when the function returns.
    SeedFolder uiComponents(root, "ui_components");
    WriteUIComponentSeeds(uiComponents);
    SeedFolder serialized(root, "serialized_file");
    WriteSerializedFileSeeds(serialized);
    SeedFolder archive(root, "web_archive_file_stream");
    WriteWebArchiveSeeds(archive);
    // Two targets read the same archives in different ways, so the writer runs once for each
    // folder and makes the same files in both.
    SeedFolder stream(root, "web_archive_stream");
    WriteWebArchiveSeeds(stream);
    SeedFolder wire(root, "wire");
    // Starts the managed runtime, so it has to stay before the JSON and the hub screen writers,
    // which need it and do not start it.
    WriteWireSeeds(wire);
    SeedFolder jsonCodec(root, "json_codec");
    SeedFolder jsonStreamCodec(root, "json_stream_codec");
    WriteJsonSeeds(jsonCodec, jsonStreamCodec);
    SeedFolder cookedMeshes(root, "cooked_mesh");
    WriteCookedMeshSeeds(cookedMeshes);
    SeedFolder netFrames(root, "net_frames");
    WriteNetFrameSeeds(netFrames);
    SeedFolder occlusionData(root, "occlusion_data");
    WriteOcclusionDataSeeds(occlusionData);
    SeedFolder proceduralPackages(root, "procedural_package");
    WriteProceduralPackageSeeds(proceduralPackages);
    SeedFolder proceduralCache(root, "procedural_cache");
    WriteProceduralCacheSeeds(proceduralCache);
    SeedFolder navMeshSet(root, "nav_mesh_set");
    WriteNavMeshSetSeeds(navMeshSet);
    SeedFolder navMeshAsset(root, "nav_mesh_asset");
    WriteNavMeshAssetSeeds(navMeshAsset);
    SeedFolder terrainData(root, "terrain_data");
    WriteTerrainDataSeeds(terrainData);
    SeedFolder networkDispatch(root, "network_dispatch");
    WriteNetworkDispatchSeeds(networkDispatch);
    SeedFolder hostTable(root, "host_table");
    WriteHostTableSeeds(hostTable);
    SeedFolder clips(root, "animation_clip");
    WriteAnimationClipSeeds(clips);
    SeedFolder animatorAssets(root, "animator_asset");
    WriteAnimatorAssetSeeds(animatorAssets);
    SeedFolder playerSettings(root, "player_settings");
    WritePlayerSettingsSeeds(playerSettings);
    SeedFolder assetBundles(root, "asset_bundle");
    WriteAssetBundleSeeds(assetBundles);
    SeedFolder prismel(root, "prismel");
    WritePrismelSeeds(prismel);
    SeedFolder audioClips(root, "audio_clip");
    WriteAudioClipSeeds(audioClips);
    SeedFolder movies(root, "movie_reader");
    WriteMovieReaderSeeds(movies);
    SeedFolder audioEffects(root, "audio_effects");
    WriteAudioEffectSeeds(audioEffects);
    SeedFolder meshes(root, "mesh");
    WriteMeshSeeds(meshes);
    SeedFolder fonts(root, "font");
    WriteFontSeeds(fonts);
    SeedFolder textLayouts(root, "text_layout");
    WriteTextLayoutSeeds(textLayouts);
    SeedFolder particleSystems(root, "particle_system");
    WriteParticleSystemSeeds(particleSystems);
    SeedFolder lightProbes(root, "light_probes");
    WriteLightProbesSeeds(lightProbes);
    SeedFolder cameraEffects(root, "camera_effects");
    WriteCameraEffectsSeeds(cameraEffects);
    SeedFolder legacyParticles(root, "legacy_particles");
    WriteLegacyParticleSeeds(legacyParticles);
    SeedFolder canvases(root, "canvas");
    WriteCanvasSeeds(canvases);
    SeedFolder guiStyles(root, "gui_style");
    WriteGUIStyleSeeds(guiStyles);
    SeedFolder guiElements(root, "gui_elements");
    WriteGUIElementSeeds(guiElements);
    SeedFolder textures(root, "texture");
    WriteTextureSeeds(textures);
    SeedFolder glsl(root, "glsl_sections");
    WriteGlslSectionSeeds(glsl);
    SeedFolder metalShaders(root, "metal_shader");
    WriteMetalShaderSeeds(metalShaders);
    SeedFolder metalPrograms(root, "metal_programs");
    WriteMetalProgramSeeds(metalPrograms);
    SeedFolder kitText(root, "kit_text");
    // The seeds of this and a few other targets are finished byte lists from the targets' own
    // headers, so there is nothing to build here and they are only copied into the folder.
    for (const std::vector<uint8_t>& seed : kittextfuzz::Seeds())
        kitText.Add(seed);
    SeedFolder gameConfig(root, "game_config");
    for (const std::vector<uint8_t>& seed : gameconfigfuzz::Seeds())
        gameConfig.Add(seed);
    SeedFolder farmField(root, "farm_field");
    // Gets the root as well as its own folder, because the frames of the game server pass through
    // a file there. The hub screen writer below needs it for the same reason.
    WriteFarmFieldSeeds(farmField, root);
    SeedFolder hubScreens(root, "hub_screens");
    WriteHubScreenSeeds(hubScreens, root);
    SeedFolder xmlReader(root, "xml_reader");
    for (const std::vector<uint8_t>& seed : xmlreaderfuzz::Seeds())
        xmlReader.Add(seed);
    SeedFolder kitLocalization(root, "kit_localization");
    for (const std::vector<uint8_t>& seed : localizationfuzz::Seeds())
        kitLocalization.Add(seed);
    SeedFolder physics2D(root, "physics2d");
    WritePhysics2DSeeds(physics2D);
    SeedFolder physics2DShapes(root, "physics2d_shapes");
    WritePhysics2DShapeSeeds(physics2DShapes);
    SeedFolder physicsJoints(root, "physics_joints");
    WritePhysicsJointSeeds(physicsJoints);
    SeedFolder pngImages(root, "png_image");
    SeedFolder jpegImages(root, "jpeg_image");
    WriteImageFileSeeds(pngImages, jpegImages);
    SeedFolder cacheInfo(root, "cache_info");
    WriteCacheInfoSeeds(cacheInfo);
    return 0;
}
