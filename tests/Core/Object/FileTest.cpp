/*
 * Exercises file objects, file streams and directory objects against real files in a temporary
 * folder. The fixture makes that folder, the tests fill it with the standard library and mostly
 * look at the results the same way, so the classes are held against an independent view of the
 * disk. CodeOf turns a raised exception into its code and gives 1 when nothing is raised. The
 * current directory belongs to the whole process and several of the tested calls change it, so the
 * fixture saves it first and puts it back at the end. The stream tests add an observer that
 * records the size of the writes reaching the file system.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Object/FileSystem.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/Runtime.h"
#include "StreamTestSupport.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::Pattern;
namespace stdfs = std::filesystem;

// Each test works in a fresh folder and leaves the current directory as it
// found it.
class FileTest : public testing::FreshRuntimeTest {
protected:
    // The start directory is taken before a test can change it. TearDown undoes these steps in the
    // opposite order, with the base class last.
    void SetUp() override {
        FreshRuntimeTest::SetUp();
        startDir_ = stdfs::current_path();
        std::string pattern = (stdfs::temp_directory_path() / "iw_files_XXXXXX").string();
        // mkdtemp creates the folder and writes its final name over the six X characters in place,
        // so it needs a writable buffer. For the same reason root_ is set after the call and not
        // before: until then the buffer still holds the X characters.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // Leaves the folder before deleting it. Tests make root_ or a subfolder current, and once
        // the current directory has been deleted, asking for it fails.
        stdfs::current_path(startDir_);
        stdfs::remove_all(root_);
        FreshRuntimeTest::TearDown();
    }

    // Gives a string because the factories take strings. The name must not begin with a slash:
    // joining a path with an absolute one drops the left side, and the result would lie outside
    // the test folder.
    std::string At(const std::string& relative) const { return (root_ / relative).string(); }
    // Replaces earlier content, since an output stream truncates by default. The stream is a
    // temporary, so it is flushed and closed at the end of the statement and the next line of a
    // test sees the bytes on the disk. The parent folder must exist already.
    void WriteFile(const std::string& relative, const std::string& text) const {
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    // A missing file and an empty one both give an empty string, so tests that care about
    // existence ask the file system for that separately.
    std::string ReadFile(const std::string& relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // GetPath hands its result out through a parameter and raises when the joined path is too
    // long, so use this shortcut for files whose path fits.
    static std::string PathOf(MFile* file) {
        std::string path;
        file->GetPath(path);
        return path;
    }
    static std::string NameOf(MFile* file) {
        std::string name;
        file->GetName(name);
        return name;
    }

    stdfs::path root_;
    stdfs::path startDir_;
};

// The folder part of a path beats the directory argument. A bare name takes the given directory,
// or the current one if none is given. A relative folder stays relative: Work/c.txt gives the
// folder Work, not an absolute path.
TEST_F(FileTest, NewMFileSplitsThePath) {
    stdfs::create_directory(root_ / "Work");
    // The row with a bare name and no directory depends on this: its expected folder is root_.
    stdfs::current_path(root_);
    // The table below holds raw pointers taken from this owner, so it has to live as long as the
    // table.
    OPtr<MDirectory> given = NewMDirectory(nullptr, At("Work"));
    const struct {
        const char* label;
        std::string path;
        MDirectory* directory;
        std::string folder;
        std::string name;
    } cases[] = {
        {"full path", At("Work/a.txt"), nullptr, At("Work"), "a.txt"},
        {"full path beats the directory", At("Work/a.txt"), given.get(), At("Work"), "a.txt"},
        {"name only: the current directory", "a.txt", nullptr, root_.string(), "a.txt"},
        {"name in a given directory", "b.txt", given.get(), At("Work"), "b.txt"},
        {"relative path", "Work/c.txt", nullptr, "Work", "c.txt"},
        {"file at the root", "/a.txt", nullptr, "/", "a.txt"},
    };
    for (const auto& c : cases) {
        OPtr<MFile> file = NewMFile(c.path, c.directory);
        // Fatal, because the next line dereferences the directory.
        ASSERT_NE(file->GetDirectory(), nullptr) << c.label;
        EXPECT_EQ(file->GetDirectory()->Path(), c.folder) << c.label;
        EXPECT_EQ(NameOf(file.get()), c.name) << c.label;
    }
    // Joining is tried apart from splitting. The root folder already ends in the separator, so
    // putting another between folder and name would give two slashes.
    OPtr<MFile> rooted = NewMFile("/a.txt", nullptr);
    EXPECT_EQ(PathOf(rooted.get()), "/a.txt");  // no doubled separator
    OPtr<MFile> relative = NewMFile("Work/c.txt", nullptr);
    EXPECT_EQ(PathOf(relative.get()), "Work/c.txt");
}

// Length limits hold at two moments: when an object is made from one long part, and when folder
// and name are joined for use.
TEST_F(FileTest, OverLongPathsAreRefusedNotCut) {
    const std::string longName(kMaxPathLength + 1, 'n');
    EXPECT_EQ(CodeOf([&] { NewMFile(longName, nullptr); }), err::kFileFailed);
    EXPECT_EQ(CodeOf([&] { NewMDirectory(nullptr, longName); }), err::kFileFailed);

    // Each part fits, the whole does not: the path is never handed out cut.
    OPtr<MDirectory> deep = NewMDirectory(nullptr, "/" + std::string(kMaxPathLength - 10, 'd'));
    // The folder has kMaxPathLength - 9 characters with its slash, the name 20, and the separator
    // adds one: kMaxPathLength + 12 together. Both objects can be made, and the limit is met when
    // they are joined.
    OPtr<MFile> file = NewMFile(std::string(20, 'f'), deep.get());
    // A sentinel: if GetPath stored a shortened path before raising, this text would be gone.
    std::string out = "untouched";
    EXPECT_EQ(CodeOf([&] { file->GetPath(out); }), err::kFileFailed);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(CodeOf([&] { file->OpenHandle(0); }), err::kFileFailed);
    EXPECT_EQ(CodeOf([&] { file->Create(); }), err::kFileFailed);
    // Queries do not raise for such a path. They answer as for an absent file, while the
    // operations above, which need the real path, raise.
    EXPECT_FALSE(file->Exists());
    EXPECT_EQ(file->GetSize(), -1);
}

// Follows one MFile through absence, creation, a change from outside and deletion. The answers
// come from the disk at the moment of asking: after the fixture writes nine bytes, the same object
// reports 9 without being renewed.
TEST_F(FileTest, CreateExistsSizeTimesAndDelete) {
    OPtr<MFile> file = NewMFile(At("new.txt"), nullptr);
    EXPECT_FALSE(file->Exists());
    // -1 stands for an absent file and so stays distinct from 0, the size of an empty one.
    EXPECT_EQ(file->GetSize(), -1);
    EXPECT_EQ(file->GetModTime(), -1);
    EXPECT_EQ(file->GetCreationTime(), -1);
    file->Create();
    EXPECT_TRUE(file->Exists());
    EXPECT_EQ(file->GetSize(), 0);
    const int32_t now = static_cast<int32_t>(std::time(nullptr));
    // Both times are in seconds, as std::time gives them on this platform. The margin of 60
    // absorbs the delay since Create and small differences between the file system's clock and
    // this one.
    EXPECT_NEAR(file->GetModTime(), now, 60);
    EXPECT_NEAR(file->GetCreationTime(), now, 60);
    EXPECT_TRUE(file->CanAccess(false));
    EXPECT_TRUE(file->CanAccess(true));
    EXPECT_EQ(file->GetFileType(), 0u);

    WriteFile("new.txt", "some text");
    EXPECT_EQ(file->GetSize(), 9);
    file->Create();  // truncates
    EXPECT_EQ(file->GetSize(), 0);

    file->Delete();
    EXPECT_FALSE(file->Exists());
    EXPECT_FALSE(file->CanAccess(false));
    // Deleting a file that is already gone is an error and not a silent success.
    EXPECT_EQ(CodeOf([&] { file->Delete(); }), err::kFileFailed);

    OPtr<MFile> nowhere = NewMFile(At("missing/x.txt"), nullptr);
    // Create makes the file but not the folders leading to it.
    EXPECT_EQ(CodeOf([&] { nowhere->Create(); }), err::kFileFailed);
    OPtr<MFile> folder = NewMFile(root_.string(), nullptr);
    EXPECT_FALSE(folder->Exists());  // a directory is not a file
}

// Modes 0 and 2 need an existing file, mode 1 creates it, and an unknown mode is refused even
// though the file exists.
TEST_F(FileTest, OpenHandleModesAndFailures) {
    WriteFile("data.bin", "12345");
    OPtr<MFile> file = NewMFile(At("data.bin"), nullptr);
    OPtr<MFile> missing = NewMFile(At("none.bin"), nullptr);
    OPtr<MFile> folder = NewMFile(root_.string(), nullptr);
    // The part before the zero byte names an existing file. A path passed on as a plain C string
    // would end there and open data.bin, so a successful open would show that the rest of the name
    // was lost.
    OPtr<MFile> withNul = NewMFile(At("data.bin") + std::string(1, '\0') + "x", nullptr);
    const struct {
        const char* label;
        MFile* file;
        int16_t mode;
        bool opens;
    } cases[] = {
        {"read existing", file.get(), 0, true},
        {"read and write existing", file.get(), 2, true},
        {"read missing", missing.get(), 0, false},
        {"read and write missing", missing.get(), 2, false},
        {"a directory", folder.get(), 0, false},
        {"a path with a NUL byte names no file", withNul.get(), 0, false},
        {"unknown mode", file.get(), 7, false},
    };
    for (const auto& c : cases) {
        // When OpenHandle raises, the assignment in the lambda does not happen. The handle then
        // still has this value, and the test below knows there is nothing to close.
        filesys::FileHandle handle = filesys::kNoFile;
        const int32_t code = CodeOf([&] { handle = c.file->OpenHandle(c.mode); });
        EXPECT_EQ(code, c.opens ? 1 : err::kFileFailed) << c.label;
        if (handle != filesys::kNoFile)
            filesys::CloseFile(handle);
    }
    // Comes after the table because it creates none.bin, which two of the rows need to be missing.
    const filesys::FileHandle created = missing->OpenHandle(1);
    EXPECT_NE(created, filesys::kNoFile);
    filesys::CloseFile(created);
    EXPECT_TRUE(missing->Exists());
}

TEST_F(FileTest, MoveToRenamesAndReplaces) {
    stdfs::create_directory(root_ / "Work");
    WriteFile("Work/a.txt", "A");
    WriteFile("Work/b.txt", "B");
    OPtr<MFile> file = NewMFile(At("Work/a.txt"), nullptr);
    // A borrowed pointer, kept to show later that a move within the folder keeps the same
    // directory object and not merely one with an equal path.
    MDirectory* folder = file->GetDirectory();
    file->MoveTo(At("Work/b.txt"));
    EXPECT_EQ(NameOf(file.get()), "b.txt");
    EXPECT_EQ(file->GetDirectory(), folder);  // same folder, same object
    // The target held B before, so reading A shows that it was replaced.
    EXPECT_EQ(ReadFile("Work/b.txt"), "A");
    EXPECT_FALSE(stdfs::exists(root_ / "Work/a.txt"));

    // The current directory is not Work at this point, so a target resolved against the current
    // directory would end up elsewhere and the next line would fail.
    file->MoveTo("c.txt");  // a relative target stays in the file's folder
    EXPECT_EQ(ReadFile("Work/c.txt"), "A");
    EXPECT_EQ(PathOf(file.get()), At("Work/c.txt"));

    stdfs::create_directory(root_ / "Other");
    file->MoveTo(At("Other/d.txt"));  // another folder: the object follows the file
    EXPECT_EQ(PathOf(file.get()), At("Other/d.txt"));
    EXPECT_TRUE(file->Exists());

    WriteFile("Work/keep.txt", "K");
    OPtr<MFile> ghost = NewMFile(At("Work/ghost.txt"), nullptr);
    // The source is missing while the target exists. Clearing the target away before the rename
    // would lose its K, so the failure has to come before anything is touched.
    EXPECT_EQ(CodeOf([&] { ghost->MoveTo(At("Work/keep.txt")); }), err::kFileFailed);
    EXPECT_EQ(ReadFile("Work/keep.txt"), "K");  // a failed move leaves the target alone
    EXPECT_EQ(NameOf(ghost.get()), "ghost.txt");
}

TEST_F(FileTest, CopyPathToMovesTheOtherFileOntoThisOne) {
    WriteFile("old.txt", "old");
    WriteFile("new.tmp", "new");
    OPtr<MFile> target = NewMFile(At("old.txt"), nullptr);
    OPtr<MFile> fresh = NewMFile(At("new.tmp"), nullptr);
    // The receiver is the destination: the argument's file ends up under the receiver's path. The
    // argument then follows its file, which is why SamePath holds below although new.tmp no longer
    // exists.
    target->CopyPathTo(fresh.get());
    EXPECT_EQ(ReadFile("old.txt"), "new");
    EXPECT_FALSE(stdfs::exists(root_ / "new.tmp"));
    EXPECT_TRUE(target->SamePath(fresh.get()));
    EXPECT_FALSE(target->SamePath(nullptr));
    OPtr<MFile> upper = NewMFile(At("OLD.TXT"), nullptr);
    EXPECT_FALSE(target->SamePath(upper.get()));  // file names are case-sensitive here
}

// Resolving links in a path would settle link.txt and sub/../real.txt but not sub/hard.txt. A hard
// link is a second name of equal rank for the same file, so the comparison has to rest on the
// file's identity.
TEST_F(FileTest, SamePathComparesTheFileOnTheDiskNotItsName) {
    WriteFile("real.txt", "x");
    stdfs::create_directories(root_ / "sub");
    stdfs::create_symlink(root_ / "real.txt", root_ / "link.txt");
    stdfs::create_hard_link(root_ / "real.txt", root_ / "sub" / "hard.txt");
    OPtr<MFile> real = NewMFile(At("real.txt"), nullptr);
    struct Case {
        std::string path;
        bool same;
    };
    const Case cases[] = {
        {At("link.txt"), true},
        {At("sub/hard.txt"), true},
        {At("sub/../real.txt"), true},
        {At("REAL.TXT"), false},
        {At("sub"), false},
    };
    for (const Case& c : cases) {
        OPtr<MFile> other = NewMFile(c.path, nullptr);
        // Asked in both directions, since the answer must not depend on which object is the
        // receiver, even when the other one is a folder or absent.
        EXPECT_EQ(real->SamePath(other.get()), c.same) << c.path;
        EXPECT_EQ(other->SamePath(real.get()), c.same) << c.path;
    }
    // Files that do not exist yet compare by their paths.
    OPtr<MFile> ghost = NewMFile(At("ghost.txt"), nullptr);
    // With nothing on the disk to identify, two separate objects with equal paths count as the
    // same, and two absent files with different paths do not become equal by both being absent.
    OPtr<MFile> ghostAgain = NewMFile(At("ghost.txt"), nullptr);
    OPtr<MFile> otherGhost = NewMFile(At("other.txt"), nullptr);
    EXPECT_TRUE(ghost->SamePath(ghostAgain.get()));
    EXPECT_FALSE(ghost->SamePath(otherGhost.get()));
}

// --- MFileStream

class FileStreamTest : public FileTest {
protected:
    // Static because the observer is a plain function without a data pointer. The list is
    // therefore shared by the tests of this process and must be cleared before it is used.
    static std::vector<size_t> pieces;
    static void Observe(size_t size) { pieces.push_back(size); }
    // Takes the observer out even if a fatal assertion ended the test early. Otherwise the writes
    // of later tests would still be recorded.
    void TearDown() override {
        filesys::testing::SetWriteObserver(nullptr);
        FileTest::TearDown();
    }
};
std::vector<size_t> FileStreamTest::pieces;

TEST_F(FileStreamTest, WritesInPiecesOf65535AndMatchesTheExpectedFile) {
    const std::vector<uint8_t> data = Pattern(200000, 17);
    {
        // The reference copy comes from the standard library. Its stream is a temporary and is
        // closed before the tested stream starts.
        std::ofstream(root_ / "expected.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    OPtr<MFile> file = NewMFile(At("written.bin"), nullptr);
    OPtr<MFileStream> stream = NewFileStream(file.get());
    EXPECT_EQ(stream->GetFile(), file.get());
    stream->Open(kStreamWrite);
    EXPECT_TRUE(stream->IsOpen());
    // Emptied just before the observer goes in, and the observer comes out right after the call,
    // so the list holds the pieces of this one Write.
    pieces.clear();
    filesys::testing::SetWriteObserver(&FileStreamTest::Observe);
    // Passed by address: the number of bytes wanted goes in, the number transferred comes out.
    int32_t count = static_cast<int32_t>(data.size());
    stream->Write(&count, data.data());
    filesys::testing::SetWriteObserver(nullptr);
    EXPECT_EQ(count, 200000);
    // 3 * 65535 is 196605, which leaves 3395 of the 200000 bytes for the last piece.
    EXPECT_EQ(pieces, (std::vector<size_t>{65535, 65535, 65535, 3395}));
    EXPECT_EQ(stream->GetPosition(), 200000);
    EXPECT_EQ(stream->GetSize(), 200000);
    stream->Close();
    EXPECT_FALSE(stream->IsOpen());
    // cmp -s prints nothing and exits with 0 for identical files. The quotes keep a temporary path
    // with spaces together as one argument.
    const std::string command = "cmp -s '" + At("expected.bin") + "' '" + At("written.bin") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(FileStreamTest, ReadsSeeksAndReportsTheEnd) {
    WriteFile("in.bin", "0123456789");
    OPtr<MFile> file = NewMFile(At("in.bin"), nullptr);
    OPtr<MFileStream> stream = NewFileStream(file.get());
    EXPECT_EQ(stream->GetSize(), 10);  // the file's own size before opening
    EXPECT_EQ(stream->GetPosition(), 0);
    stream->Open(kStreamRead);
    char buffer[16] = {};
    int32_t count = 4;
    EXPECT_FALSE(stream->Read(&count, buffer));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_FALSE(stream->Seek(8));
    // Two bytes remain after position 8. A short read is no end yet: it returns false with the
    // count lowered from 16 to 2, and the read after it returns true with 0.
    count = 16;
    EXPECT_FALSE(stream->Read(&count, buffer));
    EXPECT_EQ(count, 2);
    count = 16;
    EXPECT_TRUE(stream->Read(&count, buffer));  // at the end: true with nothing
    EXPECT_EQ(count, 0);
    count = 0;
    EXPECT_TRUE(stream->Read(&count, buffer));  // nothing asked
    EXPECT_TRUE(stream->AtEnd());
    int32_t value = 0;
    // ReadLongs has no count to lower, so running out of data raises here where Read would return
    // true.
    EXPECT_EQ(CodeOf([&] { stream->ReadLongs(1, &value); }), err::kReadPastEnd);
    // The result of Seek tells whether the new position is the end: 8 of 10 gave false above, 10
    // gives true.
    EXPECT_TRUE(stream->Seek(10));
    EXPECT_EQ(CodeOf([&] { stream->Seek(-1); }), err::kFileFailed);
    int32_t one = 1;
    EXPECT_EQ(CodeOf([&] { stream->Write(&one, "x"); }), err::kWriteFailed);  // opened for reading
    stream->Close();
    stream->Close();  // closing twice does nothing more
    count = 1;
    EXPECT_EQ(CodeOf([&] { stream->Read(&count, buffer); }), err::kFileFailed);
}

TEST_F(FileStreamTest, ReadWriteModeUpdatesInPlace) {
    WriteFile("rw.bin", "abcdef");
    OPtr<MFile> file = NewMFile(At("rw.bin"), nullptr);
    OPtr<MFileStream> stream = NewFileStream(file.get());
    stream->Open(kStreamReadWrite);
    // Opening for reading and writing keeps the content. The two bytes written at offset 2 replace
    // c and d and leave the rest alone.
    stream->Seek(2);
    int32_t count = 2;
    stream->Write(&count, "XY");
    stream->Close();
    EXPECT_EQ(ReadFile("rw.bin"), "abXYef");

    OPtr<MFile> missing = NewMFile(At("nothing.bin"), nullptr);
    OPtr<MFileStream> none = NewFileStream(missing.get());
    // This mode does not create a missing file, and the failed open leaves the stream closed.
    EXPECT_EQ(CodeOf([&] { none->Open(kStreamReadWrite); }), err::kFileFailed);
    EXPECT_FALSE(none->IsOpen());
}

TEST_F(FileStreamTest, ByClassIdAndDestroyedWhileOpen) {
    OPtr<Object> obj = NewObjectByClassId(classid::kMFileStream);
    EXPECT_TRUE(obj->IsKindOf(classid::kMStream));
    WriteFile("open.bin", "x");
    OPtr<MFile> file = NewMFile(At("open.bin"), nullptr);
    // Counts this process's open descriptors through the Linux proc file system. The iterator
    // holds one itself while it counts, but it does so in each measurement, so the comparisons are
    // not disturbed.
    const auto openDescriptors = [] {
        return std::distance(stdfs::directory_iterator("/proc/self/fd"), stdfs::directory_iterator());
    };
    const auto before = openDescriptors();
    // Held by a raw pointer with a single Retain, so that the Release below is the last one and
    // the stream's destruction falls between two measurements.
    MFileStream* stream = NewFileStream(file.get());
    stream->Retain();
    stream->Open(kStreamRead);
    EXPECT_EQ(openDescriptors(), before + 1);
    stream->Release();  // closes the handle it still held
    EXPECT_EQ(openDescriptors(), before);
    // The one reference left is that of the OPtr here, so nothing remains from the destroyed
    // stream.
    EXPECT_EQ(file->GetRefCount(), 1);
}

// --- MDirectory

TEST_F(FileTest, GoUpAndMakeCurrent) {
    stdfs::create_directories(root_ / "Work/Sub");
    OPtr<MDirectory> dir = NewMDirectory(nullptr, At("Work/Sub"));
    // GoUp changes two things together: the path in the object and the current directory of the
    // process.
    EXPECT_TRUE(dir->GoUp());
    EXPECT_EQ(dir->Path(), At("Work"));
    EXPECT_EQ(stdfs::current_path(), root_ / "Work");

    OPtr<MDirectory> root = NewMDirectory(nullptr, "/");
    // There is no way up from the root, from a bare name without a separator, or from a folder
    // that is missing. These calls return false, and the paths looked at afterwards are unchanged.
    EXPECT_FALSE(root->GoUp());
    EXPECT_EQ(root->Path(), "/");
    OPtr<MDirectory> top = NewMDirectory(nullptr, "/tmp");
    EXPECT_TRUE(top->GoUp());
    EXPECT_EQ(top->Path(), "/");
    OPtr<MDirectory> bare = NewMDirectory(nullptr, "Work");
    EXPECT_FALSE(bare->GoUp());
    OPtr<MDirectory> gone = NewMDirectory(nullptr, At("gone/deeper"));
    EXPECT_FALSE(gone->GoUp());
    EXPECT_EQ(gone->Path(), At("gone/deeper"));

    // A trailing separator in the path does not get in the way of making it current.
    OPtr<MDirectory> slash = NewMDirectory(nullptr, At("Work") + "/");
    slash->MakeCurrent();
    EXPECT_EQ(stdfs::current_path(), root_ / "Work");
    root->MakeCurrent();
    EXPECT_EQ(stdfs::current_path(), "/");
    // The code raised is the system's own error number here, not kFileFailed as in the file class.
    EXPECT_EQ(CodeOf([&] { gone->MakeCurrent(); }), ENOENT);
}

TEST_F(FileTest, ChangeToSubdirectoriesAndContainedFiles) {
    stdfs::create_directories(root_ / "Work/Sub");
    WriteFile("Work/file.txt", "f");
    stdfs::current_path(root_);
    OPtr<MDirectory> dir = NewMDirectory(nullptr, At("Work"));
    EXPECT_TRUE(dir->HasSubdirectory("Sub"));
    EXPECT_EQ(stdfs::current_path(), root_);  // restored
    EXPECT_FALSE(dir->HasSubdirectory("file.txt"));
    EXPECT_FALSE(dir->HasSubdirectory("None"));
    // Unlike HasSubdirectory, which puts the current directory back, ContainsFile leaves this
    // folder current. A caller that needs the old one has to save it first.
    EXPECT_TRUE(dir->ContainsFile("file.txt"));
    EXPECT_EQ(stdfs::current_path(), root_ / "Work");
    // The two questions tell kinds apart: the file was no subdirectory above, and the folder is no
    // file here.
    EXPECT_FALSE(dir->ContainsFile("Sub"));
    EXPECT_FALSE(dir->ContainsFile("none.txt"));
    // A failed change leaves the object's path as it was. A successful one moves the path and the
    // current directory together.
    EXPECT_FALSE(dir->ChangeTo("None"));
    EXPECT_EQ(dir->Path(), At("Work"));
    EXPECT_TRUE(dir->ChangeTo("Sub"));
    EXPECT_EQ(dir->Path(), At("Work/Sub"));
    EXPECT_EQ(stdfs::current_path(), root_ / "Work/Sub");
    OPtr<MDirectory> gone = NewMDirectory(nullptr, At("gone"));
    EXPECT_FALSE(gone->ContainsFile("x"));
}

// The callback for ForEach. userData must point to a vector of strings; the name is copied into
// it, so nothing depends on how long the pointer stays valid.
void CollectName(MDirectory*, const char* name, int32_t reserved, void* userData) {
    EXPECT_EQ(reserved, 0);
    static_cast<std::vector<std::string>*>(userData)->push_back(name);
}

TEST_F(FileTest, ForEachListsEveryEntryWithDotAndDotDot) {
    stdfs::create_directories(root_ / "Work/Sub");
    WriteFile("Work/a.txt", "a");
    WriteFile("Work/b.txt", "b");
    OPtr<MDirectory> dir = NewMDirectory(nullptr, At("Work"));
    std::vector<std::string> names;
    dir->ForEach(&CollectName, &names);
    // The file system gives entries in no fixed order. Sorted by byte value the dots come first,
    // then the capital S, then the small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "Sub", "a.txt", "b.txt"}));
    names.clear();
    OPtr<MDirectory> gone = NewMDirectory(nullptr, At("gone"));
    // A missing folder is treated as one without entries: no callback and no exception.
    gone->ForEach(&CollectName, &names);
    EXPECT_TRUE(names.empty());
}

TEST_F(FileTest, RemoveRaisesTheSystemsErrorNumber) {
    stdfs::create_directories(root_ / "Full/Inner");
    stdfs::create_directories(root_ / "Empty");
    OPtr<MDirectory> full = NewMDirectory(nullptr, At("Full"));
    OPtr<MDirectory> empty = NewMDirectory(nullptr, At("Empty"));
    OPtr<MDirectory> gone = NewMDirectory(nullptr, At("gone"));
    // The error number lets a caller tell a folder that still has content from one that does not
    // exist.
    EXPECT_EQ(CodeOf([&] { full->Remove(); }), ENOTEMPTY);
    EXPECT_EQ(CodeOf([&] { gone->Remove(); }), ENOENT);
    empty->Remove();
    EXPECT_FALSE(stdfs::exists(root_ / "Empty"));
}

TEST_F(FileTest, DirectoriesFromParentsAndCopies) {
    stdfs::current_path(root_);
    OPtr<MDirectory> parent = NewMDirectory(nullptr, At("Work"));
    OPtr<MDirectory> child = NewMDirectory(parent.get(), "Sub");
    // These objects only hold paths: Work is not created in this test and joining still succeeds.
    // An absolute second part, as below, ignores the parent.
    EXPECT_EQ(child->Path(), At("Work/Sub"));
    OPtr<MDirectory> absolute = NewMDirectory(parent.get(), "/etc");
    EXPECT_EQ(absolute->Path(), "/etc");
    OPtr<MDirectory> root = NewMDirectory(nullptr, "/");
    OPtr<MDirectory> underRoot = NewMDirectory(root.get(), "usr");
    EXPECT_EQ(underRoot->Path(), "/usr");
    // With an argument this copies that directory's path; with null it takes the current directory
    // of the process.
    OPtr<MDirectory> copy = NewCurrentMDirectory(child.get());
    EXPECT_EQ(copy->Path(), At("Work/Sub"));
    OPtr<MDirectory> current = NewCurrentMDirectory(nullptr);
    EXPECT_EQ(current->Path(), root_.string());
    std::string out;
    current->CopyPath(out);
    EXPECT_EQ(out, root_.string());
    current->SetPath("/var");
    current->GetPath(out);
    EXPECT_EQ(out, "/var");
    // A refused path must leave the previous one in place, as the next line shows.
    EXPECT_EQ(CodeOf([&] { current->SetPath(std::string(kMaxPathLength + 1, 'p')); }), err::kFileFailed);
    EXPECT_EQ(current->Path(), "/var");
}

}  // namespace
}  // namespace iw
