#pragma once
// The external-editor launch component that GrafView::LaunchAndEdit hands
// placed graphics to, as the plug-in component host offers it: the format
// registry (format name to identifier), the editor service (resolving a
// remembered editor, offering the chooser) and the launch with its wait
// for the result. A host with no registered component answers none, and
// every graphic then has no component format (error 14).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/LaunchEditorRecord.h"

namespace iw {

// Result codes of the component (HRESULT values).
inline constexpr int64_t kLaunchOk = 0;
inline constexpr int64_t kLaunchEditorNotFound = 0x80040001;

// An editor the editor service resolved or the user chose.
class LaunchEditorObject {
public:
    virtual ~LaunchEditorObject() = default;
    virtual EditorRecord GetRecord() const = 0;
    virtual std::string GetName() const = 0;
};

// What is handed to the editor: the linked file's path, or the embedded
// bytes, under the format.
struct LaunchTransfer {
    int32_t format = 0;
    bool embedded = false;
    std::string filePath;
    std::vector<uint8_t> data;
    std::string documentName;
    std::string itemName;
};

// What the editor handed back: none, a file (its path) or data.
struct LaunchResult {
    bool returned = false;
    std::string file;
    bool hasData = false;
    std::vector<uint8_t> data;
};

class LaunchComponent {
public:
    virtual ~LaunchComponent() = default;
    // The identifier of a format name (0 when it has none).
    virtual int32_t FormatId(const std::string& name) = 0;
    // kLaunchOk with the editor, kLaunchEditorNotFound, or an error code.
    virtual int64_t ResolveEditor(const RememberedEditor& remembered, std::unique_ptr<LaunchEditorObject>* editor) = 0;
    // Offers the chooser; kLaunchOk with the chosen editor, or a code.
    virtual int64_t ChooseEditor(int32_t format, std::unique_ptr<LaunchEditorObject>* editor) = 0;
    // Starts the editor on the transfer and waits (the modal dialog) until
    // it hands its result back or the user ends the wait; a non-zero code
    // is raised by the caller.
    virtual int64_t LaunchAndWait(LaunchEditorObject& editor, const LaunchTransfer& transfer,
                                  LaunchResult* result) = 0;
};

// The host's component: made on each launch; none when no component is
// registered (the default).
using LaunchComponentFactory = std::unique_ptr<LaunchComponent> (*)();
void SetLaunchComponentFactory(LaunchComponentFactory factory);
std::unique_ptr<LaunchComponent> CreateLaunchComponent();

}  // namespace iw
