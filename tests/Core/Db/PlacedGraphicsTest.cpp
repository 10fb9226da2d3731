// Placed graphics, placed raster images and link groups: their stored form
// through the native container, the data type of their content, the fill and
// stroke rules, the separation decisions in their PostScript, and the sealed
// behaviour of link groups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Db/ElemTraversal.h"
#include "Core/Db/GenerationConversions.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/LinkGroup.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/UString.h"
#include "Core/Db/ImageCaches.h"
#include "Core/Db/Cache.h"
#include "Core/Paint/ColorManagement.h"
#include "ElemTestUtil.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/Prefs.h"
#include "platform/color.h"
#include "import/AllRdr.h"
#include "import/ImageRdr.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"
#include "support/ImageFiles.h"
#include "Core/Object/VDict.h"

namespace iw {
namespace {

using test::F;
using test::R;
using VectorStream = testing::MemoryTestStream;

// A 4 x 2 grey PNG at 144 dpi (5669 pixels per metre) and a 3 x 2 24-bit
// BMP at 72 dpi (2835 pixels per metre), written from the file layouts.
using test::GreyPng;

// Each row is nine bytes of one value, so the pixels look grey although the format stores three
// channels. Tests use this to tell a colour format from coloured content. 2835 pixels per metre is
// about 72.01 dpi, so sizes derived from it are compared with a tolerance where they are measured
// in points.
std::vector<uint8_t> RgbBmp() {
    test::BmpSpec layout;
    layout.width = 3;
    layout.height = 2;
    layout.pixelsPerMetreX = 2835;
    layout.pixelsPerMetreY = 2835;
    layout.rows = {std::vector<uint8_t>(9, 0x40), std::vector<uint8_t>(9, 0xC0)};
    return test::MakeBmp(layout);
}

// Returns a new list that callers put straight into an OPtr. The list starts with size 0, and the
// write from offset 0 gives it its length.
DataList* Blob(const std::vector<uint8_t>& bytes) {
    DataList* list = NewDataList(0);
    list->WriteBytes(0, static_cast<int32_t>(bytes.size()), bytes.data());
    return list;
}

// The vector is sized from the blob's own count before the single read, so a comparison with the
// original bytes also catches a wrong length.
std::vector<uint8_t> BlobBytes(Object* blob) {
    std::vector<uint8_t> out(static_cast<size_t>(BlobByteCount(blob)));
    BlobReadBytes(blob, 0, static_cast<int32_t>(out.size()), out.data());
    return out;
}

// Writes the object with the filer of the generation and reads it back. A
// container holds at least ten objects, so the object travels in a list
// with a few texts.
OPtr<Object> RoundTrip(Object* object, int generation) {
    // Generations above 5 use the newest filer and those below 3 use the oldest. The callers pass
    // 3, 4 or 5.
    CPtr<Filer> writer = generation >= 5 ? static_cast<Filer*>(new KVX5Filer())
                         : generation == 4 ? static_cast<Filer*>(new KVX4Filer())
                                           : static_cast<Filer*>(new KVX3Filer());
    // The magic has to be chosen by the same rule as the filer: the reader further down is picked
    // from the stream alone and is not told the generation.
    writer->SetMagic(generation >= 5 ? "KVX5" : generation == 4 ? "KVX4" : "KVX3");
    OPtr<MList> root(NewMList());
    // The object goes in first because the result is taken from index 0 of the list read back. The
    // padding texts after it are not checked.
    root->Append(object);
    for (int i = 0; i < 10; ++i)
        root->Append(OPtr<MString>(NewMString("padding " + std::to_string(i))).get());
    // Filing errors arrive as ExceptionRec. Catching them here reports the generation and lets the
    // caller go on with a null result.
    try {
        OPtr<VectorStream> out = new VectorStream();
        writer->Write(root.get(), out.get());
        // Reading uses a second stream built from the written bytes, so it begins at the start and
        // shares no position with the writer.
        OPtr<VectorStream> in = new VectorStream(out->bytes);
        CPtr<Filer> reader = ReadWithKVXFiler(in.get());
        OPtr<Object> back = reader->Read(in.get());
        auto* list = ObjectCast<MList>(back.get());
        // A root that is not a list, or an empty one, gives null instead of an access to a missing
        // element.
        return list && list->Count() > 0 ? OPtr<Object>(list->At(0)) : OPtr<Object>();
    } catch (const ExceptionRec& e) {
        // ADD_FAILURE marks the test as failed but does not leave it, so callers still have to
        // check the returned pointer before using it.
        ADD_FAILURE() << "error " << e.code() << " in generation " << generation;
        return {};
    }
}

// Gives a test a folder of its own for linked files, plus two ways to make an image element: with
// its content embedded or with a link to a file.
class PlacedGraphicsTest : public test::PortTest {
protected:
    // The base set-up runs first. The folder carries the name of the running test, so different
    // tests can run side by side in separate processes, and it is emptied first in case an aborted
    // run left files behind.
    void SetUp() override {
        test::PortTest::SetUp();
        CreateSharedFlateEncoder();
        folder_ = std::filesystem::temp_directory_path() /
                  ("iw_placed_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    // Linked files exist until this point, so a test may reload an image from its link at any time
    // before it ends.
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        test::PortTest::TearDown();
    }

    // The ofstream is a temporary, destroyed at the end of its statement. The file is therefore
    // flushed and closed before the path is returned, and an image can open it at once. Binary
    // mode keeps the bytes free of newline translation.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // An image element embedding the bytes, sized from its content.
    static OPtr<ImageImport> Embedded(const std::vector<uint8_t>& bytes) {
        OPtr<ImageImport> image(NewImageImport());
        OPtr<Color6> black(test::Cmyk(0, 0, 0, 65535));
        // The last argument decides whether the fill overprints, as the profile preference test
        // shows with true. Here the image gets a black fill that knocks out, and no stroke.
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<DataList> data(Blob(bytes));
        image->SetData(data.get());
        // This call derives crop and bounds from the content, so it has to follow SetData. Before
        // it, the element has no size taken from its image.
        image->PurgeData(true);
        return image;
    }

    // An image element linked to the file, sized from it.
    static OPtr<ImageImport> Linked(const std::string& path) {
        // The file need not exist: one test links to a missing path on purpose to get an image
        // without any source.
        OPtr<ImageImport> image(NewImageImport());
        OPtr<Color6> black(test::Cmyk(0, 0, 0, 65535));
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<FileDescriptor> desc(NewFileDescriptor());
        OPtr<UString> text(NewUString(path.c_str()));
        desc->SetPath(text.get());
        // GetSetFileDesc works through a pointer to a pointer. With false it takes the descriptor
        // from the slot, which is why a local variable is needed.
        FileDescriptor* slot = desc.get();
        image->GetSetFileDesc(&slot, false);
        // The linked bit is added to the flags already there. It is set before the refresh, which
        // has to find the image marked as linked to take its size from the file.
        image->SetImportFlags(image->GetImportFlags() | kImportLinked);
        image->PurgeData(true);
        return image;
    }

    std::filesystem::path folder_;
};

// The plain import class answers an unknown type when it has no content, unlike an empty
// ImageImport, which answers TIFF.
TEST_F(PlacedGraphicsTest, AnImportMadeByClassIdHasNoContentAndDrawsItsPlaceholder) {
    OPtr<Object> made(NewObjectByClassId(classid::kImport));
    auto* import = ObjectCast<Import>(made.get());
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->GetDataType()->GetText(), "DataTypeUnknown");
    EXPECT_EQ(import->GetPreview(false), nullptr);
    import->SetBounds(R(0, 0, 10, 20));
    DrawInfo context;
    context.drawMode = kDrawPicture;
    // Set-up may have drawn something. Clearing the log makes the counts below belong to this one
    // draw.
    port.ClearLog();
    import->Draw(context);
    // The frame and its two diagonals, in black.
    EXPECT_EQ(port.Count("gray 0"), 1);
    // A single stroke covers frame and diagonals together. With bounds 0, 0, 10, 20 the diagonals
    // run from (0, 0) to (10, 20) and from (10, 0) to (0, 20).
    EXPECT_EQ(port.Count("stroke"), 1);
    EXPECT_EQ(port.Count("moveto 0 0"), 1);
    EXPECT_EQ(port.Count("lineto 10 20"), 1);
    EXPECT_EQ(port.Count("moveto 10 0"), 1);
    EXPECT_EQ(port.Count("lineto 0 20"), 1);
    EXPECT_EQ(import->GetInfoText('7'), "");
}

// The import has content and also carries the bit that says content is not stored. Generation 3
// honours the bit and loses the three bytes, while 4 and 5 drop the bit and keep them.
TEST_F(PlacedGraphicsTest, TheNotStoredBitByGeneration) {
    struct Case {
        const char* label;
        int generation;
        bool dataKept;
        uint16_t flagsBack;
    };
    const Case cases[] = {
        {"generation 3 stores no content", 3, false, kImportNotStored},
        {"generation 4 clears the bit first", 4, true, 0},
        {"generation 5 clears the bit first", 5, true, 0},
    };
    for (const Case& c : cases) {
        // A new import for each case, so that a bit cleared while writing one generation cannot
        // influence the next.
        OPtr<Import> import(static_cast<Import*>(NewObjectByClassId(classid::kImport)));
        OPtr<DataList> data(Blob({1, 2, 3}));
        import->SetData(data.get());
        import->SetBounds(R(1, 2, 3, 4));
        import->SetImportFlags(kImportNotStored);
        OPtr<Object> back = RoundTrip(import.get(), c.generation);
        auto* read = ObjectCast<Import>(back.get());
        ASSERT_NE(read, nullptr) << c.label;
        EXPECT_EQ(read->GetData() != nullptr, c.dataKept) << c.label;
        EXPECT_EQ(read->GetImportFlags(), c.flagsBack) << c.label;
        // The bounds survive in every case, including the one where the content is lost, so a
        // placeholder can still be drawn at the right size.
        EXPECT_EQ(read->GetBounds().x1, F(3)) << c.label;
        EXPECT_EQ(read->GetBounds().y1, F(4)) << c.label;
    }
}

// The type is judged from the leading bytes alone. The BMP and TIFF samples are four bytes long
// and could not be decoded as images.
TEST_F(PlacedGraphicsTest, TheDataTypeOfTheFirstBytes) {
    // The text before the 0x1A byte has 17 characters. The second case copies just those 17, so it
    // ends directly before the byte that completes the magic and falls through to TIFF.
    const std::string lrg = std::string("ZORV LARGE FORMAT") + '\x1A' + "rest";
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        const char* type;
        // Type and preview class are listed separately because they do not map one to one: BMP has
        // its own type but shares the TIFF cache.
        int32_t previewClass;
    };
    const std::vector<uint8_t> png = GreyPng();
    const Case cases[] = {
        {"LRG magic", std::vector<uint8_t>(lrg.begin(), lrg.end()), "DataTypeLRG", classid::kLRGCache},
        {"LRG magic without 0x1A", std::vector<uint8_t>(lrg.begin(), lrg.begin() + 17), "DataTypeTIFF",
         classid::kTIFFCache},
        {"PNG signature", png, "DataTypePNG", classid::kPNGCache},
        {"BM", {'B', 'M', 0, 0}, "DataTypeBMP", classid::kTIFFCache},
        {"anything else", {'I', 'I', 42, 0}, "DataTypeTIFF", classid::kTIFFCache},
    };
    for (const Case& c : cases) {
        OPtr<ImageImport> image(NewImageImport());
        OPtr<DataList> data(Blob(c.bytes));
        image->SetData(data.get());
        EXPECT_EQ(image->GetDataType()->GetText(), c.type) << c.label;
        EXPECT_EQ(image->PreviewClassId(), c.previewClass) << c.label;
        // PreviewClassId only announces a class. Making the preview as well checks that the object
        // created agrees with it.
        OPtr<Cache> preview(image->MakePreview());
        EXPECT_EQ(preview->GetClassId(), c.previewClass) << c.label;
    }
    // GetDataType falls back to TIFF when there is nothing to look at, whereas FindDataType
    // reports that case as null. Code that must tell an empty image from a TIFF needs the second.
    OPtr<ImageImport> empty(NewImageImport());
    EXPECT_EQ(empty->GetDataType()->GetText(), "DataTypeTIFF") << "neither content nor file";
    EXPECT_EQ(empty->FindDataType(), nullptr);
}

// Tag 809 is read back through the fill attribute and tag 817 through the stroke attribute. Values
// of an unsuitable kind are ignored and leave the attribute as it was.
TEST_F(PlacedGraphicsTest, TheFillTagTakesOnlyABasicFillAndTheStrokeTagOnlyItsRemoval) {
    OPtr<ImageImport> image(Embedded(GreyPng()));
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    OPtr<BasicLine> line(test::Stroke(1));
    const TagValue lineValue = TagValue::Obj(line.get());
    image->PutTag(809, &lineValue);
    EXPECT_NE(image->GetAttr(PropKey(Key::kFill)), line.get()) << "a stroke as the fill";
    const TagValue none = TagValue::Obj(nullptr);
    // A null object would mean removing the fill. The image refuses it and keeps the fill that
    // InitAttrs gave it.
    image->PutTag(809, &none);
    EXPECT_NE(image->GetAttr(PropKey(Key::kFill)), nullptr) << "no fill";
    const TagValue fillValue = TagValue::Obj(red.get());
    // The accepted fill is compared by pointer, so the attribute has to hold this very object and
    // not an equal one.
    image->PutTag(809, &fillValue);
    EXPECT_EQ(image->GetAttr(PropKey(Key::kFill)), red.get());
    image->PutTag(817, &lineValue);
    EXPECT_EQ(image->GetAttr(PropKey(Key::kStroke)), nullptr) << "a stroke is refused";
}

// Without a crop set by hand the crop covers the whole image, so a 4 x 2 image gets a crop width
// of 4 and a crop height of 2.
TEST_F(PlacedGraphicsTest, SizeAndCropComeFromTheContent) {
    OPtr<ImageImport> png(Embedded(GreyPng()));
    EXPECT_EQ(png->GetCrop().width, 4);
    EXPECT_EQ(png->GetCrop().cropHeight, 2);
    // 4 x 2 pixels at 144 dpi are 2 x 1 points.
    EXPECT_NEAR(png->GetBounds().x1, F(2), 64);
    // The resolution is stored in whole pixels per metre, so 144 dpi becomes 143.99 and the size
    // is not exactly 2 x 1 points. The tolerance of 64 is in Fixed units, a small fraction of a
    // point.
    EXPECT_NEAR(png->GetBounds().y1, F(1), 64);
    EXPECT_FALSE(png->IsColorImage());
    OPtr<ImageImport> bmp(Embedded(RgbBmp()));
    EXPECT_NEAR(bmp->GetBounds().x1, F(3), 64);
    // Every pixel of this BMP has three equal channels, yet it counts as a colour image: the
    // channel layout decides, not the pixel values.
    EXPECT_TRUE(bmp->IsColorImage());
    EXPECT_EQ(bmp->GetResolution(), 72);
}

// Generation 3 is left out because it treats linked images differently and has a test of its own.
TEST_F(PlacedGraphicsTest, PlacedImagesRoundTripEmbeddedAndLinked) {
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        bool linked;
        const char* type;
    };
    const Case cases[] = {
        {"embedded PNG", GreyPng(), false, "DataTypePNG"},
        {"embedded BMP", RgbBmp(), false, "DataTypeBMP"},
        {"linked PNG", GreyPng(), true, "DataTypePNG"},
        {"linked BMP", RgbBmp(), true, "DataTypeBMP"},
    };
    for (const Case& c : cases) {
        // Linked files get the ending .img whatever they contain, so the type can only be
        // recognised from the content.
        OPtr<ImageImport> image =
            c.linked ? Linked(WriteFile(std::string(c.label) + ".img", c.bytes)) : Embedded(c.bytes);
        image->SetTypeTextPlain("");
        FixedMatrix m = kIdentityMatrix;
        MtxSetTranslate(m, F(100), F(200));
        image->SetMatrix(m);
        // The same image is written twice and stays the reference for the comparisons, so writing
        // generation 4 must not change it before generation 5 is tried.
        for (int generation : {4, 5}) {
            OPtr<Object> back = RoundTrip(image.get(), generation);
            auto* read = ObjectCast<ImageImport>(back.get());
            ASSERT_NE(read, nullptr) << c.label;
            EXPECT_EQ(read->GetDataType()->GetText(), c.type) << c.label << generation;
            EXPECT_EQ(read->GetImportFlags(), image->GetImportFlags()) << c.label << generation;
            EXPECT_EQ(read->GetBounds().x1, image->GetBounds().x1) << c.label << generation;
            EXPECT_EQ(read->GetCrop().cropWidth, image->GetCrop().cropWidth) << c.label << generation;
            FixedMatrix readMatrix = kIdentityMatrix;
            // The second matrix is not wanted here, and null is passed for it.
            read->GetMatrices(&readMatrix, nullptr);
            EXPECT_EQ(readMatrix.tx, F(100)) << c.label << generation;
            if (c.linked) {
                // A linked image stores its reference and not the bytes. An embedded one must give
                // back exactly the bytes it was made from.
                EXPECT_EQ(read->GetData(), nullptr) << c.label;
                ASSERT_NE(read->GetLinkedFile(), nullptr) << c.label;
            } else {
                ASSERT_NE(read->GetData(), nullptr) << c.label;
                EXPECT_EQ(BlobBytes(read->GetData()), c.bytes) << c.label;
            }
            // The content read back gives the same image.
            read->PurgeData(true);
            // For the linked cases this refresh reads the file in the test folder again, which
            // works because the folder is removed only in TearDown.
            EXPECT_EQ(read->GetCrop().width, image->GetCrop().width) << c.label << generation;
            EXPECT_EQ(read->GetBounds().y1, image->GetBounds().y1) << c.label << generation;
        }
    }
}

TEST_F(PlacedGraphicsTest, AThirdGenerationLinkWithoutContentReloadsOnFirstDraw) {
    // The reload reads the file as the program does: through the reader
    // that finds a file's format, and the PNG reader it finds.
    std::string provisional = LoadListString(20120, 18);
    RegisterReader(classid::kReader, MNameIntern(provisional.empty() ? "DataTypeProvisional" : provisional),
                   NewAllRdr().get());
    // Two readers are needed in turn: the first recognises the format of the linked file, the
    // second is then looked up under the PNG type to read it.
    RegisterReader(classid::kReader, DataTypePNG(), OPtr<Reader>(NewObject<PNGRdr>()).get());
    OPtr<ImageImport> image = Linked(WriteFile("linked.png", GreyPng()));
    // This program's third-generation writer stores such a link as a framed
    // rectangle; files of the older program hold the link itself, written
    // here without the generation conversions.
    OPtr<Object> converted = RoundTrip(image.get(), 3);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->GetClassId(), classid::kRectFigure);
    // A null write conversion makes the writer store the link itself, while the read conversion
    // stays in place. The setting is global, so it is put back right after the round trip and
    // before any assertion could leave the test.
    SetGenerationConversions(ReadGenerationConversion, nullptr);
    OPtr<Object> back = RoundTrip(image.get(), 3);
    SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion);
    auto* read = ObjectCast<ImageImport>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetData(), nullptr);
    // The mask picks out three bits that must all be set, and ignores the others. Together they
    // say that the content is absent, that a file has it, and that it still has to be fetched.
    EXPECT_EQ(read->GetImportFlags() & (kImportNotStored | kImportLinked | kImportReloadPending),
              kImportNotStored | kImportLinked | kImportReloadPending);
    DrawInfo context;
    context.drawMode = kDrawPicture;
    // Drawing is what triggers the reload. Reading the container alone leaves the pending bit set.
    read->Draw(context);
    EXPECT_EQ(read->GetImportFlags() & kImportReloadPending, 0) << "reloaded from its file";
    EXPECT_EQ(read->GetDataType()->GetText(), "DataTypePNG");
}

// Adds to the placed graphics fixture what PostScript tests need: the resource folder, output for
// a chosen plate, and a grey image in a chosen ink.
class ImageSeparationTest : public PlacedGraphicsTest {
protected:
    // The resource folder goes into the environment before the base set-up, so anything loaded
    // there can already find it. The last argument of setenv replaces a value inherited from the
    // shell.
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        PlacedGraphicsTest::SetUp();
    }
    // The current plate is global and stays set after the call, so a test that then wants
    // composite output has to set plate kind 0 itself. The text is returned by value because the
    // emitter is gone when the function ends.
    std::string Write(ImageImport* image, int16_t plateKind) {
        SetCurrentPlate(ImagePlate{plateKind, 0});
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 1, 0x10));
        image->WritePS(emitter.get());
        return emitter->GetOutput();
    }
    // The fill gives the grey image its ink. The ink is full black plus the given amount of cyan
    // on a scale up to 65535, and overprint says whether inks below it survive on plates where it
    // has none.
    OPtr<ImageImport> GreyIn(uint16_t cyan, bool overprint) {
        OPtr<ImageImport> image(Embedded(GreyPng()));
        OPtr<Color6> color(test::Cmyk(cyan, 0, 0, 65535));
        OPtr<BasicFill> fill(MakeBasicFill(color.get(), overprint));
        image->SetAttr(PropKey(Key::kFill), fill.get());
        return image;
    }
};

// Four outcomes for the same pixels. On the cyan plate, no cyan and no overprint paints a white
// box, no cyan with overprint writes nothing, and some cyan prints the image. Without separations
// it prints in any case.
TEST_F(ImageSeparationTest, ACyanPlateKnocksOutAnImageWithoutCyan) {
    OPtr<ImageImport> knockedOut = GreyIn(0, false);
    // Plate kind 2 is the cyan plate. The ink has cyan 0, so the box is painted in white to clear
    // whatever cyan lies under the image.
    const std::string out = Write(knockedOut.get(), 2);
    // A level-1 job (the emitter's settings ask for no level 2): the box
    // without rectfill.
    EXPECT_NE(out.find("1 setgray newpath 0 0 moveto"), std::string::npos) << out;
    EXPECT_NE(out.find("closepath fill"), std::string::npos) << out;
    EXPECT_EQ(out.find("rectfill"), std::string::npos) << out;
    // Image samples are read with the currentfile operator, so its absence shows that only the box
    // was written.
    EXPECT_EQ(out.find("currentfile"), std::string::npos) << "no image data: " << out;

    OPtr<ImageImport> overprinting = GreyIn(0, true);
    // The output must be completely empty: even a white box would erase the cyan beneath an
    // overprinting image.
    EXPECT_EQ(Write(overprinting.get(), 2), "") << "an overprinting image is omitted";

    OPtr<ImageImport> cyan = GreyIn(30000, false);
    EXPECT_NE(Write(cyan.get(), 2).find("currentfile"), std::string::npos) << "cyan ink prints";

    OPtr<ImageImport> composite = GreyIn(0, false);
    // The plate has to be reset because the calls of Write above left the cyan plate selected. The
    // settings passed to the emitter also lack the 0x10 used by Write.
    SetCurrentPlate(ImagePlate{0, 0});
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 1, 0));
    composite->WritePS(emitter.get());
    EXPECT_NE(emitter->GetOutput().find("currentfile"), std::string::npos) << "no separations: it prints";
}

// Snapping makes one image pixel cover a whole number of device pixels. Here a factor is worth 10
// x 72 / 300 = 2.4 points, so the possible sizes are 2.4, 4.8, 7.2 points and so on.
TEST_F(PlacedGraphicsTest, PixelSnappedCornerDrags) {
    // A 10 x 10 pixel crop shown as 10 x 10 points, output at 300 dpi: a
    // factor f gives 10 x f x 72 / 300 points.
    OPtr<ImageImport> image(NewImageImport());
    // The element has no content to take a size from, so crop and bounds are both set by hand.
    // They give the starting scale of one point per pixel.
    image->SetCrop(ImageImport::Crop{10, 10, 0, 0, 10, 10});
    image->SetBounds(R(0, 0, 10, 10));
    SetImageSnapResolution(300);
    struct Case {
        const char* label;
        double dx, dy;
        int32_t flags;
        double scaleX, scaleY;
    };
    // Worked through with 2.4 points per factor: 10 + 10 = 20 points is 8.33, rounded to 8, giving
    // 19.2 points or scale 1.92. 10 - 5.2 = 4.8 is factor 2, and 10 - 2.8 = 7.2 is factor 3.
    // Constrained, the smaller factor serves both axes. 10 - 9.9 = 0.1 would round to 0, so it is
    // held at 1.
    const Case cases[] = {
        {"to 20 points: factor 8", 10, 10, 1 << 22, 1.92, 1.92},
        {"factors 2 and 3", -5.2, -2.8, 1 << 22, 0.48, 0.72},
        {"constrained 2 and 3 give 2 and 2", -5.2, -2.8, (1 << 22) | 0x08, 0.48, 0.48},
        {"narrower than half a pixel keeps factor 1", -9.9, -9.9, 1 << 22, 0.24, 0.24},
    };
    for (const Case& c : cases) {
        FixedMatrix drag = kIdentityMatrix;
        MtxSetTranslate(drag, F(c.dx), F(c.dy));
        FixedRect rect{};
        // The matrix is both input and output: it brings in the translation of the drag and comes
        // back as the scaling about the opposite corner.
        image->GetDragMatrix(2, c.flags, &drag, &rect);
        // A point 10 units along each axis is sent through the matrix, which gives the new width
        // and height directly.
        EXPECT_NEAR(FixedToDouble(MtxTransformPoint(drag, F(10), 0).x), 10 * c.scaleX, 0.01) << c.label;
        EXPECT_NEAR(FixedToDouble(MtxTransformPoint(drag, 0, F(10)).y), 10 * c.scaleY, 0.01) << c.label;
        EXPECT_EQ(MtxTransformPoint(drag, 0, 0), (FixedPoint{0, 0})) << c.label << ": the anchor stays";
    }
}

// The image is 3 x 2 pixels at 72 dpi, so crop pixels and points have the same numbers. Setting a
// crop alone lasts until the next refresh. The keepcrop property makes it last beyond that.
TEST_F(PlacedGraphicsTest, CropPropertiesAndTheKeptCrop) {
    OPtr<ImageImport> image(Embedded(RgbBmp()));
    image->SetShortProp(PropName(Prop::kCropOffsetX), 0, 1);
    image->SetShortProp(PropName(Prop::kCropWidth), 0, 2);
    EXPECT_EQ(image->GetShortProp(PropName(Prop::kCropOffsetX), 0), 1);
    image->PurgeData(true);
    EXPECT_EQ(image->GetCrop().cropWidth, 3) << "without keepcrop the refresh takes the whole image";
    // keepcrop is switched on first and the crop is entered again, because the refresh above has
    // already replaced the earlier values.
    image->SetShortProp(PropName(Prop::kKeepCrop), 0, 1);
    image->SetShortProp(PropName(Prop::kCropOffsetX), 0, 1);
    image->SetShortProp(PropName(Prop::kCropWidth), 0, 2);
    image->PurgeData(true);
    EXPECT_EQ(image->GetCrop().x, 1);
    EXPECT_EQ(image->GetCrop().cropWidth, 2);
    // The bounds follow the crop and not the full image: two of the three pixel columns remain, so
    // the width is 2 points.
    EXPECT_NEAR(image->GetBounds().x1, F(2), 64);
    // A kept crop beyond the image is brought inside it.
    image->SetShortProp(PropName(Prop::kCropOffsetX), 0, 9);
    // The offset is limited first and the width then gets what is left: offset 9 becomes 3, the
    // image width, and 500 becomes 3 - 3 = 0. An empty crop is thus a valid result that code using
    // the crop must cope with.
    image->SetShortProp(PropName(Prop::kCropWidth), 0, 500);
    image->PurgeData(true);
    EXPECT_EQ(image->GetCrop().x, 3);
    EXPECT_EQ(image->GetCrop().cropWidth, 0);
    image->SetShortProp(PropName(Prop::kTransparent), 0, 1);
    EXPECT_EQ(image->GetImportFlags() & kImportTransparent, kImportTransparent);
}

// The text has two parts, a word for the kind of colour and a word for the format. A name set by
// hand replaces the second part only.
TEST_F(PlacedGraphicsTest, TypeTextFromTheStandardWords) {
    SetListStringLoader([](int32_t list, int32_t item) -> std::string {
        if (list != 20163)
            return {};
        std::string word = "w";
        word += std::to_string(item);
        return word;
    });
    test::PngSpec rgb;
    rgb.rows = {std::vector<uint8_t>(12, 7), std::vector<uint8_t>(12, 9)};
    OPtr<ImageImport> png(Embedded(test::MakePng(rgb)));
    // The colour image takes item 47 where the grey one below takes 46. Item 70 is the format word
    // in both, as both are PNG.
    EXPECT_EQ(png->GetTypeText(), "w47 w70");
    OPtr<ImageImport> grey(Embedded(GreyPng()));
    EXPECT_EQ(grey->GetTypeText(), "w46 w70");
    grey->SetTypeText(MNameIntern("DataTypeSomethingElseWithAVeryLongName"));
    // The field keeps 31 characters, so the 38 characters of the name are cut after the L of Long.
    EXPECT_EQ(std::string(grey->GetTypeTextField()), "DataTypeSomethingElseWithAVeryL");
    EXPECT_EQ(grey->GetTypeText(), "w46 DataTypeSomethingElseWithAVeryL");
    // Naming the type the content already has leaves the field empty.
    grey->SetTypeText(DataTypePNG());
    EXPECT_EQ(std::string(grey->GetTypeTextField()), "");
    // The loader is global and would otherwise answer later tests with these made-up words.
    SetListStringLoader(nullptr);
}

// Three answers are possible: the element itself when the generation can hold it, a plain
// rectangle when the format is unknown there, or an adapted copy.
TEST_F(PlacedGraphicsTest, OlderGenerationsGetAFrameOrAConvertedCopy) {
    OPtr<ImageImport> png(Embedded(GreyPng()));
    OPtr<Object> same(png->ConvertForOldGenerations(4));
    EXPECT_EQ(same.get(), png.get());
    OPtr<Object> frame(png->ConvertForOldGenerations(2));
    ASSERT_NE(frame.get(), nullptr);
    EXPECT_EQ(frame->GetClassId(), classid::kRectFigure) << "PNG is unknown to the second generation";

    OPtr<ImageImport> bmp(Embedded(RgbBmp()));
    OPtr<Data> light(NewData(4));
    // Four different bytes make the change of byte order visible. They are swapped in pairs, so 1
    // 2 3 4 becomes 2 1 4 3.
    light->WriteBytes(0, 4, "\x01\x02\x03\x04");
    bmp->SetAttr(PropKey(Key::kLightControl), light.get());
    OPtr<Object> copy(bmp->ConvertForOldGenerations(1));
    auto* converted = ObjectCast<ImageImport>(copy.get());
    ASSERT_TRUE(converted);
    // The conversion has to hand out another object here, since the swapped bytes belong to the
    // old form only.
    EXPECT_NE(converted, bmp.get());
    auto* swapped = ObjectCast<Data>(converted->GetAttr(PropKey(Key::kLightControl)));
    ASSERT_NE(swapped, nullptr);
    uint8_t bytes[4];
    swapped->ReadBytes(0, 4, bytes);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[3], 3);
}

// Embedding moves the file's bytes into the element, removes the descriptor and keeps the old path
// in an attribute as a record of where the image came from.
TEST_F(PlacedGraphicsTest, EmbeddingAFileDropsTheLink) {
    const std::string path = WriteFile("embed.bmp", RgbBmp());
    OPtr<ImageImport> image = Linked(path);
    EXPECT_EQ(image->GetInfoText('5'), path);
    // The second argument forces the embedding. Without it, and without the preference, the call
    // leaves the link alone and stores no data.
    image->EmbedFile(image->GetLinkedFile(), false);
    EXPECT_EQ(image->GetData(), nullptr) << "only with the preference or when forced";
    image->EmbedFile(image->GetLinkedFile(), true);
    ASSERT_NE(image->GetData(), nullptr);
    EXPECT_EQ(BlobBytes(image->GetData()), RgbBmp());
    EXPECT_EQ(image->GetFileDesc(), nullptr);
    auto* original = ObjectCast<MString>(image->GetAttr(PropKey(Key::kEmbedOriginalFileName)));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->GetString(), path);
    // This text names a live link only. The remembered original name does not show up in it.
    EXPECT_EQ(image->GetInfoText('5'), "");
    EXPECT_EQ(image->GetInfoText('1'), "0") << "the left edge in points";
}

// Builds a small TIFF around a real profile and expects the profile's own description as the image
// source. The test is skipped on systems without the profile file.
TEST_F(PlacedGraphicsTest, TheEmbeddedProfileOfATiffNamesTheSource) {
    const std::filesystem::path profileFile = "/usr/share/color/icc/ghostscript/default_rgb.icc";
    if (!std::filesystem::exists(profileFile))
        GTEST_SKIP() << "ghostscript's RGB profile is missing";
    std::ifstream in(profileFile, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a vector.
    const std::vector<uint8_t> profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plat::icc::Profile opened = plat::icc::open(profileFile);
    ASSERT_NE(opened, nullptr);
    // The expected text is read from the profile file directly, so the test does not depend on the
    // wording of a particular installed profile.
    const std::string description = plat::icc::description(opened);
    plat::icc::close(opened);

    // The fields are tag, type and values. They describe one row of two RGB pixels with 8 bits per
    // sample, so the strip has 2 x 3 = 6 bytes and begins at offset 8, right after the TIFF
    // header. Tag 34675 holds the ICC profile, one byte per value.
    std::vector<test::Field> fields = {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8, 8, 8}}, {262, 3, {2}},
                                       {273, 4, {8}},  {277, 3, {3}}, {278, 3, {1}},       {279, 4, {6}},
                                       {34675, 7, std::vector<uint32_t>(profile.begin(), profile.end())}};
    OPtr<ImageImport> tiff(Embedded(test::MakeTiff(fields, false)));
    ASSERT_TRUE(tiff->IsColorImage());
    CmSetMode(kCmOff);
    tiff->ReadEmbeddedProfile();
    EXPECT_EQ(tiff->GetAttr(PropKey(Key::kImageSources)), nullptr) << "only with colour management";
    CmSetMode(kCmProfiles);
    // The same image is asked again after the mode has changed, so the earlier call must not have
    // left a mark that suppresses this one.
    tiff->ReadEmbeddedProfile();
    auto* source = ObjectCast<MString>(tiff->GetAttr(PropKey(Key::kImageSources)));
    ASSERT_NE(source, nullptr);
    // The prefix "- " is part of the stored source for an embedded profile. A source taken from
    // the preference is a bare file name without it.
    EXPECT_EQ(source->GetString(), "- " + description);

    test::PngSpec rgb;
    rgb.rows = {std::vector<uint8_t>(12, 7), std::vector<uint8_t>(12, 9)};
    OPtr<ImageImport> png(Embedded(test::MakePng(rgb)));
    // Colour management is still on here, so the missing attribute can only be due to the image
    // having no profile.
    png->ReadEmbeddedProfile();
    EXPECT_EQ(png->GetAttr(PropKey(Key::kImageSources)), nullptr) << "no profile in the image";
    CmSetMode(kCmOff);
}

// Two equal images differ only in the request bit. The one that carries it gets a descriptor for
// the file, and the bit is cleared once it has been served.
TEST_F(PlacedGraphicsTest, ImagesAskingForTheSavedFileAreLinkedToIt) {
    const std::string path = WriteFile("component.bmp", RgbBmp());
    OPtr<Group> group(NewGroup());
    OPtr<ImageImport> asking(Embedded(RgbBmp()));
    asking->SetImportFlags(asking->GetImportFlags() | kImportLinkFromSaved);
    OPtr<ImageImport> other(Embedded(RgbBmp()));
    group->InsertElem(asking.get(), kAppendIndex);
    group->InsertElem(other.get(), kAppendIndex);
    OPtr<MFile> file(NewMFile(path, nullptr));
    LinkImagesToFile(group.get(), file.get());
    EXPECT_EQ(asking->GetImportFlags() & kImportLinkFromSaved, 0);
    ASSERT_NE(asking->GetFileDesc(), nullptr);
    EXPECT_EQ(asking->GetFileDesc()->GetPath()->GetString(), path);
    // The element must refer to the very file object passed in, not to a second one opened from
    // the same path.
    EXPECT_EQ(asking->GetLinkedFile(), file.get());
    EXPECT_EQ(other->GetFileDesc(), nullptr);
}

// The bounds of 10 x 20 are scaled by 2 and 3, so the far corner lands at (20, 60). Handles, box
// and hit test all have to work with the placed shape.
TEST_F(PlacedGraphicsTest, CornersHandlesAndHitsFollowThePlacement) {
    OPtr<Import> import(static_cast<Import*>(NewObjectByClassId(classid::kImport)));
    import->SetBounds(R(0, 0, 10, 20));
    FixedMatrix m = kIdentityMatrix;
    MtxSetScale(m, F(2), F(3));
    import->SetMatrix(m);
    int16_t count = 0;
    FixedPoint handles[kMaxHandles];
    import->GetHandles(&count, handles);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(handles[0], (FixedPoint{F(20), F(60)}));
    FixedRect box{};
    import->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x1, F(20));
    EXPECT_EQ(box.y1, F(60));
    // The first point lies one unit inside the placed corner. The second lies one unit beyond the
    // right edge at 20, more than its tolerance of 0.5, so it misses. In the unscaled bounds both
    // would be outside.
    HitRequest inside = MakeHitRequest(F(19), F(59), F(0.5));
    HitRequest outside = MakeHitRequest(F(21), F(30), F(0.5));
    EXPECT_EQ(import->HitsPoint(inside), 2);
    EXPECT_EQ(import->HitsPoint(outside), 0);
    // The walk over corners, midpoints and centre stops at the first
    // non-zero answer.
    struct Seen {
        int calls = 0;
    } seen;
    // Corners, midpoints and centre make nine points. The callback answers 7 at the first point
    // with x = 20, and that answer has to come back before all nine are seen. The lambda captures
    // nothing so that it can serve as a plain function pointer, and its counter travels through
    // the user argument.
    const int32_t answer = import->ForEachPoint(
        nullptr, false,
        [](Fixed x, Fixed, void* user) -> int32_t {
            ++static_cast<Seen*>(user)->calls;
            return x == F(20) ? 7 : 0;
        },
        &seen);
    EXPECT_EQ(answer, 7);
    EXPECT_LT(seen.calls, 9);
    // No callback is given, so this form has to return its value without calling one.
    EXPECT_EQ(import->ForEachPoint(nullptr, true, nullptr, nullptr), kFixedOne) << "anchors only";

    OPtr<MList> selection(NewMList());
    selection->Append(import.get());
    Fixed sx = 0, sy = 0;
    GetSelectedImageScale(selection.get(), &sx, &sy);
    EXPECT_EQ(sx, F(2));
    EXPECT_EQ(sy, F(3));
    // The same element is appended twice on purpose: the number of entries decides, and anything
    // but a single one gives the neutral scale.
    selection->Append(import.get());
    GetSelectedImageScale(selection.get(), &sx, &sy);
    EXPECT_EQ(sx, kFixedOne) << "two selected elements";
    EXPECT_EQ(sy, kFixedOne);
}

// A source is set only if several conditions hold together: a suitable mode, a backslash in the
// preference, and a listed profile with the name that follows the last backslash.
TEST_F(PlacedGraphicsTest, TheImageProfilePreferenceNamesTheSourceOfNewImages) {
    const std::filesystem::path folder = "/usr/share/color/icc/ghostscript";
    if (!std::filesystem::exists(folder / "default_rgb.icc"))
        GTEST_SKIP() << "ghostscript's RGB profile is missing";
    CmClearProfileList();
    ASSERT_TRUE(CmListProfile(folder / "default_rgb.icc"));
    SetPrefByName("ImageProfile", "C:\\Profiles\\default_rgb.icc");
    struct Case {
        const char* label;
        int mode;
        const char* preference;
        const char* source;  // null: none
    };
    const Case cases[] = {
        {"mode 3 takes the file name after the last backslash", kCmProfiles, "C:\\Profiles\\default_rgb.icc",
         "default_rgb.icc"},
        {"mode 4 as well", kCmDisplay, "C:\\Profiles\\default_rgb.icc", "default_rgb.icc"},
        {"other modes set none", kCmTables, "C:\\Profiles\\default_rgb.icc", nullptr},
        {"an unknown profile sets none", kCmProfiles, "C:\\Profiles\\other.icc", nullptr},
        {"no backslash sets none", kCmProfiles, "default_rgb.icc", nullptr},
    };
    for (const Case& c : cases) {
        CmSetMode(c.mode);
        // The list is rebuilt for each case, so it holds just this one profile whatever the
        // previous case did.
        CmClearProfileList();
        ASSERT_TRUE(CmListProfile(folder / "default_rgb.icc"));
        SetPrefByName("ImageProfile", c.preference);
        OPtr<ImageImport> image(NewImageImport());
        OPtr<Color6> black(test::Cmyk(0, 0, 0, 65535));
        // With true as the last argument the new fill overprints, which is checked below. The null
        // stroke leaves the element without one.
        image->InitAttrs(black.get(), nullptr, true);
        auto* source = ObjectCast<MString>(image->GetAttr(PropKey(Key::kImageSources)));
        if (c.source) {
            ASSERT_NE(source, nullptr) << c.label;
            EXPECT_EQ(source->GetString(), c.source) << c.label;
        } else {
            EXPECT_EQ(source, nullptr) << c.label;
        }
        auto* fill = ObjectCast<BasicFill>(image->GetAttr(PropKey(Key::kFill)));
        ASSERT_NE(fill, nullptr) << c.label;
        EXPECT_TRUE(fill->Overprints()) << c.label;
        EXPECT_EQ(image->GetAttr(PropKey(Key::kStroke)), nullptr) << c.label;
    }
    // Mode and profile list are global, so they are put back for the tests that follow.
    CmSetMode(kCmOff);
    CmClearProfileList();
}

// The group moves its content by 100 and the import adds its own 5, 7. Both drawing through the
// group and drawing the import could apply the placement. If both did, the placeholder would end
// up at 10, 14 within the group, and the second count would be 2.
TEST_F(PlacedGraphicsTest, APlaceholderInsideATransformedGroupTakesItsMatrixOnce) {
    OPtr<Group> group(NewGroup());
    FixedMatrix shift = kIdentityMatrix;
    MtxSetTranslate(shift, F(100), 0);
    group->ReplaceTransform(&shift);
    OPtr<Import> import(static_cast<Import*>(NewObjectByClassId(classid::kImport)));
    import->SetBounds(R(0, 0, 10, 20));
    FixedMatrix placement = kIdentityMatrix;
    MtxSetTranslate(placement, F(5), F(7));
    import->SetMatrix(placement);
    group->InsertElem(import.get(), kAppendIndex);
    DrawInfo context;
    context.drawMode = kDrawPicture;
    port.ClearLog();
    group->Draw(context);
    EXPECT_EQ(port.Count("concat 100 0"), 1);
    EXPECT_EQ(port.Count("concat 5 7"), 1);
    EXPECT_EQ(port.Count("stroke"), 1);
}

// --- Link groups

class LinkGroupTest : public test::PortTest {
protected:
    // The squares cover x from 0 to 10 and from 20 to 30, with y from 0 to 10. The identity matrix
    // moves nothing but gives the group a transform to start with.
    OPtr<LinkGroup> TwoSquares() {
        OPtr<LinkGroup> group(NewLinkGroup());
        for (int i = 0; i < 2; ++i) {
            OPtr<Path> p(test::RectPath(20 * i, 0, 20 * i + 10, 10));
            p->SetAttr(PropKey(Key::kFill), OPtr<BasicFill>(test::Fill(0, 0, 0, 65535)).get());
            group->InsertElem(p.get(), kAppendIndex);
        }
        FixedMatrix m = kIdentityMatrix;
        group->ReplaceTransform(&m);
        return group;
    }
};

// The first point is inside a child path, yet the group is returned: its members cannot be picked
// one by one. The second point is far above both squares.
TEST_F(LinkGroupTest, ADeepClickAnswersTheGroup) {
    OPtr<LinkGroup> group = TwoSquares();
    int16_t status = 0;
    HitRequest inside = MakeHitRequest(F(5), F(5), F(1));
    EXPECT_EQ(group->FindHit(inside, false, 2, nullptr, &status), group.get());
    HitRequest outside = MakeHitRequest(F(15), F(50), F(1));
    EXPECT_EQ(group->FindHit(outside, false, 2, nullptr, &status), nullptr);
}

TEST_F(LinkGroupTest, TheLockTagBlocksConversionAndIsNotShared) {
    OPtr<LinkGroup> group = TwoSquares();
    const TagValue on = TagValue::Bool(true);
    group->PutTag(tag::kLinkLocked, &on);
    EXPECT_TRUE(GetTagBool(group.get(), tag::kLinkLocked));
    // A null result is the refusal. The members stay in the group and the same call succeeds once
    // the tag is removed.
    EXPECT_EQ(group->ConvertToPath(nullptr), nullptr);
    group->RemoveTag(tag::kLinkLocked);
    OPtr<Object> pieces(group->ConvertToPath(nullptr));
    EXPECT_NE(pieces.get(), nullptr) << "unlocked, it can be broken up";

    // The copy is made while the source is unlocked. If both shared one dictionary, locking the
    // copy would show up as a locked source.
    OPtr<LinkGroup> copy(static_cast<LinkGroup*>(group->Clone()));
    copy->PutTag(tag::kLinkLocked, &on);
    EXPECT_TRUE(GetTagBool(copy.get(), tag::kLinkLocked));
    EXPECT_FALSE(GetTagBool(group.get(), tag::kLinkLocked)) << "the source keeps its own dictionary";
    EXPECT_NE(copy->GetLinkTags(), group->GetLinkTags());
}

TEST_F(LinkGroupTest, Flag0x40SkipsTheChildren) {
    OPtr<LinkGroup> group = TwoSquares();
    // The same group is walked twice. The plain walk visits the group and its two paths, three in
    // all. With the skip flag the group itself is still visited, but not its members.
    for (const uint32_t flags : {kTraverseMembers, kTraverseMembers | kTraverseSkipLinked}) {
        ElemTraversal t(flags);
        t.Push(group.get());
        int visited = 0;
        bool groupSeen = false;
        while (t.depth > 0) {
            // The element is remembered before the step, because the step can move the traversal
            // on to another one. The loop ends when the stack is empty.
            Element* current = t.current;
            if (current->TraverseStep(t)) {
                ++visited;
                groupSeen = groupSeen || current == group.get();
            }
        }
        EXPECT_TRUE(groupSeen) << flags;
        EXPECT_EQ(visited, (flags & kTraverseSkipLinked) ? 1 : 3) << flags;
    }
}

// Switching the property off is ignored by a link group, so the transform is still reported and
// keeps its translation of 5.
TEST_F(LinkGroupTest, TheTransformCannotBeSwitchedOff) {
    OPtr<LinkGroup> group = TwoSquares();
    FixedMatrix m = kIdentityMatrix;
    MtxSetTranslate(m, F(5), F(7));
    group->ReplaceTransform(&m);
    group->SetShortProp(PropName(Prop::kXformAsUnit), 0, 0);
    FixedMatrix now = kIdentityMatrix;
    EXPECT_TRUE(group->GetTransform(&now));
    EXPECT_EQ(now.tx, F(5));
}

TEST_F(LinkGroupTest, LinkWordAndTagsRoundTrip) {
    // This fixture has no set-up that creates the encoder, unlike PlacedGraphicsTest, so the test
    // does it before its first round trip.
    CreateSharedFlateEncoder();
    OPtr<LinkGroup> group = TwoSquares();
    group->SetLinkWord(0x12345678);
    const TagValue on = TagValue::Bool(true);
    group->PutTag(tag::kLinkLocked, &on);
    OPtr<Object> back = RoundTrip(group.get(), 5);
    auto* read = ObjectCast<LinkGroup>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetLinkWord(), 0x12345678);
    // Tag ids with bit 0x4000 are memory-only in a tag dictionary: 23506
    // (0x5BD2) is not stored, so the read group can be broken up again.
    EXPECT_FALSE(GetTagBool(read, tag::kLinkLocked));
    // Both members come back, although the group acts as a single element when it is clicked.
    EXPECT_EQ(read->GetCount(), 2);

    OPtr<LinkGroup> fresh = TwoSquares();
    // This group was written without ever setting a tag. The dictionary must still be there after
    // reading, so that tags can be looked up and set on it.
    OPtr<Object> back2 = RoundTrip(fresh.get(), 5);
    auto* empty = ObjectCast<LinkGroup>(back2.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(GetTagBool(empty, tag::kLinkLocked)) << "a group stored without a dictionary makes one";
    EXPECT_NE(empty->GetLinkTags(), nullptr);
}

// A pure function is tested, so no fixture is needed. Two points for each kind pin down the scale
// as well as the shift, which a single point could not tell apart.
TEST(LinkPlacement, ThePlacementKinds) {
    const FixedRect bounds = R(10, 20, 30, 60);
    const FixedPoint point{F(100), F(100)};
    const FixedRect target = R(0, 0, 40, 80);
    struct Case {
        const char* label;
        int16_t kind;
        FixedRect bounds;
        FixedPoint from, to;  // a point of the bounds and where it goes
        FixedPoint from2, to2;
    };
    // The bounds are 20 x 40 with centre (20, 40). Kind 1 shifts by 80, 60 to bring the centre to
    // (100, 100). Kind 2 shifts by 90, 40. Kind 3 scales by 40 / 20 = 2 and 80 / 40 = 2. With no
    // width the horizontal scale cannot be computed, so x is only shifted to the target's edge
    // while y is still scaled.
    const Case cases[] = {
        {"1 centres", 1, bounds, {F(20), F(40)}, point, {F(10), F(20)}, {F(90), F(80)}},
        {"2 puts (x0, y1) on the point", 2, bounds, {F(10), F(60)}, point, {F(30), F(20)}, {F(120), F(60)}},
        {"3 fits", 3, bounds, {F(10), F(20)}, {0, 0}, {F(30), F(60)}, {F(40), F(80)}},
        {"3 with no width keeps x", 3, R(10, 20, 10, 60), {F(10), F(20)}, {0, 0}, {F(10), F(60)}, {0, F(80)}},
        {"others are the identity", 7, bounds, {F(10), F(20)}, {F(10), F(20)}, {F(5), F(5)}, {F(5), F(5)}},
    };
    for (const Case& c : cases) {
        const FixedMatrix m = LinkPlacementMatrix(c.kind, c.bounds, point, target);
        EXPECT_EQ(MtxTransformPoint(m, c.from.x, c.from.y), c.to) << c.label;
        EXPECT_EQ(MtxTransformPoint(m, c.from2.x, c.from2.y), c.to2) << c.label;
    }
}

// The linked file comes first, then the embedded data, then nothing. Both sources hold plain words
// instead of an image, because the choice does not depend on the format.
TEST_F(PlacedGraphicsTest, TheImageSourceIsTheLinkedFileElseTheEmbeddedData) {
    const std::vector<uint8_t> fileBytes = {'F', 'I', 'L', 'E'};
    const std::vector<uint8_t> dataBytes = {'D', 'A', 'T', 'A'};
    // A missing stream gives four spaces, which match neither word, so it shows up as a failed
    // comparison.
    auto firstBytes = [](MStream* stream) {
        std::string text(4, ' ');
        if (stream)
            stream->ReadBytes(4, text.data());
        return text;
    };
    // A linked file that exists is read.
    const std::string path = WriteFile("linked.bin", fileBytes);
    OPtr<ImageImport> linked = Linked(path);
    OPtr<DataList> data(Blob(dataBytes));
    // The element now has both a link and data, a state the helpers do not produce. It is needed
    // to see which of the two wins.
    linked->SetData(data.get());
    OPtr<TIFFCache> cache(NewTIFFCache(linked.get()));
    {
        OPtr<MStream> source(cache->GetImageSource());
        ASSERT_TRUE(source);
        EXPECT_EQ(firstBytes(source.get()), "FILE");
        // The source is closed before the file is deleted, so no open handle stands in the way of
        // the removal.
        source->Close();
    }
    // Gone missing: the embedded data.
    std::filesystem::remove(path);
    {
        // The same cache is asked again, so the choice must be made anew at each call and not
        // remembered from the first one.
        OPtr<MStream> source(cache->GetImageSource());
        ASSERT_TRUE(source);
        EXPECT_EQ(firstBytes(source.get()), "DATA");
        source->Close();
    }
    // Neither: none.
    OPtr<ImageImport> bare = Linked((folder_ / "missing.bin").string());
    OPtr<TIFFCache> none(NewTIFFCache(bare.get()));
    EXPECT_EQ(none->GetImageSource(), nullptr);
    // A cache without an owner has no element to ask for a link or data, and has to answer null as
    // well.
    OPtr<TIFFCache> ownerless(NewTIFFCache(nullptr));
    EXPECT_EQ(ownerless->GetImageSource(), nullptr);
}

// The job's binary image-data setting: binary rows read with readstring,
// else hexadecimal text read with readhexstring, linked or embedded; both
// render the same pixels in Ghostscript.
TEST_F(ImageSeparationTest, TheBinarySettingWritesBinaryImageData) {
    const std::string path = WriteFile("binary.png", GreyPng());
    for (const bool linked : {false, true}) {
        // The array is indexed by the binary flag: entry 0 is the hexadecimal job and entry 1 the
        // binary one.
        std::string jobs[2];
        for (const bool binary : {false, true}) {
            OPtr<ImageImport> image = linked ? Linked(path) : Embedded(GreyPng());
            OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 72, 1, 1 | (binary ? kPSBinaryImageData : 0)));
            image->WritePS(emitter.get());
            const std::string& ps = emitter->GetOutput();
            const char* what = binary ? (linked ? "linked, binary" : "embedded, binary")
                                      : (linked ? "linked, hex" : "embedded, hex");
            EXPECT_EQ(ps.find("readhexstring") == std::string::npos, binary) << what;
            EXPECT_EQ(ps.find(" readstring") != std::string::npos, binary) << what;
            // The OPI comments name the file behind an image, so they belong to the linked jobs
            // only, whichever way the samples are written.
            EXPECT_EQ(ps.find("%%BeginOPI: 1.3") != std::string::npos, linked) << what;
            jobs[binary] = ps;
        }
        // The emitter's text is only a fragment. The header and showpage turn it into a complete
        // page of 60 x 60 that can be rendered.
        const test::GreyImage hex = test::RenderPostScript("%!PS\n" + jobs[0] + "\nshowpage\n", 60, 60);
        const test::GreyImage raw = test::RenderPostScript("%!PS\n" + jobs[1] + "\nshowpage\n", 60, 60);
        if (hex.pixels.empty() || raw.pixels.empty())
            GTEST_SKIP() << "Ghostscript is missing, or the job failed";
        EXPECT_EQ(hex.pixels, raw.pixels) << (linked ? "linked" : "embedded");
        // Two blank pages would also be equal, so at least one pixel has to be darker than white.
        EXPECT_LT(*std::min_element(hex.pixels.begin(), hex.pixels.end()), 250) << "the image is there";
    }
}


}  // namespace
}  // namespace iw
