// The generation-10 operations through the host's own table: IPTC datasets
// read and written in the Windows character set (checked against glibc's
// iconv tables of Mac Roman and code page 1252), brush strokes of
// elements, the Window menu item request and the movie test file name.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/Group.h"
#include "Core/Db/IPTCData.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/UString.h"
#include "symbols/Brush.h"
#include "support/ExternalTool.h"

namespace iw::mutant_test {
namespace {

// One byte through iconv from one character set to another; nothing when
// the character has no counterpart.
std::optional<uint8_t> Convert(const char* from, const char* to, uint8_t byte) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    char in[1] = {char(byte)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1) || op - out != 1)
        return std::nullopt;
    return uint8_t(out[0]);
}

class CallbackIptc : public CallbackHostFixture {
protected:
    void SetUp() override {
        CallbackHostFixture::SetUp();
        void* made = nullptr;
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw10Callback, &made), 0);
        iw10_ = static_cast<::IPexIw10Callback*>(made);
        ASSERT_NE(doc_->GetHeader(), nullptr);
    }
    void TearDown() override {
        if (iw10_)
            iw10_->vtbl->Release(iw10_);
        SetModletShellHooks({});
        CallbackHostFixture::TearDown();
    }
    IPTCData* Iptc() { return doc_->GetHeader()->GetIptcData(); }
    ::IPexIw10Callback* iw10_ = nullptr;
};

TEST_F(CallbackIptc, ReadingConvertsEveryMacRomanByteToWindows) {
    std::vector<uint8_t> stored(256);
    for (int i = 0; i < 256; ++i)
        stored[size_t(i)] = uint8_t(i);
    Iptc()->SetDataset(2, 120, 0, stored.data(), 256);
    std::vector<uint8_t> read(256, 0);
    int32_t length = 0;
    ASSERT_EQ(iw10_->vtbl->IWIIptcGetDataset(iw10_, 2, 120, 0, read.data(), 256, &length), 0);
    ASSERT_EQ(length, 256);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        if (b < 128) {
            EXPECT_EQ(read[size_t(b)], b);
            continue;
        }
        // A character Windows has keeps its meaning; the others become 129.
        const auto want = Convert("MACINTOSH", "CP1252", uint8_t(b));
        EXPECT_EQ(read[size_t(b)], want ? *want : 129);
    }
    EXPECT_EQ(read[142], 233);  // e acute
    // The stored bytes are not changed by a read.
    EXPECT_EQ((*Iptc()->FindData(2, 120, 0))[142], 142);
}

TEST_F(CallbackIptc, WritingConvertsTheCallersBufferToMacRoman) {
    std::vector<uint8_t> text(256);
    for (int i = 0; i < 256; ++i)
        text[size_t(i)] = uint8_t(i);
    doc_->SetModified(false);
    ASSERT_EQ(iw10_->vtbl->IWIIptcSetDataset(iw10_, 2, 25, 1, text.data(), 256), 0);
    const std::vector<uint8_t>* stored = Iptc()->FindData(2, 25, 1);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->size(), 256u);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        uint8_t want = uint8_t(b);
        if (b >= 128) {
            const auto mac = Convert("CP1252", "MACINTOSH", uint8_t(b));
            want = mac ? *mac : 173;
            // The currency sign takes the euro's place, the soft hyphen
            // becomes a hyphen.
            if (b == 164)
                want = 219;
            if (b == 173)
                want = 45;
        }
        EXPECT_EQ((*stored)[size_t(b)], want);
        // The caller's own buffer holds the converted bytes.
        EXPECT_EQ(text[size_t(b)], want);
    }
    EXPECT_EQ((*stored)[128], 219);  // the euro sign
    EXPECT_TRUE(doc_->IsModified());
}

// A JPEG carrying the datasets as Photoshop resource 0x0404 in APP13, the
// datasets written from the IIM layout (0x1C, record, dataset, 16-bit
// big-endian length, bytes).
std::string JpegWithDatasets(const std::string& jpeg, const IPTCData& data) {
    std::string iim;
    for (const IPTCData::Entry& e : data.Entries()) {
        iim += char(0x1C);
        iim += char(e.key >> 24);
        iim += char((e.key >> 16) & 0xFF);
        iim += char(e.data.size() >> 8);
        iim += char(e.data.size() & 0xFF);
        iim.append(e.data.begin(), e.data.end());
    }
    std::string irb = std::string("8BIM\x04\x04\x00\x00", 8);
    const auto n = uint32_t(iim.size());
    irb += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    irb += iim;
    if (irb.size() % 2)
        irb.push_back('\0');
    const std::string body = std::string("Photoshop 3.0\0", 14) + irb;
    const auto length = uint16_t(body.size() + 2);
    return jpeg.substr(0, 2) + "\xff\xed" + char(length >> 8) + char(length & 0xFF) + body + jpeg.substr(2);
}

TEST_F(CallbackIptc, ExifToolReadsTheStoredTextAsMacRoman) {
    for (const char* tool : {"exiftool", "convert"})
        if (!test::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed";
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("iw-cbkiptc-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // "Cafe" with an e acute, a euro sign and a right single quote in the
    // Windows character set.
    char caption[] = "Caf\xe9 \x80" "5 \x92n";
    ASSERT_EQ(iw10_->vtbl->IWIIptcSetDataset(iw10_, 2, 120, 0, caption, int32_t(std::strlen(caption))), 0);
    char keyword[] = "na\xefve";
    ASSERT_EQ(iw10_->vtbl->IWIIptcSetDataset(iw10_, 2, 25, 0, keyword, int32_t(std::strlen(keyword))), 0);
    ASSERT_TRUE(test::RunTool("convert -size 8x8 xc:white '" + (dir / "plain.jpg").string() + "'"));
    std::ifstream in(dir / "plain.jpg", std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir / "ours.jpg", std::ios::binary) << JpegWithDatasets(jpeg, *Iptc());
    const auto out = test::RunTool("exiftool -charset iptc=MacRoman -IPTC:all -s -s '" + (dir / "ours.jpg").string() + "'");
    fs::remove_all(dir);
    ASSERT_TRUE(out);
    EXPECT_NE(out->find("Caption-Abstract: Caf\u00e9 \u20ac5 \u2019n"), std::string::npos) << *out;
    EXPECT_NE(out->find("Keywords: na\u00efve"), std::string::npos) << *out;
}

TEST_F(CallbackIptc, DatasetsAreCountedRemovedAndRefused) {
    auto* v = iw10_->vtbl;
    char a[] = "one", b[] = "two";
    ASSERT_EQ(v->IWIIptcSetDataset(iw10_, 2, 25, 0, a, 3), 0);
    ASSERT_EQ(v->IWIIptcSetDataset(iw10_, 2, 25, 1, b, 3), 0);
    int32_t count = -1;
    ASSERT_EQ(v->IWIIptcCountRepeats(iw10_, 2, 25, &count), 0);
    EXPECT_EQ(count, 2);
    // A short buffer takes what fits.
    char small[2] = {};
    int32_t length = 0;
    ASSERT_EQ(v->IWIIptcGetDataset(iw10_, 2, 25, 1, small, 2, &length), 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(small, 2), "tw");
    // Removing the dataset; then reading it fails.
    ASSERT_EQ(v->IWIIptcRemove(iw10_, 2, 25), 0);
    ASSERT_EQ(v->IWIIptcCountRepeats(iw10_, 2, 25, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(v->IWIIptcGetDataset(iw10_, 2, 25, 0, small, 2, &length), PEX_E_FAILED);
    // Missing outputs, records outside the IPTC range, no document.
    EXPECT_EQ(v->IWIIptcCountRepeats(iw10_, 2, 25, nullptr), PEX_E_FAILED);
    EXPECT_EQ(v->IWIIptcGetDataset(iw10_, 2, 25, 0, small, 2, nullptr), PEX_E_FAILED);
    EXPECT_EQ(v->IWIIptcSetDataset(iw10_, 9, 10, 0, a, 3), PEX_E_FAILED);
    EXPECT_EQ(v->IWIIptcSetDataset(iw10_, 2, 25, 0, nullptr, 3), PEX_E_FAILED);
    SetCurrentDocMan(nullptr);
    EXPECT_EQ(v->IWIIptcRemove(iw10_, -1, -1), PEX_E_FAILED);
    EXPECT_EQ(v->IWIIptcCountRepeats(iw10_, 2, 25, &count), PEX_E_FAILED);
    SetCurrentDocMan(doc_.get());
}

TEST_F(CallbackIptc, BrushStrokesOfElementsAndClipGroups) {
    Path* plain = Box(0, 0, 10, 10);
    Path* brushed = Box(20, 0, 30, 10);
    OPtr<BrushStroke> stroke(NewBrushStroke(nullptr, kFixedOne));
    brushed->SetAttr(PropKey(Key::kStroke), stroke.get());
    auto* v = iw10_->vtbl;
    uint8_t has = 7;
    ASSERT_EQ(v->IWIDoesElementHasBrush(iw10_, Handle(plain), &has), 0);
    EXPECT_EQ(has, 0);
    ASSERT_EQ(v->IWIDoesElementHasBrush(iw10_, Handle(brushed), &has), 0);
    EXPECT_EQ(has, 1);
    // A clip group is judged by its first member.
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> first(NewRectPath(FixedRect{0, 0, 10 << 16, 10 << 16}));
    first->SetAttr(PropKey(Key::kStroke), stroke.get());
    OPtr<Path> second(NewRectPath(FixedRect{0, 0, 5 << 16, 5 << 16}));
    clip->InsertElem(first.get(), 0);
    clip->InsertElem(second.get(), 1);
    has = 0;
    ASSERT_EQ(v->IWIDoesElementHasBrush(iw10_, Own(clip.get()), &has), 0);
    EXPECT_EQ(has, 1);
    // An unknown handle or no output fails.
    EXPECT_EQ(v->IWIDoesElementHasBrush(iw10_, reinterpret_cast<::ElemHandle>(&has), &has), PEX_E_FAILED);
    EXPECT_EQ(v->IWIDoesElementHasBrush(iw10_, Handle(plain), nullptr), PEX_E_FAILED);
    // A plain element has nothing to release.
    ::ElemHandle out = reinterpret_cast<::ElemHandle>(&out);
    EXPECT_EQ(v->IWIGenerateReleasedBrushForElement(iw10_, Handle(plain), &out), PEX_E_FAILED);
    EXPECT_EQ(out, nullptr);
}

TEST_F(CallbackIptc, ABrushedPathIsReleasedIntoItsPlainParts) {
    InstallBrushHooks();
    OPtr<Path> bar(NewPath());
    bar->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    for (auto [x, y] : {std::pair{0, -4}, {10, -4}, {10, 4}, {0, 4}})
        bar->AppendPoint(MakeCornerPoint(x << 16, y << 16));
    OPtr<Object> name(NewUString("Bar"));
    OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), bar.get()));
    OPtr<Object> brushName(NewUString("Bars"));
    OPtr<Brush> brush(NewBrush(brushName.get()));
    OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
    brush->AddTip(tip.get());
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    Path* line = Box(0, 0, 200, 20);
    line->SetAttr(PropKey(Key::kStroke), stroke.get());
    CbkEndPluginCall();
    ::ElemHandle out = nullptr;
    ASSERT_EQ(iw10_->vtbl->IWIGenerateReleasedBrushForElement(iw10_, Handle(line), &out), 0);
    auto* released = ObjectCast<::iw::Group>(Resolved(out));
    ASSERT_NE(released, nullptr);
    // The path without its stroke, then the brush's artwork.
    ASSERT_EQ(released->GetCount(), 2);
    EXPECT_EQ(released->GetElem(0)->GetAttr(PropKey(Key::kStroke)), nullptr);
    EXPECT_EQ(line->GetAttr(PropKey(Key::kStroke)), stroke.get()) << "the document's path is unchanged";
    SetBrushHooks(BrushHooks{});
}

struct MenuCall {
    std::string path, subPath, title;
    int16_t position = 0;
    void* window = nullptr;
    bool show = false, check = false;
    int calls = 0;
};
MenuCall& LastMenuCall() {
    static MenuCall call;
    return call;
}

TEST_F(CallbackIptc, WindowMenuItemsReachTheShellAndTheMovieNameIsAbsent) {
    LastMenuCall() = {};
    ModletShellHooks hooks = GetModletShellHooks();
    hooks.setWindowMenuItem = [](const char* path, const char* subPath, const char* title, int16_t position,
                                 void* window, bool show, bool check) {
        MenuCall& c = LastMenuCall();
        c = {path, subPath ? subPath : "(none)", title, position, window, show, check, c.calls + 1};
    };
    SetModletShellHooks(hooks);
    auto* v = iw10_->vtbl;
    int window = 0;
    const PexWindowMenuItem item{"Window", nullptr, "Sample Panel", 3};
    ASSERT_EQ(v->IWISetWindowMenuItem(iw10_, 1, 1, &window, &item), 0);
    EXPECT_EQ(LastMenuCall().calls, 1);
    EXPECT_EQ(LastMenuCall().path, "Window");
    EXPECT_EQ(LastMenuCall().subPath, "(none)");
    EXPECT_EQ(LastMenuCall().title, "Sample Panel");
    EXPECT_EQ(LastMenuCall().position, 3);
    EXPECT_EQ(LastMenuCall().window, &window);
    EXPECT_TRUE(LastMenuCall().show);
    EXPECT_TRUE(LastMenuCall().check);
    ASSERT_EQ(v->IWISetWindowMenuItem(iw10_, 0, 0, &window, &item), 0);
    EXPECT_FALSE(LastMenuCall().show);
    // Without a record, or a record without a path or title: nothing asked.
    const PexWindowMenuItem untitled{"Window", nullptr, nullptr, 0};
    EXPECT_EQ(v->IWISetWindowMenuItem(iw10_, 1, 0, &window, nullptr), PEX_E_FAILED);
    EXPECT_EQ(v->IWISetWindowMenuItem(iw10_, 1, 0, &window, &untitled), PEX_E_FAILED);
    EXPECT_EQ(LastMenuCall().calls, 2);

    // There is no movie test window: the buffer is left alone.
    char name[16] = "untouched";
    EXPECT_EQ(v->IWIGetMovieTestFileName(iw10_, name), PEX_E_FAILED);
    EXPECT_STREQ(name, "untouched");
}

}  // namespace
}  // namespace iw::mutant_test
