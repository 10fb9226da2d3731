#pragma once
// IWDoc: ties one open document to its files: the content root (the
// document header), the file it was read from and the format recognised for
// it, and the file, format and writer it is saved with. It reads a
// document's content, or builds the content of a new one, and gives both
// their default contents: the built-in dash patterns and arrowheads.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class IWDocHeader;
class MFile;
class MList;
class MStream;

class IWDoc : public Object {
    IW_OBJECT_CLASS(IWDoc, classid::kIWDoc)
    IW_CLONEABLE(IWDoc)
public:
    IWDoc() = default;
    ~IWDoc() override;

    // A new binding; 14 for a source that is not a file (neither null, nor
    // an OLE file, nor a file of non-zero size).
    static IWDoc* Create(Object* sourceFile, Object* file);

    Object* GetRoot() const { return root_; }
    void SetRoot(Object* root);
    Object* GetFile() const { return file_; }
    void SetFile(Object* file);
    Object* GetSourceFile() const { return sourceFile_; }
    // Also sets the source format to the one recognised for the file.
    void SetSourceFile(Object* file);
    Object* GetSourceFormat() const { return sourceFormat_; }
    void SetSourceFormat(Object* format);
    Object* GetFormat() const { return saveFormat_; }
    void SetFormat(Object* format);
    Object* GetSaveWriter() const { return saveWriter_; }
    void SetSaveWriter(Object* writer);
    Object* GetSaveTarget() const { return saveTarget_; }
    void SetSaveTarget(Object* target);

    // True when the two files are one object, or both are set and name the
    // same path.
    bool SameFile() const;
    // Reads the content through the readers of the source format; 4 when
    // none answers a document. The root gets its default contents.
    void OpenContent(MStream* stream);
    // A new header with its first page placed, the built-in arrowheads and
    // dash patterns and the standard layers.
    void NewContent(bool nearSearch);

protected:
    IWDoc(const IWDoc& other);
    void SwapMembers(Object& other) override;

private:
    Object* root_ = nullptr;
    Object* sourceFormat_ = nullptr;
    Object* saveFormat_ = nullptr;
    Object* saveWriter_ = nullptr;
    Object* saveTarget_ = nullptr;
    Object* sourceFile_ = nullptr;
    Object* file_ = nullptr;
};

// The block of the header gets the built-in dash patterns when it has none
// and the built-in arrowheads that it lacks.
void AddDocumentDefaults(Object* header);
// Append the built-in sets to a list (arrowheads not already in it).
void BuildDefaultDashPatterns(MList* list);
void BuildDefaultArrowheads(MList* list);

}  // namespace iw
