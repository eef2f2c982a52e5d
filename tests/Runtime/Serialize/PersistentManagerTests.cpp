/*
 * Checks how the persistent manager ties instance IDs to objects stored in files. A path is
 * registered under an index, a path and local ID are mapped to an instance ID, and loading that ID
 * opens the file, reads the object and after-loads it. References inside a file are translated
 * relative to the active file, which the tests push and pop while holding the manager's lock.
 * Other tests follow files being unloaded, reloaded, cut short or served from memory, and the
 * remapper is also exercised directly.
 */
#include "Runtime/Core/Files/FileSystem.h"
#include "tests/Runtime/Serialize/SerializedFileTestSupport.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace
{
class PersistentManagerTest : public SerializedFileTest
{
protected:
    // Gives an ID even when the file or the object does not exist; whether there is anything to
    // load shows only later. Asking again for the same pair returns the same ID.
    int ID(const char* path, int localID) { return manager->PathAndLocalIDToInstanceID(path, localID); }
    // The cast is unchecked, so this may be used only for path IDs that hold a FieldsObject. A
    // failed load comes back as null.
    FieldsObject* Load(const char* path, int localID)
    {
        return static_cast<FieldsObject*>(LoadObjectByInstanceID(ID(path, localID)));
    }
};

TEST_F(PersistentManagerTest, PathsAreRegisteredOnceWhateverTheirCase)
{
    manager->Lock();
    // The second argument decides what happens to an unknown path: true registers it, false only
    // looks it up and yields -1.
    const int index = manager->InsertPathName("Data/Level1", true);
    EXPECT_EQ(manager->InsertPathName("data/LEVEL1", true), index);
    EXPECT_EQ(manager->InsertPathName("other", false), -1);
    // The spelling registered first is the one that is kept.
    EXPECT_EQ(manager->PathIndexToPathName(index), "Data/Level1");
    // Alternating paths and spellings: the lookup remembers only the last one it found.
    const int other = manager->InsertPathName("other", true);
    EXPECT_NE(other, index);
    EXPECT_EQ(manager->InsertPathName("Data/Level1", false), index);
    EXPECT_EQ(manager->InsertPathName("OTHER", false), other);
    EXPECT_EQ(manager->InsertPathName("data/level1", false), index);
    EXPECT_EQ(manager->InsertPathName("Data/Level2", false), -1);
    manager->Unlock();
}

TEST_F(PersistentManagerTest, FileBackedIDsStartAbove10000InStepsOf2)
{
    manager->SetupInstanceIDCounters();
    // The first ID handed out is 10000 + 2. The repeated request for a.assets takes no new number,
    // so the last line gets 10006 and not 10008.
    EXPECT_EQ(ID("a.assets", 1), 10002);
    EXPECT_EQ(ID("b.assets", 1), 10004);
    EXPECT_EQ(ID("a.assets", 1), 10002);
    EXPECT_EQ(ID("A.ASSETS", 7), 10006);
}

// Reading: (file ID, path ID) pairs of the active file map through its external references. Writing:
// the reverse, adding an external reference for a file the active file did not list.
TEST_F(PersistentManagerTest, ReferencesTranslateThroughTheActiveFilesExternals)
{
    // File IDs count the external references from 1 in the order they are added here:
    // shared.assets is 1 and the default resources are 2. File ID 0 means the file itself.
    SerializedFileWriter writer("main.assets");
    writer.AddExternalReference("shared.assets");
    writer.AddExternalReference("Library/Vorna Default Resources");
    WriteFieldsFile("main.assets", {1}, &writer);

    manager->Lock();
    const int mainIndex = manager->InsertPathName("main.assets", true);
    ASSERT_NE(manager->GetSerializedFileByPath("main.assets"), nullptr);
    // File IDs have meaning only relative to the active file, so it has to be pushed before any
    // translation and popped afterwards.
    manager->PushActiveFile(mainIndex);
    struct Case
    {
        int fileID;
        int pathID;
        const char* expectedPath;  // null: no object
    };
    // The last three cases must give no object: a file ID past the list, a path ID of 0 and a
    // negative file ID. The third shows that the mixed-case external name reaches the lower-case
    // path.
    const Case cases[] = {
        {0, 5, "main.assets"},
        {1, 5, "shared.assets"},
        {2, 5, "library/vorna default resources"},
        {9, 5, nullptr},
        {1, 0, nullptr},
        {-1, 5, nullptr},
    };
    for (const Case& c : cases)
    {
        // Starts at -1, so that an expected 0 proves the call has written its result.
        int instanceID = -1;
        manager->SerializedReferenceToInstanceID(c.fileID, c.pathID, instanceID);
        const int expected = c.expectedPath != nullptr ? ID(c.expectedPath, c.pathID) : 0;
        EXPECT_EQ(instanceID, expected) << c.fileID << "/" << c.pathID;
    }

    int fileID = -1;
    int pathID = -1;
    manager->InstanceIDToSerializedReference(ID("shared.assets", 3), fileID, pathID);
    EXPECT_EQ(fileID, 1);
    EXPECT_EQ(pathID, 3);
    manager->InstanceIDToSerializedReference(ID("main.assets", 4), fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 4);
    // Third.assets is not among the two externals, so it is appended and becomes file ID 3, which
    // is index 2 in the zero-based list checked below.
    manager->InstanceIDToSerializedReference(ID("Third.assets", 6), fileID, pathID);
    EXPECT_EQ(fileID, 3);
    EXPECT_EQ(pathID, 6);
    SerializedFile* file = manager->GetSerializedFileByPath("main.assets");
    ASSERT_EQ(file->GetExternalReferenceCount(), 3u);
    EXPECT_EQ(file->GetExternalReference(2).pathName, "Third.assets");
    // An ID that maps to no file is written as the null reference, 0 and 0.
    manager->InstanceIDToSerializedReference(-40, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    manager->PopActiveFile();
    manager->Unlock();
}

// An object of one file refers to objects of its own file and of another; dereferencing loads them
// on demand, each once, after-loaded with mode 1.
TEST_F(PersistentManagerTest, ReferencesAcrossFilesLoadOnDemand)
{
    FieldsObject sharedObject(kMemBaseObject);
    Fill(sharedObject, 30);
    SerializedFileWriter shared("shared.assets");
    shared.AddObject(3, sharedObject);
    ASSERT_TRUE(shared.WriteToFile(folder.PathTo("shared.assets")));

    SerializedFileWriter level("level.assets");
    FieldsObject root(kMemBaseObject);
    Fill(root, 1);
    // -100 and -102 are IDs used only while writing. SetReferenceTarget tells the writer which
    // path and local ID each stands for, and the loaded object then holds the manager's own IDs
    // instead.
    root.m_Target.SetInstanceID(-100);
    root.m_Children.resize(1);
    root.m_Children[0].SetInstanceID(-102);
    level.SetReferenceTarget(-100, "shared.assets", 3);
    level.SetReferenceTarget(-102, "level.assets", 2);
    level.AddObject(1, root);
    FieldsObject child(kMemBaseObject);
    Fill(child, 2);
    level.AddObject(2, child);
    ASSERT_TRUE(level.WriteToFile(folder.PathTo("level.assets")));

    FieldsObject* loaded = Load("level.assets", 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Name, "object 1");
    // The weak reference already has its final ID, although its target is loaded only by the
    // dereference below.
    EXPECT_EQ(loaded->m_Target.GetInstanceID(), ID("shared.assets", 3));
    FieldsObject* target = static_cast<FieldsObject*>(&*loaded->m_Target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Name, "object 30");
    // Converting the strong pointer to Object* fetches the child from the same file.
    Object* childObject = loaded->m_Children[0];
    ASSERT_NE(childObject, nullptr);
    EXPECT_EQ(childObject->GetInstanceID(), ID("level.assets", 2));
    // A second load returns the object already in memory and adds no entry to the log checked
    // next.
    EXPECT_EQ(Load("level.assets", 1), loaded);
    // The order of the log follows the order of use: the root, then the target, then the child.
    EXPECT_EQ(PostLoadLog(), (std::vector<std::pair<int, int>>{
                                 {loaded->GetInstanceID(), 1}, {target->GetInstanceID(), 1}, {childObject->GetInstanceID(), 1}}));
    EXPECT_EQ(reports.Reports().size(), 0u);
}

// Objects loaded from a file and written again, with their references pointing where they were read
// from, give the file's bytes back.
TEST_F(PersistentManagerTest, WriterReproducesTheFileItsObjectsCameFrom)
{
    SerializedFileWriter original("level.assets");
    FieldsObject root(kMemBaseObject);
    Fill(root, 1);
    root.m_Target.SetInstanceID(-100);
    root.m_Named["self"].SetInstanceID(-102);
    original.SetReferenceTarget(-100, "shared.assets", 3);
    original.SetReferenceTarget(-102, "level.assets", 1);
    original.AddObject(1, root);
    // The length is passed separately because the data contains zero bytes, at which a plain C
    // string would end.
    original.AddObjectData(4, ScalarsObject::kClassID, "\1\2\0\0\0\0\0\0\0", 9);
    const std::vector<uint8_t> bytes = original.Write();
    WriteFileBytes(folder.PathTo("level.assets"), bytes);

    FieldsObject* first = Load("level.assets", 1);
    Object* second = LoadObjectByInstanceID(ID("level.assets", 4));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SerializedFileWriter again("level.assets");
    // The loaded objects now refer by the manager's IDs, not by -100 and -102, so the targets have
    // to be declared again under those IDs.
    again.SetReferenceTarget(ID("shared.assets", 3), "shared.assets", 3);
    again.SetReferenceTarget(ID("level.assets", 1), "level.assets", 1);
    again.AddObject(1, *first);
    again.AddObject(4, *second);
    // Byte equality also covers object 4, whose raw data has to survive being read into an object
    // and written again.
    EXPECT_EQ(again.Write(), bytes);
}

// Paths in a file's external references come from outside: only names inside the data folder and
// memory files are followed.
TEST_F(PersistentManagerTest, ExternalPathsLeavingTheDataFolderAreRefused)
{
    SerializedFileWriter writer("main.assets");
    writer.AddExternalReference("/etc/hostname");
    writer.AddExternalReference("../outside.assets");
    // This one enters a folder first and then climbs two levels, so it ends outside although it
    // does not start with "..".
    writer.AddExternalReference("sub/../../outside.assets");
    writer.AddExternalReference("sub/inside.assets");
    WriteFieldsFile("main.assets", {1}, &writer);

    manager->Lock();
    ASSERT_NE(manager->GetSerializedFileByPath("main.assets"), nullptr);
    manager->PushActiveFile(manager->InsertPathName("main.assets", false));
    // File IDs 1 to 3 are the refused paths. They translate to the null ID, and the -1 start value
    // shows that it was really written.
    for (int fileID = 1; fileID <= 3; ++fileID)
    {
        int instanceID = -1;
        manager->SerializedReferenceToInstanceID(fileID, 1, instanceID);
        EXPECT_EQ(instanceID, 0) << fileID;
    }
    // A refused entry keeps its place in the list, so the valid path is still file ID 4.
    int inside = 0;
    manager->SerializedReferenceToInstanceID(4, 1, inside);
    EXPECT_EQ(inside, ID("sub/inside.assets", 1));
    // Refusing the path must also leave it unregistered.
    EXPECT_EQ(manager->InsertPathName("/etc/hostname", false), -1);
    manager->PopActiveFile();
    manager->Unlock();
    // One report for each refused path, in the order of the list; the accepted one adds none.
    ASSERT_EQ(reports.Reports().size(), 3u);
    EXPECT_EQ(reports.Reports()[0].message,
              "Ignoring external reference '/etc/hostname' of file 'main.assets': only files in the data folder or "
              "loaded from memory can be referenced.");
}

TEST_F(PersistentManagerTest, MissingOrCorruptFilesLoadNothingUntilFixed)
{
    // A file that does not exist is no error: the load gives null without a report.
    EXPECT_EQ(Load("missing.assets", 1), nullptr);
    EXPECT_EQ(reports.Reports().size(), 0u);

    // Five bytes are too few to make a serialized file, so opening it fails and it must not count
    // as loaded.
    WriteFileBytes(folder.PathTo("broken.assets"), {0, 0, 0, 1, 2});
    EXPECT_EQ(Load("broken.assets", 1), nullptr);
    EXPECT_FALSE(manager->IsFileLoaded("broken.assets"));

    // The failure must not be remembered: once the file has been rewritten, the same ID loads from
    // it.
    WriteFieldsFile("broken.assets", {1});
    FieldsObject* fixed = Load("broken.assets", 1);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->m_Layer, 1);
    EXPECT_EQ(LoadObjectByInstanceID(999998), nullptr) << "an ID the remapper does not know";
}

TEST_F(PersistentManagerTest, UnloadedFilesReopenAndMemoryFilesStay)
{
    WriteFieldsFile("disk.assets", {1, 2});
    // The memory file's bytes come straight from the writer, so no file of that name is put in the
    // data folder.
    const std::vector<uint8_t> bytes = [] {
        SerializedFileWriter writer("memory.assets");
        FieldsObject object(kMemBaseObject);
        Fill(object, 9);
        writer.AddObject(1, object);
        return writer.Write();
    }();
    // The image is copied to the front of a single block and has to fit into its 102400 bytes. The
    // length passed below is that of the image, not of the block.
    std::vector<uint8_t> block(102400);
    std::memcpy(block.data(), bytes.data(), bytes.size());
    uint8_t* blocks[] = {block.data()};
    ASSERT_TRUE(manager->LoadFileFromMemory("memory.assets", blocks, 0, bytes.size()));
    EXPECT_TRUE(manager->IsMemoryFileRegistered("memory.assets"));

    FieldsObject* first = Load("disk.assets", 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Load("memory.assets", 1), nullptr);
    EXPECT_TRUE(manager->IsFileLoaded("disk.assets"));

    {
        // A capture of its own keeps the unload message apart from other output.
        ConsoleCapture console;
        manager->UnloadUnusedSerializedFiles();
        // Two files are loaded at this point. Only the disk file is closed, and the one still
        // counted is the memory file.
        EXPECT_EQ(console.Text(),
                  "Unloading 1 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n");
    }
    EXPECT_FALSE(manager->IsFileLoaded("disk.assets"));
    EXPECT_TRUE(manager->IsFileLoaded("memory.assets"));

    // The loaded object stays; the next object of the closed file opens it again.
    EXPECT_EQ(first->m_Layer, 1);
    FieldsObject* second = Load("disk.assets", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Layer, 2);
    EXPECT_TRUE(manager->IsFileLoaded("disk.assets"));

    // Asking for the memory file by name does remove it, together with its registration.
    manager->UnloadFile("memory.assets");
    EXPECT_FALSE(manager->IsFileLoaded("memory.assets"));
    EXPECT_FALSE(manager->IsMemoryFileRegistered("memory.assets"));
}

TEST_F(PersistentManagerTest, ReloadRestoresTheStoredFields)
{
    WriteFieldsFile("disk.assets", {1});
    FieldsObject* object = Load("disk.assets", 1);
    ASSERT_NE(object, nullptr);
    // Both fields are changed in memory only, so finding the old values again proves that they
    // were read from the file.
    object->m_Name = "changed";
    object->m_Values.clear();
    EXPECT_TRUE(manager->ReloadFromDisk(object));
    EXPECT_EQ(object->m_Name, "object 1");
    EXPECT_EQ(object->m_Values, (std::vector<int32_t>{1, 2, 3}));

    // Two ways to fail, each with its own report: an ID that belongs to no file at all, and an ID
    // that maps to a file which does not exist.
    FieldsObject runtime(kMemBaseObject);
    runtime.SetInstanceID(-50);
    EXPECT_FALSE(manager->ReloadFromDisk(&runtime));
    EXPECT_TRUE(reports.HasReport("Trying to reload asset from disk that is not stored on disk"));
    FieldsObject orphan(kMemBaseObject);
    orphan.SetInstanceID(ID("gone.assets", 1));
    EXPECT_FALSE(manager->ReloadFromDisk(&orphan));
    EXPECT_TRUE(reports.HasReport("Trying to reload asset but can't find object on disk"));
}

// Loading an object runs its repair on the stored fields, and then its after-load step, which sees the
// repaired fields; a reload does the same.
TEST_F(PersistentManagerTest, LoadingRepairsAnObjectBeforeItsAfterLoadStep)
{
    ScalarsObject stored(kMemBaseObject);
    // A negative count is what the repair corrects: -5 is stored in the file and 0 is expected
    // after loading.
    stored.m_Count = -5;
    SerializedFileWriter writer("repair.assets");
    writer.AddObject(1, stored);
    ASSERT_TRUE(writer.WriteToFile(folder.PathTo("repair.assets")));

    ScalarsObject* loaded = static_cast<ScalarsObject*>(LoadObjectByInstanceID(ID("repair.assets", 1)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Count, 0);
    // Holds the count as the after-load step saw it; -5 here would mean that the step ran before
    // the repair.
    EXPECT_EQ(loaded->m_CountAtPostLoad, 0);

    loaded->m_Count = 7;
    // Neither value can survive by accident: the file still holds -5, so a reload has to read,
    // repair and after-load again for both to become 0.
    loaded->m_CountAtPostLoad = INT32_MIN;
    ASSERT_TRUE(manager->ReloadFromDisk(loaded));
    EXPECT_EQ(loaded->m_Count, 0);
    EXPECT_EQ(loaded->m_CountAtPostLoad, 0);
}

// A file that loses its end after it was opened: objects whose bytes are gone are still handed out, on
// the main thread and the loading thread, with zeros for the missing bytes, and a reload of one
// succeeds; the short reads are reported, and so are the layouts the zeros cut short.
TEST_F(PersistentManagerTest, FileCutShortAfterOpeningKeepsItsObjectsAndReportsTheMissingPart)
{
    SerializedFileWriter writer("cut.assets");
    for (int32_t pathID : {1, 2, 3, 4})
    {
        FieldsObject object(kMemBaseObject);
        Fill(object, pathID);
        if (pathID != 1)
            object.m_Values.assign(10000, pathID);  // 40000 bytes: past the first cached blocks
        writer.AddObject(pathID, object);
    }
    // Object 1 stays small, while objects 2 to 4 hold 40000 bytes of values each.
    ASSERT_TRUE(writer.WriteToFile(folder.PathTo("cut.assets")));
    ASSERT_NE(Load("cut.assets", 1), nullptr);
    // Loaded whole before the cut, so that the reload below works on a live object whose stored
    // bytes have since gone.
    FieldsObject* reloaded = Load("cut.assets", 2);
    ASSERT_NE(reloaded, nullptr);
    ASSERT_EQ(reports.Reports().size(), 0u);

    // At 30000 bytes the file can no longer hold any of the three large objects in full. It has to
    // be cut after the loads above, which opened it.
    std::filesystem::resize_file(folder.PathTo("cut.assets"), 30000);
    EXPECT_TRUE(manager->ReloadFromDisk(reloaded));
    FieldsObject* cut = Load("cut.assets", 3);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(FindObjectInRegistry(ID("cut.assets", 3)), cut);
    // The loading thread's read keeps its result where FindThreadLoadedObject can find it, whereas
    // the main thread's load above enters the object in the registry.
    Object* threadLoaded = manager->ReadObjectThreadSafe(ID("cut.assets", 4));
    ASSERT_NE(threadLoaded, nullptr);
    EXPECT_EQ(manager->FindThreadLoadedObject(ID("cut.assets", 4)), threadLoaded);

    size_t shortReads = 0;
    for (const ConsoleCapture::Report& report : reports.Reports())
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A message that fits neither prefix fails the test.
        if (report.message.rfind("Could not read '" + folder.PathTo("cut.assets") + "' completely: ", 0) == 0)
            ++shortReads;
        else
            EXPECT_EQ(report.message.rfind("Mismatched serialization in the builtin class '", 0), 0u) << report.message;
    }
    EXPECT_GT(shortReads, 0u);
}

TEST_F(PersistentManagerTest, UnpersistentObjectsAreNoLongerAvailable)
{
    WriteFieldsFile("disk.assets", {1, 2});
    const int stored = ID("disk.assets", 2);
    EXPECT_TRUE(manager->IsObjectAvailable(stored));
    // Object 3 gets an instance ID but is not in the file, so having an ID does not make an object
    // available.
    EXPECT_FALSE(manager->IsObjectAvailable(ID("disk.assets", 3)));
    manager->MakeObjectUnpersistent(stored, 1);
    EXPECT_FALSE(manager->IsObjectAvailable(stored));
    SerializedReference reference;
    // The mapping itself is gone too, and the failed lookup gives file index -1.
    EXPECT_FALSE(manager->GetRemapper().InstanceIDToSerializedReference(stored, reference));
    EXPECT_EQ(reference.fileIndex, -1);

    // Destroying a loaded object marks it destroyed in its file: it is not read again.
    FieldsObject* loaded = Load("disk.assets", 1);
    ASSERT_NE(loaded, nullptr);
    DestroySingleObject(loaded);
    EXPECT_EQ(Load("disk.assets", 1), nullptr);
}

// Thousands of entries, half of them removed and entered again: both directions stay consistent,
// and the IDs the maps reserve internally are simply unknown.
TEST_F(PersistentManagerTest, RemapperKeepsBothDirectionsThroughRemovals)
{
    InstanceIDRemapper& remapper = manager->GetRemapper();
    const int count = 5000;
    std::vector<int> ids;
    // Each path ID i is used once, with file indices cycling through 0, 1 and 2. The first round
    // hands out the IDs 2 to 10000.
    for (int i = 0; i < count; ++i)
        ids.push_back(remapper.SerializedReferenceToInstanceID({i % 3, i}));
    for (int i = 0; i < count; i += 2)
        remapper.RemoveInstanceID(ids[i]);
    // Every second removed entry comes back and gets a new ID, which replaces the old one in the
    // list.
    for (int i = 0; i < count; i += 4)
        ids[i] = remapper.SerializedReferenceToInstanceID({i % 3, i});
    for (int i = 0; i < count; ++i)
    {
        SerializedReference reference;
        // Multiples of 4 were entered again, so only 2, 6, 10 and so on are still missing.
        const bool removed = i % 2 == 0 && i % 4 != 0;
        ASSERT_EQ(remapper.InstanceIDToSerializedReference(ids[i], reference), !removed) << i;
        if (!removed)
        {
            EXPECT_EQ(reference, (SerializedReference{i % 3, i}));
            EXPECT_EQ(remapper.SerializedReferenceToInstanceID({i % 3, i}), ids[i]);
        }
    }
    // Removed IDs are not used again: 5000 entries plus 1250 entered anew, at 2 per ID, give
    // 12500.
    EXPECT_EQ(remapper.GetHighestInstanceID(), 2 * (count + (count + 3) / 4));

    // Looking up or removing these two values must do nothing harmful, although the maps use them
    // internally.
    for (int reserved : {INT32_MIN, INT32_MIN + 1})
    {
        SerializedReference reference;
        EXPECT_FALSE(remapper.InstanceIDToSerializedReference(reserved, reference));
        remapper.RemoveInstanceID(reserved);
    }
    // A negative file index gives the null ID rather than a new entry.
    EXPECT_EQ(remapper.SerializedReferenceToInstanceID({INT32_MIN, 0}), 0);
    EXPECT_EQ(remapper.SerializedReferenceToInstanceID({-1, 5}), 0);
}

TEST_F(PersistentManagerTest, ActiveRangeMapsArithmetically)
{
    InstanceIDRemapper& remapper = manager->GetRemapper();
    remapper.SetActiveRange(20002, 20010, 4);
    SerializedReference reference;
    ASSERT_TRUE(remapper.InstanceIDToSerializedReference(20006, reference));
    // The path ID is the distance from the start of the range in steps of 2: (20006 - 20002) / 2 =
    // 2, in file index 4.
    EXPECT_EQ(reference, (SerializedReference{4, 2}));
    EXPECT_EQ(remapper.SerializedReferenceToInstanceID({4, 2}), 20006);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 0) << "no map entry was made";
    remapper.ClearActiveRange();
    // With the range cleared nothing is left to answer for the ID, since the lookups stored no
    // entry.
    EXPECT_FALSE(remapper.InstanceIDToSerializedReference(20006, reference));
}

TEST_F(PersistentManagerTest, BuiltinResourceObjectsAreHidden)
{
    ASSERT_TRUE(CreateDirectory(folder.PathTo("library")));
    SerializedFileWriter writer("library/vorna default resources");
    // The file loads below even with this as its version string.
    writer.SetVersionString("not checked");
    FieldsObject object(kMemBaseObject);
    writer.AddObject(1, object);
    ASSERT_TRUE(writer.WriteToFile(folder.PathTo("library/vorna default resources")));
    FieldsObject* loaded = Load("library/vorna default resources", 1);
    ASSERT_NE(loaded, nullptr);
    // The flags come from loading out of this particular path; the test sets none on the object it
    // writes.
    EXPECT_EQ(loaded->GetHideFlags(), 0xF);
}
}
