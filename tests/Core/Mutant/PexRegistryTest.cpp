// The registry's dictionaries, lists and tree, and its cache file checked
// against an independent reader and writer of the file's layout
// (cache_oracle.py).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Mutant/PexRuntime.h"
#include "support/ExternalTool.h"
#include "support/SplitMix.h"

namespace {

namespace fs = std::filesystem;

// A registry on its own: the runtime allocator over the host's, the key
// table and the registry object with its file index.
struct Registry {
    // Builds the parts in the order they depend on each other: the registry object is given the
    // allocator and the key table, so both must exist first.
    Registry() {
        IPexCalloc* host = CIWCallocCreate();
        allocator = PexCallocCreate(0, 0, host, 0);
        // The runtime allocator holds the host allocator by now, so the reference from creation
        // can go.
        host->vtbl->Release(host);
        keys = PexNameTableCreate();
        object = PexCacheCreate(allocator, keys, nullptr);
        cache = AsICache(object);
        // Without the index AddFile and RemoveFile answer PEX_E_WRONGSTATE, so it is built before
        // any test uses the registry.
        cache->vtbl->RebuildFileIndex(cache);
    }
    // Takes the parts down in reverse order, since the registry's dictionaries use the key table
    // and the allocator's memory until they are released.
    ~Registry() {
        cache->vtbl->Release(cache);
        PexNameTableDestroy(keys);
        allocator->vtbl->Release(reinterpret_cast<IPexCalloc*>(allocator));
    }
    // The caller owns the returned reference and must release it before the Registry ends, because
    // the memory comes from its allocator. The capacity is a starting size and not a limit.
    IPexDictionary* NewDict(int32_t capacity = 4) { return AsDictionary(PexDictCreate(allocator, keys, capacity)); }
    // Every file path of the registry ("" for a file without one).
    std::vector<std::string> Files() {
        // The callback captures nothing, so that it converts to a plain function pointer; the
        // vector reaches it through the user argument. Paths come in the registry's own order,
        // which several tests compare.
        std::vector<std::string> out;
        cache->vtbl->EnumerateFiles(
            cache,
            [](IPexDictionary*, const char* path, uint32_t, uint32_t, int32_t, void* u) -> PexResult {
                static_cast<std::vector<std::string>*>(u)->push_back(path ? path : "");
                return 0;
            },
            &out);
        return out;
    }
    PexAllocator* allocator;
    PexNameTable* keys;
    // The same registry as cache, seen as its object so that tests can look at the tree. The two
    // share one reference, which is released through cache.
    PexCacheObj* object;
    IPexCache* cache;
};

// Returns a new empty folder for one test. What an earlier run with the same process id may have
// left there is removed first.
std::string TempDir(const char* name) {
    fs::path dir = fs::temp_directory_path() / ("iw_pex_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.native();
}

// The start of a shell command; callers add a space, a verb such as read, write or same, and its
// arguments.
std::string Oracle() {
    return std::string("python3 ") + IW_SOURCE_DIR + "/tests/Core/Mutant/cache_oracle.py";
}

// A file that cannot be opened gives an empty vector and no error, so callers compare the size or
// the content.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes can be read back as soon as this returns.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(PexDictionary, PutFollowsTheTypeAndSizeRules) {
    Registry r;
    IPexDictionary* d = r.NewDict();
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Size 0 is accepted where the type or the data gives the length, as for an integer or a
    // string, but not for plain bytes. A string given as 3 bytes fails because "abc" needs 4 with
    // its NUL. The cases share the key "k", so a value is also replaced by one of another type.
    struct Case {
        uint8_t type;
        const void* data;
        uint32_t size;
        PexResult want;
    } cases[] = {
        {0, bytes, 4, PEX_E_WRONGTYPE},    {13, bytes, 4, PEX_E_WRONGTYPE},
        {PEX_TYPE_BYTES, bytes, 0, PEX_E_SIZE},  {PEX_TYPE_BYTES, bytes, 1, 0},
        {PEX_TYPE_STRING, "abc", 3, PEX_E_SIZE}, {PEX_TYPE_STRING, "abc", 0, 0},
        {PEX_TYPE_STRING, "abc", 9, 0},          {PEX_TYPE_INT32, bytes, 3, PEX_E_SIZE},
        {PEX_TYPE_INT32, bytes, 4, 0},           {PEX_TYPE_INT32, bytes, 0, 0},
        {PEX_TYPE_BOOLEAN, bytes, 2, PEX_E_SIZE}, {PEX_TYPE_BOOLEAN, bytes, 1, 0},
        {PEX_TYPE_GUID, bytes, 16, 0},           {PEX_TYPE_GUID, bytes, 8, PEX_E_SIZE},
        {PEX_TYPE_FILETIME, bytes, 8, 0},        {PEX_TYPE_VALUE128, bytes, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d->vtbl->Put(d, c.type, c.data, c.size, "k"), c.want) << int(c.type) << " " << c.size;
    // The string took its length plus one whatever size was given.
    d->vtbl->Put(d, PEX_TYPE_STRING, "abc", 9, "s");
    uint8_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(d->vtbl->TypeAndSize(d, &type, &size, "s"), 0);
    EXPECT_EQ(size, 4u);
    d->vtbl->Release(d);
}

TEST(PexDictionary, GetNeverTruncatesAndChecksTheType) {
    Registry r;
    IPexDictionary* d = r.NewDict();
    ASSERT_EQ(d->vtbl->Put(d, PEX_TYPE_STRING, "hello", 0, "Name"), 0);
    char buffer[8];
    // The filler shows whether a refused Get has touched the buffer.
    std::memset(buffer, '#', sizeof buffer);
    // "hello" takes six bytes with its NUL. Five are too few, and the call must fail without
    // copying a part; the exact six succeed below.
    EXPECT_EQ(d->vtbl->Get(d, PEX_TYPE_STRING, buffer, 5, "Name"), PEX_E_SIZE);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(d->vtbl->Get(d, PEX_TYPE_BYTES, buffer, 8, "Name"), PEX_E_WRONGTYPE);
    EXPECT_EQ(d->vtbl->Get(d, PEX_TYPE_STRING, buffer, 8, "name"), PEX_E_KEYABSENT);  // exact bytes
    EXPECT_EQ(d->vtbl->Get(d, PEX_TYPE_STRING, buffer, 6, "Name"), 0);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(d->vtbl->Remove(d, "Name"), 0);
    EXPECT_EQ(d->vtbl->Remove(d, "Name"), PEX_E_KEYABSENT);
    d->vtbl->Release(d);
}

TEST(PexDictionary, KeysOverTheNameLimitCannotBeUsed) {
    Registry r;
    IPexDictionary* d = r.NewDict();
    // The limit is 260 bytes with the NUL: 259 letters just fit and 260 are one too many.
    const std::string fits(259, 'k'), over(260, 'k');
    const int32_t v = 7;
    EXPECT_EQ(d->vtbl->Put(d, PEX_TYPE_INT32, &v, 4, fits.c_str()), 0);
    EXPECT_NE(d->vtbl->InternKey(d, fits.c_str()), nullptr);
    int32_t got = 0;
    uint8_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(d->vtbl->Put(d, PEX_TYPE_INT32, &v, 4, over.c_str()), PEX_E_OUTOFMEMORY);
    // Looking up or removing fails the same way as Put, so an over-long key is not reported as
    // merely absent. InternKey has no result code and answers null.
    EXPECT_EQ(d->vtbl->Get(d, PEX_TYPE_INT32, &got, 4, over.c_str()), PEX_E_OUTOFMEMORY);
    EXPECT_EQ(d->vtbl->Remove(d, over.c_str()), PEX_E_OUTOFMEMORY);
    EXPECT_EQ(d->vtbl->TypeAndSize(d, &type, &size, over.c_str()), PEX_E_OUTOFMEMORY);
    EXPECT_EQ(d->vtbl->InternKey(d, over.c_str()), nullptr);
    d->vtbl->Release(d);
}

TEST(PexDictionary, ValuesAreReferencedAndReleased) {
    Registry r;
    // A capacity of 0 makes the first Put grow the dictionary from nothing.
    IPexDictionary* d = r.NewDict(0);
    IPexDictionary* held = r.NewDict();
    // For an interface value the data is the address of the pointer, not the pointer itself.
    ASSERT_EQ(d->vtbl->Put(d, PEX_TYPE_INTERFACE, &held, 0, "obj"), 0);
    // AddRef is used to read the count: one from the creator, one from the dictionary and this one
    // make 3. The Release after it restores the balance.
    EXPECT_EQ(held->vtbl->AddRef(held), 3u);
    held->vtbl->Release(held);
    // Replacing releases the old value.
    const int32_t v = 1;
    ASSERT_EQ(d->vtbl->Put(d, PEX_TYPE_INT32, &v, 4, "obj"), 0);
    EXPECT_EQ(held->vtbl->AddRef(held), 2u);
    held->vtbl->Release(held);
    // Growing past the capacity keeps every entry, sorted.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(d->vtbl->Put(d, PEX_TYPE_INT32, &i, 4, ("key" + std::to_string(i)).c_str()), 0);
    int32_t count = 0;
    d->vtbl->Count(d, &count);
    // The thirty new keys and "obj", which was replaced and not added again.
    EXPECT_EQ(count, 31);
    const char* previous = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const char* key = nullptr;
        ASSERT_EQ(d->vtbl->EntryAt(d, i, nullptr, nullptr, &key), 0);
        // Entries are sorted by the address of the interned key, not by its text. std::less is
        // used because it gives a total order even for pointers into different blocks.
        EXPECT_TRUE(!previous || std::less<const char*>()(previous, key));
        previous = key;
    }
    EXPECT_EQ(d->vtbl->EntryAt(d, count, nullptr, nullptr, nullptr), PEX_E_KEYABSENT);
    IPexDictionary* sub = nullptr;
    ASSERT_EQ(d->vtbl->NewSubDictionary(d, "sub", &sub), 0);
    // The count is 2 with this AddRef, so the sole reference before it was the dictionary's. The
    // pointer from NewSubDictionary is borrowed, and just the added reference is given back.
    EXPECT_EQ(sub->vtbl->AddRef(sub), 2u);
    sub->vtbl->Release(sub);
    // Reaching 0 here proves that the dictionary kept no hold on the value it replaced.
    EXPECT_EQ(held->vtbl->Release(held), 0u);
    d->vtbl->Release(d);
}

TEST(PexDictionary, ListsKeepOrderAndAllowRemovalDuringAWalk) {
    Registry r;
    PexList* list = PexListCreate(r.allocator);
    IPexList* l = AsIList(list);
    std::vector<IPexDictionary*> dicts;
    for (int i = 0; i < 5; ++i) {
        dicts.push_back(r.NewDict());
        l->vtbl->Push(l, dicts.back());
        // The list has its own reference, so the creator's is dropped and the vector keeps bare
        // pointers.
        dicts.back()->vtbl->Release(dicts.back());
    }
    int32_t index = 0;
    EXPECT_EQ(l->vtbl->IndexOf(l, dicts[4], &index), 0);
    // Push adds at the front: the dictionary pushed last has index 0 until Reverse moves it to 4.
    EXPECT_EQ(index, 0);
    l->vtbl->Reverse(l);
    EXPECT_EQ(l->vtbl->IndexOf(l, dicts[4], &index), 0);
    EXPECT_EQ(index, 4);
    PexListIter it{};
    int seen = 0;
    for (PexResult more = l->vtbl->First(l, &it); more == 0; more = l->vtbl->Next(l, &it), ++seen)
        if (seen % 2 == 0) {
            // Removes the current element, at positions 0, 2 and 4, and the walk must still reach
            // the next one. Five steps are seen, and dictionaries 1 and 3 stay, which puts number
            // 1 at index 0.
            EXPECT_EQ(l->vtbl->Remove(l, it.current), 0);
        }
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(l->vtbl->IndexOf(l, dicts[0], &index), -1);
    EXPECT_EQ(l->vtbl->IndexOf(l, dicts[1], &index), 0);
    EXPECT_EQ(index, 0);
    l->vtbl->Release(l);
}

TEST(PexRegistryTree, FilesAreEnteredOncePerPathAndClearedWhenChanged) {
    Registry r;
    IPexCache* c = r.cache;
    IPexDictionary* file = nullptr;
    ASSERT_EQ(c->vtbl->AddFile(c, "/p/a.m32", 10, 20, 0, &file, 100), 0);
    IPexDictionary* classDict = nullptr;
    ASSERT_EQ(c->vtbl->AddClassDictionary(c, file, nullptr, &classDict), 0);
    IPexDictionary* entry = nullptr;
    // Without a library a class dictionary takes no entries.
    EXPECT_EQ(c->vtbl->AddRegistryEntry(c, classDict, &PexIID_IPexUnknown, &PexIID_IPexUnknown, &entry),
              PEX_E_MISSING);
    EXPECT_EQ(c->vtbl->SetAlwaysCallRegister(c, classDict), PEX_E_MISSING);
    IPexDictionary* again = nullptr;
    ASSERT_EQ(c->vtbl->AddFile(c, "/p/a.m32", 10, 20, 0, &again, 100), 0);
    // The same path with unchanged numbers gives back the same dictionary with its content, so the
    // class list entered above is still there.
    EXPECT_EQ(again, file);
    uint8_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(file->vtbl->TypeAndSize(file, &type, &size, "_rt_ModletDictList"), 0);
    // Another size: cleared.
    ASSERT_EQ(c->vtbl->AddFile(c, "/p/a.m32", 10, 20, 0, &again, 101), 0);
    EXPECT_EQ(file->vtbl->TypeAndSize(file, &type, &size, "_rt_ModletDictList"), PEX_E_KEYABSENT);
    // A path differing only in case is another file.
    ASSERT_EQ(c->vtbl->AddFile(c, "/p/A.m32", 10, 20, 0, &again, 100), 0);
    EXPECT_NE(again, file);
    ASSERT_EQ(c->vtbl->AddFile(c, "/q/b.m32", 1, 2, 0, nullptr, 1), 0);
    // New folders and new files go to the front, and files stay with their folder: "/q/" comes
    // before the older "/p/", and inside that "A.m32" comes before "a.m32".
    EXPECT_EQ(r.Files(), (std::vector<std::string>{"/q/b.m32", "/p/A.m32", "/p/a.m32"}));
    char path[16];
    EXPECT_EQ(c->vtbl->FilePath(c, file, path, sizeof path), 0);
    EXPECT_STREQ(path, "/p/a.m32");
    // The path has eight characters and needs nine bytes with its NUL, so a buffer of eight is
    // refused.
    EXPECT_EQ(c->vtbl->FilePath(c, file, path, 8), PEX_E_SIZE);
    IPexDictionary* loose = r.NewDict();
    // A dictionary that was never entered in the tree has no path to give.
    EXPECT_EQ(c->vtbl->FilePath(c, loose, path, sizeof path), PEX_E_MISSING);
    loose->vtbl->Release(loose);
    IPexDictionary* builtIn = nullptr;
    ASSERT_EQ(c->vtbl->AddFile(c, nullptr, 0, 0, 0, &builtIn, 0), 0);
    // The file entered with a null path is in the tree but has no path, and gets an answer
    // different from that for a loose dictionary.
    EXPECT_EQ(c->vtbl->FilePath(c, builtIn, path, sizeof path), static_cast<PexResult>(0xFFFFFFFFu));
    EXPECT_EQ(c->vtbl->RemoveFile(c, "/p/A.m32"), 0);
    EXPECT_EQ(c->vtbl->RemoveFile(c, "/p/A.m32"), PEX_E_NOFILE);
    // A null path finds nothing to remove, even though the built-in file was entered with one; the
    // list below still has it as "".
    EXPECT_EQ(c->vtbl->RemoveFile(c, nullptr), PEX_E_NOFILE);
    EXPECT_EQ(r.Files(), (std::vector<std::string>{"", "/q/b.m32", "/p/a.m32"}));
}

TEST(PexRegistryTree, AddingFilesNeedsTheFileIndex) {
    Registry r;
    IPexCache* c = r.cache;
    IPexDictionary* file = nullptr;
    ASSERT_EQ(c->vtbl->AddFile(c, "/p/a.m32", 1, 2, 0, &file, 3), 0);
    // A folder walk discards the index after it.
    EXPECT_EQ(c->vtbl->EnumerateFolderEntries(
                  c, "/nonexistent-folder/", 1,
                  [](IPexDictionary*, const char*, uint32_t, uint32_t, int32_t, IPexDictionary*, IPexDictionary*,
                     const PexGuid*, const PexGuid*, void*) -> PexResult { return 0; },
                  nullptr),
              0);
    // The walk succeeded although the folder does not exist, yet the index is gone, so both adding
    // and removing are refused.
    EXPECT_EQ(c->vtbl->AddFile(c, "/p/b.m32", 1, 2, 0, &file, 3), PEX_E_WRONGSTATE);
    EXPECT_EQ(c->vtbl->RemoveFile(c, "/p/a.m32"), PEX_E_WRONGSTATE);
    EXPECT_EQ(c->vtbl->RebuildFileIndex(c), 0);
    // The file entered before the walk is found again, so losing the index did not change the tree
    // itself.
    EXPECT_EQ(c->vtbl->RemoveFile(c, "/p/a.m32"), 0);
}

// --- The cache file

TEST(PexCacheFile, AnEmptyRegistryWritesMagicKeysAndOneTerminator) {
    Registry r;
    const std::string dir = TempDir("empty");
    IPexCache* c = r.cache;
    // The built-in file's folder has an empty "DirSpec" and is left out.
    ASSERT_EQ(c->vtbl->AddFile(c, nullptr, 0, 0, 0, nullptr, 0), 0);
    const std::string path = dir + "/PexCacheWin32_32";
    ASSERT_EQ(c->vtbl->WriteCacheFile(c, path.c_str(), r.keys), 0);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // The least size is 16 bytes of magic, 4 for the key count and 4 for the end word.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "PexCacheWin32_32");
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // The key table spans everything between: count, then number, length
    // and bytes per name.
    uint32_t n = 0;
    std::memcpy(&n, &bytes[16], 4);
    size_t at = 20;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t length = 0;
        std::memcpy(&length, &bytes[at + 4], 2);
        // A name takes 4 bytes for its number, 2 for its length and then its bytes. The cursor
        // must stop exactly at the end word, which proves that no folder was written in between.
        at += 6 + length;
    }
    EXPECT_EQ(at + 4, bytes.size());
    EXPECT_NE(iw::test::ToolOutput(Oracle() + " read " + path).find("\"folders\": []"), std::string::npos);
    // Writing leaves the built-in file out of the cache file but does not take it out of the
    // registry.
    EXPECT_EQ(r.Files(), std::vector<std::string>{""});
}

// Each tree goes from JSON through the script's writer, the registry's reader and the registry's
// writer, and the script compares the result with the JSON. An error that the registry's reader
// and writer both make therefore cannot cancel itself out.
TEST(PexCacheFile, GeneratedTreesSurviveAReadAndAWrite) {
    const std::string dir = TempDir("generated");
    for (int seed = 1; seed <= 6; ++seed) {
        const std::string json = dir + "/tree.json", in = dir + "/in", out = dir + "/out";
        ASSERT_TRUE(iw::test::RunTool(Oracle() + " generate " + std::to_string(seed) + " " + json).has_value());
        ASSERT_TRUE(iw::test::RunTool(Oracle() + " write " + json + " " + in).has_value());
        Registry r;
        ASSERT_EQ(r.cache->vtbl->ReadCacheFile(r.cache, in.c_str(), r.keys), 0) << seed;
        ASSERT_EQ(r.cache->vtbl->WriteCacheFile(r.cache, out.c_str(), r.keys), 0) << seed;
        // No output from the comparison means the trees are equal; otherwise the differences show
        // in the failure message.
        EXPECT_EQ(iw::test::ToolOutput(Oracle() + " same " + json + " " + out), "") << seed;
        // The key table is numbered in bucket order.
        std::istringstream keys(iw::test::ToolOutput(Oracle() + " keys " + out));
        int number = 0, bucket = 0, previous = -1, expect = 1;
        std::string name;
        // Numbers must run 1, 2, 3 without a gap. Buckets may repeat, as several names can share
        // one, but must not go down.
        while (keys >> number >> bucket >> name) {
            EXPECT_EQ(number, expect++);
            EXPECT_GE(bucket, previous) << name;
            previous = bucket;
        }
        // Asks for at least three names, since a script that printed nothing would skip the loop
        // and pass unchecked.
        EXPECT_GT(expect, 3);
    }
}

TEST(PexCacheFile, RunTimeValuesAreNeverWritten) {
    Registry r;
    const std::string dir = TempDir("runtime");
    IPexCache* c = r.cache;
    IPexDictionary* file = nullptr;
    ASSERT_EQ(c->vtbl->AddFile(c, "/p/a.m32", 1, 2, 0, &file, 3), 0);
    const int32_t v = 9;
    // This value is of an ordinary type and is left out for the prefix of its key. "SavedThing"
    // below has an ordinary key and is left out for its type.
    file->vtbl->Put(file, PEX_TYPE_INT32, &v, 4, "_rt_MmhProc");
    IPexDictionary* obj = r.NewDict();
    file->vtbl->Put(file, PEX_TYPE_INTERFACE, &obj, 0, "SavedThing");
    obj->vtbl->Release(obj);
    const std::string path = dir + "/cache";
    ASSERT_EQ(c->vtbl->WriteCacheFile(c, path.c_str(), r.keys), 0);
    const std::string tree = iw::test::ToolOutput(Oracle() + " read " + path);
    // Checked first, because an error message in place of a tree would also satisfy the searches
    // for absent keys.
    EXPECT_EQ(tree.find("error"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("\"key\": \"_rt_"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("\"key\": \"SavedThing\""), std::string::npos);
    EXPECT_NE(tree.find("\"key\": \"FileSize\""), std::string::npos);
    Registry back;
    ASSERT_EQ(back.cache->vtbl->ReadCacheFile(back.cache, path.c_str(), back.keys), 0);
    // The full path comes back although the file stores the folder and the file name apart.
    EXPECT_EQ(back.Files(), std::vector<std::string>{"/p/a.m32"});
}

// A file built byte by byte: magic, key names 1..n, then 32-bit words and
// records appended by the test.
struct Bytes {
    // Writes the magic and the key table. Names are numbered from 1 in the order given, and the
    // length counts the NUL, so "DirSpec" is stored with length 8.
    explicit Bytes(std::initializer_list<const char*> names) {
        for (char c : std::string("PexCacheWin32_32"))
            b.push_back(static_cast<uint8_t>(c));
        U32(static_cast<uint32_t>(names.size()));
        uint32_t n = 0;
        for (const char* name : names) {
            U32(++n);
            const uint16_t length = static_cast<uint16_t>(std::strlen(name) + 1);
            b.push_back(uint8_t(length));
            b.push_back(uint8_t(length >> 8));
            b.insert(b.end(), name, name + length);
        }
    }
    // Appends the number with its lowest byte first, whatever the machine's order: 0x002F702F
    // becomes 2F 70 2F 00, which is "/p/" and its NUL.
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Appends one entry of twelve bytes: key number, value word, size and type, then a byte that
    // is 1 throughout these tests. A value of up to four bytes sits in the word; longer ones leave
    // it 0 and are added with Raw.
    Bytes& Record(uint32_t key, uint32_t word, uint16_t size, uint8_t type) {
        U32(key).U32(word);
        b.push_back(uint8_t(size));
        b.push_back(uint8_t(size >> 8));
        b.push_back(type);
        b.push_back(1);
        return *this;
    }
    // Takes the length from the caller, so a test can include a string's NUL or leave it out on
    // purpose.
    Bytes& Raw(const char* s, size_t n) {
        b.insert(b.end(), s, s + n);
        return *this;
    }
    std::vector<uint8_t> b;
};

TEST(PexCacheFile, DamagedFilesLeaveAnEmptyRegistry) {
    const std::string dir = TempDir("damaged");
    // A folder with "DirSpec" and more entries than its capacity, one file.
    Bytes good({"DirSpec", "FileName", "A", "B", "C"});
    // "/p/" and its NUL fit the record's value word.
    good.U32(4).U32(1).Record(1, 0x002F702F, 4, 8).Record(3, 5, 4, 3).Record(4, 6, 4, 3).Record(5, 7, 4, 3);
    // One file with a single entry, whose name is too long for the word and follows the record.
    // The three end words close what is nested under the file, the folder's files and the folders;
    // a folder without files, as in the cases below, needs two.
    good.U32(1).U32(6).Record(2, 0, 6, 9).Raw("x.m32", 6).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    const std::string path = dir + "/cache";
    WriteBytes(path, good.b);
    {
        Registry r;
        ASSERT_EQ(r.cache->vtbl->ReadCacheFile(r.cache, path.c_str(), r.keys), 0);
        EXPECT_EQ(r.Files(), std::vector<std::string>{"/p/x.m32"});
        // Looks into the tree directly, as the folder's own entries do not show in the list of
        // files.
        PexDict* folder = r.object->root->head;
        ASSERT_NE(folder, nullptr);
        int32_t count = 0;
        AsDictionary(folder)->vtbl->Count(AsDictionary(folder), &count);
        EXPECT_EQ(count, 5);  // four read, plus the file list
    }
    // Writes the bytes, reads them into a new registry and expects failure with nothing left
    // behind. A want of 0 stands for any error, for cases where the code depends on the place of
    // the damage.
    auto fails = [&](const std::vector<uint8_t>& bytes, PexResult want, const char* what) {
        WriteBytes(path, bytes);
        Registry r;
        const PexResult got = r.cache->vtbl->ReadCacheFile(r.cache, path.c_str(), r.keys);
        if (want != 0)
            EXPECT_EQ(got, want) << what;
        else
            EXPECT_NE(got, 0) << what;
        EXPECT_TRUE(r.Files().empty()) << what;
        // The list of files would miss a folder without files, so the head of the folder chain is
        // checked as well.
        EXPECT_EQ(r.object->root->head, nullptr) << what;
    };
    std::vector<uint8_t> bad = good.b;
    bad[3] = 'x';
    fails(bad, PEX_E_IO, "magic");
    // Tries every shorter length from 0 up to one byte less than the whole, so the cut falls once
    // inside or after each field.
    for (size_t n = 0; n < good.b.size(); ++n)
        fails(std::vector<uint8_t>(good.b.begin(), good.b.begin() + static_cast<std::ptrdiff_t>(n)), 0, "truncated");
    std::vector<uint8_t> longer = good.b;
    longer.push_back(0);
    fails(longer, 0, "trailing byte");
    Bytes iface({"K"});
    // An interface value is a pointer, which means nothing in a file, so its type is refused when
    // read.
    iface.U32(1).U32(1).Record(1, 0, 4, 2).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    fails(iface.b, PEX_E_WRONGTYPE, "an interface value");
    Bytes badType({"K"});
    badType.U32(1).U32(1).Record(1, 0, 4, 13).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    fails(badType.b, PEX_E_WRONGTYPE, "type 13");
    Bytes badSize({"K"});
    // The record gives size 2 to type 3, which takes four bytes in the records above.
    badSize.U32(1).U32(1).Record(1, 0, 2, 3).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    fails(badSize.b, PEX_E_SIZE, "an integer of two bytes");
    Bytes noNul({"K"});
    noNul.U32(1).U32(1).Record(1, 0, 6, 9).Raw("abcdef", 6).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    fails(noNul.b, PEX_E_SIZE, "a string without NUL");
    Bytes twice({"K"});
    twice.U32(2).U32(2).Record(1, 1, 4, 3).Record(1, 2, 4, 3).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    fails(twice.b, PEX_E_WRONGTYPE, "a key twice");
    Bytes unknownKey({"K"});
    // The key table names number 1 alone, so 9 refers to nothing.
    unknownKey.U32(1).U32(1).Record(9, 1, 4, 3).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    fails(unknownKey.b, PEX_E_WRONGSTATE, "a key number without name");
    Bytes huge({"K"});
    // The counts promise far more records than the file has bytes. The answer has to be the end of
    // the file and not a failed allocation of that size.
    huge.U32(0xFFFF).U32(0x7FFFFFFF).Record(1, 1, 4, 3);
    fails(huge.b, PEX_E_EOF, "more records than bytes");
    Bytes hugeValue({"K"});
    hugeValue.U32(1).U32(1).Record(1, 0, 0xFFFF, 8).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    fails(hugeValue.b, PEX_E_EOF, "a value longer than the file");
    // 260 letters and the NUL make 261 bytes, one over the key limit. The temporary string lives
    // until the constructor has copied it.
    Bytes longName({std::string(260, 'n').c_str()});
    longName.U32(0xFFFFFFFF);
    fails(longName.b, PEX_E_OUTOFMEMORY, "a name of 261 bytes");
    // Nested dictionaries deeper than eight levels.
    Bytes deep({"K"});
    // The folder's record opens a dictionary and each of the nine rounds opens another inside the
    // last, so ten are nested when the innermost one says it is empty.
    deep.U32(1).U32(1).Record(1, 0, 4, 1);
    for (int i = 0; i < 9; ++i)
        deep.U32(1).U32(1).Record(1, 0, 4, 1);
    deep.U32(0);
    fails(deep.b, PEX_E_WRONGTYPE, "nested too deep");
    // Seeded damage of single bytes never crashes; what is read is whole.
    iw::test::SplitMix rnd(145);
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> hit = good.b;
        hit[static_cast<size_t>(rnd.Int(0, static_cast<int64_t>(hit.size()) - 1))] =
            static_cast<uint8_t>(rnd.Int(0, 255));
        WriteBytes(path, hit);
        Registry r;
        // Success is allowed, since a changed byte may still make a valid file, for example inside
        // the value 5 of "A". Just a failed read has to leave the registry empty.
        if (r.cache->vtbl->ReadCacheFile(r.cache, path.c_str(), r.keys) != 0) {
            EXPECT_TRUE(r.Files().empty());
        }
    }
}

TEST(PexCacheFile, AWriteErrorDeletesThePartialFile) {
    Registry r;
    const std::string dir = TempDir("writeerror");
    IPexCache* c = r.cache;
    // Four hundred entries make the cache file larger than the limit of 4096 bytes set below, so
    // the write must break off partway.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(c->vtbl->AddFile(c, ("/plugins/library" + std::to_string(i) + ".m32").c_str(), 1, 2, 0, nullptr, 3), 0);
    const std::string path = dir + "/cache";
    // An older file is already in place, so the test also shows that it does not outlive the
    // failed write.
    WriteBytes(path, {1, 2, 3});
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write return an error that the registry can handle.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Just the soft limit is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the signal handler are restored, so the
    // checks and their output do not run under the limit.
    const PexResult result = c->vtbl->WriteCacheFile(c, path.c_str(), r.keys);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, PEX_E_IO);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // A folder that cannot hold the file: the system's error number.
    EXPECT_EQ(c->vtbl->WriteCacheFile(c, (dir + "/none/cache").c_str(), r.keys), ENOENT);
    // The registry is still complete after two failed writes and can be written in full once the
    // limit is lifted.
    ASSERT_EQ(c->vtbl->WriteCacheFile(c, path.c_str(), r.keys), 0);
    EXPECT_GT(fs::file_size(path), 4096u);
}

}  // namespace

namespace {

TEST(PexFileStream, BuffersBothWaysAndAnswersItsStates) {
    const std::string dir = TempDir("stream");
    const std::string path = dir + "/s";
    // The file exists and is empty before the first Open, so its size can be read while the stream
    // still holds data back.
    WriteBytes(path, {});
    {
        // A 4-byte buffer: small writes are gathered, large ones go through.
        PexFileStream s(path, 4);
        EXPECT_EQ(s.Close(), PEX_E_NOTOPEN);
        int64_t at = 0;
        EXPECT_EQ(s.GetPosition(&at), PEX_E_NOTOPEN);
        // In these tests mode 2 writes and refuses reading, mode 0 reads and refuses writing, and
        // mode 1 is a writer that a present reader keeps out.
        ASSERT_EQ(s.Open(2), 0);
        EXPECT_EQ(s.Open(2), PEX_E_ALREADYOPEN);
        char byte = 0;
        EXPECT_EQ(s.Read(&byte, 1), PEX_E_ACCESS);
        EXPECT_EQ(s.Write("ab", 2), 0);
        EXPECT_EQ(fs::file_size(path), 0u);  // still buffered
        EXPECT_EQ(s.Write("cdefghij", 8), 0);
        // The two waiting bytes go out before the eight that do not fit the buffer, which keeps
        // the order and gives 10.
        EXPECT_EQ(fs::file_size(path), 10u);
        // These two bytes stay in the buffer; just the Close below brings the file to its 12
        // bytes.
        EXPECT_EQ(s.Write("kl", 2), 0);
        EXPECT_EQ(s.SetPosition(-1), PEX_E_POSITION);
        // Positions must be below 2^31, so this is the first one refused at the upper end, as -1
        // is at the lower. The content check afterwards shows that neither call moved the stream.
        EXPECT_EQ(s.SetPosition(int64_t(1) << 31), PEX_E_POSITION);
        EXPECT_EQ(s.Close(), 0);
    }
    const std::string written = "abcdefghijkl";
    EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(written.begin(), written.end()));
    {
        PexFileStream s(path, 5);
        ASSERT_EQ(s.Open(0), 0);
        EXPECT_EQ(s.Write("x", 1), PEX_E_ACCESS);
        int64_t end = 0;
        EXPECT_EQ(s.GetEnd(&end), 0);
        EXPECT_EQ(end, 12);
        EXPECT_EQ(s.SetPosition(3), 0);
        // One byte more than is read, and zeroed, so the seven characters end in a NUL for the
        // comparison.
        char got[8] = {};
        EXPECT_EQ(s.Read(got, 7), 0);  // across two refills
        EXPECT_STREQ(got, "defghij");
        // The position is 3 + 7 = 10 and two bytes are left. Asking for three is answered with the
        // end of file and not with a short read that succeeds.
        EXPECT_EQ(s.Read(got, 3), PEX_E_EOF);
        // Another reader may share the file; a writer may not.
        PexFileStream other(path, 8);
        EXPECT_EQ(other.Open(0), 0);
        PexFileStream writer(path, 8);
        EXPECT_EQ(writer.Open(1), PEX_E_ACCESS);
    }
    // The folder exists but the file does not, and opening it for reading reports an error.
    PexFileStream none(dir + "/absent", 8);
    EXPECT_EQ(none.Open(0), PEX_E_IO);
}

}  // namespace
