/*
 * Builds CorelDRAW files bottom up as byte strings: the number helpers feed the record helpers,
 * ObjectData packs records behind a table of offsets and types, Chunk and RiffList wrap the
 * results, and Riff closes the whole. The fixture's Read passes such a string through a data
 * stream to the reader and keeps the document, the stream's open state and the error boxes for the
 * test to examine. The accessors walk that document, so they need a Read that returned 0 first.
 */
#pragma once
// The test-side writer of CorelDRAW files (chunks, lists, object records
// and their records, all from the container layout) and the fixture that
// reads the bytes through CorelRdr.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "import/CorelRdr.h"
#include "import/cdr/CdrContainer.h"
#include "platform/qt/testing.h"
#include "text/DBIFText.h"

namespace iw::cdr_test {

using namespace iw::cdr;

// ---- The test-side chunk writer

inline std::string U16(int v) {
    // Low byte first. The masks turn a negative number into its two's complement: -4250 is 0xEF66
    // and goes out as 66 EF.
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string U32(int64_t v) {
    return U16(static_cast<int>(v & 0xFFFF)) + U16(static_cast<int>((v >> 16) & 0xFFFF));
}
inline std::string Chunk(const std::string& id, const std::string& data) {
    std::string out = id + U32(static_cast<int64_t>(data.size())) + data;
    // The pad after odd data is not counted in the length: "abc" is stored with length 3 but the
    // chunk takes 12 bytes.
    if (data.size() & 1)
        out += '\0';
    return out;
}
inline std::string RiffList(const std::string& type, const std::string& body) {
    // The length includes the four type bytes. Unlike Chunk, an odd body gets no pad: "abc" gives
    // length 7 and the next chunk starts right behind it.
    return "LIST" + U32(static_cast<int64_t>(body.size()) + 4) + type + body;
}
inline std::string Riff(const std::string& body, const std::string& form = "CDR ") {
    return "RIFF" + U32(static_cast<int64_t>(body.size()) + 4) + form + body;
}
inline std::string Flags(uint32_t word) {
    return Chunk("flgs", U32(word));
}

// An object record: records in file order, each its type and bytes.
struct Rec {
    int type;
    std::string bytes;
};
inline std::string ObjectData(int objectType, const std::vector<Rec>& records) {
    const int n = static_cast<int>(records.size());
    std::string out = U16(0) + U16(n) + U16(0) + U16(0) + U16(objectType);
    // Offsets count from the start of the object data. Five header words, n + 1 offsets and n
    // types come first: 10 + 2(n + 1) + 2n = 12 + 4n, so 24 for three records.
    int offset = 12 + 4 * n;
    for (const auto& r : records) {
        out += U16(offset);
        offset += static_cast<int>(r.bytes.size());
    }
    // The extra offset marks the end of the last record.
    out += U16(offset);
    // Types are stored in reverse against the offsets: records 30, 10, 20 get the type table 20,
    // 10, 30.
    for (int i = n - 1; i >= 0; --i)
        out += U16(records[static_cast<size_t>(i)].type);
    for (const auto& r : records)
        out += r.bytes;
    return out;
}
inline std::string Lobj(int objectType, const std::vector<Rec>& records) {
    return Chunk("lobj", ObjectData(objectType, records));
}
inline std::string RectRec(int w, int h, int r = 0) {
    return U16(w) + U16(h) + U16(r);
}
inline std::string EllipseRec(int w, int h, int start, int end, int pie) {
    return U16(w) + U16(h) + U16(start) + U16(end) + U16(pie);
}
inline std::string ProcessColor(int c, int m, int y, int k) {
    return std::string{1, static_cast<char>(c), static_cast<char>(m), static_cast<char>(y), static_cast<char>(k)};
}
inline std::string SpotColor(int index, int tint) {
    // The closing zero brings this to five bytes like ProcessColor, so either fits the fill and
    // outline records; the leading byte (0 here, 1 there) tells the models apart.
    return std::string{0, static_cast<char>(index & 0xFF), static_cast<char>(index >> 8), static_cast<char>(tint), 0};
}
inline std::string UniformFill(const std::string& color) {
    std::string f = std::string(1, '\1') + color + std::string(5, '\0');
    f.resize(33, '\0');
    return f;
}
inline std::string NoOutline() {
    return std::string(42, '\0');
}
inline std::string SolidOutline(const std::string& color, int width) {
    std::string o = std::string(1, '\1') + U16(width) + std::string(4, '\0') + color + std::string(5, '\0');
    // The colour sits at bytes 7 to 11; the rest is zero up to the same 42 bytes as NoOutline,
    // whose leading 0 means no stroke.
    o.resize(42, '\0');
    return o;
}
// Arguments go in stored order, the x row (a, c, tx) before the y row (b, d, ty). The factors are
// fixed-point, the shifts file units: tx = 1000 moves by 72 points.
inline std::string Transform(int32_t a, int32_t c, int32_t tx, int32_t b, int32_t d, int32_t ty) {
    return U32(a) + U32(c) + U32(tx) + U32(b) + U32(d) + U32(ty);
}

class CorelReaderTest : public ::testing::Test {
protected:
    // Static because the hook takes a plain function, which has no fixture to write to; SetUp must
    // therefore clear it between tests.
    static inline std::vector<std::string> boxes;
    static void Box(const std::string& text, const std::string& title) {
        boxes.push_back(title + ": " + text);
    }
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        plat::testing::useFontConfig("");
        InstallDBIFTextServices();
        SetLanguageModule(nullptr);
        InstallLanguageStrings();
        boxes.clear();
        SetCdrErrorBoxHook(&Box);
    }
    void TearDown() override {
        SetCdrErrorBoxHook(nullptr);
        // The document is released before the runtime it was made in is reset.
        document.reset();
        SetDBIFTextServices(DBIFTextServices{});
        Runtime::Get().Reset();
    }
    // Reads the bytes; the code raised (0 for a document).
    int32_t Read(const std::string& bytes) {
        OPtr<CorelRdr> reader(NewCorelRdr());
        OPtr<Data> data(NewData(static_cast<int32_t>(bytes.size())));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        OPtr<DataStream> stream(NewDataStream(data.get()));
        // Drops the previous document first, so a refused file leaves none behind. The boxes are
        // not cleared here: a test that reads several files does that itself.
        document.reset();
        openBefore = stream->IsOpen();
        try {
            OPtr<Object> made = reader->ReadStream(nullptr, stream.get());
            document = OPtr<IWDocHeader>(ObjectCast<IWDocHeader>(made.get()));
            streamOpenAfter = stream->IsOpen();
            return document ? 0 : -1;
        } catch (const ExceptionRec& e) {
            streamOpenAfter = stream->IsOpen();
            // An exception with code 0 becomes -2 to keep it apart from success; -1 above means
            // the reader returned something other than a document.
            return e.code() == 0 ? -2 : e.code();
        }
    }
    Block* DocBlock() { return ObjectCast<Block>(document->GetBlock()); }
    // The elements of every layer, in layer order.
    std::vector<Element*> Elements() {
        std::vector<Element*> out;
        MList* layers = DocBlock()->GetLayers();
        // The pages and guides layers are passed over, so guides do not add to the count.
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* layer = dynamic_cast<Layer*>(layers->At(i)); layer && !layer->IsPagesLayer() && !layer->IsGuidesLayer())
                if (MList* elems = layer->GetElems())
                    for (int32_t j = 0; j < elems->Count(); ++j)
                        out.push_back(dynamic_cast<Element*>(elems->At(j)));
        return out;
    }
    std::vector<std::string> LayerNames() {
        std::vector<std::string> out;
        MList* layers = DocBlock()->GetLayers();
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* layer = dynamic_cast<Layer*>(layers->At(i))) {
                if (auto* u = ObjectCast<UString>(layer->GetName()))
                    out.push_back(u->GetString());
                else if (auto* m = ObjectCast<MString>(layer->GetName()))
                    out.push_back(std::string(m->GetString()));
            }
        return out;
    }
    std::vector<std::string> ColorNames() {
        std::vector<std::string> out;
        if (MList* colors = DocBlock()->GetColorList())
            for (int32_t i = 0; i < colors->Count(); ++i)
                if (auto* color = dynamic_cast<Color6*>(colors->At(i)))
                    out.push_back(color->GetNameText());
        return out;
    }

    OPtr<IWDocHeader> document;
    bool streamOpenAfter = false;
    bool openBefore = false;
};

}  // namespace iw::cdr_test
