#pragma once
// PasteBd: the application's clipboard manager (class 303, the board value
// "Pasteboard"). Copy commands hand it their contents, a clipboard document:
// a document header (tag 24403 = 4) whose block (tag 24385) holds copies of
// the copied elements in page space on layers named like their sources, with
// the colours they use. Paste commands ask it for those contents. It also
// keeps the attribute record of the last attribute copy and the cut flag
// that a cut holds while it copies and deletes.
//
// The manager holds the data; its aide (class 304, PasteBdAide in the
// shell) talks to the desktop clipboard: it offers the formats on copy,
// renders them when another program asks, and reads other programs' data
// on paste. The aide is made through the class table, so the manager works
// wherever the shell is linked; without one, Put raises -108.

#include <cstdint>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MDict.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

class BlackBoard;
class DocMan;
class Element;
class MDict;
class MList;
class MName;
class MStream;

// The clipboard aide's side of the manager: what PasteBd asks of its aide.
// The shell's PasteBdAide implements it; other aides (a drag reference) do
// not, and the manager then keeps its contents in memory only.
class PasteBdTransfer {
public:
    // Takes the desktop clipboard and offers the contents' formats (an
    // ordinary copy: promises by the preferences; Copy Special: the listed
    // types rendered at once). Errors end it quietly.
    virtual void WriteTransfer(MList* types, Object* selection, DocMan* document) = 0;
    // The paste side: the held contents when the clipboard is ours, else
    // the first readable format becomes the contents. Error 14 when nothing
    // could be read (the clipboard closed).
    virtual void ReadTransfer(MList* types) = 0;
    // Whether a readable format waits (preferredOnly: only formats whose
    // on-read preference is Yes count).
    virtual bool CanReadTransfer(bool preferredOnly) = 0;
    // The document closes: renderings no longer run in it.
    virtual void ForgetDocument(DocMan* document) = 0;

protected:
    ~PasteBdTransfer() = default;
};

class PasteBd : public VeltoManager {
    IW_OBJECT_CLASS(PasteBd, classid::kPasteBd)
    IW_CLONEABLE(PasteBd)
public:
    PasteBd() = default;
    ~PasteBd() override;

    // The application board's "Pasteboard" value, made on first use on the
    // application board (process state: a runtime reset drops it).
    static PasteBd& Get();

    int32_t GetAideClassId() override { return classid::kPasteBdAide; }
    // A PasteBdAide from the class table, initialised with 304; null when
    // the shell is not part of the program. -108 when memory runs out.
    Object* CreateAide() override;
    // The aide as the clipboard's transfer side; null when the aide is none
    // or another kind (a drag reference).
    PasteBdTransfer* Transfer();

    // Stores the document and the contents (retained; the old contents are
    // released). The aide is fetched first: -108 without one. With writeNow
    // the aide offers the contents on the desktop clipboard (the type list
    // and the selection object go to it, they are not kept here). Then the
    // listeners of the application board's "Pasteboard" hear that the
    // clipboard changed.
    virtual void Put(Object* contents, MList* types, Object* selection, DocMan* document, bool writeNow = true);
    // The contents (not retained); with refresh the aide reads the desktop
    // clipboard first (types: a Paste Special list, else null). Null when
    // empty; the aide's error 14 passes on.
    Object* GetContents(bool refresh, Object* types);
    // Writes the contents in the data type into the stream with every
    // writer registered for it, the clipboard-write values raised meanwhile
    // (lowered again also when a writer fails). Nothing without contents.
    void WriteContents(MName* dataType, MStream* stream);
    Object* Contents() const { return contents_.get(); }
    void SetContents(Object* contents) { contents_ = OPtr<Object>(contents); }
    void ClearContents() { contents_.reset(); }
    // The clipboard manager's contents object (the held document of the
    // last copy), or null.
    Object* GetHeldContents() const { return contents_.get(); }
    // The document the contents were copied from (not retained), null once
    // that document has closed.
    DocMan* GetDocument() const { return document_; }
    // Forgets the document as the contents' source: it is closing.
    void ForgetDocument(DocMan* document);
    // Paste special: takes the current contents aside (get) and puts them
    // back (put) after the special paste.
    OPtr<Object> get() const { return contents_; }
    void put(Object* contents) { contents_ = OPtr<Object>(contents); }
    // How many times Put ran (the listeners of "Pasteboard" are told each).
    int32_t PutCount() const { return puts_; }

    // The attribute record of the last attribute copy ("contents", "note",
    // "fill", "stroke", "halftone"), or null.
    MDict* Attributes() const { return attributes_.get(); }
    // Replaces the record with the element's fill, stroke and halftone (and
    // "note" Yes; text attributes come with the text engine).
    void CopyAttributes(Element* element);
    void StoreAttributes(Element* element) { CopyAttributes(element); }

    void SetCutFlag(int32_t flag) { cutFlag_ = flag; }
    int32_t GetCutFlag() const { return cutFlag_; }
    bool IsBusy() const { return busy_; }
    void SetBusy(bool busy) { busy_ = busy; }

    // Reads data of another program: the first reader of the data type that
    // reads the stream builds the contents (FindReaderByType, the winning
    // reader's after-read step included). Unless the type is the native
    // "DataTypeIPTC", the contents' property list gets "DataPasteSource"
    // under "DataPasteSource", so that pasting places them at the selection
    // rather than where they lay. Contents stay empty when no reader takes
    // the data; the readers' errors pass on with the board emptied.
    void ReadData(MName* dataType, MStream* stream);

    // Whether a readable format waits: the aide's CanReadTransfer
    // (preferredOnly); without a clipboard aide, whether contents are held.
    bool AideCall(bool preferredOnly = true);

    // A clipboard document holding clones of the elements on one nameless
    // layer becomes the contents.
    void PutElements(const std::vector<Element*>& elements);
    // The elements of the contents' layers, bottom layer first (owned by the
    // contents).
    std::vector<OPtr<Element>> LayerElements() const;
    void Clear();

protected:
    PasteBd(const PasteBd& other) = default;
    void SwapMembers(Object& other) override;

private:
    OPtr<MDict> attributes_;
    OPtr<Object> contents_;
    DocMan* document_ = nullptr;  // not retained: cleared when it closes
    int32_t cutFlag_ = 0;
    int32_t puts_ = 0;
    bool busy_ = false;
};

// A clipboard manager whose Put only swaps the contents: no aide, no
// desktop clipboard, no announcement.
class OLEPasteBd : public PasteBd {
    IW_OBJECT_CLASS(OLEPasteBd, classid::kOLEPasteBd)
    IW_CLONEABLE(OLEPasteBd)
public:
    OLEPasteBd() = default;
    void Put(Object* contents, MList* types, Object* selection, DocMan* document, bool writeNow = true) override;

protected:
    OLEPasteBd(const OLEPasteBd& other) = default;
};

// A new clipboard manager (class 303) on the board; -108 when memory runs
// out.
PasteBd* NewPasteBd(BlackBoard* board);
// A manager on the board whose aide is the given one (a drag reference):
// data dropped or dragged goes through the same operations and that aide.
PasteBd* NewPasteBdForAide(BlackBoard* board, VeltoAide* aide);

// The values a writer sees while the clipboard has it write: the
// clipboard-write flag, the Photoshop-4-RGB flag and the object being
// written; a writer that fails without raising sets the failure flag.
struct ClipboardWriteState {
    bool writing = false;
    bool photoshop4Rgb = false;
    Object* object = nullptr;
    bool writerFailed = false;
};
ClipboardWriteState& GetClipboardWriteState();

// Tells the application's clipboard, when there is one, that the document
// closes, so that it no longer names it as the contents' source (the
// document-closing hook of AppShell.h, installed by PasteBd::Get).
void ForgetClipboardSource(DocMan* document);

// The clipboard's contents changed (another program copied, or this one):
// the application board's "Pasteboard" is stored again, so that its
// listeners (the menu manager) ask anew whether they can paste.
void NotifyClipboardChanged();

// The clipboard busy mark (service, flag): set while a cut runs.
void SetClipboardBusy(PasteBd* service, bool busy);

// The block (tag 24385) of a clipboard document header; null for anything
// else.
class Block;
Block* ClipboardBlock(Object* contents);
// A new clipboard document: a header with source kind 4 whose block has
// one visible foreground layer without name as its default layer and an
// empty colour list. -108 when memory runs out.
Object* NewClipboardDocument();

}  // namespace iw
