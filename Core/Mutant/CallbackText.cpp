// Text for plug-ins: the walk over the stories of the selection or the
// current block, the characters of one text element in 8-bit and 16-bit
// form (read and replaced through a text edit command inside the plug-in's
// open command, so one undo step), its paragraphs, inline graphics, its
// composed lines and matrix, the editing state (which text the user edits
// and its selection), new text columns, auto-expansion and recomposition.
//
// Positions and counts a plug-in gives and gets are visible ones: a soft
// hyphen (173) does not count. They become stored positions here before
// the text is asked.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Command/TextEditCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Layer.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Import.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Data.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "text/TFOnPath.h"
#include "text/TextInPath.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextColumn.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"
#include "text/lines/Paragraph.h"
#include "text/lines/RtlShaping.h"

namespace iw {

namespace callbacktext_detail {

// Serves a plug-in's text calls: a call turns the handle into its text element and story, turns
// visible positions into stored ones, then reads the story or hands a change of characters to
// ReplaceInDocument. That function puts a document edit between two redraw steps and runs all
// three in the command the plug-in has open; in a reader there is no document, and the text is
// changed directly. The story walk keeps its state between calls in one static object, so a begin
// call and then a next call must come before characters are read. New text elements are detached
// from their parent, flagged for recomposition and returned as handles.
constexpr char16_t kSoftHyphen = 173;
constexpr TagId kTextTag = 5105;
constexpr TagId kParaDefaultsTag = 5009;
constexpr TagId kAlignmentTag = 5603;
// The gap between columns, 18 units in fixed point, given both to new text columns and to text
// made inside a path.
constexpr Fixed kColumnGutter = 18 * kFixedOne;
constexpr TagId kGraphicTopInset = 5092;
constexpr TagId kGraphicBottomInset = 4876;

// The story walk: the distinct texts found, the current one's index, and
// every block that shows one of them (redrawn after a replacement).
struct StoryWalk {
    OPtr<MList> stories;
    OPtr<MList> blocks;
    // The index is -1 right after a begin call that found text, so the first next call lands on
    // story 0. Past the last story it stays at Count(). CurrentStory answers null at both ends,
    // which is how the reading calls know there is nothing to read.
    int16_t index = 0;
};
// One walk exists for the whole process and outlives the single call. Starting another walk
// therefore ends the one before it, and both lists must be released at the end or the walk keeps
// holding them.
StoryWalk& Walk() {
    static StoryWalk walk;
    return walk;
}

TString* CurrentStory() {
    StoryWalk& w = Walk();
    if (!w.stories || w.index < 0 || w.index >= w.stories->Count())
        return nullptr;
    return ObjectCast<TString>(w.stories->At(w.index));
}

// The stored position of a visible one: the soft hyphens before it, and
// one right at it, are stepped over (the count before a position only
// grows with it, so the loop settles).
int32_t VisibleToRaw(const TString* text, int32_t visible) {
    if (visible <= 0)
        return 0;
    // With soft hyphens stored at 2 and 5, visible position 5 starts at raw 5, finds one hyphen
    // before it and moves to 6, finds two and moves to 7, and settles there. The count is cut at
    // the end of the text, so a position past the end comes out as the total.
    const int32_t total = text->PositionCount();
    int32_t raw = visible;
    for (int guard = 0; guard < 64; ++guard) {
        const int32_t next = visible + text->CountSoftHyphens(0, std::min(raw, total));
        if (next == raw)
            break;
        raw = next;
    }
    // A soft hyphen right at the position comes before the character the
    // position names.
    while (raw < total && text->CountSoftHyphens(raw, 1) == 1)
        ++raw;
    return std::min(raw, total);
}

// A visible count from a stored position as stored characters.
int32_t VisibleToRawCount(const TString* text, int32_t rawStart, int32_t count) {
    if (count <= 0)
        return 0;
    // The same settling as for a position, but counted from rawStart. With soft hyphens at 2 and
    // 5, three visible characters from stored position 3 give 4 stored ones: 3, 4, the hyphen at
    // 5, and 6. A hyphen directly after the last wanted character is not taken in.
    const int32_t total = text->PositionCount();
    int32_t raw = count;
    for (int guard = 0; guard < 64; ++guard) {
        const int32_t room = std::max(0, std::min(raw, total - rawStart));
        const int32_t next = count + text->CountSoftHyphens(rawStart, room);
        if (next == raw)
            break;
        raw = next;
    }
    // Cut to what the text still holds after rawStart. A start at or past the end gives 0, never a
    // negative count.
    return std::max(0, std::min(raw, total - rawStart));
}

int32_t VisibleLength(const TString* text) {
    const int32_t total = text->PositionCount();
    return total - text->CountSoftHyphens(0, total);
}

// A null object and an object of another kind both give null, so the result of a handle lookup can
// be passed in without a test of its own.
TextFormatter* AsTextElement(Object* object) {
    return object && object->IsKindOf(classid::kTextFormatter) ? static_cast<TextFormatter*>(object) : nullptr;
}

// The stored position a plug-in's visible position names in the text of
// the handle. While a PDF file is imported in the right-to-left edition,
// the importer's right-to-left blocks are read and changed from their
// start: the position becomes 0.
int32_t CurrentRawPosition(::ElemHandle element, const TString* text, int32_t position) {
    // Negative positions count as 0. The position is converted before the right-to-left test, so
    // outside such an import the handle is not resolved a second time.
    const int32_t raw = VisibleToRaw(text, std::max(position, 0));
    if (!IsRightToLeftEdition() || !ImportingPdfRtl())
        return raw;
    TextFormatter* formatter =
        AsTextElement(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(element), "GetCurTString", kCbkRead));
    return formatter && GetTagBool(formatter, tag::kRightToLeft) ? 0 : raw;
}

// The text of a text element handle (read mode); null without message
// for anything else.
TString* TextOfHandle(::ElemHandle handle, const char* name, TextFormatter** element) {
    TextFormatter* formatter =
        AsTextElement(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(handle), name, kCbkRead));
    // The element is handed back even when it has no text, and is set to null when the handle is
    // not a text element. Callers that need to tell the two cases apart look at the element, not
    // at the returned story.
    if (element)
        *element = formatter;
    return formatter ? formatter->GetText() : nullptr;
}

// Plug-in bytes in the edition's code page as characters: a CR LF pair is
// one paragraph end, a lone LF too.
std::u16string BytesToText(const char* bytes, int32_t length) {
    std::u16string wide;
    if (!bytes || length <= 0)
        return wide;
    // The bytes become characters first, by the double-byte route where the edition's character
    // set needs it, and line ends are handled afterwards on whole characters.
    const int charset = GetSystemCharset();
    if (IsDbcsCharset(charset))
        wide = MultiByteToWChars(std::string_view(bytes, size_t(length)), charset);
    else
        wide = BytesToWChars(std::string_view(bytes, size_t(length)));
    std::u16string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        // A line feed after a carriage return is dropped, since the return was already copied; any
        // other line feed turns into a return. So "a CR LF b LF c" becomes "a CR b CR c", and a
        // line feed as the very first character also gives one paragraph end.
        if (wide[i] == u'\n') {
            if (i == 0 || wide[i - 1] != u'\r')
                out.push_back(u'\r');
            continue;
        }
        out.push_back(wide[i]);
    }
    return out;
}

// The 16-bit counterpart of BytesToText with the same line end rules. It does no character
// conversion; TextPutUnicodeChars maps the units to stored characters afterwards.
std::u16string UnitsToText(const char16_t* units, int32_t length) {
    std::u16string out;
    if (!units || length <= 0)
        return out;
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] == u'\n') {
            if (i == 0 || units[i - 1] != u'\r')
                out.push_back(u'\r');
            continue;
        }
        out.push_back(units[i]);
    }
    return out;
}

// The replacement text in the tags common at the position.
OPtr<TString> NewTextAt(TString* story, int32_t rawPosition, const std::u16string& chars) {
    // The tags come from the one character at the position, so inserted text looks like the text
    // it lands on. They are read before the replacement, while that character is still there.
    OPtr<VDict> tags(story->GetRangeTags(rawPosition, 1));
    OPtr<TString> made(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
    if (!made)
        Raise(-108);
    return made;
}

// Replaces the stored range of the story through a text edit command run
// inside the open command; without an open command false.
// A block showing an edited text is redrawn; after the edit, a block whose
// size follows its text is fitted to the new text first, as typing fits it.
void RedrawBlock(DocMan* document, TextFormatter* shown, bool after) {
    // A block with a zero auto-expand setting keeps its size and is just marked as changed. The
    // fitting comes before ElementChanged, so the redraw is asked for with the block's new size
    // already set.
    if (after && GetTagInt(shown, tag::kAutoExpand) != 0)
        shown->Recompose(-1, 0);
    document->ElementChanged(shown, 0, true);
}


// A step of the plug-in's command that redraws the blocks showing an
// edited text each time the command runs, is undone or redone (run before
// and after the text edit, so both the old and the new lines are redrawn
// in either direction): the blocks do not follow their text's changes by
// themselves when they are not being edited. A memory-only helper of the
// open command, never filed.
class TextRedrawStep final : public Command {
public:
    void Do() override { Redraw(); }
    void Undo() override { Redraw(); }
    // The step holds its own list of blocks. The story walk may have ended by the time the user
    // undoes or redoes the command, so the step cannot rely on the walk's list.
    OPtr<MList> blocks;

private:
    void Redraw() {
        // The document is looked up on each run instead of being kept in the step. With no current
        // document or no list, the loop body is not entered and the step does nothing.
        DocMan* document = GetDocMan();
        for (int32_t i = 0; document && blocks && i < blocks->Count(); ++i)
            if (TextFormatter* shown = AsTextElement(blocks->At(i)))
                RedrawBlock(document, shown, true);
    }
};

// Builds the step from two sources: the story walk's block list, which may be null, and the single
// block a handle named. A block is taken only if it shows this story, because the walk's list also
// holds blocks of other stories, and the single block is not added twice.
OPtr<TextRedrawStep> NewRedrawStep(DocMan* document, TString* story, MList* blocks, TextFormatter* block) {
    OPtr<TextRedrawStep> step(NewObject<TextRedrawStep>());
    step->Command::Init(classid::kCommand, document, MNameIntern("Redraw Text"));
    step->blocks = NewMList(classid::kElement);
    for (int32_t i = 0; blocks && i < blocks->Count(); ++i)
        if (TextFormatter* shown = AsTextElement(blocks->At(i)); shown && shown->GetText() == story)
            step->blocks->Append(shown);
    if (block && block->GetText() == story && step->blocks->IndexOf(block) < 0)
        step->blocks->Append(block);
    return step;
}

bool ReplaceInDocument(DocMan* document, TString* story, int32_t rawPosition, int32_t rawCount,
                       TString* inserted, MList* blocks, TextFormatter* block) {
    // The last stored position, the story's closing paragraph end, is kept out of any replacement.
    // In a story of 10 positions, a range of 5 from position 7 is cut to 2; a range starting at 9
    // is cut to 0 and becomes a plain insertion.
    if (rawPosition + rawCount > story->PositionCount() - 1)
        rawCount = std::max(0, story->PositionCount() - 1 - rawPosition);
    // Checks the length the story will have before anything is touched. A story of 10 positions
    // losing 2 and taking an inserted text of 4 ends at 11, since the inserted text's own last
    // position is not counted.
    if (inserted && story->PositionCount() - rawCount + inserted->PositionCount() - 1 > TString::kMaxPositions)
        Raise(TString::kTooLong);
    // Running this first step also tests that the plug-in has a command open. If it has none, the
    // function leaves here with the text and its selection still untouched.
    OPtr<TextRedrawStep> before = NewRedrawStep(document, story, blocks, block);
    if (!CbkRequireOpenCommand(before.get()))
        return false;
    // The range is selected only for the command: undo and redo put back
    // the selection the text had before, so that an undone edit does not
    // leave the range selected (which would start editing the text).
    int16_t words[4] = {};
    // The selection is saved as raw words before the range is selected, and the same words go to
    // the command for both directions and back to the story afterwards. Reading them after
    // SetSelection would save the replaced range instead.
    story->GetSelectionWords(words);
    story->SetSelection(rawPosition, rawCount);
    OPtr<TextEditCmd> command(TextEditCmd::Create(document, MNameIntern("Replace Text"), story, inserted));
    command->KeepSelectionWords(words, words);
    const bool ran = CbkRequireOpenCommand(command.get());
    story->SetSelectionWords(words);
    // A second step of its own, built after the edit, covers the new text. It is given to the open
    // command only if the edit ran; otherwise the function reports failure.
    OPtr<TextRedrawStep> after = NewRedrawStep(document, story, blocks, block);
    return ran && CbkRequireOpenCommand(after.get());
}

// --- The story walk

bool CollectStories(Object* entry, MList* stories, MList* blocks) {
    auto* top = ObjectCast<Element>(entry);
    if (!top)
        return false;
    // The traversal goes through the members of groups, so text nested in a selected group is
    // found too. The loop runs until the walker's depth is back at 0; a step that returns false
    // gives nothing to look at, and the loop goes on.
    ElemTraversal walker(kTraverseMembers, kTraverseNoLimit);
    walker.Push(top);
    while (walker.depth > 0) {
        if (!walker.current->TraverseStep(walker))
            continue;
        if (TextFormatter* block = AsTextElement(walker.current))
            if (TString* story = block->GetText()) {
                // Two blocks showing one text add a single story but two blocks. The plug-in thus
                // sees the text once, while a replacement redraws both blocks.
                if (stories->IndexOf(story) < 0)
                    stories->Append(story);
                if (blocks->IndexOf(block) < 0)
                    blocks->Append(block);
            }
    }
    return true;
}

int32_t TextBeginTraverse(::IPexIwCallback*, int32_t selection) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        StoryWalk& w = Walk();
        // A walk left open by an earlier begin call is dropped with a debug message, and the new
        // one starts with empty lists. The old position is lost.
        if (w.stories) {
            w.stories.reset();
            w.blocks.reset();
            CbkDebugPrint("TITraverseBegin twice without TITraverseEnd call.");
        }
        w.stories = NewMList(classid::kTString);
        w.blocks = NewMList(classid::kElement);
        w.index = 0;
        DocMan* document = CbkGetDocMan(nullptr);
        if (!document)
            return 0;
        // A nonzero argument walks the selected elements, zero walks the layers of the current
        // block. Either list may be missing, which leaves the story list empty and the answer 0.
        MList* entries = nullptr;
        if (selection)
            entries = document->GetSelection();
        else if (Block* block = CbkGetCurrentBlock())
            entries = block->GetLayers();
        if (entries)
            for (int32_t i = 0; i < entries->Count(); ++i)
                CollectStories(entries->At(i), w.stories.get(), w.blocks.get());
        if (w.stories->Count() > 0) {
            // Standing before the first story makes the begin call give no text yet: the plug-in
            // has to ask for the next run once before it can read or replace.
            w.index = -1;
            return 1;
        }
        // A walk that found no text is closed at once, so the plug-in need not end it and a later
        // begin call does not complain.
        w.stories.reset();
        w.blocks.reset();
        return 0;
    });
}

int32_t TextNextRun(::IPexIwCallback*) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        StoryWalk& w = Walk();
        if (!w.stories)
            return 0;
        // The index stops at Count(), so further calls after the last story keep answering 0 and
        // do not run past the list. For a story, the answer is its visible length, which is the
        // range of positions the plug-in can ask for.
        if (w.index < w.stories->Count())
            ++w.index;
        TString* story = CurrentStory();
        return story ? VisibleLength(story) : 0;
    });
}

// The shared read of slots 122 and 123: from the position to the end of
// its style run, or of its paragraph.
int32_t ReadStoryChars(char* buffer, int32_t size, int32_t position, bool paragraph) {
    if (!buffer || size <= 0)
        return 0;
    // The buffer is an empty string from here on, so each later return of 0 leaves something the
    // plug-in can read.
    buffer[0] = 0;
    TString* story = CurrentStory();
    if (!story)
        return 0;
    const int32_t raw = VisibleToRaw(story, std::max(position, 0));
    TString::ParagraphInfo info;
    if (!story->GetParagraphInfo(-1, raw, &info))
        return 0;
    // This is the stored position of the paragraph's closing character. For a paragraph starting
    // at 10 with length 6 it is 15; from position 12 the paragraph read takes 4 characters
    // including that end, the run read at most 3, stopping before it.
    const int32_t paraEnd = info.start + info.length - 1;
    int32_t count = 0;
    if (paragraph) {
        count = paraEnd + 1 - raw;
    } else {
        // In run mode the paragraph end is a run of its own: one carriage return, reported as 1.
        // It needs room for the character and the NUL, hence the test for a size of 2.
        if (raw == paraEnd) {
            if (size < 2)
                return 0;
            buffer[0] = '\r';
            buffer[1] = 0;
            return 1;
        }
        count = std::min(story->CharsToRunEnd(raw), paraEnd - raw);
    }
    // One byte of the buffer is kept for the NUL. A size of 1 therefore leaves no room for
    // characters, and the call returns 0 with the empty string set above.
    count = std::min(count, size - 1);
    if (count <= 0)
        return 0;
    int32_t written = story->GetText8(buffer, raw, count, size - 1);
    // The returned length is forced into the buffer's range before it is used as an index for the
    // closing NUL.
    written = std::clamp(written, 0, size - 1);
    buffer[written] = 0;
    return written;
}

int32_t TextGetRunChars(::IPexIwCallback*, char* buffer, int32_t size, int32_t position) {
    return CbkGuarded<int32_t>(0, [&] { return ReadStoryChars(buffer, size, position, false); });
}

int32_t TextGetParaChars(::IPexIwCallback*, char* buffer, int32_t size, int32_t position) {
    return CbkGuarded<int32_t>(0, [&] { return ReadStoryChars(buffer, size, position, true); });
}

// Ending is allowed at any time and answers 1 even when no walk is open. The index goes back to
// its starting value along with the lists.
int32_t TextEndTraverse(::IPexIwCallback*) {
    StoryWalk& w = Walk();
    w.stories.reset();
    w.blocks.reset();
    w.index = 0;
    return 1;
}

int32_t TextReplaceRun(::IPexIwCallback*, int32_t position, int32_t count, const char* text) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = CurrentStory();
        if (!story)
            return 0;
        DocMan* document = CbkGetDocMan(nullptr);
        if (!document)
            return 0;
        OPtr<TString> keep(story);
        // There is no element handle here, so the position is converted directly and the
        // right-to-left import rule of CurrentRawPosition does not apply. The count is converted
        // from the stored start, because the hyphens that matter are those inside the range.
        const int32_t raw = VisibleToRaw(story, std::max(position, 0));
        const int32_t rawCount = VisibleToRawCount(story, raw, count);
        const std::u16string chars = BytesToText(text, text ? int32_t(std::strlen(text)) : 0);
        OPtr<TString> inserted;
        // A null or empty text leaves the inserted story null, which makes the call a deletion. A
        // count of 0 with some text makes it an insertion.
        if (!chars.empty())
            inserted = NewTextAt(story, raw, chars);
        // The walk's whole block list is passed on; NewRedrawStep picks the blocks that show this
        // story. The walk stays on the same story afterwards, but the length given by the last
        // next call no longer holds.
        return ReplaceInDocument(document, story, raw, rawCount, inserted.get(), Walk().blocks.get(), nullptr) ? 1
                                                                                                            : 0;
    });
}

// --- Characters of one element

int32_t TextGetChars(::IPexIwCallback*, ::ElemHandle element, int32_t position, char* buffer, int32_t count) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = TextOfHandle(element, "IWITextGetChars");
        if (!story || !buffer || count <= 0)
            return 0;
        const int32_t raw = CurrentRawPosition(element, story, position);
        int32_t rawCount = VisibleToRawCount(story, raw, count);
        // The count serves twice: as the number of visible characters wanted and as the room in
        // bytes given to GetText8. This function adds no closing NUL, so the plug-in must go by
        // the returned length.
        rawCount = std::min(rawCount, story->PositionCount() - raw);
        if (rawCount <= 0)
            return 0;
        return std::clamp(story->GetText8(buffer, raw, rawCount, count), 0, count);
    });
}

// The right-to-left edition: the composed line holding the raw position
// is split into its visual runs; when the position is the line's start or
// the start of a run counted in visual order, it becomes that run's
// logical start and length its length. Nothing changes when no line holds
// it or the layout gives no runs.
bool MidEastVisualRun(PexElemRecord* element, int32_t* position, int32_t* length, TString* story) {
    TextFormatter* formatter = nullptr;
    TextOfHandle(element, "IWITextGetUnicodeChars", &formatter);
    LineTable* lines = formatter ? formatter->Lines() : nullptr;
    if (!lines || !story || !position)
        return false;
    // The block's defaults with its direction, as its lines were composed.
    OPtr<VDict> fresh;
    VDict* defaults = ObjectCast<VDict>(GetTagObject(formatter, tag::kBlockAttrs));
    if (auto* block = ObjectCast<TextBlock>(formatter))
        defaults = block->GetTextDefaults(&fresh);
    for (int32_t i = 0; i < lines->CountLines(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        // The line covers the positions from its first up to, but not including, first plus count.
        // A position on a line break thus belongs to the following line.
        if (*position < d.first || *position >= d.first + d.count)
            continue;
        int32_t lineOffset = 0;
        // FindParagraph also gives the line's offset inside its paragraph. Taking that offset from
        // the line's first position gives the paragraph's start, to which the run starts are
        // added.
        Paragraph* p = story->FindParagraph(d.first, nullptr, &lineOffset);
        if (!p)
            return false;
        std::vector<VisualRun> runs;
        if (p->BuildVisualRuns(lineOffset, d.count, defaults, &runs, true) <= 0)
            return false;
        const int32_t paraStart = d.first - lineOffset;
        int32_t before = 0;
        for (const VisualRun& run : runs) {
            // The position is matched against the sum of the lengths of the runs before, in visual
            // order. Take a paragraph and line starting at 100 with visual runs (start 8, count 5)
            // and (start 0, count 8): position 100 becomes 108 with length 5, position 105 becomes
            // 100 with length 8, and 103 matches no run and stays as it is.
            if (before == *position - d.first) {
                *position = paraStart + run.start;
                if (length)
                    *length = run.count;
                return true;
            }
            before += run.count;
        }
        return false;
    }
    return false;
}

// The visual form of 8-bit right-to-left text back to characters: the
// digits and punctuation of the right-to-left fonts' upper half.
char16_t FromVisualByte(uint8_t low) {
    switch (low) {
    case 0xA6: return 0xA6;
    case 0xFB: return 0x7D;
    case 0xFC: return 0x5D;
    case 0xFD: return 0x7B;
    case 0xFE: return 0x5B;
    case 0xFF: return 0x7C;
    default: break;
    }
    // Shifts a byte of this range down by 0x80, for example 0xB5 to 0x35, the digit 5. The caller
    // compares result and input: a byte that comes back unchanged, such as a letter, is converted
    // by StoredCharToUnicode instead.
    if (low >= 0xA0 && low <= 0xBF && low != 0xA3)
        return char16_t(low - 0x80);
    return low;
}

int32_t TextGetUnicodeChars(::IPexIwCallback*, ::ElemHandle element, int32_t position, uint16_t* buffer,
                            int32_t count) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = TextOfHandle(element, "IWITextGetUnicodeChars");
        if (!story || !buffer || count <= 0)
            return 0;
        int32_t raw = CurrentRawPosition(element, story, position);
        int32_t rawCount = VisibleToRawCount(story, raw, count);
        const bool rightToLeft = IsRightToLeftEdition();
        if (rightToLeft) {
            int32_t runLength = rawCount;
            // When the position starts a visual run, raw moves to the run's logical start and the
            // count is cut to that run. Without the cut the read would go on into text that
            // belongs elsewhere on the line.
            if (MidEastVisualRun(element, &raw, &runLength, story))
                rawCount = std::min(rawCount, runLength);
        }
        // Cut again, because raw may have moved since the count was worked out.
        rawCount = std::min(rawCount, story->PositionCount() - raw);
        if (rawCount <= 0)
            return 0;
        std::u16string chars(size_t(rawCount), u'\0');
        const int32_t n = story->GetText16(chars.data(), raw, rawCount);
        int32_t written = 0;
        bool visual = false;
        for (int32_t i = 0; i < n && written < count; ++i) {
            const char16_t c = chars[size_t(i)];
            if (c == 13) {
                // A paragraph end takes two units, CR and LF, and is written whole or not at all.
                // With room for 3 units, the text "ab" and a paragraph end give just 2 units back.
                if (written + 2 > count)
                    break;
                buffer[written++] = 13;
                buffer[written++] = 10;
                continue;
            }
            if (rightToLeft && (c >> 8) == 0xF1) {
                // A byte of the right-to-left fonts, stored in visual order:
                // their digits and punctuation as the characters they show,
                // letters as Unicode.
                const char16_t shown = FromVisualByte(uint8_t(c & 0xFF));
                buffer[written++] = shown != (c & 0xFF) ? shown : StoredCharToUnicode(c);
                visual = true;
                continue;
            }
            buffer[written++] = StoredCharToUnicode(c);
        }
        // The reversal is needed only if a visual-order character was met; other text is already
        // in logical order. It covers the written units, not the full buffer.
        if (visual) {
            // Visual to logical order; paragraph ends keep CR before LF.
            std::reverse(buffer, buffer + written);
            // Reversing turned each CR LF pair into LF CR. Swapping the two puts the pair back,
            // and neighbouring pairs do not disturb each other: LF CR LF CR comes out as CR LF CR
            // LF.
            for (int32_t i = 0; i + 1 < written; ++i)
                if (buffer[i] == 10 && buffer[i + 1] == 13)
                    std::swap(buffer[i], buffer[i + 1]);
        }
        return written;
    });
}

// The text element the user edits (its handle) as IWITextGetSelection
// answers it, or null.
TextFormatter* EditedText(DocMan* document, int32_t* start, int32_t* length);

int32_t PutChars(::ElemHandle element, int32_t position, int32_t count, const std::u16string& chars,
                 const char* name) {
    TextFormatter* formatter = nullptr;
    TString* story = TextOfHandle(element, name, &formatter);
    if (!story)
        return 0;
    OPtr<TString> keep(story);
    // In a reader there is no document to ask for, and that is accepted. Outside a reader a
    // missing document ends the call before anything is changed.
    DocMan* document = CbkInReader() ? nullptr : CbkGetDocMan(name);
    if (!document && !CbkInReader())
        return 0;
    int32_t editStart = -1, editLength = 0;
    // The editing state is taken before the replacement, since the edit works on the story's
    // selection, the very thing EditedText looks at.
    TextFormatter* edited = document ? EditedText(document, &editStart, &editLength) : nullptr;
    const int32_t raw = CurrentRawPosition(element, story, position);
    const int32_t rawCount = VisibleToRawCount(story, raw, count);
    OPtr<TString> inserted;
    if (!chars.empty())
        inserted = NewTextAt(story, raw, chars);
    if (!document) {
        // In a reader the text is changed in place, with no command and no undo. ReplaceInDocument
        // is not used, so its rule of sparing the story's last position is applied here by hand.
        story->Replace(raw, std::min(rawCount, std::max(0, story->PositionCount() - 1 - raw)), inserted.get());
        return 1;
    }
    if (!ReplaceInDocument(document, story, raw, rawCount, inserted.get(), nullptr, formatter))
        return 0;
    // The user may be editing another element that shows the same story, so the stories are
    // compared, not the elements. Only then is the selection on screen brought up to date.
    if (edited && edited->GetText() == story) {
        document->UpdateSelection(false);
        GetCbkCommandState().docChanged = false;
    }
    return 1;
}

int32_t TextPutChars(::IPexIwCallback*, ::ElemHandle element, int32_t position, int32_t count, const char* chars,
                     int32_t length) {
    return CbkGuarded<int32_t>(0, [&] {
        return PutChars(element, position, count, BytesToText(chars, length), "IWITextPutChars");
    });
}

int32_t TextPutUnicodeChars(::IPexIwCallback*, ::ElemHandle element, int32_t position, int32_t count,
                            const uint16_t* chars, int32_t length) {
    return CbkGuarded<int32_t>(0, [&] {
        std::u16string text = UnitsToText(reinterpret_cast<const char16_t*>(chars), length);
        // Line ends were already reduced to carriage returns. Each unit maps to exactly one stored
        // character, so the text keeps its length.
        for (char16_t& c : text)
            c = UnicodeToStoredChar(c);
        return PutChars(element, position, count, text, "IWITextPutUnicodeChars");
    });
}

// --- Paragraphs

int32_t TextGetParaCount(::IPexIwCallback*, ::ElemHandle element) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = TextOfHandle(element, "IWITextSetSelection");
        return story ? story->Count() : 0;
    });
}

int32_t TextGetParaRange(::IPexIwCallback*, ::ElemHandle element, int32_t index, int32_t* start,
                         int32_t* length) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = TextOfHandle(element, "IWITextSetSelection");
        if (!story)
            return 0;
        TString::ParagraphInfo info;
        if (!story->GetParagraphInfo(index, 0, &info))
            return 0;
        // Stored values become visible ones: the start loses the soft hyphens before it, the
        // length those within the paragraph. A paragraph stored at 20 with length 12, two hyphens
        // before it and one inside, is reported as start 18, length 11. On a bad index the outputs
        // are not written.
        if (start)
            *start = info.start - story->CountSoftHyphens(0, info.start);
        if (length)
            *length = info.length - story->CountSoftHyphens(info.start, info.length);
        return 1;
    });
}

// --- Inline graphics

int32_t TextGetGraphicInfo(::IPexIwCallback*, ::ElemHandle element, int32_t position, ::ElemHandle* graphic,
                           int32_t* advance, int32_t* leftInset, int32_t* rightInset, int32_t* size) {
    // The outputs get their defaults before any lookup, so they are set on every path. A character
    // without a graphic also answers 1; the plug-in tells it by the null graphic handle.
    if (graphic)
        *graphic = nullptr;
    if (advance)
        *advance = 0;
    if (leftInset)
        *leftInset = 0;
    if (rightInset)
        *rightInset = 0;
    if (size)
        *size = kFixedOne;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = TextOfHandle(element, "IWITextGetGraphicInfo");
        if (!story)
            return 1;
        VDict* tags = story->CharTagsAt(CurrentRawPosition(element, story, position));
        Object* record = tags ? GetTagObject(tags, tag::kInlineGraphic) : nullptr;
        if (!record)
            return 1;
        if (graphic)
            if (Object* group = GetTagObject(record, tag::kInlineGraphic))
                *graphic = reinterpret_cast<::ElemHandle>(GetElemHandle(group, true));
        if (advance)
            *advance = GetTagFixed(record, tag::kGraphicSize);
        if (leftInset)
            *leftInset = GetTagFixed(record, tag::kGraphicLeftRunaround);
        if (rightInset)
            *rightInset = GetTagFixed(record, tag::kGraphicRightRunaround);
        if (size)
            *size = GetTagFixed(record, tag::kGraphicHeightDivisor);
        return 1;
    });
}

// The record of an inline graphic: a group of the identity holding a copy
// of the graphic, its size, advance and insets; the character takes it
// (and, when the graphic is measured, a font of its size) through a
// replacement of itself, so one undo step takes it off again.
int32_t TextSetGraphicInfo(::IPexIwCallback*, ::ElemHandle element, int32_t position, ::ElemHandle graphic,
                           int32_t flags, int32_t width, int32_t leftInset, int32_t rightInset, int32_t) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TextFormatter* formatter = nullptr;
        TString* story = TextOfHandle(element, "IWITextSetGraphicInfo", &formatter);
        if (!story)
            return 0;
        auto* source = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(graphic), "IWITextSetGraphicInfo", kCbkRead));
        if (!source)
            return 0;
        OPtr<TString> keep(story);
        DocMan* document = CbkInReader() ? nullptr : CbkGetDocMan("IWITextSetGraphicInfo");
        if (!document && !CbkInReader())
            return 0;
        const int32_t raw = CurrentRawPosition(element, story, position);
        // The story's closing position cannot carry a graphic, since a replacement may not touch
        // it. Further positions are refused as well.
        if (raw >= story->PositionCount() - 1)
            return 0;
        OPtr<Group> group(NewGroup());
        group->SetOwnTransform(&kIdentityMatrix);
        // The graphic is copied and freed from its parent before it goes into the group, so the
        // plug-in's element stays where it is and later changes to it do not reach the text.
        OPtr<Element> copy(ObjectCast<Element>(source->Clone()));
        if (!copy)
            Raise(-108);
        copy->SetParent(nullptr);
        group->InsertElem(copy.get(), kAppendIndex);
        FixedRect box{};
        group->GetBBox(0, &box);
        // The corners are sorted first, so the width and height come out positive whichever way
        // round the box is given.
        const Fixed left = std::min(box.x0, box.x1), right = std::max(box.x0, box.x1);
        const Fixed bottom = std::min(box.y0, box.y1), top = std::max(box.y0, box.y1);
        // The height has a lower limit, because a flat graphic such as a horizontal line has none,
        // and the size is later used as a font size and stored in the record.
        const Fixed size = FixedMul(std::max(top - bottom, Fixed(0x4000)), 0x15555);
        Fixed advance = width;
        if (flags & 3) {
            // The top-left corner to the origin; with bit 1 a margin of a
            // twentieth of the size on the left, a tenth more advance.
            FixedMatrix move;
            // With a size of 40 and a graphic 30 wide, bit 1 moves the left edge to 2 and gives an
            // advance of 34, leaving 2 on each side; bit 0 alone gives an edge at 0 and an advance
            // of 30. If both are set, bit 1 decides. With neither, the group stays untransformed
            // and the plug-in's width is the advance.
            MtxSetTranslate(move, (flags & 2) ? size / 20 - left : -left, -top);
            group->SetOwnTransform(&move);
            advance = (flags & 2) ? size / 10 + (right - left) : right - left;
        }
        OPtr<VMpObj> record(NewVMpObj());
        PutTagObject(record.get(), tag::kInlineGraphic, group.get());
        PutTagFixed(record.get(), tag::kGraphicHeightDivisor, size);
        PutTagFixed(record.get(), tag::kGraphicSize, advance);
        PutTagFixed(record.get(), kGraphicTopInset, 0);
        PutTagFixed(record.get(), kGraphicBottomInset, 0);
        PutTagFixed(record.get(), tag::kGraphicLeftRunaround, leftInset);
        PutTagFixed(record.get(), tag::kGraphicRightRunaround, rightInset);
        OPtr<VDict> format(NewTagSet());
        PutTagObject(format.get(), tag::kInlineGraphic, record.get());
        VDict* runTags = story->CharTagsAt(raw);
        auto* font = runTags ? ObjectCast<KVXFont>(GetTagObject(runTags, tag::kFont)) : nullptr;
        // The font changes only if the graphic was measured and the character has a font to derive
        // from. Otherwise the character keeps the font it had.
        if ((flags & 3) && font) {
            OPtr<KVXFont> sized(KVXFont::WithSize(font, size));
            PutTagObject(format.get(), tag::kFont, sized.get());
            const Fixed raise = FixedMul(size - font->GetSize(), 0xCCCD);
            // The baseline is shifted only on request by bit 2 and only if the new font size is
            // larger than the old one; a smaller graphic keeps its baseline.
            if ((flags & 4) && raise > 0)
                PutTagFixed(format.get(), tag::kBaselineShift, -raise);
        }
        // The character is copied, tagged and put back in its own place, so its other tags survive
        // and the change runs as an ordinary text replacement. The story itself is not tagged
        // directly unless there is no document, where no undo step is needed.
        OPtr<TString> character(story->CopyRange(raw, 1));
        if (!character)
            Raise(-108);
        character->ApplyTags(0, 1, nullptr, format.get(), false);
        character->DropEmptyLastParagraph();
        if (!document) {
            story->ApplyTags(raw, 1, nullptr, format.get(), false);
            return 1;
        }
        return ReplaceInDocument(document, story, raw, 1, character.get(), nullptr, formatter) ? 1 : 0;
    });
}

// --- Editing state

TextFormatter* EditedText(DocMan* document, int32_t* start, int32_t* length) {
    List* selection = document ? document->GetSelection() : nullptr;
    if (!selection || selection->Count() == 0)
        return nullptr;
    // Only the first selected element is looked at, and it counts as edited only if its text has a
    // selection. A text block merely selected as an object gives null.
    TextFormatter* first = AsTextElement(selection->At(0));
    if (!first || !first->GetText())
        return nullptr;
    int32_t s = 0, n = 0;
    if (!first->GetText()->GetSelection(&s, &n, true))
        return nullptr;
    // The outputs are written on success alone. TextGetSelection relies on this: its -1 and 0, set
    // beforehand, remain when no text is edited.
    if (start)
        *start = s;
    if (length)
        *length = n;
    return first;
}

int32_t TextEditMode(::IPexIwCallback*) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = CbkGetDocMan("IWITextEditMode");
        return document && EditedText(document, nullptr, nullptr) ? 1 : 0;
    });
}

::ElemHandle TextGetSelection(::IPexIwCallback*, int32_t* start, int32_t* length) {
    if (start)
        *start = -1;
    if (length)
        *length = 0;
    return CbkGuarded<::ElemHandle>(nullptr, [&]() -> ::ElemHandle {
        DocMan* document = CbkGetDocMan("IWITextGetSelection");
        TextFormatter* edited = document ? EditedText(document, start, length) : nullptr;
        return edited ? reinterpret_cast<::ElemHandle>(GetElemHandle(edited, true)) : nullptr;
    });
}

int32_t TextSetSelection(::IPexIwCallback*, ::ElemHandle element, int32_t start, int32_t length) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = CbkGetDocMan("IWITextSetSelection");
        if (!document)
            return 0;
        TextFormatter* formatter = nullptr;
        if (!TextOfHandle(element, "IWITextSetSelection", &formatter))
            return 0;
        const PluginTextEditing& editing = GetPluginTextEditing();
        // The selecting is done by a hook set through SetPluginTextEditing. If none has been set,
        // the call answers 0 and changes nothing.
        if (!editing.select)
            return 0;
        return editing.select(document, formatter, start, length) ? 1 : 0;
    });
}

int32_t TextCenterSelection(::IPexIwCallback*) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = CbkGetDocMan("IWITextCenterSelection");
        const PluginTextEditing& editing = GetPluginTextEditing();
        // The redraw value is set only after the scrolling has succeeded; with no document, no
        // hook or a failed scroll the document is left as it is.
        if (!document || !editing.scrollToSelection || !editing.scrollToSelection(document))
            return 0;
        document->SetValue("RedrawSelection", MStringFromBool(true));
        return 1;
    });
}

int32_t TextUseTextEdit(::IPexIwCallback*, ::ElemHandle element) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = CbkGetDocMan("IWITextUseTextEdit");
        if (!document)
            Raise(-108);
        TextFormatter* formatter = nullptr;
        TString* story = TextOfHandle(element, "IWITextUseTextEdit", &formatter);
        // A missing document or a handle that is no text element raises an error here, unlike most
        // calls, which answer 0. A text element without a story answers 1 without opening the
        // editor, as there is nothing to edit.
        if (!formatter)
            Raise(-108);
        if (story) {
            const PluginTextEditing& editing = GetPluginTextEditing();
            if (!editing.openEditor || !editing.openEditor(document, formatter))
                return 0;
        }
        return 1;
    });
}

// --- Lines and matrices

LineTable* LinesOf(::ElemHandle element) {
    TextFormatter* formatter = nullptr;
    TextOfHandle(element, "IWITextSetSelection", &formatter);
    return formatter ? formatter->Lines() : nullptr;
}

int32_t TextGetLineCount(::IPexIwCallback*, ::ElemHandle element) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        LineTable* lines = LinesOf(element);
        return lines ? int16_t(lines->CountLines()) : 0;
    });
}

void ClearLine(PexTextLine* out) {
    // Zero is not a usable default for all fields: the matrix must be the identity and the two
    // line values start at one. The order matters, since the memset would wipe them if it came
    // later.
    std::memset(out, 0, sizeof(*out));
    static_assert(sizeof(FixedMatrix) == sizeof(out->matrix));
    std::memcpy(&out->matrix, &kIdentityMatrix, sizeof kIdentityMatrix);
    out->lineValueB = kFixedOne;
    out->lineValueC = kFixedOne;
}

int32_t TextGetLine(::IPexIwCallback*, ::ElemHandle element, int32_t index, PexTextLine* out) {
    if (!out)
        return 0;
    // The record is cleared before the handle and index are checked, so a failed call still leaves
    // a defined line with an identity matrix.
    ClearLine(out);
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        LineTable* lines = LinesOf(element);
        if (!lines || index < 0 || index >= lines->CountLines())
            return 0;
        LineDesc line;
        lines->GetLine(index, &line);
        out->x = line.x;
        out->baseline = line.y;
        out->width = line.width;
        out->firstChar = line.first;
        out->charCount = line.count;
        out->lineValueA = line.descent;
        out->lineValueB = line.height;
        out->lineValueC = line.baselineStep;
        out->lineFlags = line.flags;
        out->lineByte = line.kindA;
        // The matrix is replaced only if the line has a transform of its own. Otherwise hasMatrix
        // stays 0 and the matrix stays the identity.
        if (auto* xform = ObjectCast<Xform>(line.transform)) {
            const FixedMatrix m = xform->GetMatrix();
            std::memcpy(&out->matrix, &m, sizeof m);
            out->hasMatrix = 1;
        }
        return 1;
    });
}

int32_t TextGetMatrix(::IPexIwCallback*, ::ElemHandle element, PexFixedMatrix* out, int32_t ownOnly) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        auto* target = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(element), "IWITextSetSelection", kCbkRead));
        if (!target || !out)
            return 0;
        FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
        if (ownOnly) {
            // Only the element's own transform, without its parents'.
            target->GetTransforms(&toPage, &fromPage);
        } else {
            target->GetMatrix(&toPage, &fromPage, true);
        }
        std::memcpy(out, &toPage, sizeof toPage);
        return 1;
    });
}

// --- Blocks
int32_t TextSetMatrix(::IPexIwCallback*, ::ElemHandle element, const PexFixedMatrix* matrix, int32_t absolute) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        auto* handle = reinterpret_cast<ElemHandleRecord*>(element);
        bool inDocument = false;
        // Resolved twice: first for reading, to learn whether the element is in the document, then
        // for writing only if it is. An element the plug-in has made but not yet inserted is
        // changed through its read access.
        if (!matrix || !CbkResolveElem(handle, "IWITextSetSelection", kCbkRead, &inDocument))
            return 0;
        auto* target = ObjectCast<Element>(
            CbkResolveElem(handle, "IWITextSetSelection", inDocument ? kCbkWrite : kCbkRead));
        if (!target)
            return 0;
        FixedMatrix wanted;
        std::memcpy(&wanted, matrix, sizeof wanted);
        if (!absolute) {
            // A page-space matrix: the element's own transform is the given
            // one followed by the way back from the page into the parent.
            FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
            target->GetMatrix(&toPage, &fromPage, false);
            // MtxConcat leaves its result in the second matrix, hence the copy back. If the parent
            // shifts by 100 and the plug-in asks for a shift of 130 on the page, fromPage shifts
            // by -100 and the element's own transform becomes a shift of 30.
            MtxConcat(wanted, fromPage);
            wanted = fromPage;
        }
        if (AsTextElement(target)) {
            OPtr<Xform> xform(NewXform(wanted));
            // A text element keeps its transform as a tag, so it needs the recompose flag with it;
            // the other kinds take the matrix through their own setters.
            PutTagObject(target, tag::kBlockTransform, xform.get());
            PutTagBool(target, tag::kRecompose, true);
        } else if (target->IsKindOf(classid::kImport)) {
            static_cast<Import*>(target)->SetMatrix(wanted);
        } else if (target->IsKindOf(classid::kGroup) || target->IsKindOf(classid::kRectFigure) ||
                   target->IsKindOf(classid::kOval)) {
            target->SetOwnTransform(&wanted);
        } else {
            // Anything else is transformed from its own current matrix to
            // the wanted one.
            FixedMatrix own = kIdentityMatrix, inverse = kIdentityMatrix;
            target->GetTransforms(&own, &inverse);
            // Undoes the current transform and then applies the wanted one, with the result in
            // wanted. An element shifted by 10 that should end at 25 is thus moved by 15. The move
            // goes through the handle, not through the element resolved above.
            MtxConcat(inverse, wanted);
            return CbkTransformElem(handle, wanted, "IWISetMatrix") ? 1 : 0;
        }
        return 1;
    });
}


int32_t TextSetAutoExpand(::IPexIwCallback*, ::ElemHandle element, int32_t first, int32_t second) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        // The two switches are packed into one number: the first adds 2, the second adds 1, so
        // both together give 3 and neither gives 0. RedrawBlock tests this value for nonzero to
        // decide whether a block follows its text.
        const int32_t code = (first ? 2 : 0) + (second ? 1 : 0);
        bool inDocument = false;
        auto* handle = reinterpret_cast<ElemHandleRecord*>(element);
        if (!AsTextElement(CbkResolveElem(handle, "IWITextSetAutoExpand", kCbkRead, &inDocument)))
            return 0;
        TextFormatter* target = AsTextElement(
            CbkResolveElem(handle, "IWITextSetAutoExpand", inDocument ? kCbkWrite : kCbkRead));
        if (!target)
            Raise(-108);
        PutTagInt(target, tag::kAutoExpand, code);
        auto* defaults = ObjectCast<VDict>(GetTagObject(target, kParaDefaultsTag));
        const bool hasAlignment = defaults && defaults->TagState(kAlignmentTag) != 0;
        // The paragraph defaults are rewritten when expansion is on, or when an alignment is
        // already set there. With expansion off and no alignment there is nothing to reset, and no
        // empty tag set is added.
        if (code != 0 || hasAlignment) {
            // The defaults are changed in a copy that then replaces the old set, so another holder
            // of that set does not see the change.
            OPtr<VDict> reset(defaults ? ObjectCast<VDict>(defaults->Clone()) : NewTagSet());
            ResetJustification(reset.get(), code != 0 && second != 0);
            PutTagObject(target, kParaDefaultsTag, reset.get());
        }
        PutTagBool(target, tag::kRecompose, true);
        return 1;
    });
}

int32_t TextDoFlow(::IPexIwCallback*, ::ElemHandle element) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TextFormatter* formatter = nullptr;
        TextOfHandle(element, "IWITextDoFlow", &formatter);
        if (!formatter)
            return 0;
        // Recomposes at once, where the other calls of this group only set the recompose flag.
        // Lines and matrices read afterwards come from the new layout.
        formatter->Recompose(-1, 0);
        return 1;
    });
}

// Text made for the plug-in: kept until the call ends, not inserted.
::ElemHandle HandOut(TextFormatter* made) {
    PutTagBool(made, tag::kRecompose, true);
    // The callers hold the new element only in a local pointer that lets go on return. It must be
    // registered here before the handle is given out, or the handle would outlive its element.
    CbkKeepTillExit(made);
    return reinterpret_cast<::ElemHandle>(GetElemHandle(made, false));
}

OPtr<VDict> NewTextTags() {
    // A copy of the document's default text attributes is used, so tags set on the new text do not
    // alter the defaults. In a reader, or when the document has no such defaults, the text starts
    // with an empty tag set.
    if (DocMan* document = CbkInReader() ? nullptr : GetCurrentDocMan())
        if (auto* defaults = ObjectCast<VDict>(document->GetValue("TextAttrsDflts")))
            return OPtr<VDict>(ObjectCast<VDict>(defaults->Clone()));
    return OPtr<VDict>(NewTagSet());
}

::ElemHandle TextNewColumn(::IPexIwCallback*, const PexFixedPoint* point, int32_t width, int32_t height,
                           const char* text, int32_t length) {
    return CbkGuarded<::ElemHandle>(nullptr, [&]() -> ::ElemHandle {
        // The new column needs a layer to be made on: the current block's in a reader, the
        // document's otherwise. With neither a layer nor a point there is no column.
        Element* owner = nullptr;
        if (CbkInReader()) {
            if (Block* block = CbkGetCurrentBlock())
                owner = block->GetDefaultLayer();
        } else if (DocMan* document = CbkGetDocMan("IWITextNewColumn")) {
            owner = document->GetDefaultLayer();
        }
        if (!owner || !point)
            return nullptr;
        OPtr<VDict> tags = NewTextTags();
        const std::u16string chars = BytesToText(text, length);
        OPtr<TString> story(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        if (!story)
            return nullptr;
        // Height comes before width in this call, the reverse of the plug-in's order. Negative
        // sizes are passed as 0.
        OPtr<TextColumn> column(NewTextColumn(owner, story.get(), height > 0 ? height : 0, width > 0 ? width : 0,
                                              kColumnGutter, 1, point->x, point->y));
        if (!column)
            return nullptr;
        // The layer was needed for making the column only. It is detached here, so that it belongs
        // to no page until the plug-in inserts it.
        column->SetParent(nullptr);
        return HandOut(column.get());
    });
}

// Text inside or along a copy of a path.
::ElemHandle NewTextOnFigure(::ElemHandle path, const char* text, int32_t length, bool inside) {
    Element* owner = nullptr;
    if (CbkInReader()) {
        if (Block* block = CbkGetCurrentBlock())
            owner = block->GetDefaultLayer();
    } else if (DocMan* document = CbkGetDocMan("IWITextNewColumn")) {
        owner = document->GetDefaultLayer();
    }
    // The layer is only a test that there is somewhere for the text to go; the text itself is made
    // without a parent.
    if (!owner)
        return nullptr;
    auto* figure = ObjectCast<Element>(
        CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(path), "IWITextNewInPath", kCbkRead));
    if (!figure)
        return nullptr;
    if (!figure->IsKindOf(classid::kFigure)) {
        CbkDebugPrint("IWITextNewPath: The pathP must be a rectangle, oval or a path.\n");
        return nullptr;
    }
    OPtr<VDict> tags = NewTextTags();
    const std::u16string chars = BytesToText(text, length);
    OPtr<TString> story(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
    // The text takes a copy of the path, detached from its parent, so the plug-in's own path stays
    // in place and is not changed.
    OPtr<Element> copy(ObjectCast<Element>(figure->Clone()));
    if (!story || !copy)
        return nullptr;
    copy->SetParent(nullptr);
    OPtr<TextFormatter> made;
    if (inside)
        made = NewTextInPath(nullptr, copy.get(), story.get(), 1, kColumnGutter, nullptr);
    else
        made = NewTFOnPath(nullptr, copy.get(), story.get(), nullptr, 1, 0);
    return made ? HandOut(made.get()) : nullptr;
}

::ElemHandle TextNewInPath(::IPexIwCallback*, ::ElemHandle path, const char* text, int32_t length) {
    return CbkGuarded<::ElemHandle>(nullptr, [&] { return NewTextOnFigure(path, text, length, true); });
}

::ElemHandle TextNewPath(::IPexIwCallback*, ::ElemHandle path, const char* text, int32_t length) {
    return CbkGuarded<::ElemHandle>(nullptr, [&] { return NewTextOnFigure(path, text, length, false); });
}

// --- Character data: a blob of a NUL-terminated text under character tag
// 6065 on a range of characters; runs holding the same blob merge.

// The blob's size with its NUL fits a blob's room.
constexpr int32_t kMaxCharDataBytes = 65532;

int32_t TextSetCharData(::IPexIw60Callback*, ::ElemHandle element, int32_t position, int32_t count,
                        const char* text) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        if (!element || count <= 0 || !text)
            return 0;
        TextFormatter* formatter = nullptr;
        TString* story = TextOfHandle(element, "IWITextSetCharData", &formatter);
        if (!story)
            return 0;
        OPtr<TString> keep(story);
        // The scan stops at the limit, so a text without a near end is not read further. The
        // longest text accepted has 65531 bytes, which with its NUL fills the limit exactly.
        const size_t length = strnlen(text, kMaxCharDataBytes);
        if (length + 1 > size_t(kMaxCharDataBytes))
            return 0;
        DocMan* document = CbkInReader() ? nullptr : CbkGetDocMan("IWITextSetCharData");
        if (!document && !CbkInReader())
            return 0;
        OPtr<VDict> tags(NewTagSet());
        // The blob includes the NUL, so "abc" is stored as 4 bytes and TextGetCharDataSize reports
        // 4. An empty text stores no blob but a null under the tag, which takes existing data off
        // the range.
        if (length > 0) {
            OPtr<Object> blob(NewData(int32_t(length + 1)));
            BlobWriteBytes(blob.get(), 0, int32_t(length + 1), text);
            PutTagObject(tags.get(), tag::kRunMergeKey, blob.get());
        } else {
            PutTagObject(tags.get(), tag::kRunMergeKey, nullptr);
        }
        // The position is visible, the count stored characters.
        const int32_t raw = CurrentRawPosition(element, story, position);
        // The range stops before the story's closing position. In a story of 20 positions, 10
        // characters from stored position 15 are cut to 4; a start at the closing position leaves
        // none and the call fails.
        const int32_t rawCount = std::min(count, story->PositionCount() - 1 - raw);
        if (rawCount <= 0)
            return 0;
        if (!document) {
            story->ApplyTags(raw, rawCount, nullptr, tags.get(), false);
            return 1;
        }
        // In a document the range is copied, tagged and put back as a replacement, so the change
        // can be undone with the plug-in's command. In a reader the tags go straight onto the
        // story.
        OPtr<TString> range(story->CopyRange(raw, rawCount));
        if (!range)
            Raise(-108);
        range->ApplyTags(0, rawCount, nullptr, tags.get(), false);
        range->DropEmptyLastParagraph();
        return ReplaceInDocument(document, story, raw, rawCount, range.get(), nullptr, formatter) ? 1 : 0;
    });
}

// A value under the tag that is not a data blob counts as no data, so the size and the reading
// call agree on what they find.
Object* CharDataAt(TString* story, int32_t raw) {
    VDict* tags = story->CharTagsAt(raw);
    Object* blob = tags ? GetTagObject(tags, tag::kRunMergeKey) : nullptr;
    return blob && blob->IsKindOf(classid::kData) ? blob : nullptr;
}

int32_t TextGetCharDataSize(::IPexIw60Callback*, ::ElemHandle element, int32_t position, int32_t* runLength) {
    if (runLength)
        *runLength = 1;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = TextOfHandle(element, "IWITextGetCharDataSize");
        if (!story)
            return 0;
        const int32_t raw = CurrentRawPosition(element, story, position);
        if (!story->CharTagsAt(raw))
            return 0;
        // The run length is counted in stored characters from the position to the end of its run.
        // It is given even if the run has no data, so a plug-in can step from run to run; for a
        // bad handle it stays 1.
        if (runLength)
            *runLength = story->CharsToRunEnd(raw);
        Object* blob = CharDataAt(story, raw);
        return blob ? BlobByteCount(blob) : 0;
    });
}

// The whole blob: the plug-in sizes the buffer with IWITextGetCharDataSize.
int32_t TextGetCharData(::IPexIw60Callback*, ::ElemHandle element, int32_t position, char* buffer) {
    if (buffer)
        buffer[0] = 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        TString* story = buffer ? TextOfHandle(element, "IWITextGetCharData") : nullptr;
        // A missing buffer, a handle without text and a character without data all end up as size
        // 0, and the buffer, if there is one, holds an empty string.
        Object* blob = story ? CharDataAt(story, CurrentRawPosition(element, story, position)) : nullptr;
        const int32_t size = blob ? BlobByteCount(blob) : 0;
        if (size <= 0)
            return 0;
        BlobReadBytes(blob, 0, size, buffer);
        return 1;
    });
}

void* GetCurrentDoc(::IPexIwCallback*) {
    return CbkGuarded<void*>(nullptr, [&]() -> void* { return CbkGetDocMan(nullptr); });
}

}  // namespace callbacktext_detail

void CbkEndTextTraversal() {
    using namespace callbacktext_detail;
    StoryWalk& w = Walk();
    // Ends a walk the plug-in did not close itself, with a debug message. Without this the static
    // walk would go on holding its stories and blocks.
    if (w.stories)
        CbkDebugPrint("IWITextEndTraverse call expected after IWITextBeginTraverse call.");
    w.stories.reset();
    w.blocks.reset();
    w.index = 0;
}

namespace {
// The hooks live in a function's static object, so they exist from the first use on. Before
// SetPluginTextEditing is called its members are unset, which is why each use tests the hook
// first.
PluginTextEditing& EditingHooks() {
    static PluginTextEditing hooks;
    return hooks;
}
}  // namespace

void SetPluginTextEditing(const PluginTextEditing& hooks) {
    // The whole set is replaced at once: a hook left empty in the new set is gone, even if it was
    // set before.
    EditingHooks() = hooks;
}

const PluginTextEditing& GetPluginTextEditing() {
    return EditingHooks();
}

// Sets just the text entries and the current document entry of the table; its other entries are
// left as they are. The functions must match the slot types exactly, as they are called through
// the table.
void FillTextSlots(IPexIwCallbackVtbl& t) {
    using namespace callbacktext_detail;
    t.IWITextBeginTraverse = TextBeginTraverse;
    t.IWITextNextRun = TextNextRun;
    t.IWITextGetRunChars = TextGetRunChars;
    t.IWITextGetParaChars = TextGetParaChars;
    t.IWITextEndTraverse = TextEndTraverse;
    t.IWITextReplaceRun = TextReplaceRun;
    t.IWITextGetChars = TextGetChars;
    t.IWITextPutChars = TextPutChars;
    t.IWITextGetUnicodeChars = TextGetUnicodeChars;
    t.IWITextPutUnicodeChars = TextPutUnicodeChars;
    t.IWITextGetParaCount = TextGetParaCount;
    t.IWITextGetParaRange = TextGetParaRange;
    t.IWITextGetGraphicInfo = TextGetGraphicInfo;
    t.IWITextSetGraphicInfo = TextSetGraphicInfo;
    t.IWITextEditMode = TextEditMode;
    t.IWITextGetSelection = TextGetSelection;
    t.IWITextSetSelection = TextSetSelection;
    t.IWITextCenterSelection = TextCenterSelection;
    t.IWITextUseTextEdit = TextUseTextEdit;
    t.IWITextGetLineCount = TextGetLineCount;
    t.IWITextGetLine = TextGetLine;
    t.IWITextGetMatrix = TextGetMatrix;
    t.IWITextSetAutoExpand = TextSetAutoExpand;
    t.IWITextDoFlow = TextDoFlow;
    t.IWITextNewColumn = TextNewColumn;
    t.IWITextSetMatrix = TextSetMatrix;
    t.IWITextNewInPath = TextNewInPath;
    t.IWITextNewPath = TextNewPath;
    t.IWIGetCurrentDoc = GetCurrentDoc;
}

// The character data calls belong to a second table with its own callback type, so they are filled
// in separately.
void FillIw60TextSlots(IPexIw60CallbackVtbl& t) {
    using namespace callbacktext_detail;
    t.IWITextSetCharData = TextSetCharData;
    t.IWITextGetCharDataSize = TextGetCharDataSize;
    t.IWITextGetCharData = TextGetCharData;
}

}  // namespace iw
