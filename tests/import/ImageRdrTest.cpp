// The raster image readers (TIFF and LRG, PNG, BMP): which first bytes each
// recognises, the documents of linked and embedded placements of real files,
// the default resolution an embedded bitmap receives, files they cannot use,
// and relinking a placed image to a file of another format.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Db/Cache.h"
#include "Core/Command/ImportBuilders.h"
#include "Core/Resources/AppResources.h"
#include "import/AllRdr.h"
#include "import/ImageRdr.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "ReaderFileTest.h"
#include "support/ImageFiles.h"

namespace iw::image_rdr_test {
namespace {

// A 4 x 2 grey TIFF of 8 bits at 72 pixels per inch.
std::vector<uint8_t> GreyTiff() {
    auto make = [](uint32_t pixelsAt) {
        return test::MakeTiff({{256, 3, {4}},
                               {257, 3, {2}},
                               {258, 3, {8}},
                               {259, 3, {1}},
                               {262, 3, {1}},
                               {273, 4, {pixelsAt}},
                               {277, 3, {1}},
                               {278, 3, {2}},
                               {279, 4, {8}},
                               {282, 5, {72, 1}},
                               {283, 5, {72, 1}},
                               {296, 3, {2}}},
                              false);
    };
    std::vector<uint8_t> file = make(0);
    file = make(static_cast<uint32_t>(file.size()));
    for (uint8_t v : {0, 60, 120, 255, 255, 120, 60, 0})
        file.push_back(v);
    return file;
}

// A 24-bit BMP of the given size and resolution (pixels per metre).
std::vector<uint8_t> RgbBmp(int32_t width, int32_t height, int32_t perMetre, bool core = false) {
    test::BmpSpec layout;
    layout.width = width;
    layout.height = height;
    layout.coreHeader = core;
    layout.pixelsPerMetreX = perMetre;
    layout.pixelsPerMetreY = perMetre;
    return test::MakeBmp(layout);
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class ImageReaders : public reader_test::ReaderFileTest {
protected:
    static std::string PathOf(MFile* file) {
        std::string path;
        file->GetPath(path);
        return path;
    }
    // The one image of the document's default layer.
    static ImageImport* ImageIn(Object* document) {
        auto* header = ObjectCast<IWDocHeader>(document);
        auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        if (!layer || layer->GetCount() != 1)
            return nullptr;
        return ObjectCast<ImageImport>(layer->GetElem(0));
    }
    static std::vector<uint8_t> DataOf(Import* image) {
        std::vector<uint8_t> out(static_cast<size_t>(BlobByteCount(image->GetData())));
        BlobReadBytes(image->GetData(), 0, static_cast<int32_t>(out.size()), out.data());
        return out;
    }
    static double Width(Import* image) { return FixedToDouble(image->GetBounds().x1 - image->GetBounds().x0); }
    static double Height(Import* image) { return FixedToDouble(image->GetBounds().y1 - image->GetBounds().y0); }
};

// A MacPaint file: 512 header bytes (version 2), 720 rows of 72 bytes.
std::vector<uint8_t> MacPaintImage() {
    std::vector<uint8_t> file(512, 0);
    file[3] = 2;
    for (int r = 0; r < 720; ++r) {
        file.push_back(0xB9);
        file.push_back(r % 2 ? 0x0F : 0x00);
    }
    return file;
}

TEST_F(ImageReaders, EachRecognisesItsOwnFirstBytes) {
    OPtr<Reader> tiff(NewObject<TIFFRdr>());
    OPtr<Reader> png(NewObject<PNGRdr>());
    OPtr<Reader> bmp(NewObject<BMPRdr>());
    struct Case {
        const char* label;
        std::string bytes;
        bool tiff, png, bmp;
    };
    const Case cases[] = {
        {"little-endian TIFF", Text(GreyTiff()), true, false, false},
        {"big-endian TIFF", std::string("MM\0*\0\0\0\x08", 8), true, false, false},
        {"LRG", "ZORV LARGE FORMAT\x1A", true, false, false},
        {"MacPaint, by its layout", Text(MacPaintImage()), true, false, false},
        {"big TIFF", std::string("II+\0\x08\0\0\0", 8), false, false, false},
        {"PNG", Text(test::GreyPng()), false, true, false},
        {"BMP", Text(RgbBmp(3, 2, 2835)), false, false, true},
        {"lower-case bm", "bm" + Text(RgbBmp(3, 2, 2835)).substr(2), false, false, true},
        {"text", "Bitmap of nothing", false, false, false},
        {"one byte", "B", false, false, false},
    };
    for (const Case& c : cases) {
        OPtr<MFile> file = File("probe", c.bytes);
        EXPECT_EQ(tiff->CanRead(file.get()), c.tiff) << c.label;
        EXPECT_EQ(png->CanRead(file.get()), c.png) << c.label;
        EXPECT_EQ(bmp->CanRead(file.get()), c.bmp) << c.label;
    }
}

// An LRG file of 30 x 20 grey pixels at 144 ppi: one solid tile.
std::vector<uint8_t> GreyLrg() {
    std::vector<uint8_t> bytes(512 + 4 + 2, 0);
    std::memcpy(bytes.data(), "ZORV LARGE FORMAT\x1A", 18);
    StoreLE32(&bytes[18], 100);
    StoreLE32(&bytes[22], 30);
    StoreLE32(&bytes[26], 20);
    StoreLE32(&bytes[34], 144000);
    StoreLE32(&bytes[42], 2);
    StoreLE32(&bytes[512], 516);
    bytes[516] = 2;
    bytes[517] = 0x80;
    return bytes;
}

TEST_F(ImageReaders, LinkedAndEmbeddedPlacementsOfEachFormat) {
    struct Case {
        const char* label;
        OPtr<Reader> reader;
        const char* dataType;
        std::vector<uint8_t> bytes;
        double width, height;  // points
    };
    const Case cases[] = {
        {"TIFF at 72 ppi", OPtr<Reader>(NewObject<TIFFRdr>()), "DataTypeTIFF", GreyTiff(), 4, 2},
        {"PNG at 144 ppi", OPtr<Reader>(NewObject<PNGRdr>()), "DataTypePNG", test::GreyPng(), 2, 1},
        {"BMP at 72 ppi", OPtr<Reader>(NewObject<BMPRdr>()), "DataTypeBMP", RgbBmp(3, 2, 2835), 3, 2},
        {"LRG at 144 ppi", OPtr<Reader>(NewObject<LRGRdr>()), "DataTypeLRG", GreyLrg(), 15, 10},
        // A one-bit image is placed cropped to its black pixels: the odd
        // rows' 0x0F bytes put them in columns 4 to 575 of rows 1 to 719.
        {"MacPaint at 72 ppi", OPtr<Reader>(NewObject<TIFFRdr>()), "DataTypeTIFF", MacPaintImage(), 572, 719},
    };
    for (const Case& c : cases) {
        OPtr<MFile> file = File(std::string("image-") + c.dataType, Text(c.bytes));
        MName* type = MNameIntern(c.dataType);

        OPtr<Object> linked = c.reader->Read(type, file.get(), true);
        ImageImport* image = ImageIn(linked.get());
        ASSERT_NE(image, nullptr) << c.label;
        ASSERT_NE(image->GetFileDesc(), nullptr) << c.label;
        EXPECT_EQ(image->GetFileDesc()->GetPath()->GetString(), PathOf(file.get())) << c.label;
        EXPECT_EQ(image->GetData(), nullptr) << c.label << ": a linked image keeps its pixels in the file";
        EXPECT_EQ(image->GetDataType(), type) << c.label;
        EXPECT_NEAR(Width(image), c.width, 0.01) << c.label;
        EXPECT_NEAR(Height(image), c.height, 0.01) << c.label;
        EXPECT_STREQ(image->GetTypeTextField(), "") << c.label;
        ASSERT_NE(image->GetPreview(false), nullptr) << c.label;
        EXPECT_TRUE(image->GetPreview(false)->HasContent()) << c.label << ": the linked file's pixels are read";

        OPtr<Object> embedded = c.reader->Read(type, file.get(), false);
        image = ImageIn(embedded.get());
        ASSERT_NE(image, nullptr) << c.label;
        EXPECT_EQ(image->GetFileDesc(), nullptr) << c.label;
        ASSERT_NE(image->GetData(), nullptr) << c.label;
        EXPECT_EQ(DataOf(image), c.bytes) << c.label;
        auto* name = ObjectCast<MString>(image->GetAttr(PropKey(Key::kEmbedOriginalFileName)));
        ASSERT_NE(name, nullptr) << c.label;
        EXPECT_EQ(name->GetString(), PathOf(file.get())) << c.label;
        EXPECT_NEAR(Width(image), c.width, 0.01) << c.label;
    }
}

TEST_F(ImageReaders, AnEmbeddedBitmapWithoutResolutionGetsTheDefault) {
    OPtr<BMPRdr> reader(NewObject<BMPRdr>());
    MName* type = DataTypeBMP();
    // 95 pixels at 3744 pixels per metre (95 pixels per inch) are 72 points.
    const std::vector<uint8_t> none = RgbBmp(95, 19, 0);
    OPtr<MFile> file = File("none.bmp", Text(none));
    ImageImport* image = nullptr;
    OPtr<Object> document = reader->Read(type, file.get(), false);
    ASSERT_NE(image = ImageIn(document.get()), nullptr);
    std::vector<uint8_t> expected = none;
    StoreLE32(&expected[38], 3744);
    StoreLE32(&expected[42], 3744);
    EXPECT_EQ(DataOf(image), expected);
    EXPECT_NEAR(Width(image), 72.0, 0.01);
    // The file itself is not changed.
    std::ifstream in(PathOf(file.get()), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Text(none));

    // A core header has no resolution fields: its palette and pixels after
    // the 26 header bytes stay as they are.
    test::BmpSpec core;
    core.coreHeader = true;
    core.width = 20;
    core.height = 3;
    const std::vector<uint8_t> coreBytes = test::MakeBmp(core);
    document = reader->Read(type, File("core.bmp", Text(coreBytes)).get(), false);
    ASSERT_NE(image = ImageIn(document.get()), nullptr);
    EXPECT_EQ(DataOf(image), coreBytes);
}

TEST_F(ImageReaders, FilesThatAreNoImagesGiveNoDocument) {
    OPtr<MFile> junk = File("junk.bmp", "BM this is not a bitmap at all, only text");
    OPtr<BMPRdr> bmp(NewObject<BMPRdr>());
    OPtr<TIFFRdr> tiff(NewObject<TIFFRdr>());
    OPtr<PNGRdr> png(NewObject<PNGRdr>());
    for (bool link : {false, true}) {
        EXPECT_EQ(bmp->Read(DataTypeBMP(), junk.get(), link).get(), nullptr) << link;
        EXPECT_EQ(png->Read(DataTypePNG(), junk.get(), link).get(), nullptr) << link;
    }
    for (bool link : {false, true})
        EXPECT_EQ(tiff->Read(DataTypeTIFF(), junk.get(), link).get(), nullptr) << link;
    // A cut PNG and a cut BMP, embedded.
    const std::vector<uint8_t> pngBytes = test::GreyPng();
    const std::vector<uint8_t> bmpBytes = RgbBmp(3, 2, 2835);
    EXPECT_EQ(png->Read(DataTypePNG(), File("cut.png", Text(pngBytes).substr(0, 40)).get(), false).get(), nullptr);
    // A larger PNG cut to 500 bytes, inside its image data: refused, linked
    // or embedded, rather than placed as a black image.
    test::PngSpec noisy;
    noisy.width = 64;
    noisy.height = 64;
    for (uint32_t y = 0; y < noisy.height; ++y) {
        std::vector<uint8_t> row(noisy.width * 3);
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<uint8_t>((x * 2654435761u + y * 40503u) >> 7);
        noisy.rows.push_back(std::move(row));
    }
    const std::vector<uint8_t> noisyBytes = test::MakePng(noisy);
    ASSERT_GT(noisyBytes.size(), 1000u);
    ASSERT_NE(png->Read(DataTypePNG(), File("whole.png", Text(noisyBytes)).get(), false).get(), nullptr);
    for (bool link : {false, true})
        EXPECT_EQ(png->Read(DataTypePNG(), File("cut500.png", Text(noisyBytes).substr(0, 500)).get(), link).get(),
                  nullptr)
            << link;
    EXPECT_EQ(bmp->Read(DataTypeBMP(), File("cut.bmp", Text(bmpBytes).substr(0, 60)).get(), false).get(), nullptr);
}

TEST_F(ImageReaders, AFileOfTheBitmapTypesIsReadThroughTheRegistry) {
    RegisterReader(classid::kReader, DataTypeBMP(), NewObject<BMPRdr>());
    OPtr<MFile> file = File("photo.bmp", Text(RgbBmp(3, 2, 2835)));
    OPtr<Object> document = FindReaderForFile(classid::kReader, DataTypeBMP(), file.get(), true);
    ImageImport* image = ImageIn(document.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDataType(), DataTypeBMP());
}

// An opened image lies in the middle of the new document's first page: the
// page moves to its place for a new document (its centre at 1998, 1998
// points) and carries the image, centred on it while reading, along.
TEST_F(ImageReaders, AnOpenedImageIsCentredOnTheFirstPage) {
    struct Case {
        const char* label;
        MName* type;
        Reader* reader;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"PNG", DataTypePNG(), NewObject<PNGRdr>(), test::GreyPng()},
        {"BMP", DataTypeBMP(), NewObject<BMPRdr>(), RgbBmp(301, 77, 2835)},
        {"TIFF", DataTypeTIFF(), NewObject<TIFFRdr>(), GreyTiff()},
    };
    for (const Case& c : cases) {
        RegisterReader(classid::kReader, c.type, c.reader);
        for (bool link : {false, true}) {
            OPtr<MFile> file = File(std::string("centred-") + c.label, Text(c.bytes));
            OPtr<Object> document = FindReaderForFile(classid::kReader, c.type, file.get(), link);
            ImageImport* image = ImageIn(document.get());
            ASSERT_NE(image, nullptr) << c.label;
            MList* pages = ObjectCast<IWDocHeader>(document.get())->GetPageList();
            ASSERT_GT(pages->Count(), 0) << c.label;
            const FixedRect page = PageGetRect(pages->At(0));
            FixedRect box{};
            image->GetBBoxXformed(false, nullptr, &box);
            const double pageX = FixedToDouble(page.x0) / 2 + FixedToDouble(page.x1) / 2;
            const double pageY = FixedToDouble(page.y0) / 2 + FixedToDouble(page.y1) / 2;
            EXPECT_NEAR(pageX, 1998.0, 0.001) << c.label;
            EXPECT_NEAR(pageY, 1998.0, 0.001) << c.label;
            EXPECT_NEAR(FixedToDouble(box.x0) / 2 + FixedToDouble(box.x1) / 2, pageX, 0.001) << c.label << link;
            EXPECT_NEAR(FixedToDouble(box.y0) / 2 + FixedToDouble(box.y1) / 2, pageY, 0.001) << c.label << link;
            // Centring moves the image; its size stays that of its pixels.
            EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), Width(image), 0.001) << c.label;
            EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), Height(image), 0.001) << c.label;
        }
    }
}

TEST_F(ImageReaders, APlacedImageRelinksToAFileOfAnyRasterFormat) {
    // Relinking reads the chosen file as TIFF: the TIFF reader links any
    // file and the image finds its kind from the first bytes.
    RegisterReader(classid::kReader, DataTypeTIFF(), NewObject<TIFFRdr>());
    OPtr<MFile> first = File("first.tif", Text(GreyTiff()));
    OPtr<Object> document = FindReaderForFile(classid::kReader, DataTypeTIFF(), first.get(), true);
    ImageImport* placed = ImageIn(document.get());
    ASSERT_NE(placed, nullptr);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        MName* type;
        double width;
    };
    const Case cases[] = {
        {"second.png", test::GreyPng(), DataTypePNG(), 2},
        {"third.bmp", RgbBmp(3, 2, 2835), DataTypeBMP(), 3},
        {"fourth.tif", GreyTiff(), DataTypeTIFF(), 4},
    };
    for (const Case& c : cases) {
        OPtr<MFile> file = File(c.name, Text(c.bytes));
        OPtr<FileDescriptor> descriptor(NewFileDescriptor());
        descriptor->SetFile(file.get());
        OPtr<UString> path(NewUString(PathOf(file.get()).c_str()));
        descriptor->SetPath(path.get());
        OPtr<Import> relinked;
        try {
            relinked = RelinkImport(placed, descriptor.get(), nullptr);
        } catch (const ExceptionRec& e) {
            ADD_FAILURE() << c.name << ": error " << e.code();
            continue;
        }
        auto* image = ObjectCast<ImageImport>(relinked.get());
        ASSERT_NE(image, nullptr) << c.name;
        ASSERT_NE(image->GetFileDesc(), nullptr) << c.name;
        EXPECT_EQ(image->GetFileDesc()->GetPath()->GetString(), PathOf(file.get())) << c.name;
        EXPECT_EQ(image->GetDataType(), c.type) << c.name;
        EXPECT_NEAR(Width(image), c.width, 0.01) << c.name;
    }
}

// Reloading a linked image reads its file through the readers, as placing
// does: the format is found afresh from the file, and content the readers
// refuse leaves the image as it was and answers false.
TEST_F(ImageReaders, AReloadReadsTheFileThroughTheReaders) {
    // The readers of the program: the catch-all type a file opened by its
    // path gets, and the raster formats.
    std::string provisional = LoadListString(20120, 18);
    if (provisional.empty())
        provisional = "DataTypeProvisional";
    RegisterReader(classid::kReader, MNameIntern(provisional), NewAllRdr().get());
    RegisterReader(classid::kReader, DataTypeTIFF(), NewObject<TIFFRdr>());
    RegisterReader(classid::kReader, DataTypePNG(), NewObject<PNGRdr>());
    RegisterReader(classid::kReader, DataTypeBMP(), NewObject<BMPRdr>());
    const std::string png = Text(test::GreyPng());
    OPtr<PNGRdr> placing(NewObject<PNGRdr>());
    struct Case {
        const char* label;
        std::string bytes;  // the file's new content; empty: the file is removed
        bool reloaded;
        MName* type;     // after a reload
        uint16_t width;  // pixels, after a reload
    };
    const Case cases[] = {
        {"the same picture", png, true, DataTypePNG(), 4},
        {"a bitmap in its place", Text(RgbBmp(3, 2, 2835)), true, DataTypeBMP(), 3},
        {"a TIFF in its place", Text(GreyTiff()), true, DataTypeTIFF(), 4},
        {"text in its place", "This is no picture at all, only a line of text.", false, nullptr, 0},
        {"the picture cut short", png.substr(0, 40), false, nullptr, 0},
        {"the file removed", "", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        OPtr<MFile> file = File("picture.png", png);
        OPtr<Object> document = placing->Read(DataTypePNG(), file.get(), true);
        ImageImport* image = ImageIn(document.get());
        ASSERT_NE(image, nullptr) << c.label;
        FileDescriptor* link = image->GetFileDesc();
        if (c.bytes.empty())
            std::filesystem::remove(folder / "picture.png");
        else
            File("picture.png", c.bytes);
        EXPECT_EQ(image->Reload(false), c.reloaded) << c.label;
        EXPECT_EQ(image->GetFileDesc(), link) << c.label << ": the link stays";
        if (!c.reloaded)
            continue;
        EXPECT_EQ(image->GetDataType(), c.type) << c.label;
        Cache* preview = image->GetPreview(false);
        CacheImageSize size;
        ASSERT_NE(preview, nullptr) << c.label;
        ASSERT_TRUE(preview->GetImageSize(&size)) << c.label;
        EXPECT_EQ(size.width, c.width) << c.label;
    }
    // An embedded image is read from its bytes; without a link its answer
    // is true even when nothing is read.
    OPtr<MFile> file = File("embedded.png", png);
    OPtr<Object> embedded = placing->Read(DataTypePNG(), file.get(), false);
    ImageImport* image = ImageIn(embedded.get());
    ASSERT_NE(image, nullptr);
    Object* data = image->GetData();
    EXPECT_TRUE(image->Reload(false));
    EXPECT_EQ(image->GetData(), data);
    OPtr<ImageImport> empty(NewImageImport());
    EXPECT_TRUE(empty->Reload(false));
}


// A TIFF whose compression the decoder does not read (Deflate, as ImageMagick
// writes it with -compress zip) is refused when it is read, linked or
// embedded, as a file that holds no usable image is: no frame is placed that
// could never draw.
TEST_F(ImageReaders, ATiffWhoseCompressionIsNotDecodedGivesNoDocument) {
    std::ifstream in(std::string(IW_TEST_DATA_DIR) + "/tiff-strips/rgb-zip.tif", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    OPtr<TIFFRdr> tiff(NewObject<TIFFRdr>());
    OPtr<MFile> file = File("deflate.tif", bytes);
    for (bool link : {false, true})
        EXPECT_EQ(tiff->Read(DataTypeTIFF(), file.get(), link).get(), nullptr) << link;
    // The same picture in LZW places.
    std::ifstream lzw(std::string(IW_TEST_DATA_DIR) + "/tiff-strips/rgb-lzw.tif", std::ios::binary);
    OPtr<MFile> readable =
        File("lzw.tif", std::string{std::istreambuf_iterator<char>(lzw), std::istreambuf_iterator<char>()});
    EXPECT_NE(ImageIn(tiff->Read(DataTypeTIFF(), readable.get(), true).get()), nullptr);
}

// The font reader exists only through the class registry: made by its id it
// is a manager of its own class (not a reader), and its operations change
// nothing.
TEST(FontRdrClass, IsMadeByIdAndReadsNothing) {
    EXPECT_STREQ(GetClassNameById(classid::kFontRdr), "FontRdr");
    EXPECT_EQ(FindClassIdByName("FontRdr"), classid::kFontRdr);
    OPtr<Object> made(NewObjectByClassId(classid::kFontRdr));
    auto* font = ObjectCast<FontRdr>(made.get());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetClassId(), classid::kFontRdr);
    EXPECT_TRUE(font->IsKindOf(classid::kVeltoManager));
    EXPECT_TRUE(font->IsKindOf(classid::kFileable));
    EXPECT_FALSE(font->IsKindOf(classid::kReader));
    font->SetFontSource(font);
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(font->ReadFontData(0, 4, buffer), 0);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_FALSE(font->CanReadFont(font));
    EXPECT_FALSE(font->CanReadFont(nullptr));
}

// The catch-all readers and the BMP reader are found by id and by name,
// and made by id as readers of their own classes.
TEST(ReaderClassRows, CatchAllAndBmpReadersByIdAndName) {
    struct Case {
        int32_t id;
        const char* name;
        int32_t base;
    };
    const Case cases[] = {{classid::kEdgeRdr, "EdgeRdr", classid::kReader},
                          {classid::kAllRdr, "AllRdr", classid::kEdgeRdr},
                          {classid::kBMPRdr, "BMPRdr", classid::kEdgeRdr}};
    for (const Case& c : cases) {
        EXPECT_STREQ(GetClassNameById(c.id), c.name);
        EXPECT_EQ(FindClassIdByName(c.name), c.id) << c.name;
        OPtr<Object> made(NewObjectByClassId(c.id));
        ASSERT_NE(made.get(), nullptr) << c.name;
        EXPECT_EQ(made->GetClassId(), c.id) << c.name;
        EXPECT_TRUE(made->IsKindOf(c.base)) << c.name;
        EXPECT_TRUE(made->IsKindOf(classid::kReader)) << c.name;
    }
    OPtr<Object> bmp(NewObjectByClassId(classid::kBMPRdr));
    EXPECT_NE(ObjectCast<BMPRdr>(bmp.get()), nullptr);
}

}  // namespace
}  // namespace iw::image_rdr_test
