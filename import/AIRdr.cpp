// The Illustrator reader and its import run: the document, the binary EPS
// header, the phases of the read (header, body, crop marks, recomposition)
// and the mapping of errors to declining.

#include "import/AIRdr.h"

#include "Core/Object/CharSet.h"

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppResources.h"
#include "import/AIBody.h"
#include "import/AIColor.h"
#include "import/AIHeader.h"
#include "import/AIState.h"
#include "import/AIText.h"
#include "import/AITokenizer.h"
#include "import/EPSComments.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace ai {

// The new object is retained before the old one is released, so setting the object already held
// cannot free it in between. A null empties the holder.
void Held::Set(Object* o) {
    if (o)
        o->Retain();
    Object* old = p_;
    p_ = o;
    if (old)
        old->Release();
}

// The text holders are raw pointers made with new, so each is deleted here, which also drops its
// reference to the text. The other Held members release theirs by themselves.
AIImportState::~AIImportState() {
    for (Held* h : textObjects)
        delete h;
}

}  // namespace ai

namespace {

// Outlives the import that set it. A run that raises before the header read returns leaves the
// previous run's value.
int16_t gAILastCreatorKind = 2;

// Builds one group holding a subgroup per corner and, in double-byte mode, one per side. The marks
// take their colour, width and dashes from the shared graphic state, so those are set first and
// put back at the end.
void DrawCropMarks(ai::AIImportState& s) {
    using namespace ai;
    DBIF& d = *s.dbif;
    BeginGroup(s);
    Object* stroke = s.block ? s.block->FindColorOfKind(3) : nullptr;
    // Setting strokeColor below drops its reference to this colour, so an extra one keeps it alive
    // until it is put back.
    Object* savedStroke = s.strokeColor.get();
    if (savedStroke)
        savedStroke->Retain();
    s.strokeColor.Set(stroke ? stroke : s.black.get());
    const Fixed savedWidth = s.lineWidth;
    const int32_t savedDashes = s.dashCount;
    s.lineWidth = kFixedOne / 2;
    s.dashCount = 0;
    s.paintStroke = true;
    const FixedRect r = s.crop;
    struct Corner {
        Fixed x, y;
        int32_t sx, sy;
    };
    // The signs point away from the crop box. For a corner at (0, 0) with signs -1, -1, the lines
    // run from x = -9 to -36 and from y = -9 to -36, leaving a gap of 9 points at the corner.
    const Corner corners[4] = {
        {r.x0, r.y0, -1, -1}, {r.x0, r.y1, -1, 1}, {r.x1, r.y1, 1, 1}, {r.x1, r.y0, 1, -1}};
    for (const Corner& c : corners) {
        BeginGroup(s);
        const Fixed nine = 9 * kFixedOne, far = 36 * kFixedOne;
        d.NewLine(c.x + c.sx * nine, c.y, c.x + c.sx * far, c.y);
        d.Push(nullptr);
        d.ApplyFill();
        ApplyCurrentStroke(s);
        EndElement(s);
        d.NewLine(c.x, c.y + c.sy * nine, c.x, c.y + c.sy * far);
        d.Push(nullptr);
        d.ApplyFill();
        ApplyCurrentStroke(s);
        EndElement(s);
        EndGroup(s);
    }
    if (IsDoubleByteMode()) {
        // The CJK editions' centre marks: on each side a line 72 points
        // long along it, 18 points outside, and one across it from 36 to 12
        // points outside through the side's middle.
        const Fixed mx = static_cast<Fixed>((int64_t{r.x0} + r.x1) / 2);
        // The edges are widened to 64 bits before adding so that the sum cannot overflow. Edges at
        // 100 and 500 points give 300.
        const Fixed my = static_cast<Fixed>((int64_t{r.y0} + r.y1) / 2);
        const Fixed p = kFixedOne, half = 36 * p;
        struct Side {
            Fixed along[4], across[4];
        };
        // Each line is x, y, x, y of its two ends. With the left edge at 0 and the middle at y =
        // 400, the long line stands at x = -18 from 364 to 436, and the short one crosses it from
        // x = -36 to -12.
        const Side sides[4] = {
            {{r.x0 - 18 * p, my - half, r.x0 - 18 * p, my + half}, {r.x0 - 36 * p, my, r.x0 - 12 * p, my}},
            {{r.x1 + 18 * p, my - half, r.x1 + 18 * p, my + half}, {r.x1 + 12 * p, my, r.x1 + 36 * p, my}},
            {{mx - half, r.y1 + 18 * p, mx + half, r.y1 + 18 * p}, {mx, r.y1 + 12 * p, mx, r.y1 + 36 * p}},
            {{mx - half, r.y0 - 18 * p, mx + half, r.y0 - 18 * p}, {mx, r.y0 - 36 * p, mx, r.y0 - 12 * p}},
        };
        for (const Side& side : sides) {
            BeginGroup(s);
            for (const Fixed* l : {side.along, side.across}) {
                d.NewLine(l[0], l[1], l[2], l[3]);
                d.Push(nullptr);
                d.ApplyFill();
                ApplyCurrentStroke(s);
                EndElement(s);
            }
            EndGroup(s);
        }
    }
    EndGroup(s);
    s.strokeColor.Set(savedStroke);
    // The extra reference goes only after strokeColor has taken its own again.
    if (savedStroke)
        savedStroke->Release();
    s.lineWidth = savedWidth;
    s.dashCount = savedDashes;
}

// Failures leave here in two ways: most are raised, while content nested too deep is returned as a
// code. The caller turns both into one result.
int32_t RunImport(ai::AIImportState& s, DBIF* dbif, Block* block, MStream* stream, int32_t length) {
    using namespace ai;
    s.dbif = dbif;
    s.block = block;
    InitTokenizer(s, stream);
    // The length can only shorten the read; a negative one, or one past what is left, changes
    // nothing.
    if (length >= 0 && length < s.remaining)
        s.remaining = length;
    s.defaultLayer = GetStandardFontName(6);
    s.backgroundLayer = GetStandardFontName(7);
    dbif->UseLayer(s.defaultLayer.c_str(), true, false, true, false);
    dbif->PushBlack();
    Object* black = dbif->GetDepth() > 0 ? dbif->PeekFileable(0) : nullptr;
    // The state takes its own reference before the pop, so the colour stays valid once it is off
    // the stack.
    s.black.Set(black);
    if (black)
        dbif->Pop(1);
    s.fillColor.Set(s.black.get());
    s.strokeColor.Set(s.black.get());
    LoadGlyphNames(s);
    const int32_t header = ReadAIHeader(s);
    // Recorded before the refusals below, so a declined file still updates it.
    gAILastCreatorKind = s.creatorKind;
    if (header == 0)
        Raise(kErrNotIllustrator);
    // The token is read only for result 1; for other results the test stops early and the body
    // gets its first token untouched.
    if (header == 1 && NextToken(s) == kTokEnd)
        Raise(kErrNotIllustrator);
    ClearStack(s);
    RunAIBody(s);
    if (s.hasCrop)
        DrawCropMarks(s);
    if (s.deepestContent >= kDeepContent)
        return kErrTooDeep;
    // Runs last, when the texts are complete. Held objects that are not a TextFormatter are passed
    // over.
    for (Held* text : s.textObjects)
        if (auto* formatter = ObjectCast<TextFormatter>(text->get()))
            formatter->Recompose(-1, 0);
    return 0;
}

}  // namespace

int16_t LastAICreatorKindForTesting() { return gAILastCreatorKind; }

int32_t IllustratorImport(DBIF* dbif, Block* block, MStream* stream) {
    return IllustratorImportSection(dbif, block, stream, -1);
}

// An exception carrying code 0, the user's stop, comes out as success and skips the cleanup, which
// keeps the elements finished so far.
int32_t IllustratorImportSection(DBIF* dbif, Block* block, MStream* stream, int32_t length) {
    ai::AIImportState state;
    int32_t code = 0;
    try {
        code = RunImport(state, dbif, block, stream, length);
    } catch (const ExceptionRec& e) {
        code = e.code();
    } catch (const std::bad_alloc&) {
        code = err::kMemory;
    }
    if (code != 0) {
        // Empties the whole interface stack, not just what this import pushed. An ExceptionRec
        // from a pop is swallowed so that the first error is the one returned.
        try {
            while (dbif->GetDepth() > 0)
                dbif->Pop(1);
        } catch (const ExceptionRec&) {
        }
    }
    return code;
}

// Only four bytes are tested, so other PostScript files pass too and ReadStream may still decline
// them.
bool AIRdr::CanRead(MFile* file) {
    static constexpr uint8_t kDosMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    return ReadFileStart(file, "%!PS", 4, 0) || ReadFileStart(file, kDosMagic, 4, 0);
}

OPtr<Object> AIRdr::ReadStream(MName* dataType, MStream* stream) {
    if (!stream)
        return {};
    if (BlackBoard* app = GetAppBoard()) {
        // While a file is being placed, the reader declines before touching the stream unless the
        // preference allows taking the EPS apart.
        const bool placing = MStringIsYes(ObjectCast<MString>(app->Lookup(MNameIntern("WeArePlacingFile"))));
        if (placing && !GetPrefBool("CrackPlacedEPS"))
            return {};
    }
    const bool clipboard = dataType && dataType == MNameIntern("DataTypeAICB");
    ReaderDocument doc = NewReaderDocument();
    DBIF* dbif = DBIFCreate(nullptr);
    dbif->SetDoc(doc.header.get());
    // Only a stream opened by this call is closed again; one that came in open stays open for its
    // owner.
    bool opened = false;
    int32_t code = 0;
    try {
        if (!stream->IsOpen()) {
            stream->Open(1);
            opened = true;
        }
        stream->Seek(0);
        const int32_t size = stream->GetSize();
        // Zero refuses the file, a positive value is the length of the PostScript section at the
        // stream's new position, and a negative one means reading to the end.
        const int32_t section = ReadDOSEPSHeader(stream);
        if (section == 0) {
            code = ai::kErrNotIllustrator;
        } else if (section > 0) {
            // The PostScript section must lie inside the stream.
            const int64_t at = stream->GetPosition();
            // The sum is 64-bit and cannot wrap. In a stream of 1000 bytes, a section of 980 at 30
            // would end at 1010 and is refused.
            if (at < 0 || at + section > size)
                code = ai::kErrNotIllustrator;
        }
        if (code == 0)
            code = IllustratorImportSection(dbif, doc.block, stream, section > 0 ? section : -1);
        if (code == 0)
            doc.block->FixListClasses();
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    if (opened)
        stream->Close();
    // The interface goes before the document it was pointed at can be released.
    DBIFDestroy(dbif);
    if (code != 0) {
        doc.header.reset();
        if (code == ai::kErrNotIllustrator && !clipboard)
            return {};
        Raise(code);
    }
    OPtr<Object> result(doc.header.get());
    return result;
}

}  // namespace iw
