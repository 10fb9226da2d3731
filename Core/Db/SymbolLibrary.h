#pragma once
// The symbol library and the brush list of a document, as the document
// block holds them: lists with one further reference of their own. The
// symbols and brushes subsystem gives them their contents and operations.

#include "Core/Object/MList.h"

namespace iw {

class SymbolLibrary : public MList {
    IW_OBJECT_CLASS(SymbolLibrary, classid::kSymbolLibrary)
    IW_CLONEABLE(SymbolLibrary)
public:
    SymbolLibrary() = default;
    ~SymbolLibrary() override;
    // The list's fields and entries, then the owned reference.
    void FileFields(NoteableStream& stream) override;

protected:
    SymbolLibrary(const SymbolLibrary& other);
    void SwapMembers(Object& other) override;

private:
    Object* owned_ = nullptr;  // retained
};

class BrushList : public MList {
    IW_OBJECT_CLASS(BrushList, classid::kBrushList)
    IW_CLONEABLE(BrushList)
public:
    BrushList() = default;
    ~BrushList() override;
    void FileFields(NoteableStream& stream) override;

protected:
    BrushList(const BrushList& other);
    void SwapMembers(Object& other) override;

private:
    Object* owned_ = nullptr;  // retained
};

// New empty ones; -108 when memory runs out.
SymbolLibrary* NewSymbolLibrary();
BrushList* NewBrushList();

class Block;
class DocMan;

// A brush of another block as the target block has it: the target's brush
// list entry equal to it (the very object, or one comparing equal), else a
// copy of it appended to the target's brush list through the document (so
// the list grows by one). Null for a null brush or without a target block.
Object* DuplicateBrush(Object* brush, Block* source, Block* target, DocMan* document);

}  // namespace iw
