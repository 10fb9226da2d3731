#pragma once
// The text operations of the callback interface (CallbackText.cpp) and
// what they need of the editing view above this folder: following the
// user's in-place editing of a text element, scrolling its selection into
// view and opening the text editor window. The document views install the
// hooks at start-up; until then those operations answer 0.

#include <cstdint>

struct PexElemRecord;
struct PexFontMetrics;
struct TextCharAttrs;
struct TextParaAttrs;
namespace plat {
class Font;
}

namespace iw {

class CharFormat;
class DocMan;
class Element;
class ParaFormat;
class KVXFont;
class MList;
class Object;
class VDict;
class TString;
class TextFormatter;

// Shared by the files of the text operations (defined in CallbackText.cpp).
namespace callbacktext_detail {
// The stored position of a visible one (soft hyphens before it, and one at
// it, stepped over).
int32_t VisibleToRaw(const TString* text, int32_t visible);
// The text of a text element handle (read mode); null without message for
// anything else.
TString* TextOfHandle(PexElemRecord* handle, const char* name, TextFormatter** element = nullptr);
// The stored position of a visible one in the handle's text, as every
// operation on a text element takes it: while a PDF file is imported in
// the right-to-left edition (ImportingPdfRtl), 0 in a right-to-left block.
int32_t CurrentRawPosition(PexElemRecord* element, const TString* text, int32_t position);
// A visible count from a stored position as stored characters.
int32_t VisibleToRawCount(const TString* text, int32_t rawStart, int32_t count);
// Replaces the stored range of the story by inserted through a text edit
// command inside the plug-in's open command (one undo step; the blocks
// showing the story redrawn); false without an open command. Raises
// TString::kTooLong when the result would be too long.
bool ReplaceInDocument(DocMan* document, TString* story, int32_t rawPosition, int32_t rawCount, TString* inserted,
                       MList* blocks, TextFormatter* block);
// The right-to-left edition's visual run at a stored position of the
// element's text: at the start of its composed line or of a run in visual
// order, the position becomes the run's logical start and length its
// length (stored characters). False, nothing changed, when no composed line
// holds the position or the layout gives no runs.
bool MidEastVisualRun(PexElemRecord* element, int32_t* position, int32_t* length, TString* story);
}  // namespace callbacktext_detail

// Shared by the attribute operations (defined in CallbackTextAttrs.cpp).
namespace callbacktextattrs_detail {
// The format of the style run at a visible position and its visible length
// from there; 0 without a text or past its end.
int32_t RunFormatAt(PexElemRecord* element, int32_t position, CharFormat* format, const char* name);
// The format of the paragraph at a visible position and the visible count
// to its end (its end included); 0 without a text.
int32_t ParaFormatAt(PexElemRecord* element, int32_t position, ParaFormat* format, const char* name);
// East Asian character values (vertical scale 6060, mode 5971, value 6083)
// applied to a visible range as IWITextSetCharAttrs applies its own: in the
// plug-in's open command, or directly to a text not inserted; stored only
// in the double-byte editions. A count of 0 changes nothing. 1 or 0.
struct CjkCharValues {
    bool setVerticalScale = false, setMode = false, setValue = false;
    int32_t verticalScale = 0, mode = 0, value = 0;
};
int32_t ApplyCjkCharValues(PexElemRecord* element, int32_t position, int32_t count, const CjkCharValues& values);
// Paragraph tags merged into every paragraph the visible range touches, as
// IWITextSetParaAttrs does; 1 or 0 (0 for a count below 1).
int32_t ApplyParaTags(PexElemRecord* element, int32_t position, int32_t count, VDict* tags);
// The records from formats, every set flag cleared.
void FillCharAttrs(const CharFormat& format, TextCharAttrs* out);
void FillParaAttrs(const ParaFormat& format, TextParaAttrs* out);
}  // namespace callbacktextattrs_detail

// The character-group walk's matrix stack (16 entries): after a reset,
// pushes count matrices that are not the identity and answers how many it
// took; a push on the sixteenth entry is refused.
int32_t CharGroupStackPushesForTesting(int32_t count);

// The font a plug-in passed, or null after a message beginning with the
// name: a null object, one the object model does not know, one that is not
// a font reference (CallbackFonts.cpp).
KVXFont* CbkCheckFont(const void* object, const char* name);

// IWIGetFontMetrics' record of the font: the values estimated from the
// font reference, then the widths and the system's own metrics read from
// system, the face made at 1000 pixels to the em. An empty system font
// (the face could not be made) leaves the estimates, 32 to 255 and no widths.
void FillFontMetrics(KVXFont* font, const plat::Font& system, PexFontMetrics* out);

struct PluginTextEditing {
    // Starts editing the text element in the active view (when it is not
    // edited already) and selects [start, start + length) in visible
    // positions. False without an active document view.
    bool (*select)(DocMan* document, Element* text, int32_t start, int32_t length) = nullptr;
    // Scrolls the edited text's selection into view; false when no text is
    // edited in the active view.
    bool (*scrollToSelection)(DocMan* document) = nullptr;
    // Opens the text editor window on the element's text.
    bool (*openEditor)(DocMan* document, Element* text) = nullptr;
    // The document's open modal text dialog applies the callback (new
    // character tags for a run's tags) to its own selection; false when the
    // dialog is not a text window or not open.
    bool (*applyToDialog)(Object* dialog, VDict* (*callback)(VDict* runTags, Object* block)) = nullptr;
};
void SetPluginTextEditing(const PluginTextEditing& hooks);
const PluginTextEditing& GetPluginTextEditing();

// The end of a plug-in call: a story walk still open is reported and ended.
void CbkEndTextTraversal();

}  // namespace iw
