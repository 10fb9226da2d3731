/*
 * Builds and edits text for a document import that works on a stack of objects: a new text column
 * is pushed, later calls append characters to the column on top and set tags on ranges of it, and
 * text on or in a path takes the place of the column and path it was made from. Plain and wide
 * appends store where their text went in per-runtime state, so an attribute call that follows can
 * refer to that place without a position. The order of calls therefore matters, both for what is
 * on top and for which insertion was last.
 */
#include "text/DBIFText.h"

#include <algorithm>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VMpObj.h"
#include "text/ImportText.h"
#include "text/TextInPath.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TabTable.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw {

namespace dbif_text_detail {

// Kept with the Runtime rather than in the DBIF, so the last insertion is shared by every DBIF
// used under the same runtime.
struct DBIFTextState : RuntimeState {
    int32_t lastInsertion = 0;
};

DBIFTextState& DBIFState() {
    return Runtime::Get().State<DBIFTextState>();
}

constexpr int32_t kToTheEnd = 32000;

// Never raises: callers test for null and do nothing when the entry is no text column. Depth 1
// looks at the entry below the top.
TextColumn* TopColumn(DBIF& dbif, int16_t depth = 0) {
    Object* entry = dbif.Peek(depth, classid::kTextColumn);
    return AsTextColumn(entry);
}

// The stricter lookup: an empty result from Peek gives null, which callers treat as nothing to do,
// but an entry that is not a text column raises kWrongKind.
TextColumn* TopBlock(DBIF& dbif) {
    Object* entry = dbif.Peek(0, classid::kTextBlock);
    TextColumn* column = AsTextColumn(entry);
    if (entry && !column)
        Raise(dbiferr::kWrongKind);
    return column;
}

void LinkBlocks(Object* previous, Object* next) {
    LinkImportedColumns(AsTextColumn(previous), AsTextColumn(next));
}

// Returns the tags it was given in every case, changed in place only if they are a VDict. Null
// entries or a zero count still store a table, one without stops.
Object* SetTabTable(Object* tags, const DBIFTabEntry* entries, int32_t count) {
    auto* set = ObjectCast<VDict>(tags);
    if (!set)
        return tags;
    std::vector<TabTable::Stop> stops;
    // A first entry of no known kind is a left tab.
    int16_t kind = 0;
    for (int32_t i = 0; entries && i < count; ++i) {
        // A kind outside 0 to 3 repeats the kind of the entry before: kinds 2, 9, 1 give stops of
        // kinds 2, 2, 1.
        if (entries[i].kind >= 0 && entries[i].kind <= 3)
            kind = entries[i].kind;
        // The cast drops the fraction, so stops fall on whole points: a position of 510 gives
        // 36.72 and is stored as 36.
        const auto points = static_cast<int32_t>(entries[i].position * 0.072);
        stops.push_back(TabTable::Stop{kind, points * kFixedOne});
    }
    OPtr<TabTable> table(NewTabTable(std::move(stops)));
    PutTagObject(set, tag::kTabTable, table.get());
    return tags;
}

void ApplyRange(TextColumn* column, int32_t start, int32_t length, VDict* paragraph, VDict* character) {
    TString* text = column ? column->GetText() : nullptr;
    if (!text)
        return;
    text->ApplyTags(start, length, paragraph, character, false);
    // The text changes inside the column, so the column itself has to be marked for recomposing.
    PutTagBool(column, tag::kRecompose, true);
}

// Raises instead of returning null, so its caller can use the result unchecked.
OPtr<TString> CloneText(TextColumn* column) {
    TString* text = column ? column->GetText() : nullptr;
    if (!text)
        Raise(dbiferr::kWrongKind);
    return OPtr<TString>(static_cast<TString*>(text->Clone()));
}

Object* DefaultLayer(DBIF& dbif) {
    Block* block = dbif.GetBlock();
    return block ? block->GetDefaultLayer() : nullptr;
}

}  // namespace dbif_text_detail

using namespace dbif_text_detail;

void InstallDBIFTextServices() {
    DBIFTextServices services;
    services.linkBlocks = &LinkBlocks;
    services.setTabs = &SetTabTable;
    SetDBIFTextServices(services);
}

int32_t DBIFLastInsertionIndex() {
    return DBIFState().lastInsertion;
}

void DBIFNewTextColumn(DBIF& dbif, int32_t, int32_t, int16_t kind, int16_t width, int16_t count, Fixed gutter) {
    OPtr<TextColumn> column(MakeImportTextColumn(kind, nullptr, std::max<int16_t>(width, 0), 0, 0,
                                                 std::max<int16_t>(count, 1), gutter));
    if (auto* layer = ObjectCast<Element>(DefaultLayer(dbif)))
        column->SetParent(layer);
    dbif.ApplyDefaultAttrs(column.get());
    // Must come after ApplyDefaultAttrs, which could otherwise put a fill or stroke back on the
    // column.
    if (PropLst* attrs = column->GetAttrList()) {
        attrs->Remove(PropKey(Key::kFill));
        attrs->Remove(PropKey(Key::kStroke));
    }
    dbif.Push(column.get());
    // Positions in the previous column mean nothing in this one.
    DBIFState().lastInsertion = 0;
}

int32_t DBIFTextAppend(DBIF& dbif, int32_t count, const char* characters) {
    TextColumn* column = TopBlock(dbif);
    if (!column)
        return 0;
    const int32_t at = AppendImportText(column, characters, count, true);
    DBIFState().lastInsertion = at;
    return at;
}

int32_t DBIFTextAppendWide(DBIF& dbif, const char16_t* characters, int32_t count) {
    TextColumn* column = TopBlock(dbif);
    if (!column)
        return 0;
    const int32_t at = AppendImportText(column, characters, count, false);
    DBIFState().lastInsertion = at;
    return at;
}

// Tags and effect cover just the characters added here. Unlike the other two appends, this one
// leaves the last insertion index as it was.
void DBIFTextAppendStyled(DBIF& dbif, const char16_t* characters, int32_t count, VDict* tags, int16_t effectKind,
                          const DBIFEffectRecord& effect) {
    TextColumn* column = TopBlock(dbif);
    if (!column || !characters || count <= 0)
        return;
    const int32_t at = AppendImportText(column, characters, count, false);
    if (tags)
        ApplyRange(column, at, count, nullptr, tags);
    // Kind 99 stands for no effect.
    if (effectKind != 99)
        SetEffectOnRange(column, at, count, effectKind, ImportEffectParams{effect.first, effect.second, effect.value});
}

void DBIFSetTextAttrs(DBIF& dbif, VDict* paragraph, VDict* character, int32_t start, int32_t length) {
    TextColumn* column = TopBlock(dbif);
    if (!column)
        return;
    // An empty range takes a reduced character set holding the range kerning alone; the paragraph
    // tags go along unchanged. If the character tags have no range kerning, the call ends without
    // applying anything.
    if (length == 0 && character) {
        // Only the range kerning goes on at the start position.
        if (!character->TagState(tag::kRangeKern))
            return;
        TagValue kern;
        character->GetTag(tag::kRangeKern, &kern);
        OPtr<VDict> only(NewTagSet());
        only->PutTag(tag::kRangeKern, &kern);
        ApplyRange(column, start, 0, paragraph, only.get());
        return;
    }
    ApplyRange(column, start, length, paragraph, character);
}

void DBIFSetTextAttr(DBIF& dbif, uint16_t start, int32_t code, Fixed value, const FixedMatrix* matrix,
                     Object* object) {
    TextColumn* column = TopBlock(dbif);
    if (!column)
        return;
    // The high bit selects the last insertion index in place of a position. Otherwise the position
    // moves up by one, so a start of 0 becomes 1 and 0x7FFF becomes 32768.
    const int32_t position = (start & 0x8000) ? DBIFState().lastInsertion : static_cast<int32_t>(start) + 1;
    FixedMatrix fromValue{};
    // Code 68 needs a matrix; without one, the value serves as an equal scale on both axes. The
    // local matrix is declared outside this block because the pointer to it is used in the call
    // below.
    if (code == 68 && !matrix) {
        MtxSetValues(fromValue, value, 0, 0, value, 0, 0);
        matrix = &fromValue;
    }
    SetLegacyAttr(column, code, position, value, object, matrix);
}

void DBIFTextSetRangeTag(DBIF& dbif, int32_t start, int32_t length, TagId id, const TagValue& value) {
    if (TextColumn* column = TopColumn(dbif))
        PutTagOnRange(column, start, length, id, value);
}

void DBIFTextSetRangeFont(DBIF& dbif, std::string_view name, Fixed size, int32_t style, int32_t start,
                          int32_t length, bool family) {
    // Only the two low bits of the style are passed on, so 7 becomes 3. The family flag is
    // inverted for the callee.
    if (TextColumn* column = TopColumn(dbif))
        SetFontOnRange(column, name, size, style & 3, start, length, !family);
}

void DBIFTextSetRangeEffect(DBIF& dbif, int32_t start, int32_t length, int16_t kind, const DBIFEffectRecord& effect) {
    if (TextColumn* column = TopColumn(dbif))
        SetEffectOnRange(column, start, length, kind, ImportEffectParams{effect.first, effect.second, effect.value});
}

Fixed DBIFFitTextBlock(DBIF& dbif, bool fitWidth, bool fitOffset, Fixed height) {
    TextColumn* column = TopBlock(dbif);
    return column ? FitImportedBlock(column, fitWidth, fitOffset, height) : 0;
}

void DBIFFitTextWidth(DBIF& dbif, bool automatic) {
    TextColumn* column = TopBlock(dbif);
    TString* text = column ? column->GetText() : nullptr;
    if (!text)
        return;
    // The height is read before the fit and written back after it, so only the other results of
    // the fit remain.
    if (automatic) {
        // The widest line: the fitting of the whole block with its height
        // kept as it is.
        const Fixed height = GetTagFixed(column, tag::kColumnHeight);
        FitImportedBlock(column, true, false, 0);
        PutTagFixed(column, tag::kColumnHeight, height);
        PutTagBool(column, tag::kRecompose, true);
        return;
    }
    // INT32_MAX marks that no paragraph has been seen. A paragraph without tags counts as an
    // indent of 0, which keeps the width from shrinking.
    Fixed smallest = INT32_MAX;
    const int32_t positions = text->PositionCount();
    // The guard bounds the walk even if no paragraph reports reaching the end of the text.
    for (int32_t index = 0, guard = 0; guard < positions + 1; ++guard, ++index) {
        TString::ParagraphInfo info;
        if (!text->GetParagraphInfo(index, 0, &info))
            break;
        smallest = std::min(smallest, info.tags ? GetTagFixed(info.tags, tag::kRightIndent) : 0);
        if (info.start + info.length >= positions)
            break;
    }
    // Takes off the space that every paragraph leaves free at the right: with a row width of 300
    // and right indents of 20 and 50, the width becomes 280. A zero or negative smallest indent
    // changes nothing.
    if (smallest != INT32_MAX && smallest > 0)
        PutTagFixed(column, tag::kRowWidth, GetTagFixed(column, tag::kRowWidth) - smallest);
}

namespace dbif_text_detail {

// Expects the path on top and the column just below it. The new element is made from clones, and
// all checks that raise run before the Pop, so a wrong kind leaves both entries on the stack. On
// success the two entries become one.
template <class Make>
void ReplaceColumnAndPath(DBIF& dbif, const FixedMatrix& matrix, bool flag, Make make) {
    auto* path = static_cast<Element*>(dbif.Peek(0, classid::kFigure));
    TextColumn* column = TopColumn(dbif, 1);
    if (!path || !column)
        Raise(dbiferr::kWrongKind);
    OPtr<Xform> xform(NewXform(matrix));
    OPtr<Element> clone(static_cast<Element*>(path->Clone()));
    OPtr<TString> text = CloneText(column);
    OPtr<Element> made(make(ObjectCast<Element>(DefaultLayer(dbif)), clone.get(), text.get(), xform.get()));
    PutTagBool(made.get(), tag::kTextOnPathSwitch, flag);
    dbif.Pop(2);
    dbif.Push(made.get());
}

}  // namespace dbif_text_detail

void DBIFNewTextOnPath(DBIF& dbif, const FixedMatrix& matrix, int32_t a, int32_t b, bool flag) {
    ReplaceColumnAndPath(dbif, matrix, flag, [&](Element* layer, Element* path, TString* text, Xform* xform) {
        return static_cast<Element*>(NewTFOnPath(layer, path, text, xform, a, b));
    });
}

void DBIFNewTextInPath(DBIF& dbif, const FixedMatrix& matrix, int32_t a, int32_t b, bool flag) {
    // b the columns, a the gutter.
    ReplaceColumnAndPath(dbif, matrix, flag, [&](Element* layer, Element* path, TString* text, Xform* xform) {
        // A column count of zero or less is taken as 1.
        return static_cast<Element*>(NewTextInPath(layer, path, text, std::max(b, 1), a, xform));
    });
}

void DBIFSetRunaround(DBIF& dbif, Object* block, Fixed d1, Fixed d2, Fixed d3, Fixed d4) {
    auto* element = static_cast<Element*>(dbif.Peek(0, classid::kElement));
    if (!element)
        return;
    // The block may be something other than a text column; then no wrap object is added, but the
    // element still gets its runaround record.
    if (TextColumn* column = AsTextColumn(block))
        AddWrapObject(column, element);
    OPtr<VMpObj> record(NewVMpObj());
    // The tag ids do not follow the argument order: d1 goes to 6972 and d2 to the lower 6964.
    PutTagFixed(record.get(), 6972, d1);
    PutTagFixed(record.get(), 6964, d2);
    PutTagFixed(record.get(), 6980, d3);
    PutTagFixed(record.get(), 6988, d4);
    const TagValue v = TagValue::Obj(record.get());
    element->PutTag(tag::kRunaround, &v);
}

}  // namespace iw
