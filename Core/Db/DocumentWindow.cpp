/*
 * Holds the hook that creates document windows in per-runtime state, and derives a document's
 * title text from its file. Window creation goes through the hook alone, so callers get null until
 * one is set. The title text is independent of it and uses the path only to decide whether the
 * name's extension may go.
 */
#include "Core/Db/DocumentWindow.h"

#include <string_view>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/IWFile.h"

namespace iw {

namespace documentwindow_detail {

struct WindowFactoryState : RuntimeState {
    NewDocumentWindowHook newWindow = nullptr;
};

WindowFactoryState& TheWindowFactory() {
    return Runtime::Get().State<WindowFactoryState>();
}

// Folds only ASCII A to Z; other bytes must match exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace documentwindow_detail

void SetNewDocumentWindowHook(NewDocumentWindowHook hook) {
    documentwindow_detail::TheWindowFactory().newWindow = hook;
}

DocumentWindow* NewDocumentWindow(BlackBoard* documentBoard) {
    NewDocumentWindowHook hook = documentwindow_detail::TheWindowFactory().newWindow;
    return hook ? hook(documentBoard) : nullptr;
}

std::string DocumentDisplayName(Object* file) {
    auto* f = ObjectCast<MFile>(file);
    if (!f)
        return {};
    std::string name, path;
    f->GetName(name);
    if (name.empty())
        return name;
    // A path that cannot be had is not fatal: left empty, it has no dot to match and the name
    // keeps its extension.
    try {
        f->GetPath(path);
    } catch (const ExceptionRec&) {
        path.clear();
    }
    const size_t dot = name.rfind('.');
    const size_t slash = path.rfind('/');
    const size_t pathDot = path.rfind('.');
    // Name "Plan.DOC" with path "/a/plan.doc" gives "Plan"; in "/a.b/plan" the last dot belongs to
    // a folder, so the name stays whole.
    if (dot != std::string::npos && pathDot != std::string::npos &&
        (slash == std::string::npos || pathDot > slash) &&
        documentwindow_detail::EqualIgnoringCase(std::string_view(path).substr(pathDot),
                                                 std::string_view(name).substr(dot)))
        name.resize(dot);
    name = PathDisplayText(name);
    if (name.size() > 256)
        name.resize(256);
    return name;
}

}  // namespace iw
