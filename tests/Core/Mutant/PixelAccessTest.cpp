// Pixel access to placed images: the accessor's rows against the pixels a
// test-side TIFF (written from the format's layout) holds, its refusals,
// the commit of written pixels as one undoable replacement, and a C pixel
// filter plug-in run from its menu item over the selection. ImageMagick
// checks the filtered pixels against its own negation of the original.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/ImageCaches.h"
#include "Core/Db/ImageImport.h"
#include "Core/Mutant/PexIwCallback.h"
#include "Core/Object/MFile.h"
#include "Core/Mutant/PixelAccess.h"
#include "Core/Mutant/sdk/PexPixelAccess.h"
#include "Core/Object/MName.h"
#include "Core/Props/Data.h"

namespace iw::mutant_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Stores the low byte first, whatever the host's byte order. The buffer is not grown, so the
// caller must have sized it to hold both bytes at the offset.
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = uint8_t(v >> (8 * k));
}

// One uncompressed little-endian strip image: rows of packed samples.
struct TestImage {
    // The fields must agree with one another, since Tiff() writes them out unchecked: rows needs
    // RowBytes() times height bytes, and colours is filled just for a palette image.
    uint32_t width = 0, height = 0;
    uint16_t bits = 8, samples = 1, photometric = 1;
    Bytes rows;              // height x rowBytes, as the file holds them
    // Holds all reds, then all greens, then all blues, as the TIFF colour map does. With 4 bits
    // the blue of index 2 is therefore entry 2 * 16 + 2 = 34.
    std::vector<uint16_t> colours;  // palette: 3 x 2^bits
    // Rounds a row up to whole bytes, because each row starts on a byte of its own: 17 pixels of 4
    // bits are 68 bits, and (68 + 7) / 8 gives 9 bytes.
    size_t RowBytes() const { return (size_t{width} * samples * bits + 7) / 8; }

    // Writes the 8-byte header, then the pixels and the values too long for a directory entry, and
    // the directory last. By then each offset an entry needs is known; the header's pointer to the
    // directory is filled in at the end.
    Bytes Tiff() const {
        struct Entry {
            uint16_t tag, type;
            uint32_t count, value;
        };
        Bytes out(8, 0);
        out[0] = out[1] = 'I';
        Put16(out, 2, 42);
        // Returns the offset of the copied bytes and pads the file to an even length afterwards,
        // as TIFF offsets must be even. For 27 pixel bytes at offset 8 the file ends at 35 and is
        // padded to 36, where the next value starts. The strip's byte count comes from
        // rows.size(), so the padding is not counted as pixels.
        const auto append = [&](const void* p, size_t n) {
            const size_t at = out.size();
            out.resize(at + n);
            std::memcpy(out.data() + at, p, n);
            if (out.size() % 2)
                out.push_back(0);
            return uint32_t(at);
        };
        const uint32_t data = append(rows.data(), rows.size());
        // An entry's value field has four bytes, room for two 16-bit numbers. Three or more sample
        // depths therefore go outside the directory and the entry holds their offset. The list is
        // copied in host byte order, which matches the file's order on a little-endian machine.
        std::vector<uint16_t> bitsList(samples, bits);
        const uint32_t bitsAt = samples > 2 ? append(bitsList.data(), 2 * bitsList.size()) : 0;
        const uint32_t res[2] = {72, 1};
        const uint32_t resAt = append(res, sizeof res);
        const uint32_t mapAt = colours.empty() ? 0 : append(colours.data(), 2 * colours.size());
        // TIFF wants the entries in ascending tag order, so a new one belongs at its sorted place.
        // The bits-per-sample entry must stay at index 2, because the two-sample case below
        // patches it there.
        std::vector<Entry> e = {{256, 4, 1, width},
                                {257, 4, 1, height},
                                {258, 3, samples, samples > 2 ? bitsAt : bits},
                                {259, 3, 1, 1},
                                {262, 3, 1, photometric},
                                {273, 4, 1, data},
                                {277, 3, 1, samples},
                                {278, 4, 1, height},
                                {279, 4, 1, uint32_t(rows.size())},
                                {282, 5, 1, resAt},
                                {283, 5, 1, resAt},
                                {284, 3, 1, 1},
                                {296, 3, 1, 2}};
        // Two depths fit the value field side by side, so they replace the single value there.
        // With a count of 2 the loop below writes all four bytes.
        if (samples == 2)
            e[2].value = uint32_t(bits) | uint32_t(bits) << 16;
        // Tag 320 is higher than the tags above, so appending it keeps the order.
        if (mapAt)
            e.push_back({320, 3, uint32_t(colours.size()), mapAt});
        const size_t ifd = out.size();
        Put32(out, 4, uint32_t(ifd));
        // Two bytes of entry count, 12 bytes an entry and a four-byte link to the next directory.
        // The link stays zero, which ends the chain. The usual 13 entries take 2 + 156 + 4 = 162
        // bytes.
        out.resize(ifd + 2 + 12 * e.size() + 4, 0);
        Put16(out, ifd, uint16_t(e.size()));
        for (size_t i = 0; i < e.size(); ++i) {
            const size_t at = ifd + 2 + 12 * i;
            Put16(out, at, e[i].tag);
            Put16(out, at + 2, e[i].type);
            Put32(out, at + 4, e[i].count);
            // A lone 16-bit value sits in the first two bytes of the field; the other two keep the
            // zeros from the resize.
            if (e[i].type == 3 && e[i].count == 1)
                Put16(out, at + 8, uint16_t(e[i].value));
            else
                Put32(out, at + 8, e[i].value);
        }
        return out;
    }
};

// The same arguments give the same image in each run, since the standard fixes the output of
// mt19937. The rows are drawn before the palette, so changing the order or number of draws changes
// the colours too.
TestImage Seeded(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
                 uint32_t seed) {
    TestImage image;
    image.width = width, image.height = height, image.bits = bits, image.samples = samples;
    image.photometric = photometric;
    std::mt19937 random(seed);
    image.rows.resize(image.RowBytes() * height);
    for (uint8_t& b : image.rows)
        b = uint8_t(random());
    // Bits past the last pixel of a row stay clear.
    const size_t used = size_t{width} * samples * bits % 8;
    // Rows of 19 one-bit pixels use 19 % 8 = 3 bits of their last byte, so the mask is 0xFF << 5,
    // cut to 0xE0. Clearing the rest lets a test compare packed rows byte for byte with what the
    // accessor delivers.
    if (used)
        for (uint32_t y = 0; y < height; ++y)
            image.rows[(y + 1) * image.RowBytes() - 1] &= uint8_t(0xFF << (8 - used));
    // A bilevel image is placed cropped to its ink: every edge row and
    // column holds both values, so the whole image stays visible.
    if (bits == 1 && samples == 1) {
        // Sets or clears one pixel; the leftmost pixel of a byte is its highest bit, so x = 10 is
        // mask 0x20 of byte 1.
        const auto set = [&](uint32_t x, uint32_t y, bool on) {
            uint8_t& byte = image.rows[y * image.RowBytes() + x / 8];
            const uint8_t mask = uint8_t(0x80 >> (x % 8));
            byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
        };
        // The left column alternates from 0 and the right one from 1. The loop over the top and
        // bottom rows runs afterwards, so the four corners end up with its values.
        for (uint32_t y = 0; y < height; ++y)
            set(0, y, y % 2), set(width - 1, y, (y + 1) % 2);
        for (uint32_t x = 0; x < width; ++x)
            set(x, 0, x % 2), set(x, height - 1, (x + 1) % 2);
    }
    // Three colour tables of 2^bits entries each: 3 << 4 gives 48 numbers for 4-bit indexes, 3 <<
    // 8 gives 768 for 8-bit ones.
    if (photometric == 3) {
        image.colours.resize(size_t{3} << bits);
        for (uint16_t& c : image.colours)
            c = uint16_t(random());
    }
    return image;
}

// The samples the accessor delivers for pixel x of a row: 2- and 4-bit
// samples as 8-bit ones.
uint8_t Sample(const TestImage& image, uint32_t y, size_t index) {
    // The index counts samples and not pixels: component k of pixel x is x * samples + k.
    const uint8_t* row = image.rows.data() + y * image.RowBytes();
    if (image.bits == 8)
        return row[index];
    // Samples are packed from the high bits down. For 2 bits there are 4 a byte, so index 5 is in
    // byte 1 and is shifted down by 8 - 2 * (1 + 1) = 4.
    const uint32_t per = 8 / image.bits, mask = (1u << image.bits) - 1;
    const uint32_t v = (row[index / per] >> (8 - image.bits * (1 + index % per))) & mask;
    // The factors spread a sample over the full 8-bit range: 3 * 85 and 15 * 17 both give 255. A
    // 1-bit image must not come here, as it would get the 4-bit factor; its rows are compared
    // packed.
    return uint8_t(v * (image.bits == 2 ? 85 : 17));
}

// Reads the whole stored file, not decoded pixels, so equal results mean the data is identical
// byte for byte. The cast result is used directly, so the element must be a placed image.
Bytes StoredBytes(Element* e) {
    auto* image = ObjectCast<ImageImport>(e);
    Bytes out(static_cast<size_t>(BlobByteCount(image->GetData())));
    BlobReadBytes(image->GetData(), 0, static_cast<int32_t>(out.size()), out.data());
    return out;
}

// A non-empty environment variable wins. Otherwise the folder is a sibling of the one holding the
// test program: /b/tests/run gives /b/testplugins. The fallback reads /proc and so needs Linux.
std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

// Filled by the menu hook the filter fixture installs, and read by its Item(). The dictionary
// pointers are stored without taking a reference and belong to one host session, so the list must
// be cleared before the host starts again.
std::vector<std::pair<std::string, ::IPexDictionary*>>& Items() {
    static std::vector<std::pair<std::string, ::IPexDictionary*>> items;
    return items;
}

// Gives the tests placed images, accessors and handle blocks. Accessors must be released and
// blocks disposed of by the test that got them; the handle interface is shared and released in
// TearDown().
class PixelAccess : public CallbackHostFixture {
protected:
    ImageImport* Place(const TestImage& source, bool select = false) { return Place(source.Tiff(), select); }
    // Takes the bytes of an image file in any format, which lets the PNG test place its file by
    // the same path. With select set, the image joins those selected earlier instead of replacing
    // them.
    ImageImport* Place(const Bytes& tiff, bool select) {
        OPtr<ImageImport> image(NewImageImport());
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, int32_t(tiff.size()), tiff.data());
        image->SetData(data.get());
        image->PurgeData(true);
        doc_->InsertElement(image.get(), layer_, 0x7FFF);
        if (select) {
            selection_.push_back(image.get());
            Select();
        }
        // The local OPtr ends here while the tests go on using the raw pointer, so they rely on
        // the document holding the element.
        return image.get();
    }
    // Builds the list anew from all of selection_, in the order the elements were added. A test
    // that pushes an element itself must call this afterwards for the document to learn of it.
    void Select() {
        OPtr<MList> list(NewMList());
        for (Element* e : selection_)
            list->Append(e);
        doc_->SetSelection(list.get(), true);
        doc_->SnapshotSelection(false, false);
    }
    ::IPexPixelAccess* Access(Element* e) {
        // Hands the caller a reference to release. The tests check PixelAccessLiveCount() for zero
        // at the end, so a forgotten release fails there.
        return static_cast<::IPexPixelAccess*>(cb_->vtbl->IWIGetPixelAccess(cb_, Handle(e)));
    }
    // Reads a rectangle into plain bytes. Right and bottom are exclusive, the last component is
    // inclusive: 1,1,3,2 with components 1 to 2 is two pixels of two samples. A refusal gives an
    // empty vector, and the optional result tells the code.
    Bytes Rect(::IPexPixelAccess* a, int32_t l, int32_t t, int32_t r, int32_t b, int32_t first, int32_t last,
               int32_t* rowBytes, PexResult* result = nullptr) {
        // The row length starts at a value no successful call gives, so a length left over from an
        // earlier call cannot pass for a new one.
        PexHandle block = nullptr;
        *rowBytes = -7;
        const PexResult got = a->vtbl->PixelAccessGetRect(a, l, t, r, b, first, last, rowBytes, &block);
        if (result)
            *result = got;
        if (got != 0 || !block)
            return {};
        // A handle points to the pointer to its bytes, hence the double step. The bytes are copied
        // out before the block is disposed of.
        Bytes out(static_cast<uint8_t*>(*block), static_cast<uint8_t*>(*block) + size_t(*rowBytes) * (b - t));
        HandleCalls()->vtbl->PexHandleDispose(HandleCalls(), block);
        return out;
    }
    ::IPexHandle* HandleCalls() {
        // Asked for on first use and then kept. The filter fixture restarts the host in SetUp(),
        // so nothing may call this before that restart, or the interface would belong to the
        // stopped session.
        if (!handles_) {
            void* made = nullptr;
            cb_->vtbl->QueryInterface(cb_, &PexIID_IPexHandle, &made);
            handles_ = static_cast<::IPexHandle*>(made);
        }
        return handles_;
    }
    // Makes a block with a copy of the bytes. PixelAccessPutRect leaves it with the caller, so the
    // test disposes of it whether the write succeeded or was refused.
    PexHandle Block(const Bytes& bytes) {
        PexHandle h = HandleCalls()->vtbl->PexHandleNew(HandleCalls(), int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        return h;
    }
    void TearDown() override {
        // The interface goes back before the base fixture takes the host down. It is null in tests
        // that never needed a block or a rectangle.
        if (handles_)
            handles_->vtbl->Release(handles_);
        selection_.clear();
        CallbackHostFixture::TearDown();
    }
    ::IPexHandle* handles_ = nullptr;
    std::vector<Element*> selection_;
};

// Seeded images of every delivered form: the whole image and its last row
// read back as the file's samples, 2- and 4-bit samples widened, 1-bit rows
// packed, a component range of RGB, the description and the palette.
TEST_F(PixelAccess, RowsReadBackTheImagesOwnSamples) {
    // The first six values shape the source image; space, depth and components are what the
    // accessor must report for it.
    struct Case {
        const char* name;
        uint32_t width, height;
        uint16_t bits, samples, photometric;
        uint16_t space, depth, components;
    };
    // Depth is the delivered one, so the 2- and 4-bit images expect 8. The image with alpha
    // expects 3 components although it holds 4 samples, and its rows are still read with all four.
    // The inverted grey image is compared with its stored samples, not with inverted ones.
    const Case cases[] = {
        {"grey 8", 13, 9, 8, 1, 1, 0, 8, 1},   {"inverted grey 4", 17, 3, 4, 1, 0, 1, 8, 1},
        {"palette 2", 9, 4, 2, 1, 3, 2, 8, 1},    {"bilevel", 19, 5, 1, 1, 1, 0, 1, 1},
        {"rgb", 10, 6, 8, 3, 2, 3, 8, 3},      {"rgb alpha", 5, 4, 8, 4, 2, 3, 8, 3},
        {"palette 8", 7, 3, 8, 1, 3, 2, 8, 1}, {"palette 4", 6, 2, 4, 1, 3, 2, 8, 1},
        {"cmyk", 4, 3, 8, 4, 5, 4, 8, 4},
    };
    uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage source = Seeded(c.width, c.height, c.bits, c.samples, c.photometric, ++seed);
        ::IPexPixelAccess* a = Access(Place(source));
        ASSERT_NE(a, nullptr);
        // The first byte is set by the caller and must come back unchanged.
        uint8_t info[PEX_PIXINFO_BYTES] = {2};
        // A non-zero value here makes the later check for 0 prove that the call wrote the field.
        info[PEX_PIXINFO_FIXED_RES_X] = 0x5A;
        ASSERT_EQ(a->vtbl->PixelAccessGetInfo(a, info), 0);
        uint32_t w = 0, h = 0;
        uint16_t space = 9, depth = 9, components = 9;
        std::memcpy(&w, info + PEX_PIXINFO_WIDTH, 4);
        std::memcpy(&h, info + PEX_PIXINFO_HEIGHT, 4);
        std::memcpy(&space, info + PEX_PIXINFO_SPACE, 2);
        std::memcpy(&depth, info + PEX_PIXINFO_DEPTH, 2);
        std::memcpy(&components, info + PEX_PIXINFO_COMPONENTS, 2);
        EXPECT_EQ(info[0], 2);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(space, c.space);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(components, c.components);
        EXPECT_EQ(info[PEX_PIXINFO_FIXED_RES_X], 0);

        int32_t rowBytes = 0;
        const Bytes all = Rect(a, 0, 0, int32_t(c.width), int32_t(c.height), 0, c.samples - 1, &rowBytes);
        ASSERT_FALSE(all.empty());
        if (c.depth == 1) {
            // Whole packed rows are compared, spare bits included, which works because Seeded()
            // clears them.
            EXPECT_EQ(size_t(rowBytes), source.RowBytes());
            EXPECT_EQ(all, source.rows);
        } else {
            // After widening each sample takes a byte: the 17 pixels of the 4-bit image give rows
            // of 17 bytes, though the file holds them in 9.
            ASSERT_EQ(size_t(rowBytes), size_t{c.width} * c.samples);
            for (uint32_t y = 0; y < c.height; ++y)
                for (size_t i = 0; i < size_t{c.width} * c.samples; ++i)
                    ASSERT_EQ(all[y * rowBytes + i], Sample(source, y, i)) << y << " " << i;
        }
        // A one-row rectangle at the bottom edge must equal the tail of the full read. It shows
        // that the start row is honoured and that a bottom equal to the height is allowed.
        const Bytes last = Rect(a, 0, int32_t(c.height) - 1, int32_t(c.width), int32_t(c.height), 0, c.samples - 1,
                                &rowBytes);
        EXPECT_TRUE(std::equal(last.begin(), last.end(), all.end() - rowBytes));
        if (c.samples >= 3) {
            // Starts at neither the first column, row nor component, so an error in any of the
            // three offsets shows. With 3 samples, byte 3 of the result is sample 2 * 3 + 2 = 8 of
            // row 1.
            const Bytes greenBlue = Rect(a, 1, 1, 3, 2, 1, 2, &rowBytes);
            ASSERT_EQ(rowBytes, 4);
            for (int x = 0; x < 2; ++x)
                for (int k = 0; k < 2; ++k)
                    EXPECT_EQ(greenBlue[2 * x + k], Sample(source, 1, size_t(1 + x) * c.samples + 1 + k));
        }
        uint8_t r[256], g[256], b[256];
        // A palette of 2-bit indexes is not handed out.
        if (c.photometric == 3 && c.bits != 2) {
            ASSERT_EQ(a->vtbl->PixelAccessGetPalette(a, r, g, b), 0);
            const size_t n = size_t{1} << c.bits;
            for (size_t i : {size_t{0}, size_t{37}, size_t{255}}) {
                // The palette has 256 entries for 4-bit images too, so that it can be looked up
                // with the widened samples. Entry 37 belongs to index 37 / 16 = 2, and the widened
                // sample 255 to index 15.
                const size_t index = c.bits == 8 ? i : i / 16;
                // The file's colours have 16 bits; the high byte is what the accessor gives.
                EXPECT_EQ(r[i], source.colours[index] >> 8);
                EXPECT_EQ(b[i], source.colours[2 * n + index] >> 8);
            }
        } else {
            EXPECT_EQ(a->vtbl->PixelAccessGetPalette(a, r, g, b), -1);
        }
        a->vtbl->Release(a);
    }
    EXPECT_EQ(PixelAccessLiveCount(), 0);
}

// Rectangles and components outside the image are refused before any
// block is made; writing outside a command changes nothing; only placed
// bitmap images give an accessor.
TEST_F(PixelAccess, BadRectanglesAndWritesOutsideACommandAreRefused) {
    const TestImage source = Seeded(8, 5, 8, 3, 2, 5);
    ::IPexPixelAccess* a = Access(Place(source));
    ASSERT_NE(a, nullptr);
    struct Bad {
        int32_t l, t, r, b, first, last;
    };
    // The image is 8 x 5 with components 0 to 2. The cases are an empty width and height, each
    // edge one step outside, a component too high, a reversed component range, a negative
    // component and a reversed width. The last has a right edge that would overflow a 32-bit size
    // if the size were computed before the bounds check.
    const Bad bad[] = {{0, 0, 0, 5, 0, 2},  {0, 2, 8, 2, 0, 2},   {-1, 0, 8, 5, 0, 2}, {0, -1, 8, 5, 0, 2},
                       {0, 0, 9, 5, 0, 2},  {0, 0, 8, 6, 0, 2},   {0, 0, 8, 5, 0, 3},  {0, 0, 8, 5, 2, 1},
                       {0, 0, 8, 5, -1, 0}, {5, 0, 4, 5, 0, 2},   {0, 0, INT32_MAX, 5, 0, 2}};
    for (const Bad& c : bad) {
        SCOPED_TRACE(::testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b << " " << c.first << "-"
                                          << c.last);
        // A non-null dummy that is never dereferenced; the check for null then proves that the
        // refused call cleared the pointer.
        PexHandle block = reinterpret_cast<PexHandle>(intptr_t(1));
        int32_t rowBytes = 0;
        EXPECT_EQ(a->vtbl->PixelAccessGetRect(a, c.l, c.t, c.r, c.b, c.first, c.last, &rowBytes, &block), -1);
        EXPECT_EQ(block, nullptr);
    }
    int32_t rowBytes = 0;
    const Bytes before = Rect(a, 0, 0, 8, 5, 0, 2, &rowBytes);
    // The block has the full 120 bytes the rectangle needs, so the missing command is the one
    // reason left for the refusal.
    PexHandle zeros = Block(Bytes(before.size(), 0));
    EXPECT_EQ(a->vtbl->PixelAccessPutRect(a, zeros, 0, 0, 8, 5, 0, 2, rowBytes), -1);
    // Inside a command: a block too small for the rectangle, or rows
    // shorter than the rectangle's, are refused too.
    ASSERT_TRUE(cb_->vtbl->IWIBeginCommand(cb_, "Write"));
    // One byte short: 119 where 5 rows of 24 bytes need 120. The next write has the full block but
    // claims rows of 23 bytes.
    PexHandle small = Block(Bytes(before.size() - 1, 0));
    EXPECT_EQ(a->vtbl->PixelAccessPutRect(a, small, 0, 0, 8, 5, 0, 2, rowBytes), -1);
    EXPECT_EQ(a->vtbl->PixelAccessPutRect(a, zeros, 0, 0, 8, 5, 0, 2, rowBytes - 1), -1);
    // Read while the command is still open, so a partly applied write would show before the abort
    // could undo it.
    EXPECT_EQ(Rect(a, 0, 0, 8, 5, 0, 2, &rowBytes), before);
    cb_->vtbl->IWIAbortCommand(cb_);
    HandleCalls()->vtbl->PexHandleDispose(HandleCalls(), zeros);
    HandleCalls()->vtbl->PexHandleDispose(HandleCalls(), small);
    a->vtbl->Release(a);
    EXPECT_EQ(cb_->vtbl->IWIGetPixelAccess(cb_, Handle(Box(0, 0, 10, 10))), nullptr);
    EXPECT_EQ(PixelAccessLiveCount(), 0);
}

// A crop offset brings one more column along: the rectangle 0,0,10,1 of an
// image cropped at (3, 0) gives rows of 11 pixels, from column 3.
TEST_F(PixelAccess, ACropOffsetAddsAColumn) {
    const TestImage source = Seeded(20, 4, 8, 1, 1, 8);
    ImageImport* image = Place(source);
    ImageImport::Crop crop;
    // Columns 3 to 16 of the 20 stay visible.
    crop.width = 20, crop.height = 4, crop.x = 3, crop.y = 0, crop.cropWidth = 14, crop.cropHeight = 4;
    image->SetCrop(crop);
    ::IPexPixelAccess* a = Access(image);
    ASSERT_NE(a, nullptr);
    int32_t rowBytes = 0;
    const Bytes row = Rect(a, 0, 0, 10, 1, 0, 0, &rowBytes);
    EXPECT_EQ(rowBytes, 11);
    ASSERT_EQ(row.size(), 11u);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), source.rows.begin() + 3));
    // Starts as the success code, so the -1 must come from the call. Fifteen columns exceed the 14
    // of the crop, though the image itself has 20: the limit is the cropped width.
    PexResult result = 0;
    (void)Rect(a, 0, 0, 15, 1, 0, 0, &rowBytes, &result);
    EXPECT_EQ(result, -1);
    a->vtbl->Release(a);
}

// Written samples are read back at once; the end of the access replaces
// the image by a copy holding the written pixels as one undo step, and
// undoing it brings back the image with its stored bytes. An accessor that
// opened the command itself closes it.
TEST_F(PixelAccess, WrittenPixelsCommitAsOneUndoStep) {
    for (const bool ownCommand : {false, true}) {
        SCOPED_TRACE(ownCommand ? "the accessor's own command" : "the caller's command");
        // Each round starts with an empty layer, as the images of the round before stay there
        // after their Undo.
        while (layer_->GetCount() > 0)
            layer_->RemoveElem(layer_->GetElem(0));
        for (const auto& [bits, samples, photometric] :
             {std::tuple<uint16_t, uint16_t, uint16_t>{8, 3, 2}, {1, 1, 1}}) {
            const TestImage source = Seeded(12, 9, bits, samples, photometric, 21 + bits);
            ImageImport* image = Place(source);
            const Bytes stored = StoredBytes(image);
            Command* previous = doc_->GetCommandStack()->Top();
            ::IPexPixelAccess* a = Access(image);
            ASSERT_NE(a, nullptr);
            // The accessor is made before the command begins, so this also shows that an open
            // command is looked for when writing, not when the accessor is created.
            if (!ownCommand) {
                ASSERT_TRUE(cb_->vtbl->IWIBeginCommand(cb_, "Paint Pixels"));
            }
            // Filled with 9 to see what is written: neither image has a fourth component, so the
            // last entry must stay 9.
            uint8_t black[4] = {9, 9, 9, 9}, white[4] = {9, 9, 9, 9};
            ASSERT_EQ(a->vtbl->PixelAccessGetBlackWhite(a, black, white), 0);
            EXPECT_EQ(black[0], 0);
            EXPECT_EQ(white[0], 255);
            EXPECT_EQ(black[3], 9);
            // A 3 x 2 patch at column 2, row 7 (a 1-bit row is written
            // inside its byte and past it).
            int32_t rowBytes = 0;
            // Columns 2 to 10 of the last two rows, 9 pixels a row: 27 bytes for RGB, 2 bytes for
            // 1-bit pixels. In the 1-bit image the rectangle starts inside one byte and ends
            // inside the next, so the bits around it must survive.
            Bytes patch = Rect(a, 2, 7, 11, 9, 0, samples - 1, &rowBytes);
            // The complement differs from the old pixels in each byte, so a write that did nothing
            // is noticed. It also sets the spare bits of a 1-bit row, which must be cleared again
            // for the comparison with the rows read back.
            for (uint8_t& v : patch)
                v = uint8_t(~v);
            // Bits past the rectangle's 9 pixels are not written.
            if (bits == 1)
                for (size_t at = 1; at < patch.size(); at += 2)
                    patch[at] &= 0x80;
            PexHandle block = Block(patch);
            ASSERT_EQ(a->vtbl->PixelAccessPutRect(a, block, 2, 7, 11, 9, 0, samples - 1, rowBytes), 0);
            HandleCalls()->vtbl->PexHandleDispose(HandleCalls(), block);
            // The accessor must already show the new pixels although the image in the document has
            // not been replaced yet.
            EXPECT_EQ(Rect(a, 2, 7, 11, 9, 0, samples - 1, &rowBytes), patch);
            // Ends the access before the release and before the caller's command closes, so the
            // replacement falls inside that command.
            ASSERT_EQ(a->vtbl->PixelAccessEnd(a), 0);
            a->vtbl->Release(a);
            if (!ownCommand)
                cb_->vtbl->IWIEndCommand(cb_);
            CbkEndPluginCall();
            ASSERT_NE(doc_->GetCommandStack()->Top(), previous);
            if (!ownCommand) {
                EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Paint Pixels"));
            }
            Element* replaced = layer_->GetElem(layer_->GetCount() - 1);
            // The image is exchanged for another element, not edited in place, so code holding the
            // old pointer still sees the old pixels.
            ASSERT_NE(replaced, image);
            ASSERT_TRUE(replaced->IsKindOf(classid::kImageImport));
            ::IPexPixelAccess* b = Access(replaced);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(Rect(b, 2, 7, 11, 9, 0, samples - 1, &rowBytes), patch);
            // Rows 0 to 6 lie above the patch and must equal the source, which shows that the rest
            // of the image was carried over.
            const Bytes top = Rect(b, 0, 0, 12, 7, 0, samples - 1, &rowBytes);
            EXPECT_EQ(top, Bytes(source.rows.begin(), source.rows.begin() + top.size()));
            b->vtbl->Release(b);
            Undo();
            CbkEndPluginCall();
            // Undo must bring back the very same element, not an equal copy.
            ASSERT_EQ(layer_->GetElem(layer_->GetCount() - 1), image);
            EXPECT_EQ(StoredBytes(image), stored);
        }
    }
    EXPECT_EQ(PixelAccessLiveCount(), 0);
}

// Runs the tests against a host that was started again with the filter plug-in in its folder.
class PixelFilter : public PixelAccess {
protected:
    void SetUp() override {
        // The base fixture has already started a host without the plug-in. Its interfaces are
        // released first, then that host is stopped, the plug-in and hooks are put in place, and a
        // full start follows. Moving the start earlier would miss the plug-in or its menu item.
        PixelAccess::SetUp();
        // The companions belong to the first start's session.
        for (::IPexUnknown** i : {reinterpret_cast<::IPexUnknown**>(&iw60_), reinterpret_cast<::IPexUnknown**>(&iw80_),
                                  reinterpret_cast<::IPexUnknown**>(&iw90_)}) {
            (*i)->vtbl->Release(*i);
            *i = nullptr;
        }
        StopModletHost(true);
        fs::copy_file(fs::path(PluginDir()) / "invert_filter.m32", root_ / "plugins" / "invert_filter.m32");
        // The plug-in writes its progress lines to this file; Marker() reads them.
        marker_ = root_ / "marker";
        ::setenv("IW_SAMPLE_MARKER", marker_.c_str(), 1);
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        // An item that is not native gets a suffix. Item() looks for the exact path, so finding it
        // also proves that the item came in as native.
        hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool native,
                               ModletItemRecord*) {
            Items().emplace_back(std::string(category) + "/" + name + (native ? "" : " (foreign)"), entry);
        };
        Items().clear();
        SetModletShellHooks(hooks);
        StartModletHost(kModletStartFull);
        // The callback object of the first session is replaced by the one of the new host.
        cb_ = GetHostIwCallbackObject();
    }
    // The variables are cleared here as well, because a failed assertion can leave a test before
    // its own cleanup and they would then change the next test.
    void TearDown() override {
        ::unsetenv("IW_SAMPLE_MARKER");
        ::unsetenv("IW_FILTER_FAIL_END");
        ::unsetenv("IW_FILTER_REFUSE");
        PixelAccess::TearDown();
    }
    ::IPexDictionary* Item() {
        for (const auto& [path, entry] : Items())
            if (path == "Test Filters/Invert")
                return entry;
        return nullptr;
    }
    // Returns the lines written since the last call, because the file is removed after reading. A
    // file that was never written gives an empty list.
    std::vector<std::string> Marker() {
        std::vector<std::string> lines;
        std::ifstream in(marker_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        fs::remove(marker_);
        return lines;
    }
    // Returns standard output and error together. ImageMagick's compare prints its metric to the
    // error stream, and a failing command's message lands in the text too and breaks the
    // comparison. The exit status is not used.
    static std::string Run(const std::string& command) {
        std::string out;
        if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
            char buffer[256];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
                out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    }
    fs::path marker_;
};

// The plug-in's "Invert" item inverts every selected placed image (not the
// selected path) in one command named like the item, asking its settings
// once; ImageMagick's negation of the original equals the filtered image,
// and one Undo restores both images' stored bytes.
TEST_F(PixelFilter, TheInvertItemRunsOverTheSelectedImagesAsOneUndoStep) {
    ::IPexDictionary* item = Item();
    ASSERT_NE(item, nullptr);
    const TestImage rgb = Seeded(16, 10, 8, 3, 2, 77);
    const TestImage grey = Seeded(9, 3, 8, 1, 1, 78);
    ImageImport* first = Place(rgb, true);
    ImageImport* second = Place(grey, true);
    // A selected path among the images; the filter has to pass over it.
    selection_.push_back(Box(0, 0, 20, 20));
    Select();
    const Bytes stored = StoredBytes(first), storedGrey = StoredBytes(second);
    const int32_t commands = doc_->GetCommandStack()->Count();
    EXPECT_EQ(RunModletItem(item, false), 0);
    CbkEndPluginCall();
    // One settings question for two images, then each image's width, height, components and depth,
    // in the order they were selected.
    EXPECT_EQ(Marker(), (std::vector<std::string>{"ask", "image 16 10 3 8", "steps 2", "image 9 3 1 8", "steps 1"}));
    ASSERT_EQ(doc_->GetCommandStack()->Count(), commands + 1);
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Invert"));
    // Takes the first image in layer order that is neither original. This expects the replacement
    // to stand where its original stood, since the comparison below needs the one made from the
    // RGB image.
    Element* inverted = nullptr;
    for (int32_t i = 0; i < layer_->GetCount(); ++i)
        if (layer_->GetElem(i) != first && layer_->GetElem(i) != second &&
            layer_->GetElem(i)->IsKindOf(classid::kImageImport) && !inverted)
            inverted = layer_->GetElem(i);
    ASSERT_NE(inverted, nullptr);
    const fs::path original = root_ / "original.tif", filtered = root_ / "filtered.tif";
    const Bytes before = rgb.Tiff(), after = StoredBytes(inverted);
    std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(before.data()), before.size());
    std::ofstream(filtered, std::ios::binary).write(reinterpret_cast<const char*>(after.data()), after.size());
    // AE counts the differing pixels, so "0" means equality in each of them. The && keeps the
    // comparison from running when the negation failed.
    const std::string ae = Run("convert " + original.native() + " -negate " + (root_ / "negated.tif").native() +
                               " && compare -metric AE " + filtered.native() + " " +
                               (root_ / "negated.tif").native() + " null:");
    EXPECT_EQ(ae, "0");
    Undo();
    CbkEndPluginCall();
    // Exactly the two original elements in their old order; a replacement left behind by the Undo
    // would make the list longer.
    std::vector<Element*> images;
    for (int32_t i = 0; i < layer_->GetCount(); ++i)
        if (layer_->GetElem(i)->IsKindOf(classid::kImageImport))
            images.push_back(layer_->GetElem(i));
    EXPECT_EQ(images, (std::vector<Element*>{first, second}));
    EXPECT_EQ(StoredBytes(first), stored);
    EXPECT_EQ(StoredBytes(second), storedGrey);
    EXPECT_EQ(PixelAccessLiveCount(), 0);
}

// A placed PNG is inverted as well: its replacement holds ImageMagick's
// negation of it, and Undo brings back the PNG's own bytes.
TEST_F(PixelFilter, APlacedPngIsInvertedAndRestored) {
    ::IPexDictionary* item = Item();
    ASSERT_NE(item, nullptr);
    const Bytes tiff = Seeded(23, 11, 8, 3, 2, 91).Tiff();
    const fs::path original = root_ / "original.tif", png = root_ / "original.png";
    std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
    // The PNG24 prefix forces 8-bit RGB without palette or alpha, which the expected "3 8" in the
    // marker depends on. Empty output means convert had nothing to report.
    ASSERT_EQ(Run("convert " + original.native() + " PNG24:" + png.native()), "");
    std::ifstream in(png, std::ios::binary);
    const Bytes pngBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PNG signature alone takes 8 bytes, so more than that means the file has content.
    ASSERT_GT(pngBytes.size(), 8u);
    ImageImport* image = Place(pngBytes, true);
    const int32_t commands = doc_->GetCommandStack()->Count();
    EXPECT_EQ(RunModletItem(item, false), 0);
    CbkEndPluginCall();
    EXPECT_EQ(Marker(), (std::vector<std::string>{"ask", "image 23 11 3 8", "steps 2"}));
    ASSERT_EQ(doc_->GetCommandStack()->Count(), commands + 1);
    Element* inverted = layer_->GetElem(layer_->GetCount() - 1);
    ASSERT_NE(inverted, image);
    const Bytes after = StoredBytes(inverted);
    const fs::path filtered = root_ / "filtered.tif", negated = root_ / "negated.png";
    std::ofstream(filtered, std::ios::binary).write(reinterpret_cast<const char*>(after.data()), after.size());
    EXPECT_EQ(Run("convert " + png.native() + " -negate " + negated.native() + " && compare -metric AE " +
                  filtered.native() + " " + negated.native() + " null:"),
              "0");
    // The replacement is a TIFF image of its own: read through its cache,
    // its pixels are the negation of the PNG's.
    ::IPexPixelAccess* before = Access(image);
    ::IPexPixelAccess* now = Access(inverted);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(ObjectCast<ImageImport>(inverted)->GetDataType(), DataTypeTIFF());
    int32_t rowBytes = 0;
    const Bytes pixels = Rect(before, 0, 0, 23, 11, 0, 2, &rowBytes);
    Bytes negation = Rect(now, 0, 0, 23, 11, 0, 2, &rowBytes);
    ASSERT_EQ(negation.size(), pixels.size());
    // Negating the filtered pixels again must give the original ones, 23 * 11 * 3 = 759 bytes.
    for (uint8_t& v : negation)
        v = uint8_t(255 - v);
    EXPECT_EQ(negation, pixels);
    before->vtbl->Release(before);
    now->vtbl->Release(now);
    Undo();
    CbkEndPluginCall();
    EXPECT_EQ(layer_->GetElem(layer_->GetCount() - 1), image);
    // Compared with the PNG file itself, so a restored image that had been encoded anew would
    // fail.
    EXPECT_EQ(StoredBytes(image), pngBytes);
}

// Without a selected image the run ends with no command and nothing asked;
// a refused settings question, or a filter whose finish fails after the
// pixels were written, leaves the document as it was.
TEST_F(PixelFilter, RunsWithoutImagesOrWithAFailureLeaveTheDocument) {
    ::IPexDictionary* item = Item();
    ASSERT_NE(item, nullptr);
    selection_.push_back(Box(0, 0, 20, 20));
    Select();
    // The count still serves after the image is placed below, because Place() inserts it without a
    // command.
    const int32_t commands = doc_->GetCommandStack()->Count();
    EXPECT_EQ(RunModletItem(item, false), 0);
    CbkEndPluginCall();
    EXPECT_TRUE(Marker().empty());
    EXPECT_EQ(doc_->GetCommandStack()->Count(), commands);
    const TestImage grey = Seeded(9, 3, 8, 1, 1, 79);
    ImageImport* image = Place(grey, true);
    const Bytes stored = StoredBytes(image);
    for (const char* variable : {"IW_FILTER_REFUSE", "IW_FILTER_FAIL_END"}) {
        SCOPED_TRACE(variable);
        ::setenv(variable, "1", 1);
        // The return value is left unchecked; what counts is the state of the document afterwards.
        RunModletItem(item, false);
        CbkEndPluginCall();
        ::unsetenv(variable);
        // Shows that the plug-in really ran, as an unchanged document would otherwise prove
        // nothing. Reading also removes the file for the next round.
        EXPECT_FALSE(Marker().empty());
        EXPECT_EQ(doc_->GetCommandStack()->Count(), commands);
        EXPECT_EQ(layer_->GetElem(layer_->GetCount() - 1), image);
        EXPECT_EQ(StoredBytes(image), stored);
    }
}

// --- The older row operations: IWIGetTiffInfo, IWIOpenTiffRowData,
// IWICloseTiffRowData and IWISetTiff.

template <class T>
T InfoField(const uint8_t* record, int32_t offset) {
    T v{};
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// An RGB image's description; a path gives 0 and leaves the record; a
// palette image reads expanded, with its rows in the first pointer only.
TEST_F(PixelAccess, TheDescriptionAndRowsOfPlacedImages) {
    const TestImage rgb = Seeded(7, 5, 8, 3, 2, 31);
    ImageImport* image = Place(rgb);
    uint8_t record[kTiffInfoBytes];
    // The fill value makes untouched bytes visible: the zero fields checked below must have been
    // written, and the byte at offset 0 must not.
    std::memset(record, 0xEE, sizeof record);
    ASSERT_EQ(cb_->vtbl->IWIGetTiffInfo(cb_, Handle(image), record), 1);
    using namespace tiffinfo;
    EXPECT_EQ(InfoField<int32_t>(record, kWidth), 7);
    EXPECT_EQ(InfoField<int32_t>(record, kHeight), 5);
    // Sizes are 16.16 fixed point: 7 pixels at 72 ppi are 7 points, stored as 7 * 65536.
    EXPECT_EQ(InfoField<int32_t>(record, kWidthPoints), 7 * 65536) << "at 72 ppi";
    EXPECT_EQ(InfoField<int32_t>(record, kHorizontalRes), 65536) << "a pixel a point";
    EXPECT_EQ(InfoField<int32_t>(record, kRowBytes), 21);
    EXPECT_EQ(InfoField<int16_t>(record, kColorKind), 2);
    EXPECT_EQ(InfoField<int16_t>(record, kSamples), 3);
    EXPECT_EQ(InfoField<int16_t>(record, kBits), 8);
    EXPECT_EQ(InfoField<int16_t>(record, kPlanes), 1);
    EXPECT_EQ(record[kPlanar], 0);
    EXPECT_EQ(record[kZero], 0);
    EXPECT_EQ(record[0], 0xEE) << "offset 0 is not written";

    uint8_t untouched[kTiffInfoBytes];
    std::memset(untouched, 0x5A, sizeof untouched);
    EXPECT_EQ(cb_->vtbl->IWIGetTiffInfo(cb_, Handle(Box(0, 0, 10, 10)), untouched), 0);
    for (uint8_t b : untouched)
        ASSERT_EQ(b, 0x5A);

    uint8_t* planes[kRowPlanes];
    // Rows count from 0, so 4 is the last of five; its 21 bytes start at 4 * 21 = 84 in the
    // source.
    ASSERT_EQ(cb_->vtbl->IWIOpenTiffRowData(cb_, Handle(image), 4, planes), 1);
    ASSERT_NE(planes[0], nullptr);
    EXPECT_EQ(0, std::memcmp(planes[0], rgb.rows.data() + 4 * rgb.RowBytes(), rgb.RowBytes()));
    EXPECT_EQ(planes[1], nullptr);
    EXPECT_EQ(cb_->vtbl->IWIOpenTiffRowData(cb_, Handle(image), 5, planes), 0) << "below the last row";

    const TestImage palette = Seeded(6, 3, 4, 1, 3, 32);
    ImageImport* indexed = Place(palette);
    ASSERT_EQ(cb_->vtbl->IWIGetTiffInfo(cb_, Handle(indexed), record), 1);
    EXPECT_EQ(InfoField<int16_t>(record, kBits), 8);
    EXPECT_EQ(InfoField<int16_t>(record, kSamples), 3) << "one sample plus 2";
    EXPECT_EQ(InfoField<int16_t>(record, kPlanes), 1);
    // Six pixels expanded to three bytes each, although the file packs a row into 3 bytes.
    EXPECT_EQ(InfoField<int32_t>(record, kRowBytes), 18);
    // Opening the second image's rows closes the first reading.
    ASSERT_EQ(cb_->vtbl->IWIOpenTiffRowData(cb_, Handle(image), 0, planes), 1);
    auto* first = static_cast<RasterCache*>(image->GetPreview(false));
    EXPECT_TRUE(first->RowsOpen());
    ASSERT_EQ(cb_->vtbl->IWIOpenTiffRowData(cb_, Handle(indexed), 2, planes), 1);
    EXPECT_FALSE(first->RowsOpen()) << "closed by the second open";
    ASSERT_NE(planes[0], nullptr);
    for (int k = 1; k < kRowPlanes; ++k)
        EXPECT_EQ(planes[k], nullptr) << k;
    for (uint32_t x = 0; x < 6; ++x) {
        // Sample() widens a 4-bit index by 17, so the division gives the index back.
        const uint32_t index = Sample(palette, 2, x) / 17;
        // The colour map keeps each component apart: green of index 5 is entry 1 * 16 + 5 = 21,
        // and its high byte is the expected value.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(planes[0][3 * x + size_t(c)], palette.colours[size_t(c) * 16 + index] >> 8) << x;
    }
    auto* second = static_cast<RasterCache*>(indexed->GetPreview(false));
    EXPECT_EQ(cb_->vtbl->IWICloseTiffRowData(cb_, Handle(indexed), 0, planes), 1);
    EXPECT_FALSE(second->RowsOpen());
    // Closing also clears the caller's row pointer, so it cannot be used after the rows are gone.
    EXPECT_EQ(planes[0], nullptr);
}

// The bytes a plug-in's stream procedure serves, as a procedure stream
// asks for them.
const Bytes* gServed = nullptr;
// Serves direction 1, copying bytes out and moving the position on. Another direction, or a
// position at or past the end, gives a count of 0. From 300 bytes, a request for 100 at position
// 256 yields 44 and moves to 300; the next one yields 0. gServed must be set first and its bytes
// must outlive the call.
void Serve(int32_t direction, int32_t* position, int32_t* count, void* buffer, int32_t) {
    const auto size = int32_t(gServed->size());
    if (direction != 1 || *position >= size) {
        *position = std::min(*position, size);
        *count = 0;
        return;
    }
    *count = std::min(*count, size - *position);
    std::memcpy(buffer, gServed->data() + *position, size_t(*count));
    *position += *count;
}

// IWISetTiff replaces a linked image's data with the file the procedure
// delivers: the image then holds the data, unlinked, in one undoable step;
// bytes that are no image change nothing.
TEST_F(PixelAccess, SetTiffReplacesTheDataAndTheLink) {
    const TestImage original = Seeded(4, 3, 8, 1, 1, 41);
    const fs::path linkedPath = root_ / "linked.tif";
    {
        const Bytes tiff = original.Tiff();
        std::ofstream(linkedPath, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()),
                                                          std::streamsize(tiff.size()));
    }
    ImageImport* image = Place(original);
    image->SetImportFlags(uint16_t(image->GetImportFlags() | kImportLinkFromSaved));
    OPtr<MFile> file(NewMFile(linkedPath.native(), nullptr));
    LinkImagesToFile(image, file.get());
    // Checks that the link exists, as the later check for no link would otherwise prove nothing.
    ASSERT_NE(image->GetLinkedFile(), nullptr);

    const TestImage replacement = Seeded(9, 6, 8, 3, 2, 42);
    const Bytes delivered = replacement.Tiff();
    gServed = &delivered;
    ASSERT_TRUE(cb_->vtbl->IWIBeginCommand(cb_, "Set Image"));
    EXPECT_EQ(cb_->vtbl->IWISetTiff(cb_, Handle(image), &Serve, 0), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    // The element is looked up again because the replacement may be another object than the one
    // placed.
    ImageImport* now = nullptr;
    for (int32_t i = 0; i < layer_->GetCount(); ++i)
        if (auto* e = ObjectCast<ImageImport>(layer_->GetElem(i)))
            now = e;
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetLinkedFile(), nullptr) << "no link";
    EXPECT_EQ(now->GetImportFlags() & kImportLinked, 0);
    EXPECT_EQ(StoredBytes(now), delivered);
    uint8_t record[kTiffInfoBytes] = {};
    ASSERT_EQ(cb_->vtbl->IWIGetTiffInfo(cb_, Handle(now), record), 1);
    EXPECT_EQ(InfoField<int32_t>(record, tiffinfo::kWidth), 9);
    EXPECT_EQ(InfoField<int16_t>(record, tiffinfo::kSamples), 3);

    const Bytes junk(300, 'x');
    gServed = &junk;
    ASSERT_TRUE(cb_->vtbl->IWIBeginCommand(cb_, "Set Junk"));
    // Three refusals in one command: data that is no image, no procedure at all, and an element
    // that is not a placed image.
    EXPECT_EQ(cb_->vtbl->IWISetTiff(cb_, Handle(now), &Serve, 0), 0);
    EXPECT_EQ(cb_->vtbl->IWISetTiff(cb_, Handle(now), nullptr, 0), 0);
    EXPECT_EQ(cb_->vtbl->IWISetTiff(cb_, Handle(Box(0, 0, 5, 5)), &Serve, 0), 0);
    cb_->vtbl->IWIEndCommand(cb_);
    ImageImport* last = nullptr;
    for (int32_t i = 0; i < layer_->GetCount(); ++i)
        if (auto* e = ObjectCast<ImageImport>(layer_->GetElem(i)))
            last = e;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(StoredBytes(last), delivered) << "bytes that are no image change nothing";
    // The served bytes are locals of this test, so the pointer is cleared before they go.
    gServed = nullptr;
}

}  // namespace
}  // namespace iw::mutant_test
