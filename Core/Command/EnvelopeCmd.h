#pragma once
// The envelope commands: create envelopes around the selected elements
// (default shape, the current preset, or a path pasted from the clipboard),
// copy an envelope's shape to the clipboard, release envelopes into their
// distorted artwork, remove envelopes (giving back the original), and toggle
// the mesh grid. Creating, releasing and removing record their exchanges in
// an AssocCmd, so undo and redo swap elements without recomputing.
//
// The selection is handed in by the caller (the document view's selection).

#include <cstdint>
#include <vector>

#include "Core/Object/Object.h"
#include "Core/Db/Command.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class AssocCmd;
class DocMan;
class Element;
class Envelope;
class MultiCmd;
class Path;

// Operations of EnvelopeCmd.
enum class EnvelopeOp : int16_t {
    kCreateDefault = 1,
    kCreateFromPreset = 2,
    kCopyShape = 3,
    kPasteAsEnvelope = 4,
    kRelease = 5,
    kRemove = 6,
};

// Menu ids of the envelope commands.
namespace menu {
inline constexpr int32_t kEnvelopeFromPreset = 693;
inline constexpr int32_t kEnvelopeNewPreset = 694;
inline constexpr int32_t kEnvelopeCopyShape = 695;
inline constexpr int32_t kEnvelopePaste = 696;
inline constexpr int32_t kEnvelopeRelease = 697;
inline constexpr int32_t kEnvelopeRemove = 698;
inline constexpr int32_t kEnvelopeGrid = 699;
inline constexpr int32_t kEnvelopeRemoveAlt = 797;
inline constexpr int32_t kEnvelopeReleaseAlt = 798;
// Deletes the current preset (EnvelopePresets.h).
inline constexpr int32_t kEnvelopeDeletePreset = 788;
}  // namespace menu

// No usable path on the clipboard for a paste as envelope.
inline constexpr int32_t kErrNoClipboardPath = 66;

// The double click of the pointer tool on an envelope: the element of the
// envelope's result within `tolerance` of (x, y) is traced back to the
// original element it was made from ("EnveloperMarker", on it or its
// parent); when that is a text column, the text window opens for its text.
// Answers the text column, or null when the click is not on enveloped text.
Element* EditEnvelopedText(Envelope* envelope, Fixed x, Fixed y, Fixed tolerance);

class EnvelopeCmd : public Command {
    IW_OBJECT_CLASS(EnvelopeCmd, classid::kEnvelopeCmd)
public:
    EnvelopeCmd() = default;

    void Do() override;
    void Redo() override;
    void Undo() override;

    EnvelopeOp GetOperation() const { return op_; }
    // The elements selected after the command ran.
    const std::vector<OPtr<Element>>& GetShowList() const { return showList_; }
    AssocCmd* GetAssoc() const { return assoc_.get(); }
    // Do posts the error of a failed operation and returns; with this on it
    // also passes the error on (a paste as envelope always does), so that
    // a document running the command drops it from its undo list.
    void SetPassErrorsOn(bool on) { passErrorsOn_ = on; }

private:
    friend OPtr<EnvelopeCmd> NewEnvelopeCmd(DocMan*, MName*, EnvelopeOp, const std::vector<Element*>&);
    void Create(Envelope* preset, Path* shape);
    // Replaces each selected, unlocked envelope by what replacement makes of
    // it (without markers), recorded for undo.
    void ReplaceEnvelopes(OPtr<Element> (*replacement)(Envelope*));
    void ReleaseEnvelopes();
    void RemoveEnvelopes();
    void CopyShape();

    EnvelopeOp op_ = EnvelopeOp::kCreateDefault;
    bool passErrorsOn_ = false;
    std::vector<Element*> selection_;
    OPtr<AssocCmd> assoc_;
    std::vector<OPtr<Element>> showList_;
};

// A new command for the document and selection; operation 4 first checks
// that the clipboard holds exactly one path, oval or rectangle (error 66).
OPtr<EnvelopeCmd> NewEnvelopeCmd(DocMan* document, MName* name, EnvelopeOp op,
                                 const std::vector<Element*>& selection);

// --- Eligibility and enabling
bool CanEnvelope(Element* element);
bool CanEnvelopeTree(Element* element);
// Whether the envelope's original holds text.
bool EnvelopeHasText(Envelope* envelope);
bool EnvelopeCommandEnabled(const std::vector<Element*>& selection, int32_t menuId);

// --- Warnings: kind 1 text in an envelope, kind 0 a chart in an envelope.
// Each is offered at most once per run while its preference is yes; the
// answer is yes without a dialog otherwise.
bool ConfirmEnvelopeWarning(int32_t kind);
// Runs warning dialog 25063: OK 1, Cancel 2; 100 and 101 are OK and Cancel
// with "do not warn again". Yes for 1 and 100.
bool ShowEnvelopeWarning(int32_t kind);
using EnvelopeWarningDialog = int32_t (*)(int32_t kind);
// Installs the dialog (the window framework does); without one the answer
// is OK.
void SetEnvelopeWarningDialog(EnvelopeWarningDialog dialog);
// Clears the per-run "offered" flags.
void ResetEnvelopeWarnings();

// --- Shapes
// The rectangle an element is mapped from; a zero width or height is
// widened to 1.0.
FixedRect EnvelopeSourceRect(Element* element);
// An envelope from a closed path fitted onto the rectangle, its corners at
// the path positions nearest the rectangle's corners (a position at t of
// 0.9 or more snaps to the next point; others insert a point).
OPtr<Envelope> BuildEnvelopeFromPath(Path* path, const FixedRect& rect);
// The clipboard's one path (ovals and rectangles converted), reversed; error
// 66 when the clipboard does not hold exactly one.
OPtr<Path> ClipboardShapePath();
// The outline of the clipboard's one path resolved into its filled area:
// the check made when a paste as envelope is offered. Error 66 otherwise.
void CheckClipboardShape();

// --- Menu handlers: each reports its errors through PostError with its
// command name and answers the command that ran (null when none ran), for
// the document to record.
OPtr<EnvelopeCmd> CreateEnvelopeFromPreset(DocMan* document, const std::vector<Element*>& selection);
OPtr<EnvelopeCmd> PasteAsEnvelope(DocMan* document, const std::vector<Element*>& selection);
// Given a multi-part command, the release that ran becomes one of its parts.
OPtr<EnvelopeCmd> ReleaseEnvelope(DocMan* document, const std::vector<Element*>& selection,
                                  MultiCmd* multi = nullptr);
OPtr<EnvelopeCmd> RemoveEnvelope(DocMan* document, const std::vector<Element*>& selection);
// Puts the selected envelopes' shapes on the clipboard; not recorded for
// undo.
void CopyEnvelopeShape(DocMan* document, const std::vector<Element*>& selection);
void ToggleEnvelopeGrid(DocMan* document, const std::vector<Element*>& selection);
// The same on the document's selection; the commands that change the
// document run through DocMan::DoCommand and go on its undo stack.
std::vector<Element*> DocumentSelection(DocMan* document);
OPtr<EnvelopeCmd> CreateEnvelopeFromPreset(DocMan* document);
OPtr<EnvelopeCmd> PasteAsEnvelope(DocMan* document);
OPtr<EnvelopeCmd> ReleaseEnvelope(DocMan* document);
OPtr<EnvelopeCmd> RemoveEnvelope(DocMan* document);
void CopyEnvelopeShape(DocMan* document);
void ToggleEnvelopeGrid(DocMan* document);

}  // namespace iw
