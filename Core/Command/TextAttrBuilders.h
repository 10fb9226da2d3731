#pragma once
// The text attribute builders: font, size, leading, text effects, the
// alignment-type attributes of menus and panels, styles dropped on text or
// chosen in the style list, case changes and ruler edits. They decide which
// text ranges an attribute reaches and what happens at a caret (the typing
// attributes, "TextAttrsCur") or with no text selected (the document's
// default text attributes, "TextAttrsDflts" and the block property
// "TextDefaultAttrs").

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class Element;
class MList;
class MName;
class PropLst;
class TString;
class VDict;
struct RulerEditValues;

// A run callback: the run's tag set and the text block give a new tag set.
using TextTagCallback = VDict* (*)(VDict* runTags, Object* block);

void ApplyTextAttr(DocMan* document, MName* name, Object* value, int32_t kind, TextTagCallback callback);
void ApplyFontFromManager(DocMan* document, MName* name);
void ApplyLeadingAttr(DocMan* document, MName* name, Fixed value, bool setValue, int32_t mode, bool setMode);
void ApplyTextEffect(DocMan* document, MName* name, MName* effectName);
void ApplyTextEffectObject(DocMan* document, MName* name, Object* effect);
// The callback that merges the pending character tag set into a run's tags.
VDict* MergePendingCharAttrs(VDict* runTags, Object* block);
void ApplyCharTagsToRange(TString* text, int32_t start, int32_t length, VDict* pending, VDict* typing,
                          Object* block);
void ApplyStyleToSelection(DocMan* document, MName* name, PropLst* style);
void ApplyStyleFromView(DocMan* document, MName* name, Element* target, PropLst* style, FixedPoint drop);
bool StyleIsBlendable(PropLst* style);
bool HasBlendMembers(MList* list);
void RemoveBlendMembers(MList* list);
void ChangeTextCase(DocMan* document, MName* name, int32_t caseKind);
void ApplyParagraphAttrs(DocMan* document, MName* name, TString* text, const RulerEditValues& values);
void SyncTextDefaults(DocMan* document);
void AdjustLeadingForModeChange(VDict* tags, int32_t previousMode, Fixed previousValue);

// The modal text window's own handling of the attribute builders (the
// text window installs it; while the document's "ModalTextDialog" holds a
// window the builders hand their request to it).
struct ModalTextApply {
    void (*applyAttr)(Object* window, Object* value, int32_t kind, TextTagCallback callback, MName* name) = nullptr;
    void (*applyStyle)(Object* window, PropLst* style) = nullptr;
    void (*changeCase)(Object* window, int32_t caseKind) = nullptr;
};
void SetModalTextApply(const ModalTextApply& hooks);

}  // namespace iw
