// The host stream over a component stream: the mode each host mode opens the
// component with, the end of data on a read, seeks, component errors raised
// with their codes, typed reads through the forwarded read, and the
// reference the stream holds. The component is a recording fake over bytes
// in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Mutant/VobStream.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

struct FakeStream {
    ::IPexStream base;
    std::vector<uint8_t> data;
    int32_t pos = 0;
    // Starts at 1 for the test's own reference. Release only counts down and never deletes, since
    // the fakes live on the stack.
    int32_t refs = 1;
    // -1 is none of the modes expected below (0, 1, 2), so a value still at -1 proves that Open
    // was not called.
    int32_t openMode = -1, openAccess = -1;
    int32_t closes = 0, flushes = 0;
    PexResult fail = 0;  // answered by every slot but the unknown ones while set

    static FakeStream* Of(::IPexStream* s) { return reinterpret_cast<FakeStream*>(s); }
    static PexResult Query(::IPexStream*, const PexGuid*, void** out) {
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    static uint32_t AddRef(::IPexStream* s) { return uint32_t(++Of(s)->refs); }
    static uint32_t Release(::IPexStream* s) { return uint32_t(--Of(s)->refs); }
    // The arguments are recorded before fail is answered, so even a refused open shows what was
    // asked.
    static PexResult Open(::IPexStream* s, int32_t mode, int32_t access) {
        Of(s)->openMode = mode;
        Of(s)->openAccess = access;
        return Of(s)->fail;
    }
    static PexResult Close(::IPexStream* s) {
        ++Of(s)->closes;
        return Of(s)->fail;
    }
    static PexResult Read(::IPexStream* s, void* buffer, int32_t count, int32_t* got) {
        FakeStream* f = Of(s);
        if (f->fail)
            return f->fail;
        // A request is cut to the bytes left: at position 7 of 10, asking for 16 copies 3.
        const int32_t n = std::min<int32_t>(count, int32_t(f->data.size()) - f->pos);
        std::memcpy(buffer, f->data.data() + f->pos, size_t(n));
        f->pos += n;
        *got = n;
        // Only a read that got less than it asked for reports the end. Asking for 6 at position 4
        // of 10 gets all 6 and answers 0, although no byte is left.
        return n < count ? PEX_E_EOF : 0;
    }
    static PexResult Peek(::IPexStream*, void*, int32_t, int32_t*) { return PEX_E_MISSING; }
    static PexResult Write(::IPexStream* s, const void* buffer, int32_t count, int32_t* written) {
        FakeStream* f = Of(s);
        if (f->fail)
            return f->fail;
        const auto* b = static_cast<const uint8_t*>(buffer);
        // The buffer grows only when the write reaches beyond its end; otherwise existing bytes
        // are overwritten in place.
        if (size_t(f->pos) + size_t(count) > f->data.size())
            f->data.resize(size_t(f->pos) + size_t(count));
        std::copy(b, b + count, f->data.begin() + f->pos);
        f->pos += count;
        *written = count;
        return 0;
    }
    static PexResult GetPos(::IPexStream* s, int32_t* p) {
        *p = Of(s)->pos;
        return Of(s)->fail;
    }
    // Takes a position without comparing it with the size of the data, which lets the seek test go
    // to 1000 in a stream of 10 bytes. While fail is set the position stays as it was.
    static PexResult SetPos(::IPexStream* s, int32_t p) {
        if (Of(s)->fail)
            return Of(s)->fail;
        Of(s)->pos = p;
        return 0;
    }
    static PexResult GetEnd(::IPexStream* s, int32_t* n) {
        *n = int32_t(Of(s)->data.size());
        return Of(s)->fail;
    }
    static PexResult Flush(::IPexStream* s) {
        ++Of(s)->flushes;
        return Of(s)->fail;
    }
    static PexResult GetModes(::IPexStream*, int32_t*, int32_t*) { return PEX_E_MISSING; }

    // The entries are positional and must follow the slot order of IPexStreamVtbl. Peek and
    // GetModes answer PEX_E_MISSING whatever fail holds.
    static constexpr ::IPexStreamVtbl kTable = {Query, AddRef, Release, Open,   Close,  Read,    Peek,
                                                Write, GetPos, SetPos,  GetEnd, Flush,  GetModes};
    FakeStream() { base.vtbl = &kTable; }
    ::IPexStream* iface() { return &base; }
};

// The runtime is global, so it is reset on both sides of each test to keep one test's state out of
// the next.
class VobStreamTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// Runs body and returns the code of the ExceptionRec it raised, or 0 when it returned normally.
// Exceptions of other types pass through and fail the test. Each caught record must also carry
// context 0.
int32_t CodeOf(auto&& body) {
    try {
        body();
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.context(), 0);
        return e.code();
    }
    return 0;
}

TEST_F(VobStreamTest, HostModesOpenTheComponentWithTheInverseModes) {
    struct Case {
        int16_t hostMode;
        int32_t componentMode;
    } cases[] = {{kStreamRead, 0}, {kStreamWrite, 2}, {kStreamReadWrite, 1}};
    for (const Case& c : cases) {
        // A new fake for each case starts again at openMode -1, so a mode left by the previous
        // case cannot satisfy the check.
        FakeStream fake;
        OPtr<VobStream> s = NewVobStream(fake.iface());
        s->Open(c.hostMode);
        EXPECT_EQ(fake.openMode, c.componentMode) << "host mode " << c.hostMode;
        EXPECT_EQ(fake.openAccess, 1) << "host mode " << c.hostMode;
    }
    // A mode outside the known three has to be refused by the host stream itself: it raises -1 and
    // the component sees no call.
    for (int16_t bad : {int16_t(-1), int16_t(3), int16_t(100)}) {
        FakeStream fake;
        OPtr<VobStream> s = NewVobStream(fake.iface());
        EXPECT_EQ(CodeOf([&] { s->Open(bad); }), -1) << "mode " << bad;
        EXPECT_EQ(fake.openMode, -1) << "no call for mode " << bad;
    }
}

TEST_F(VobStreamTest, ReadAnswersTrueOnlyWhenTheEndCameAndSeekNeverDoes) {
    FakeStream fake;
    fake.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    OPtr<VobStream> s = NewVobStream(fake.iface());
    s->Open(kStreamRead);
    uint8_t buf[16] = {};
    // n goes in as the bytes wanted and comes back as the bytes read, so it is set again before
    // each read.
    int32_t n = 4;
    EXPECT_FALSE(s->Read(&n, buf));
    EXPECT_EQ(n, 4);
    n = 6;
    EXPECT_FALSE(s->Read(&n, buf)) << "ending exactly at the last byte is not the end yet";
    EXPECT_EQ(n, 6);
    EXPECT_EQ(buf[5], 10);
    // From position 7 three bytes remain, so the read of 16 answers true with n at 3, and the
    // first byte is data[7], which is 8.
    EXPECT_FALSE(s->Seek(7));
    n = 16;
    EXPECT_TRUE(s->Read(&n, buf));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(buf[0], 8);
    // Covers the start, the middle, the exact end and positions beyond it. The last one, 1000, is
    // what GetPosition must report below, while the size stays 10.
    for (int32_t at : {0, 5, 10, 11, 1000})
        EXPECT_FALSE(s->Seek(at)) << at;
    EXPECT_EQ(s->GetSize(), 10);
    EXPECT_EQ(s->GetPosition(), 1000);
    // The typed reads go through the forwarded read: an early end is -201.
    s->Seek(8);
    // Position 8 leaves two bytes, but one int32 needs four.
    int32_t items[2] = {};
    EXPECT_EQ(CodeOf([&] { s->ReadInt32s(1, items); }), err::kReadPastEnd);
}

TEST_F(VobStreamTest, WritesForwardAndTypedWritesArriveInOrder) {
    FakeStream fake;
    OPtr<VobStream> s = NewVobStream(fake.iface());
    s->Open(kStreamWrite);
    s->WriteCString("GIF");
    const int16_t shorts[2] = {0x0102, 0x0304};
    s->WriteShorts(2, shorts);
    s->Flush();
    s->Close();
    // Four bytes for the string with its terminating zero, then two shorts of two bytes each.
    ASSERT_EQ(fake.data.size(), 8u);
    EXPECT_EQ(std::memcmp(fake.data.data(), "GIF\0", 4), 0);
    // Copied out as native shorts, so the check on back[1] holds only if the values were stored in
    // the machine's own byte order.
    int16_t back[2];
    std::memcpy(back, fake.data.data() + 4, 4);
    EXPECT_EQ(back[1], 0x0304);
    EXPECT_EQ(fake.flushes, 1);
    EXPECT_EQ(fake.closes, 1);
}

TEST_F(VobStreamTest, ComponentErrorsRaiseTheirCodes) {
    FakeStream fake;
    fake.data = {1, 2, 3};
    OPtr<VobStream> s = NewVobStream(fake.iface());
    // The bare -43 stands beside the named codes to show that a number is passed on unchanged.
    const PexResult codes[] = {PEX_E_NOTOPEN, PEX_E_IO, PEX_E_POSITION, -43};
    for (PexResult code : codes) {
        // Set before the first call, so Open fails too and every later call runs on a stream that
        // was never opened successfully.
        fake.fail = code;
        uint8_t buf[4];
        int32_t n = 2;
        EXPECT_EQ(CodeOf([&] { s->Open(kStreamRead); }), code);
        EXPECT_EQ(CodeOf([&] { s->Read(&n, buf); }), code);
        EXPECT_EQ(CodeOf([&] { s->Write(&n, buf); }), code);
        EXPECT_EQ(CodeOf([&] { s->Seek(1); }), code);
        EXPECT_EQ(CodeOf([&] { s->GetSize(); }), code);
        EXPECT_EQ(CodeOf([&] { s->GetPosition(); }), code);
        EXPECT_EQ(CodeOf([&] { s->Flush(); }), code);
        EXPECT_EQ(CodeOf([&] { s->Close(); }), code);
    }
}

TEST_F(VobStreamTest, HoldsOneReferenceAndTheDefaultObjectRefusesQuietly) {
    FakeStream fake;
    {
        OPtr<VobStream> s = NewVobStream(fake.iface());
        // One reference is the test's and one the stream's. The inner block ends the stream's
        // life, which must bring the count back to 1.
        EXPECT_EQ(fake.refs, 2);
        EXPECT_EQ(s->GetComponent(), fake.iface());
    }
    EXPECT_EQ(fake.refs, 1);

    // An object made from its class id alone has no component behind it, so reading must raise
    // PEX_E_WRONGSTATE.
    OPtr<Object> made = NewObjectByClassId(classid::kVobStream);
    ASSERT_TRUE(made);
    auto* empty = ObjectCast<VobStream>(made.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetComponent(), nullptr);
    int32_t n = 1;
    uint8_t b;
    EXPECT_EQ(CodeOf([&] { empty->Read(&n, &b); }), PEX_E_WRONGSTATE);
}

}  // namespace
}  // namespace iw
