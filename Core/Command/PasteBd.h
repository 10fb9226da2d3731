#pragma once
// PasteBd: the application's clipboard manager (the board value
// "Pasteboard"). Copy commands hand it their contents, a clipboard document:
// a document header (tag 24403 = 4) whose block (tag 24385) holds copies of
// the copied elements in page space on layers named like their sources, with
// the colours they use. Paste commands ask it for those contents. It also
// keeps the attribute record of the last attribute copy and the busy mark
// that a cut holds while it copies and deletes.
//
// This is the in-memory part of the clipboard: the exchange with the
// desktop clipboard (formats, delayed rendering, reading other programs'
// data) belongs to the clipboard aide, which is not built yet; contents
// therefore never leave the process and GetContents answers the held
// document whatever data type is asked for.

#include <cstdint>
#include <vector>

#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class Element;
class MDict;
class MList;
class MName;
class MStream;

class PasteBd {
public:
    // The application board's "Pasteboard" value (process state: a runtime
    // reset empties it).
    static PasteBd& Get();

    // Stores the document and the contents (retained; the old contents are
    // released), then tells the listeners of the application board's
    // "Pasteboard" that the clipboard changed. The type list and the
    // selection object are what the desktop clipboard is offered; they are
    // not kept here.
    void Put(Object* contents, MList* types, Object* selection, DocMan* document);
    // The contents (not retained), refreshed from the desktop clipboard when
    // asked (nothing to refresh in memory); null when empty.
    Object* GetContents(bool refresh, Object* dataType) const;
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
    void ForgetDocument(DocMan* document) {
        if (document_ == document)
            document_ = nullptr;
    }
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

    // The aide's answer: mode 1 whether pasting is possible, mode 0 whether
    // Paste Special is.
    bool AideCall(int32_t mode = 1) const;

    // A clipboard document holding clones of the elements on one nameless
    // layer becomes the contents.
    void PutElements(const std::vector<Element*>& elements);
    // The elements of the contents' layers, bottom layer first (owned by the
    // contents).
    std::vector<OPtr<Element>> LayerElements() const;
    void Clear();

private:
    OPtr<Object> contents_;
    OPtr<MDict> attributes_;
    DocMan* document_ = nullptr;  // not retained: cleared when it closes
    int32_t cutFlag_ = 0;
    int32_t puts_ = 0;
    bool busy_ = false;
};

// Tells the application's clipboard, when there is one, that the document
// closes, so that it no longer names it as the contents' source (the
// document-closing hook of AppShell.h, installed by PasteBd::Get).
void ForgetClipboardSource(DocMan* document);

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
