#pragma once
// The text operations of the callback interface (CallbackText.cpp) and
// what they need of the editing view above this folder: following the
// user's in-place editing of a text element, scrolling its selection into
// view and opening the text editor window. The document views install the
// hooks at start-up; until then those operations answer 0.

#include <cstdint>

struct PexElemRecord;
struct PexFontMetrics;
namespace plat {
class Font;
}

namespace iw {

class DocMan;
class Element;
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
// A visible count from a stored position as stored characters.
int32_t VisibleToRawCount(const TString* text, int32_t rawStart, int32_t count);
// Replaces the stored range of the story by inserted through a text edit
// command inside the plug-in's open command (one undo step; the blocks
// showing the story redrawn); false without an open command. Raises
// TString::kTooLong when the result would be too long.
bool ReplaceInDocument(DocMan* document, TString* story, int32_t rawPosition, int32_t rawCount, TString* inserted,
                       MList* blocks, TextFormatter* block);
}  // namespace callbacktext_detail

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
