// A document holding one symbol placed three times, saved and opened again
// as the program opens it: the instances register with the symbol read, and
// one edit of the symbol's contents moves all three. The saved file is kept
// where IW_SYMBOL_DEMO_DIR names (for trying it in the program).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManAide.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/Writer.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Props/Prefs.h"
#include "support/DocumentBuilders.h"
#include "support/FixedLiterals.h"
#include "tests/support/FrameworkSupport.h"

namespace iw::symbol_file_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// Builds a document in memory, writes it out, then reads the file back through an IWDoc binding
// and checks that one symbol still owns three instances. The fixture registers the writer and
// reader and picks the folder. The test's two halves share just the file path: the first document
// is closed before the second is opened, so what is checked comes from the file. Replacing the
// symbol's contents afterwards must reach the instances without touching them, and a second file
// is then written from the edited document.
class SymbolInstancesFile : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        RegisterPrefs();
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), NewKVX4Wrt());
        RegisterReader(classid::kReader, MNameIntern("DataTypeKVX4"), NewKVX2Rdr());
        const char* demo = std::getenv("IW_SYMBOL_DEMO_DIR");
        // The process id keeps test processes running at the same time out of each other's scratch
        // folders.
        dir = demo ? fs::path(demo) : fs::temp_directory_path() / ("iw-symfile-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The scratch folder is removed with everything in it. A folder named by the variable may
        // hold other files and has to outlive the run, so it is left alone.
        if (!std::getenv("IW_SYMBOL_DEMO_DIR"))
            fs::remove_all(dir);
        FrameworkTest::TearDown();
    }
    fs::path dir;
};

TEST_F(SymbolInstancesFile, ThreeInstancesReadBackAndFollowOneEdit) {
    const std::string path = (dir / "three-instances.iw10").string();
    {
        OPtr<DocMan> doc = testdoc::NewNativeDocMan();
        OPtr<Color6> blue(testdoc::SharedCmyk(65535, 32768, 0, 0));
        OPtr<Element> art(testdoc::FilledRect(FixedRect{F(0), F(0), F(60), F(40)}, blue.get()));
        Object* page = doc->GetHeader()->GetPageList()->At(0);
        const Fixed pageX = GetTagFixed(page, tag::kPageX), pageY = GetTagFixed(page, tag::kPageY);
        OPtr<Object> name(NewUString("Tile"));
        OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), art.get()));
        ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary())->AppendItem(symbol.get());
        for (int i = 0; i < 3; ++i) {
            OPtr<SymbolInstance> instance(NewSymbolInstance(symbol.get()));
            FixedMatrix m;
            // The offsets count from the page's own origin: i = 0, 1, 2 gives 100, 200 and 300
            // across at one height, so the 60 wide tiles stand apart on the page.
            MtxSetTranslate(m, pageX + F(100 + 100 * i), pageY + F(100));
            instance->SetInstanceMatrix(m);
            doc->InsertElement(instance.get(), doc->GetDefaultLayer(), 0x7FFF);
        }
        EXPECT_EQ(symbol->GetUseCount(), 3);
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        OPtr<Writer> writer(NewKVX4Wrt());
        WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeIPTC"), doc->GetHeader());
        doc->Close();
    }
    OPtr<IWFile> file = NewIWFile(path, nullptr);
    OPtr<IWDoc> binding(IWDoc::Create(file.get(), file.get()));
    binding->SetFormat(MNameIntern("DataTypeIPTC"));
    OPtr<DocMan> doc(DocMan::Create());
    {
        // The new document has to be the current context while the content is read. The scope ends
        // before TakeContent hands the content over to the document.
        CurrentDocContextScope scope(doc.get());
        binding->OpenContent(nullptr);
    }
    doc->TakeContent(binding.get());
    auto* library = ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary());
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->Count(), 1);
    auto* symbol = ObjectCast<SymbolClass>(library->At(0));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->GetLibrary(), library);
    EXPECT_EQ(symbol->GetUseCount(), 3);
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<Element> edited(testdoc::FilledRect(FixedRect{F(0), F(0), F(20), F(80)}, red.get()));
    // The old artwork measured 60 by 40 and the new one measures 20 by 80. Both sides differ, so
    // an instance still showing the old contents, or keeping an old box, fails below.
    symbol->SetContents(edited.get());
    MList* instances = symbol->GetInstances();
    ASSERT_NE(instances, nullptr);
    ASSERT_EQ(instances->Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        FixedRect box{};
        // The instances were moved but not scaled, so the width and height of their boxes equal
        // those of the artwork. The positions are left out of the check.
        ObjectCast<Element>(instances->At(i))->GetBBox(2, &box);
        EXPECT_EQ(box.x1 - box.x0, F(20)) << i;
        EXPECT_EQ(box.y1 - box.y0, F(80)) << i;
    }
    // The edited document, saved: every instance shows the new artwork.
    OPtr<IWFile> out = NewIWFile((dir / "three-instances-edited.iw10").string(), nullptr);
    OPtr<Writer> writer(NewKVX4Wrt());
    WriteDocumentSafely(out.get(), writer.get(), MNameIntern("DataTypeIPTC"), doc->GetHeader());
    doc->Close();
}

}  // namespace
}  // namespace iw::symbol_file_test
