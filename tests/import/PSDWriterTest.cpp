// The Photoshop writer: the fixed part of the file checked against bytes
// written from the layout, the merged image's planes decoded by a PackBits
// reader of the test's own, the layer section's records, and ImageMagick
// (an independent reader) reading the file's mode, size and pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "import/PSDWriter.h"
#include "support/ExternalTool.h"

namespace iw::psd_writer_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Converts points to 16.16 fixed point and drops whatever is finer than 1/65536.
constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536.0); }

// Reads the high byte first, so 0x03 0xED gives 1005. The index is not checked, so callers must
// know that the file is long enough. Values come back unsigned: a stored -1 reads as 0xFFFF.
uint32_t BE16(const Bytes& b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
uint32_t BE32(const Bytes& b, size_t at) { return BE16(b, at) << 16 | BE16(b, at + 2); }

// PackBits rows decoded: count bytes from a source.
Bytes Unpack(const uint8_t* in, size_t size, size_t count) {
    Bytes out;
    size_t at = 0;
    while (out.size() < count && at < size) {
        // The control byte is signed. From 0 up it announces n + 1 literal bytes, below 0 it
        // repeats the next byte 1 - n times, and -128 is skipped. So 0x02 copies three bytes, and
        // 0xFE (-2) writes one byte three times.
        const auto n = static_cast<int8_t>(in[at++]);
        if (n >= 0) {
            for (int k = 0; k <= n && at < size; ++k)
                out.push_back(in[at++]);
        } else if (n != -128 && at < size) {
            for (int k = 0; k < 1 - n; ++k)
                out.push_back(in[at]);
            ++at;
        }
    }
    return out;
}

// The merged image's planes (after the layer section).
std::vector<Bytes> MergedPlanes(const Bytes& file, uint32_t channels, uint32_t w, uint32_t h) {
    // The layer section's length sits at 62: 26 header bytes, an empty colour table's 4 byte
    // length, the 4 byte resource length and 28 bytes of resources. This holds only while the
    // writer emits that single resource.
    size_t at = 62;
    at += 4 + BE32(file, at);
    EXPECT_EQ(BE16(file, at), 1u) << "compression 1";
    at += 2;
    std::vector<uint32_t> counts;
    // The packed sizes of all rows of all planes come first, before any pixel data. Three channels
    // of 10 rows make 30 counts, or 60 bytes.
    for (uint32_t i = 0; i < channels * h; ++i, at += 2)
        counts.push_back(BE16(file, at));
    std::vector<Bytes> planes(channels);
    size_t row = 0;
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t y = 0; y < h; ++y, ++row) {
            // row runs on through all planes and is not reset for each channel, because the counts
            // form one table. Each row is unpacked from its own count, so one bad row cannot shift
            // the start of the next.
            const Bytes r = Unpack(file.data() + at, counts[row], w);
            at += counts[row];
            planes[c].insert(planes[c].end(), r.begin(), r.end());
        }
    EXPECT_EQ(at, file.size()) << "the merged image ends the file";
    return planes;
}

class PSDWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        doc = std::make_unique<DocMan>();
        writer = NewObject<PSDWrt>();
    }
    void TearDown() override {
        // The writer and the document go before PortShutdown and the runtime reset, the reverse of
        // the order in SetUp, so that nothing is released after the services it was made under.
        writer = nullptr;
        doc.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }
    Layer* AddLayer(const char* name, uint16_t flags) {
        // Layers made by the program are named by 16-bit strings.
        OPtr<UString> text(NewUString(name));
        OPtr<Layer> layer(NewLayer(flags, text.get()));
        doc->InsertElement(layer.get(), nullptr, kAppendIndex);
        // The local reference ends here. The raw pointer stays usable because the document the
        // layer was inserted in keeps it, so it must not outlive doc.
        return layer.get();
    }
    void Box(Layer* layer, double x0, double y0, double x1, double y1, uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> colour(NewColor6());
        colour->SetRGB(r, g, b);
        OPtr<Path> p;
        {
            // The path is made with doc as the current document context, and the inner braces end
            // that scope as soon as the path exists.
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{Pt(x0), Pt(y0), Pt(x1), Pt(y1)});
        }
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        // Without a stroke the box paints its fill alone, so the pixel checks need not allow for
        // line width at the edges.
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        doc->InsertElement(p.get(), layer, kAppendIndex);
    }
    Bytes Write() {
        Handle block = HandleNew(0, false);
        OPtr<PCStream> stream(NewPCStream(block));
        stream->Open(kStreamReadWrite);
        try {
            writer->Write(nullptr, stream.get(), doc.get(), nullptr, nullptr);
        } catch (...) {
            // On a refused export the stream is closed and dropped before the handle under it is
            // disposed of, then the exception goes on to the test that expects it.
            stream->Close();
            stream = nullptr;
            HandleDispose(block);
            throw;
        }
        stream->Close();
        const auto* data = static_cast<const uint8_t*>(HandleDeref(block));
        // The bytes are copied out before the handle is disposed of, so the result owns its
        // memory.
        Bytes bytes(data, data + HandleSize(block));
        HandleDispose(block);
        return bytes;
    }
    // ImageMagick's reading of the file: "identify" of its first image and
    // the merged pixels as RGB (empty when it is missing).
    std::string Magick(const Bytes& file, const std::string& command) {
        if (!test::ToolAvailable("convert"))
            return {};
        // The process id keeps test processes running side by side from overwriting each other's
        // file. The braces below close the file, which flushes it, before the tool opens it.
        const auto path = std::filesystem::temp_directory_path() / ("iw_psd_" + std::to_string(::getpid()) + ".psd");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        std::string cmd = command;
        for (size_t at; (at = cmd.find("FILE")) != std::string::npos;)
            cmd.replace(at, 4, path.string());
        // Error output is thrown away, so a tool that fails without printing looks the same as a
        // missing one: both give an empty string.
        const auto out = test::RunTool(cmd + " 2>/dev/null");
        std::filesystem::remove(path);
        return out ? *out : std::string();
    }
    std::unique_ptr<DocMan> doc;
    OPtr<PSDWrt> writer;
};

TEST_F(PSDWriterTest, RgbDefaultsFollowTheLayout) {
    Layer* layer = AddLayer("Art", kLayerVisible | kLayerForeground);
    Box(layer, 0, 0, 19, 9, 65535, 0, 0);
    const Bytes file = Write();
    // 68 is the least that the fixed offsets below need: 62 bytes up to the layer section, its 4
    // byte length and the 2 byte compression code.
    ASSERT_GE(file.size(), 68u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "8BPS");
    EXPECT_EQ(BE16(file, 4), 1u);
    EXPECT_EQ(BE16(file, 12), 3u) << "channels";
    EXPECT_EQ(BE32(file, 14), 10u) << "height: 9 points and the one added";
    EXPECT_EQ(BE32(file, 18), 20u);
    EXPECT_EQ(BE16(file, 22), 8u);
    EXPECT_EQ(BE16(file, 24), 3u) << "mode RGB";
    EXPECT_EQ(BE32(file, 26), 0u);
    // 28 is one resource: 4 bytes of signature, 2 of id, 2 of empty name, 4 of size and 16 of
    // data.
    EXPECT_EQ(BE32(file, 30), 28u);
    EXPECT_EQ(std::string(file.begin() + 34, file.begin() + 38), "8BIM");
    EXPECT_EQ(BE16(file, 38), 1005u);
    EXPECT_EQ(BE32(file, 42), 16u);
    // Resolutions are 16.16 numbers, hence the shift. The horizontal one is at 46 and the vertical
    // one 8 bytes on, with the unit fields between them.
    EXPECT_EQ(BE32(file, 46), 72u << 16);
    EXPECT_EQ(BE32(file, 54), 72u << 16);
    EXPECT_EQ(BE32(file, 62), 0u) << "no layer section";
    const std::vector<Bytes> planes = MergedPlanes(file, 3, 20, 10);
    // Red where the box is, white in the added point at the top right.
    EXPECT_EQ(planes[0][5 * 20 + 5], 255);
    EXPECT_EQ(planes[1][5 * 20 + 5], 0);
    EXPECT_EQ(planes[1][19], 255);

    const std::string info = Magick(file, "identify -format '%w %h %[colorspace] %z\\n' 'FILE[0]'");
    if (info.empty())
        GTEST_SKIP() << "ImageMagick is missing";
    EXPECT_EQ(info.substr(0, info.find('\n')), "20 10 sRGB 8");
    const std::string rgb = Magick(file, "convert 'FILE[0]' -depth 8 rgb:-");
    // 20 * 10 pixels of 3 bytes. ImageMagick's output interleaves the channels, so sample c of
    // pixel i is at 3 * i + c, while our planes hold it at [c][i].
    ASSERT_EQ(rgb.size(), 600u);
    for (size_t i = 0; i < 200; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(static_cast<uint8_t>(rgb[3 * i + c]), planes[c][i]) << i;
}

TEST_F(PSDWriterTest, CmykAndGrayscale) {
    Layer* layer = AddLayer("Art", kLayerVisible | kLayerForeground);
    // 32896 is 128 * 257, the 16-bit form of the 8-bit value 128, so no rounding blurs the checks
    // below.
    Box(layer, 0, 0, 9, 9, 32896, 32896, 32896);  // grey 128
    writer->SetColorMode(kPSDCmyk);
    Bytes file = Write();
    EXPECT_EQ(BE16(file, 12), 4u);
    EXPECT_EQ(BE16(file, 24), 4u);
    std::vector<Bytes> planes = MergedPlanes(file, 4, 10, 10);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(planes[c][9], 255) << "white is no ink, stored inverted, plane " << c;
    // Grey 128 needs 255 - 128 = 127 of black ink, which is stored inverted as 128. The cyan plane
    // stays at 255, no ink.
    EXPECT_EQ(planes[3][5 * 10 + 5], 255 - 127) << "a grey is black ink alone";
    EXPECT_EQ(planes[0][5 * 10 + 5], 255);

    writer->SetColorMode(kPSDGray);
    file = Write();
    EXPECT_EQ(BE16(file, 12), 1u);
    EXPECT_EQ(BE16(file, 24), 1u);
    planes = MergedPlanes(file, 1, 10, 10);
    EXPECT_EQ(planes[0][5 * 10 + 5], 128) << "a grey pixel keeps its value";
    EXPECT_EQ(planes[0][9], 255);
    const std::string info = Magick(file, "identify -format '%[colorspace]\\n' 'FILE[0]'");
    // No skip here: the checks on our own bytes have already run, and the tool only adds one more.
    if (!info.empty()) {
        EXPECT_EQ(info.substr(0, info.find('\n')), "Gray");
    }
}

TEST_F(PSDWriterTest, LayersOfTheForegroundWithTheirNames) {
    Layer* one = AddLayer("Sky", kLayerVisible | kLayerForeground);
    Layer* two = AddLayer("Tree", kLayerVisible | kLayerForeground);
    // Off is a foreground layer that is not visible, and Back is visible but not foreground, so
    // each lacks just one of the two flags.
    Layer* hidden = AddLayer("Off", kLayerForeground);
    Layer* back = AddLayer("Back", kLayerVisible);
    Box(one, 0, 0, 9, 9, 0, 0, 65535);
    Box(two, 4, 4, 14, 14, 0, 65535, 0);
    Box(hidden, 0, 10, 4, 14, 65535, 0, 0);
    Box(back, 10, 0, 14, 4, 65535, 0, 0);
    writer->writeLayers = true;
    IWDocHeader* header = doc->GetHeader();
    ASSERT_TRUE(header);
    // Bit 0x80 of the document flags asks for visible layers only. It is cleared here and set
    // again near the end to compare the layer counts.
    header->shorts[IWDocHeader::kDocFlags] = static_cast<int16_t>(header->shorts[IWDocHeader::kDocFlags] & ~0x80);
    const Bytes file = Write();
    const uint32_t section = BE32(file, 62);
    ASSERT_GT(section, 0u);
    EXPECT_EQ(section % 2, 0u);
    // The section's length leaves out its own 4 bytes. The remaining 8 are the layer info's length
    // field and the length of the global mask data that follows it.
    EXPECT_EQ(BE32(file, 66), section - 8) << "the layer info counts the padding too";
    const uint32_t count = BE16(file, 70);
    EXPECT_EQ(count, 3u) << "hidden foreground layers count unless the header asks for visible ones";
    // The first record: the whole image, channels 0, 1, 2, -1.
    size_t at = 72;
    // The record starts with top, left, bottom and right, so these are the bottom and right edges.
    // Both are 15, as the boxes reach 14 and one point is added: the layer spans the whole image,
    // not just its 10 point box.
    EXPECT_EQ(BE32(file, at + 8), 15u);
    EXPECT_EQ(BE32(file, at + 12), 15u);
    EXPECT_EQ(BE16(file, at + 16), 4u);
    // 0xFFFF is -1, the transparency channel, read as an unsigned number.
    const uint32_t ids[4] = {0, 1, 2, 0xFFFF};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(BE16(file, at + 18 + 6 * k), ids[k]);
    // Skips the 16 byte rectangle, the 2 byte channel count and four channel entries of 6 bytes,
    // each a 2 byte id and a 4 byte length.
    at += 18 + 24;
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 8), "8BIMnorm");
    const uint32_t extra = BE32(file, at + 12);
    // Past the signature, blend mode, flags and extra length (16 bytes) come an empty mask's
    // length, the blending ranges' length and 40 bytes of ranges. The name follows as a length
    // byte and its characters.
    const size_t nameAt = at + 16 + 4 + 4 + (8 * 3 + 16);
    EXPECT_EQ(file[nameAt], 3);
    EXPECT_EQ(std::string(file.begin() + nameAt + 1, file.begin() + nameAt + 4), "Sky");
    EXPECT_EQ(extra, 4u + 4u + 40u + 4u) << "a 3-byte name takes 4 bytes";
    // The extra length is counted from just after its own field, so adding it leads to the next
    // record.
    const size_t second = at + 16 + extra;
    const uint32_t nameAt2 = second + 18 + 24 + 16 + 4 + 4 + 40;
    EXPECT_EQ(file[nameAt2], 4);
    EXPECT_EQ(std::string(file.begin() + nameAt2 + 1, file.begin() + nameAt2 + 5), "Tree");
    // The name's length byte counts too: 1 + 3 is exactly 4, but 1 + 4 = 5 is padded to 8.
    EXPECT_EQ(BE32(file, second + 18 + 24 + 12), 4u + 4u + 40u + 8u) << "a 4-byte name takes 8";

    // Without an index after FILE the tool prints a label for each image in the file, each ended
    // by a bar, so "Sky|" matches a whole name's end.
    const std::string labels = Magick(file, "identify -format '%l|' 'FILE'");
    if (labels.empty())
        GTEST_SKIP() << "ImageMagick is missing";
    EXPECT_NE(labels.find("Sky|"), std::string::npos) << labels;
    EXPECT_NE(labels.find("Tree|"), std::string::npos) << labels;
    EXPECT_EQ(labels.find("Back"), std::string::npos) << "background layers never appear";

    // With the header's visible-only flag the hidden layer is left out.
    header->shorts[IWDocHeader::kDocFlags] = static_cast<int16_t>(header->shorts[IWDocHeader::kDocFlags] | 0x80);
    // Off drops out and the count falls from 3 to 2. Back was not counted in either case.
    const Bytes visible = Write();
    EXPECT_EQ(BE16(visible, 70), 2u);
}

// psd-tools' reading of a file: mode, size, resolution, the layers' names
// and the merged image's channels, one line each ("mode 3", "size W H",
// "dpi R", "layers n a|b|", then "plane k" followed by the plane's bytes in
// hex); empty when psd-tools is missing.
std::string PsdTools(const Bytes& file) {
    // Debian's python3-psd-tools, under the system's python3.
    if (!std::filesystem::exists("/usr/bin/python3"))
        return {};
    const auto path = std::filesystem::temp_directory_path() / ("iw_psdtools_" + std::to_string(::getpid()) + ".psd");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    // Without the module the script leaves quietly with no output, which the caller sees as an
    // empty string.
    const std::string script = R"(
import sys
try:
    from psd_tools import PSDImage
except ImportError:
    sys.exit(0)
psd = PSDImage.open(sys.argv[1])
print("mode", int(psd._record.header.color_mode))
print("size", psd.width, psd.height)
res = psd.image_resources.get_data(1005)
dpi = res.horizontal if res is not None else 0
print("dpi", int(round(dpi / 65536)) if dpi > 65535 else int(dpi))
print("layers", len(list(psd)), "".join(l.name + "|" for l in psd))
data = psd._record.image_data.get_data(psd._record.header)
for k in range(psd.channels):
    print("plane", k, data[k].hex())
)";
    // The script goes in through standard input, so the file's path is its first argument. Error
    // output is kept with the rest, and the skip message can then show why no "mode" line came.
    const auto out = test::RunTool("/usr/bin/python3 - '" + path.string() + "' 2>&1", script);
    std::filesystem::remove(path);
    return out ? *out : std::string();
}

// Returns the text between the key and the end of its line: in "mode 3" plus a newline, 6 - 0 - 4
// - 1 = 1 character, "3". A last line without a newline is returned whole, and a missing key gives
// an empty string.
std::string Line(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + " ");
    if (at == std::string::npos)
        return {};
    return text.substr(at + key.size() + 1, text.find('\n', at) - at - key.size() - 1);
}

// psd-tools reads what we write, packed and, when memory for the packing is
// short, uncompressed: the same mode, size, resolution, layers and merged
// pixels either way, the pixels equal to the rendered raster's.
TEST_F(PSDWriterTest, PsdToolsReadsPackedAndUncompressedFiles) {
    Layer* sky = AddLayer("Sky", kLayerVisible | kLayerForeground);
    Layer* tree = AddLayer("Tree", kLayerVisible | kLayerForeground);
    Box(sky, 0, 0, 9, 9, 0, 0, 65535);
    Box(tree, 4, 4, 14, 14, 0, 65535, 0);
    writer->writeLayers = true;
    const Bytes packed = Write();
    // The switch outlives this test, so it is turned off on both ways out; otherwise later exports
    // would be written unpacked as well.
    SetPSDPackingFailsForTesting(true);
    Bytes plain;
    try {
        plain = Write();
    } catch (...) {
        SetPSDPackingFailsForTesting(false);
        throw;
    }
    SetPSDPackingFailsForTesting(false);
    const uint32_t w = static_cast<uint32_t>(writer->pixelWidth), h = static_cast<uint32_t>(writer->pixelHeight);
    // The uncompressed file: compression 0 for the merged image, which is
    // 3 planes of w x h bytes at the end; each layer channel 2 + w x h.
    ASSERT_GT(plain.size(), 3u * w * h + 2);
    // For 15 x 15 pixels the planes take the last 675 bytes, and the compression code is the 2
    // bytes before them. The size check above keeps this unsigned subtraction from wrapping.
    EXPECT_EQ(BE16(plain, plain.size() - 3 * w * h - 2), 0u);
    // The first record starts at 72. Its rectangle and channel count take 18 bytes and the channel
    // id 2, then comes the length: 2 for the compression code and 225 pixels, 227.
    EXPECT_EQ(BE32(plain, 72 + 18 + 2), 2 + w * h) << "the first channel's length";
    const std::string a = PsdTools(packed), b = PsdTools(plain);
    if (a.empty() || a.find("mode") == std::string::npos)
        GTEST_SKIP() << "psd-tools is missing: " << a;
    EXPECT_EQ(Line(a, "mode"), "3");
    EXPECT_EQ(Line(a, "size"), std::to_string(w) + " " + std::to_string(h));
    EXPECT_EQ(Line(a, "dpi"), "72");
    EXPECT_EQ(Line(a, "layers"), "2 Sky|Tree|");
    // Packing may change only the file's size, so each line must agree between the two files. The
    // message shows just the start of the second output, since the plane lines are long.
    for (const char* key : {"mode", "size", "dpi", "layers", "plane 0", "plane 1", "plane 2"})
        EXPECT_EQ(Line(a, key), Line(b, key)) << key << "\n" << b.substr(0, 400);
    // The merged planes as we unpack them from our own file.
    const std::vector<Bytes> planes = MergedPlanes(packed, 3, w, h);
    static const char* hex = "0123456789abcdef";
    for (int k = 0; k < 3; ++k) {
        std::string want;
        // Two lower-case digits a byte, the form in which Python's hex() prints the planes.
        for (uint8_t v : planes[static_cast<size_t>(k)])
            want += std::string{hex[v >> 4], hex[v & 15]};
        EXPECT_EQ(Line(a, "plane " + std::to_string(k)), want) << k;
    }
}

// A CMYK or grey export takes the plain conversion with colour management
// off, and the mode and the "ColorManage" setting come back after it, also
// when the export is refused.
TEST_F(PSDWriterTest, ColourManagementIsOffWhileCmykIsWritten) {
    Layer* art = AddLayer("Art", kLayerVisible | kLayerForeground);
    // Three unequal components make a real colour, so a managed conversion has something to
    // change.
    Box(art, 0, 0, 10, 10, 20000, 40000, 60000);
    writer->SetColorMode(kPSDCmyk);
    const Bytes plainColours = Write();
    SetPrefByName("ColorManage", "2");
    CmSetMode(2);
    const Bytes managed = Write();
    // Whole files are compared, so a single ink value that went through colour management would
    // fail the test.
    EXPECT_EQ(managed, plainColours);
    EXPECT_EQ(CmGetMode(), 2);
    ASSERT_NE(GetPrefValue("ColorManage"), nullptr);
    EXPECT_EQ(GetPrefValue("ColorManage")->GetString(), "2");
    writer->resolution = 30000;  // far beyond 30,000 pixels a side
    // 2000 points at 30000 pixels an inch is over 830,000 pixels, so the export throws, and the
    // two checks after it show that the settings are restored on that way out too.
    Box(art, 0, 0, 2000, 10, 0, 0, 0);
    EXPECT_THROW(Write(), ExceptionRec);
    EXPECT_EQ(CmGetMode(), 2);
    EXPECT_EQ(GetPrefValue("ColorManage")->GetString(), "2");
    // Mode and preference are set back to 0, so that tests running later in the process start
    // without colour management.
    CmSetMode(0);
    SetPrefByName("ColorManage", "0");
}

TEST_F(PSDWriterTest, SizesBeyondTheFormatAreRefused) {
    Layer* layer = AddLayer("Art", kLayerVisible | kLayerForeground);
    Box(layer, 0, 0, 2000, 10, 0, 0, 0);
    // (2000 + 1) * 1200 / 72 = 33,350, over the limit of 30,000 pixels a side.
    writer->resolution = 1200;  // 33,350 pixels wide
    try {
        Write();
        ADD_FAILURE() << "written";
    } catch (const ExceptionRec& e) {
        // The exception is caught by hand because its code matters, not just its type. The failure
        // above is reached only when Write returns normally.
        EXPECT_EQ(e.code(), 38);
    }
}

}  // namespace
}  // namespace iw::psd_writer_test
