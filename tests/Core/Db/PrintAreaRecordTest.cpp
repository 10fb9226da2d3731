// The document's "PrintAreaInfo" record through a save and an open: the 44
// bytes come back as written, and a document holding the opened header reads
// the same area and points. The print job of a document clips to the area
// only while "DoingPrintArea" is yes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerRoundTrip.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/Data.h"
#include "ElemTestUtil.h"

namespace iw::test {
namespace {

class PrintAreaRecord : public ElementTest {};

std::vector<uint8_t> RecordBytes(Object* props) {
    auto* list = ObjectCast<Fileable>(props);
    Data* data = list ? ObjectCast<Data>(list->Lookup(MNameIntern("PrintAreaInfo"))) : nullptr;
    if (!data || data->GetByteCount() != 44)
        return {};
    std::vector<uint8_t> bytes(44);
    data->ReadBytes(0, 44, bytes.data());
    return bytes;
}

TEST_F(PrintAreaRecord, TheBytesRoundTripThroughSaveAndOpen) {
    const struct {
        const char* label;
        FixedRect area;
    } cases[] = {
        {"an area", R(36, 72.5, 540, 700.25)},
        {"zero width, stored as is", R(100, 10, 100, 90)},
        {"negative coordinates", R(-300, -20, -10, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DocMan doc;
        FixedRect area = c.area;
        doc.GetPrintArea(&area, false);
        FixedPoint pair{F(3), F(-4)};
        doc.AccessPrintAreaPairC(&pair, false);
        // The bytes as the layout gives them: little-endian 16.16 values.
        std::vector<uint8_t> expected;
        for (int32_t v : {c.area.x0, c.area.y0, c.area.x1, c.area.y1, int32_t{44}, -F(1), -F(1), -F(1), -F(1), F(3),
                          F(-4)})
            for (int32_t i = 0; i < 4; ++i)
                expected.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        ASSERT_EQ(RecordBytes(doc.GetHeader()->GetPropDict()), expected);
        OPtr<Object> opened = OpenContainer(SaveKVX5(doc.GetHeader(), 0));
        auto* header = ObjectCast<IWDocHeader>(opened.get());
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(RecordBytes(header->GetPropDict()), expected);
    }
}

TEST_F(PrintAreaRecord, TheJobClipsToTheAreaOnlyWhilePrintingIt) {
    DocMan doc;
    FixedRect area = R(10, 20, 110, 220);
    doc.GetPrintArea(&area, false);
    FixedRect got{};
    EXPECT_FALSE(PrintJobArea(&doc, &got)) << "not while the document is not printing its area";
    const std::string whole = WriteDocumentPrintJob(&doc);
    EXPECT_EQ(whole.find(" clip newpath"), std::string::npos);
    doc.SetValue("DoingPrintArea", MStringFromBool(true));
    ASSERT_TRUE(PrintJobArea(&doc, &got));
    EXPECT_EQ(got.x0, area.x0);
    EXPECT_EQ(got.y1, area.y1);
    const std::string clipped = WriteDocumentPrintJob(&doc);
    EXPECT_NE(clipped.find("%%BoundingBox: 10 20 110 220"), std::string::npos) << clipped;
    EXPECT_NE(clipped.find(" clip newpath"), std::string::npos);
    // An empty area prints the whole document.
    FixedRect none{};
    doc.GetPrintArea(&none, false);
    EXPECT_FALSE(PrintJobArea(&doc, &got));
    doc.SetValue("DoingPrintArea", MStringFromBool(false));
    // Without a sink a print fails loudly.
    SetPrintJobSink(nullptr);
    EXPECT_THROW(PrintDocument(&doc), ExceptionRec);
}

}  // namespace
}  // namespace iw::test
