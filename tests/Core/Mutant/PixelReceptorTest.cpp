// The host's receptor class as a translator component meets it: the colour
// type it chooses, images of every colour type delivered row by row and
// placed as an embedded TIFF (checked with libtiff's tiffinfo and decoded by
// ImageMagick), refusals before anything is written, the spill to a
// temporary file when memory is short, and the data-object receptor's
// status word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Reader.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/PixelReceptor.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Mutant/sdk/PexTranslate.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "Core/Render/DrawPort.h"
#include "support/ExternalTool.h"

namespace iw::pixel_receptor_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Put32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}
void Put16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

std::string ToolOn(const Bytes& file, const std::string& command) {
    const auto path = fs::temp_directory_path() / ("iw_receptor_" + std::to_string(::getpid()) + ".tif");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::string line = command;
    line.replace(line.find('%'), 1, path.string());
    const std::string out = test::ToolOutput(line);
    fs::remove(path);
    return out;
}

// The data-object receptor's slots, typed.
struct DataTable {
    PexResult (*query)(void*, const PexGuid*, void**);
    uint32_t (*addRef)(void*);
    uint32_t (*release)(void*);
    PexResult (*setOwner)(void*, void*);
    PexResult (*setStatus)(void*, int32_t);
    PexResult (*put)(void*, IPexUnknown*);
    PexResult (*get)(void*, IPexUnknown**);
};

// A delivered data object that counts its references.
struct Counted {
    IPexUnknown base;
    int32_t refs = 1;
    static uint32_t AddRef(IPexUnknown* self) { return uint32_t(++reinterpret_cast<Counted*>(self)->refs); }
    static uint32_t Release(IPexUnknown* self) { return uint32_t(--reinterpret_cast<Counted*>(self)->refs); }
    static PexResult Query(IPexUnknown*, const PexGuid*, void**) { return PEX_E_NOINTERFACE; }
    static constexpr IPexUnknownVtbl kTable = {Query, AddRef, Release};
    Counted() : base{&kTable} {}
};

class PixelReceptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        folder = fs::temp_directory_path() / ("iw_receptor_host_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetModletFolderForTesting(folder.native());
        StartModletHost(kModletStartBuiltIn);
        ASSERT_NE(GetModletSession(), nullptr);
        info.document = NewReaderDocument().header;
    }
    void TearDown() override {
        info.document = nullptr;
        StopModletHost(true);
        SetModletFolderForTesting("");
        fs::remove_all(folder);
        PortShutdown();
        Runtime::Get().Reset();
    }
    PexPixelReceptor* NewReceptor() {
        void* made = nullptr;
        EXPECT_EQ(PexCreateInstance(GetModletSession(), &PexCLSID_HostReceptor, &PexFMT_Pixels, &made), 0);
        auto* r = static_cast<PexPixelReceptor*>(made);
        if (r)
            r->vtbl->SetOwner(r, &info);
        return r;
    }
    Layer* DefaultLayer() { return ClipboardBlock(info.document.get())->GetDefaultLayer(); }
    // The TIFF bytes of the last image placed.
    Bytes PlacedTiff() {
        Layer* layer = DefaultLayer();
        if (layer->GetCount() == 0)
            return {};
        auto* image = ObjectCast<ImageImport>(layer->GetElem(layer->GetCount() - 1));
        if (!image || !image->GetData())
            return {};
        Bytes out(size_t(BlobByteCount(image->GetData())));
        BlobReadBytes(image->GetData(), 0, int32_t(out.size()), out.data());
        return out;
    }
    fs::path folder;
    VobTransferInfo info;
};

TEST(ReceptorColourType, TheFirstGreyIndexedOrCmykBeforeRgb) {
    struct Case {
        std::vector<int32_t> list;
        int32_t chosen;
    };
    const Case cases[] = {{{5, 2, 8}, 2}, {{5, 0, 8}, 0}, {{8}, 8}, {{4, 2}, 4}, {{1}, 0}, {{1, 3, 9}, 0}, {{}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ReceptorChooseColourType(c.list.data(), int32_t(c.list.size())), c.chosen) << c.list.size();
}

// Each colour type with seeded rows: what is stored (RGB drops a fourth
// channel, alpha is kept as an associated extra sample, indexed images
// take the colour table's high bytes), as the TIFF tools read it.
TEST_F(PixelReceptorTest, EveryColourTypeBecomesAnEmbeddedTiff) {
    const bool tools = test::ToolAvailable("tiffinfo") && test::ToolAvailable("convert");
    struct Case {
        const char* label;
        int32_t type, channels, stored;
        const char* magick;  // what ImageMagick writes the stored samples as
        const char* photometric;
    };
    const Case cases[] = {
        {"RGB delivered with 4 channels", 0, 4, 3, "rgb", "RGB color"},
        {"RGB with alpha", 1, 4, 4, "rgba", "RGB color"},
        {"indexed", 2, 1, 1, "rgb", "palette color"},
        {"CMYK", 4, 4, 4, "cmyk", "separated"},
        {"grey", 8, 1, 1, "gray", "min-is-black"},
    };
    std::mt19937 random(2132);
    const int32_t w = 37, h = 11;
    for (const Case& c : cases) {
        PexPixelReceptor* r = NewReceptor();
        ASSERT_NE(r, nullptr);
        int32_t types[3] = {c.type, 0, 8};
        int32_t size[2] = {h, w}, orders[1] = {0};
        ASSERT_EQ(r->vtbl->Negotiate(r, 3, types, 1, size, 0, 1, orders), 0);
        std::vector<uint8_t> header(PEX_IMAGE_HEADER_SIZE, 0);
        Put32(&header[PEX_IH_ROWS], h);
        Put32(&header[PEX_IH_COLUMNS], w);
        Put32(&header[PEX_IH_XRES], 144);
        Put32(&header[PEX_IH_YRES], 144);
        Put32(&header[PEX_IH_FORMAT], c.type);
        Put16(&header[PEX_IH_SAMPLES], c.channels);
        Put16(&header[PEX_IH_BITS], 8);
        Bytes table(768);
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) {
                table[size_t(3 * i + k)] = uint8_t(random());
                // index, red, green, blue: 16-bit, the high byte kept.
                Put16(&header[size_t(40 + 8 * i + 2 + 2 * k)], table[size_t(3 * i + k)] << 8 | 0x5A);
            }
        ASSERT_EQ(r->vtbl->Begin(r, header.data()), 0) << c.label;
        Bytes expected;
        for (int32_t y = 0; y < h; ++y) {
            Bytes row(size_t(w * c.channels));
            for (uint8_t& b : row)
                b = uint8_t(random());
            if (c.type == 1)
                for (size_t x = 3; x < row.size(); x += 12)
                    row[x] = 255;  // some opaque pixels
            // Rows bottom first: each row carries its index.
            ASSERT_EQ(r->vtbl->Row(r, h - 1 - y, row.data(), int32_t(row.size())), 0);
            Bytes stored;
            for (int32_t x = 0; x < w; ++x)
                for (int32_t k = 0; k < c.stored; ++k)
                    stored.push_back(row[size_t(x * c.channels + k)]);
            expected.insert(expected.begin(), stored.begin(), stored.end());
        }
        ASSERT_EQ(r->vtbl->End(r), 0) << c.label;
        r->vtbl->Release(r);
        const Bytes tiff = PlacedTiff();
        ASSERT_FALSE(tiff.empty()) << c.label;
        auto* image = ObjectCast<ImageImport>(DefaultLayer()->GetElem(DefaultLayer()->GetCount() - 1));
        EXPECT_EQ(image->GetImportFlags() & kImportLinked, 0) << c.label;
        FixedRect box{};
        ASSERT_TRUE(image->GetBBox(0, &box));
        EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), w / 2.0, 0.01) << c.label << ": 144 ppi";
        if (!tools)
            continue;
        const std::string dump = ToolOn(tiff, "tiffinfo -D % 2>&1");
        EXPECT_EQ(dump.find("rror"), std::string::npos) << dump;
        EXPECT_NE(dump.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos) << dump;
        if (c.stored > 1) {
            EXPECT_NE(dump.find("Samples/Pixel: " + std::to_string(c.stored)), std::string::npos) << c.label << dump;
        }
        if (c.type == 1) {
            EXPECT_NE(dump.find("Extra Samples: 1<assoc-alpha>"), std::string::npos) << dump;
        }
        const std::string raw = ToolOn(tiff, std::string("convert % -depth 8 ") + c.magick + ":-");
        if (c.type == 2) {
            ASSERT_EQ(raw.size(), size_t(w * h * 3)) << c.label;
            for (size_t i = 0; i < expected.size(); ++i)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(uint8_t(raw[3 * i + size_t(k)]), table[3 * expected[i] + size_t(k)]) << i;
        } else if (c.type == 1) {
            // ImageMagick takes associated alpha out of the colours it
            // decodes: the alpha samples, and the colours of opaque pixels,
            // are as delivered.
            ASSERT_EQ(raw.size(), expected.size()) << c.label;
            for (size_t i = 0; i < expected.size(); i += 4) {
                ASSERT_EQ(uint8_t(raw[i + 3]), expected[i + 3]) << i;
                if (expected[i + 3] == 255) {
                    ASSERT_EQ(0, std::memcmp(raw.data() + i, expected.data() + i, 3)) << i;
                }
            }
        } else {
            ASSERT_EQ(raw.size(), expected.size()) << c.label;
            EXPECT_EQ(0, std::memcmp(raw.data(), expected.data(), raw.size())) << c.label;
        }
    }
    EXPECT_EQ(info.imagesPlaced, 5);
}

// Refusals come before anything is allocated or written; a short row
// copies what it holds; a header without channel count or depth delivers
// the colour type's own 8-bit samples.
TEST_F(PixelReceptorTest, RefusalsAndShortRows) {
    struct Case {
        const char* label;
        int32_t rows, columns, type, channels, bits;
        PexResult expected;
    };
    const Case cases[] = {
        {"unknown colour type", 2, 2, 7, 3, 8, PEX_E_MISSING},
        {"16 bits", 2, 2, 0, 3, 16, PEX_E_MISSING},
        {"RGB in 2 channels", 2, 2, 0, 2, 8, PEX_E_MISSING},
        {"one-bit RGB", 2, 2, 0, 3, 1, PEX_E_MISSING},
        {"too many rows", 9000, 2, 0, 3, 8, PEX_E_SIZE},
        {"no rows", 0, 2, 0, 3, 8, PEX_E_SIZE},
        {"negative columns", 2, -5, 8, 1, 8, PEX_E_SIZE},
        {"one-bit grey", 2, 9, 8, 1, 1, 0},
        {"no channel count or depth", 2, 2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PexPixelReceptor* r = NewReceptor();
        std::vector<uint8_t> header(PEX_IMAGE_HEADER_SIZE, 0);
        Put32(&header[PEX_IH_ROWS], c.rows);
        Put32(&header[PEX_IH_COLUMNS], c.columns);
        Put32(&header[PEX_IH_FORMAT], c.type);
        Put16(&header[PEX_IH_SAMPLES], c.channels);
        Put16(&header[PEX_IH_BITS], c.bits);
        EXPECT_EQ(r->vtbl->Begin(r, header.data()), c.expected) << c.label;
        if (c.expected != 0) {
            const uint8_t row[8] = {};
            EXPECT_EQ(r->vtbl->Row(r, 0, row, 8), PEX_E_WRONGSTATE) << c.label;
        }
        r->vtbl->Release(r);
    }
    // Rows outside the image are refused and change nothing; a short row
    // fills what it holds.
    PexPixelReceptor* r = NewReceptor();
    std::vector<uint8_t> header(PEX_IMAGE_HEADER_SIZE, 0);
    Put32(&header[PEX_IH_ROWS], 2);
    Put32(&header[PEX_IH_COLUMNS], 4);
    Put32(&header[PEX_IH_FORMAT], 8);
    Put16(&header[PEX_IH_SAMPLES], 1);
    Put16(&header[PEX_IH_BITS], 8);
    ASSERT_EQ(r->vtbl->Begin(r, header.data()), 0);
    const uint8_t full[4] = {10, 20, 30, 40}, other[4] = {99, 99, 99, 99};
    EXPECT_EQ(r->vtbl->Row(r, 0, full, 4), 0);
    EXPECT_EQ(r->vtbl->Row(r, 1, full, 2), 0);
    EXPECT_EQ(r->vtbl->Row(r, 2, other, 4), PEX_E_MISSING);
    EXPECT_EQ(r->vtbl->Row(r, -1, other, 4), PEX_E_MISSING);
    EXPECT_EQ(r->vtbl->Row(r, 0, nullptr, 4), PEX_E_MISSING);
    ASSERT_EQ(r->vtbl->End(r), 0);
    EXPECT_EQ(r->vtbl->End(r), PEX_E_WRONGSTATE) << "one image a receptor";
    r->vtbl->Release(r);
    if (test::ToolAvailable("convert")) {
        const std::string raw = ToolOn(PlacedTiff(), "convert % -depth 8 gray:-");
        EXPECT_EQ(Bytes(raw.begin(), raw.end()), (Bytes{10, 20, 30, 40, 10, 20, 0, 0}));
    }
    // Without an owner document there is nowhere to place the image.
    VobTransferInfo none;
    r = NewReceptor();
    r->vtbl->SetOwner(r, &none);
    ASSERT_EQ(r->vtbl->Begin(r, header.data()), 0);
    EXPECT_EQ(r->vtbl->End(r), PEX_E_WRONGSTATE);
    r->vtbl->Release(r);
}

// When the first encoding finds no memory, the rows go to a temporary file
// and the image placed is the same.
TEST_F(PixelReceptorTest, AnEncodingShortOfMemorySpillsToATemporaryFile) {
    Bytes first;
    for (int pass = 0; pass < 2; ++pass) {
        FailReceptorEncodingsForTesting(pass);
        PexPixelReceptor* r = NewReceptor();
        std::vector<uint8_t> header(PEX_IMAGE_HEADER_SIZE, 0);
        Put32(&header[PEX_IH_ROWS], 300);
        Put32(&header[PEX_IH_COLUMNS], 200);
        Put32(&header[PEX_IH_FORMAT], 0);
        Put16(&header[PEX_IH_SAMPLES], 3);
        Put16(&header[PEX_IH_BITS], 8);
        ASSERT_EQ(r->vtbl->Begin(r, header.data()), 0);
        std::mt19937 random(5);
        Bytes row(600);
        for (int32_t y = 0; y < 300; ++y) {
            for (uint8_t& b : row)
                b = uint8_t(random());
            ASSERT_EQ(r->vtbl->Row(r, y, row.data(), 600), 0);
        }
        ASSERT_EQ(r->vtbl->End(r), 0) << pass;
        r->vtbl->Release(r);
        if (pass == 0)
            first = PlacedTiff();
        else
            EXPECT_EQ(PlacedTiff(), first);
    }
    FailReceptorEncodingsForTesting(0);
    EXPECT_EQ(info.imagesPlaced, 2);
}

// The data-object receptor: 1 at first; a put after a partial status keeps
// it once, the next put sets 0; a negative status refuses puts and stays.
TEST_F(PixelReceptorTest, TheDataObjectReceptorsStatusWord) {
    void* made = nullptr;
    ASSERT_EQ(PexCreateInstance(GetModletSession(), &PexCLSID_HostReceptor, &PexIID_IPexReceptorDataObject, &made),
              0);
    const auto* t = *static_cast<const DataTable* const*>(made);
    Counted a, b;
    IPexUnknown* got = nullptr;
    EXPECT_EQ(t->get(made, &got), 1);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(t->setStatus(made, kReceptorPartial), 0);
    EXPECT_EQ(t->put(made, &a.base), 0);
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(t->get(made, nullptr), kReceptorPartial);
    EXPECT_EQ(t->put(made, &b.base), 0);
    EXPECT_EQ(a.refs, 1) << "the old object released";
    EXPECT_EQ(t->get(made, &got), 0);
    EXPECT_EQ(got, &b.base);
    EXPECT_EQ(b.refs, 3);
    b.base.vtbl->Release(&b.base);
    EXPECT_EQ(t->setStatus(made, -7), 0);
    EXPECT_EQ(t->put(made, &a.base), -7);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(t->get(made, nullptr), -7);
    t->release(made);
    EXPECT_EQ(b.refs, 1) << "released with the receptor";
}

}  // namespace
}  // namespace iw::pixel_receptor_test
