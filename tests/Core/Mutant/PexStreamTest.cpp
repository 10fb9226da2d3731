// The host's streams as components see them: IPexStream over host file
// streams, the bytes checked on disk; its open rules, the refusals of a
// stream that is not open or may not be positioned, and the lifetime of the
// wrapped stream.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/PexStreamClass.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MutantFileStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageLibraries.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

class PexStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        root = fs::temp_directory_path() / ("iw_pexstream_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        CachePath() = (root / "cache").native();
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return CachePath(); };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        ASSERT_NE(GetModletSession(), nullptr);
    }
    void TearDown() override {
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        FreeLanguageLibraries();
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
    static std::string& CachePath() {
        static std::string path;
        return path;
    }
    // A host stream over a file of the text (no file for null).
    OPtr<MFileStream> FileStream(const char* name, const char* text) {
        const fs::path path = root / name;
        if (text)
            std::ofstream(path, std::ios::binary) << text;
        OPtr<MFile> file = NewMFile(path.native(), nullptr);
        return OPtr<MFileStream>(OpenStreamForFile(file.get()));
    }
    std::string OnDisk(const char* name) {
        std::ifstream in(root / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
};

using V = ::IPexStreamVtbl;

TEST_F(PexStreamTest, ReadPeekAndPositionOverAFile) {
    OPtr<MFileStream> host = FileStream("in.bin", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");  // 40 bytes
    ::IPexStream* s = nullptr;
    ASSERT_EQ(WrapMStream(host.get(), &s), 0);
    const V& v = *s->vtbl;
    EXPECT_EQ(host->GetRefCount(), 2) << "the instance holds the stream";
    EXPECT_EQ(v.PexStreamOpen(s, 0, 0), 0);
    EXPECT_EQ(v.PexStreamOpen(s, 0, 0), PEX_E_ALREADYOPEN);

    // Access kind 0 reads on but is never positioned.
    char buffer[128] = {};
    int32_t got = -1, at = -1;
    EXPECT_EQ(v.PexStreamRead(s, buffer, 5, &got), 0);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(v.PexStreamPeek(s, buffer, 10, &got), 0);
    EXPECT_EQ(std::string(buffer, size_t(got)), "FGHIJKLMNO");
    EXPECT_EQ(v.PexStreamGetPos(s, &at), 0);
    EXPECT_EQ(at, 5) << "peeked bytes stay unread";
    EXPECT_EQ(v.PexStreamSetPos(s, 0), PEX_E_POSITION);
    EXPECT_EQ(v.PexStreamGetEnd(s, &at), PEX_E_POSITION);
    int32_t mode = -1, access = -1;
    EXPECT_EQ(v.PexStreamGetModes(s, &mode, &access), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(access, 0);
    EXPECT_EQ(v.PexStreamClose(s), 0);
    EXPECT_FALSE(host->IsOpen());

    // Reopened with positioning: 100 asked with 40 left gives 40 and the end.
    EXPECT_EQ(v.PexStreamOpen(s, 0, 2), 0);
    EXPECT_EQ(v.PexStreamGetEnd(s, &at), 0);
    EXPECT_EQ(at, 40);
    EXPECT_EQ(v.PexStreamRead(s, buffer, 100, &got), PEX_E_EOF);
    EXPECT_EQ(got, 40);
    EXPECT_EQ(v.PexStreamSetPos(s, 38), 0);
    EXPECT_EQ(v.PexStreamPeek(s, buffer, 5, &got), PEX_E_EOF);
    EXPECT_EQ(std::string(buffer, size_t(got)), "mn");
    EXPECT_EQ(v.PexStreamRead(s, buffer, 2, nullptr), 0) << "exactly the rest is no end";
    EXPECT_EQ(v.PexStreamRead(s, buffer, 0, &got), 0);
    EXPECT_EQ(v.PexStreamClose(s), 0);

    v.Release(s);
    EXPECT_EQ(host->GetRefCount(), 1) << "the last release gives the stream back";
}

// The interface's modes in the host's numbering: write makes the file anew,
// read-and-write keeps it and writes over it where the position is.
TEST_F(PexStreamTest, WriteModesReachTheFile) {
    struct Case {
        int32_t mode;
        const char* before;
        const char* after;
    } const cases[] = {{2, "old contents", "new"}, {2, nullptr, "new"}, {1, "0123456789", "new3456789"}};
    for (const Case& c : cases) {
        OPtr<MFileStream> host = FileStream("out.bin", c.before);
        ::IPexStream* s = nullptr;
        ASSERT_EQ(WrapMStream(host.get(), &s), 0);
        EXPECT_EQ(s->vtbl->PexStreamOpen(s, c.mode, 1), 0) << c.mode;
        int32_t written = -1;
        EXPECT_EQ(s->vtbl->PexStreamWrite(s, "new", 3, &written), 0);
        EXPECT_EQ(written, 3);
        EXPECT_EQ(s->vtbl->PexStreamFlush(s), 0);
        EXPECT_EQ(s->vtbl->PexStreamClose(s), 0);
        EXPECT_EQ(OnDisk("out.bin"), c.after) << c.mode << " " << (c.before ? c.before : "(none)");
        s->vtbl->Release(s);
        fs::remove(root / "out.bin");
    }
}

TEST_F(PexStreamTest, RefusalsOfTheOpenAndOfAStreamNotOpen) {
    OPtr<MFileStream> host = FileStream("in.bin", "abc");
    ::IPexStream* s = nullptr;
    ASSERT_EQ(WrapMStream(host.get(), &s), 0);
    const V& v = *s->vtbl;
    char b[4];
    int32_t n = 0, m = 0;
    const std::function<PexResult()> closed[] = {
        [&] { return v.PexStreamClose(s); },
        [&] { return v.PexStreamRead(s, b, 1, &n); },
        [&] { return v.PexStreamPeek(s, b, 1, &n); },
        [&] { return v.PexStreamWrite(s, b, 1, &n); },
        [&] { return v.PexStreamGetPos(s, &n); },
        [&] { return v.PexStreamSetPos(s, 0); },
        [&] { return v.PexStreamGetEnd(s, &n); },
        [&] { return v.PexStreamFlush(s); },
        [&] { return v.PexStreamGetModes(s, &n, &m); },
    };
    for (size_t i = 0; i < std::size(closed); ++i)
        EXPECT_EQ(closed[i](), PEX_E_NOTOPEN) << "slot " << i + 4;
    EXPECT_EQ(v.PexStreamOpen(s, 3, 0), PEX_E_ACCESS);
    EXPECT_EQ(v.PexStreamOpen(s, -1, 0), PEX_E_ACCESS);
    EXPECT_EQ(v.PexStreamOpen(s, 0, 3), PEX_E_POSITION);
    EXPECT_FALSE(host->IsOpen()) << "a refused open leaves the stream alone";
    v.Release(s);

    // A host failure answers its own code and leaves the interface closed.
    OPtr<MFileStream> missing = FileStream("missing.bin", nullptr);
    ASSERT_EQ(WrapMStream(missing.get(), &s), 0);
    const PexResult r = s->vtbl->PexStreamOpen(s, 0, 1);
    EXPECT_EQ(r, err::kFileFailed) << "the host's own error";
    EXPECT_EQ(s->vtbl->PexStreamGetPos(s, &n), PEX_E_NOTOPEN);
    s->vtbl->Release(s);

    // An instance made without a host stream has nothing to open.
    void* bare = nullptr;
    ASSERT_EQ(PexCreateInstance(GetModletSession(), &PexCLSID_MStream, &PexIID_IPexStream, &bare), 0);
    auto* empty = static_cast<::IPexStream*>(bare);
    EXPECT_EQ(empty->vtbl->PexStreamOpen(empty, 0, 0), PEX_E_WRONGSTATE);
    empty->vtbl->Release(empty);

    EXPECT_EQ(WrapMStream(nullptr, &s), PEX_E_MISSING);
    EXPECT_EQ(s, nullptr);
}

// A stream the host opened itself: open with access kind 1, so it can be
// positioned; closing through the interface does not end the instance.
TEST_F(PexStreamTest, AWrappedOpenStreamIsPositionable) {
    OPtr<MFileStream> host = FileStream("in.bin", "0123456789");
    host->Open(kStreamRead);
    ::IPexStream* s = nullptr;
    ASSERT_EQ(WrapOpenMStream(host.get(), 0, &s), 0);
    int32_t mode = -1, access = -1, got = 0;
    EXPECT_EQ(s->vtbl->PexStreamGetModes(s, &mode, &access), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(access, 1);
    EXPECT_EQ(s->vtbl->PexStreamOpen(s, 0, 1), PEX_E_ALREADYOPEN);
    EXPECT_EQ(s->vtbl->PexStreamSetPos(s, 7), 0);
    char b[8] = {};
    EXPECT_EQ(s->vtbl->PexStreamRead(s, b, 3, &got), 0);
    EXPECT_EQ(std::string(b, 3), "789");
    EXPECT_EQ(s->vtbl->PexStreamClose(s), 0);
    EXPECT_FALSE(host->IsOpen());
    EXPECT_EQ(host->GetRefCount(), 2) << "closing keeps the stream";
    s->vtbl->Release(s);
    EXPECT_EQ(host->GetRefCount(), 1);
}

}  // namespace
}  // namespace iw
