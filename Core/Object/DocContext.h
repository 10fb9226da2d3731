#pragma once
// The current document context: the context of the document being read,
// opened or drawn. Every Fileable constructed or cloned meanwhile records it
// as its owner. The context type itself belongs to the document model.

namespace iw {

class DocumentContext;

DocumentContext* GetCurrentDocContext();
void SetCurrentDocContext(DocumentContext* context);

// Sets the current context for a stretch of work and restores the previous
// one when it ends (Leave, Exit or the destructor; once only).
class CurrentDocContextScope {
public:
    CurrentDocContextScope() = default;
    explicit CurrentDocContextScope(DocumentContext* context) { Enter(context); }
    ~CurrentDocContextScope() { Exit(); }
    CurrentDocContextScope(const CurrentDocContextScope&) = delete;
    CurrentDocContextScope& operator=(const CurrentDocContextScope&) = delete;

    // Remembers the current context and makes context current.
    void Enter(DocumentContext* context);
    // Restores the remembered context (nothing when not entered).
    void Leave();
    void Exit() { Leave(); }

private:
    DocumentContext* previous_ = nullptr;
    bool entered_ = false;
};

}  // namespace iw
