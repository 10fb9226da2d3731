/*
 * Checks how a file descriptor keeps its list of users, what a clone shares with it or copies, and
 * how two descriptors are ordered by path and file reference. A round trip through a container
 * then shows which parts are stored and which are lost. The last test looks at the lists of an
 * instance holder that has been given nothing it sorts.
 */
#include "Core/Props/FileDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core/Object/Filer.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "tests/Core/Object/ContainerTestSupport.h"

namespace iw {
namespace {

using testing::MemoryTestStream;

class FileDescriptorTest : public testing::FreshRuntimeTest {};

// The bytes are stored without a closing zero, so the handle's size is the text's length and "ref"
// compares as a true prefix of "ref1".
Handle HandleOfText(const char* text) {
    Handle h = HandleNew(std::strlen(text), false);
    std::memcpy(HandleDeref(h), text, std::strlen(text));
    return h;
}

TEST_F(FileDescriptorTest, UsersCopiesAndComparison) {
    OPtr<FileDescriptor> d = NewFileDescriptor();
    EXPECT_EQ(d->GetUsers()->GetElemClass(), classid::kImport);
    OPtr<MString> a = NewMString("a");
    OPtr<MString> b = NewMString("b");
    EXPECT_EQ(d->UpdateUser(a.get(), true), 0);
    EXPECT_EQ(d->UpdateUser(b.get(), true), 1);
    // Adding a user again returns its present index and makes no second entry. Removing returns
    // the index it had, or -1 when it is not on the list.
    EXPECT_EQ(d->UpdateUser(a.get(), true), 0);
    EXPECT_EQ(d->GetUsers()->Count(), 2);
    EXPECT_EQ(d->UpdateUser(a.get(), false), 0);
    EXPECT_EQ(d->UpdateUser(a.get(), false), -1);
    d->SetPath(NewUString("/art/logo.tif"));
    d->SetFileRef(HandleOfText("ref1"));
    OPtr<MFile> file = NewMFile("logo.tif", nullptr);
    d->SetFile(file.get());
    d->SetFileType(0x54494646);
    OPtr<FileDescriptor> copy = static_cast<FileDescriptor*>(d->Clone());
    EXPECT_EQ(copy->GetPath(), d->GetPath());
    EXPECT_EQ(copy->GetFile(), file.get());
    // The path and the open file are shared with the clone, but the reference is a handle of its
    // own. The users are not taken over, so the copy starts with none.
    EXPECT_NE(copy->GetFileRef(), d->GetFileRef());
    EXPECT_EQ(copy->GetUsers()->Count(), 0);
    EXPECT_EQ(copy->GetFileType(), 0x54494646u);
    // Equal although the handles and the user lists differ: references are compared by their
    // bytes, and users do not count.
    EXPECT_EQ(d->Compare(copy.get()), 0);
    copy->SetFileRef(HandleOfText("ref2"));
    // The paths are equal, so the references decide, and "ref1" sorts before "ref2".
    EXPECT_EQ(d->Compare(copy.get()), -1);
    copy->SetFileRef(HandleOfText("ref"));
    EXPECT_EQ(d->Compare(copy.get()), 1);  // the longer reference sorts after
    // Different paths decide first ("/art/logo.tif" is the longer one).
    copy->SetPath(NewUString("/art/a.tif"));
    EXPECT_EQ(d->Compare(copy.get()), 1);
}

TEST_F(FileDescriptorTest, RoundTripWithoutTheOpenFile) {
    OPtr<FileDescriptor> d = NewFileDescriptor();
    d->SetPath(NewUString("/art/logo.tif"));
    d->SetFileRef(HandleOfText("opaque"));
    d->SetFileType(0x50494354);
    OPtr<MFile> file = NewMFile("logo.tif", nullptr);
    d->SetFile(file.get());
    OPtr<MList> root = NewMList();
    root->Append(d.get());
    for (int i = 0; i < 7; ++i)
        root->Append(NewMString("pad"));
    OPtr<Object> back = testing::ReadContainer("KVX5", testing::WriteContainer("KVX5", root.get()));
    auto* e = ObjectCast<FileDescriptor>(static_cast<MList*>(back.get())->At(0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetPath()->GetString(), "/art/logo.tif");
    EXPECT_EQ(e->GetFileType(), 0x50494354u);
    // Reading makes a new handle, so the contents are compared and not the handles.
    EXPECT_EQ(CompareHandleBytes(e->GetFileRef(), d->GetFileRef()), 0);
    // The open file and the users belong to the running session; after reading, the file is null
    // and the user list is empty but present.
    EXPECT_EQ(e->GetFile(), nullptr);
    EXPECT_EQ(e->GetUsers()->Count(), 0);
}

TEST_F(FileDescriptorTest, InstanceListsSortPlacedGraphicsAndTexts) {
    OPtr<InstanceListHolder> holder = NewInstanceListHolder();
    EXPECT_EQ(holder->GetList(classid::kImport), nullptr);
    OPtr<MString> other = NewMString("x");
    // Null and an object of an unrelated class are both ignored, and neither causes a list to be
    // made.
    holder->Register(nullptr);
    holder->Register(other.get());
    EXPECT_EQ(holder->GetList(classid::kImport), nullptr);
    EXPECT_EQ(holder->GetList(classid::kTextFormatter), nullptr);
    // Asking for a class the holder does not sort gives null, the same as a sorted class with no
    // entries yet.
    EXPECT_EQ(holder->GetList(42), nullptr);
}

}  // namespace
}  // namespace iw
