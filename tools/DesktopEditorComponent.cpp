// The launch component of this desktop: the desktop's programs for a placed
// image's type, started on its file (or a private copy of its bytes) and
// waited for in dialog 30700 until the file changes or the user is done.
#include "tools/DesktopEditorComponent.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/editors.h"
#include "platform/event.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "tools/ComponentDialogs.h"
#include "tools/TransferWait.h"

namespace iw {

namespace desktopeditor_detail {

namespace fs = std::filesystem;

constexpr int32_t kStandardWords = 20163;
// The host's component formats (the clipboard format table's names), the
// file type each shows (an item of the standard words) and the MIME type
// whose desktop programs are offered. LRG has no MIME type of the
// desktop's: its images are offered to the programs of every image type.
struct FileKind {
    const char* format;
    int32_t item;
    const char* mime;
};
constexpr FileKind kFileKinds[] = {{"kPexCfFormat_TIFF", 43, "image/tiff"},
                                   {"kPexCfFormat_PNG", 70, "image/png"},
                                   {"kPexCfFormat_BMP", 73, "image/bmp"},
                                   {"kPexCfFormat_LRG", 44, "image/*"}};
// The message shown when the program picked cannot be run (hidden text of
// the choice dialog).
constexpr uint32_t kEditorChoiceNotProgram = 106;

plat::WindowId& ShownChoice() {
    static plat::WindowId shown = 0;
    return shown;
}

std::string FillName(std::string text, const std::string& name) {
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

class DesktopEditor : public LaunchEditorObject {
public:
    explicit DesktopEditor(plat::DesktopHandler h) : handler(std::move(h)) {}
    // 'D' and the desktop file id, or 'P' and the program's path, ended by
    // a zero byte; a text too long for the record leaves it empty, and the
    // editor is then asked for again next time.
    EditorRecord GetRecord() const override {
        EditorRecord r{};
        const bool entry = !handler.id.empty();
        const std::string& text = entry ? handler.id : handler.exec.front();
        if (text.empty() || text.size() + 2 > r.size() || text.find('\0') != std::string::npos)
            return r;
        r[0] = entry ? kEditorRecordDesktopEntry : kEditorRecordProgram;
        std::memcpy(r.data() + 1, text.data(), text.size());
        return r;
    }
    std::string GetName() const override { return handler.name; }
    plat::DesktopHandler handler;
};

bool IsProgram(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name for the copy of embedded bytes: letters, digits, blanks, '.', '_'
// and '-' kept, anything else '_', at most 100 bytes, never empty or a dot
// name.
std::string SafeFileName(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (out.size() >= 100)
            break;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '.' || c == '_' || c == '-';
        out += plain ? char(c) : '_';
    }
    while (!out.empty() && out.front() == '.')
        out.erase(out.begin());
    return out.empty() ? std::string("image") : out;
}

// A button's text as a title: without its mnemonic mark and its trailing
// "..." ("&Other Program..." -> "Other Program").
std::string ButtonTitle(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '&' || (i + 1 < text.size() && text[i + 1] == '&' && ++i))
            out += text[i];
    while (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

// A private folder (mode 0700) for the copy, removed with what it holds.
class TempFolder {
public:
    bool Make() {
        const fs::path base = plat::folder(plat::Folder::Temp);
        std::string pattern = ((base.empty() ? fs::path("/tmp") : base) / "inkwright-edit-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return false;
        path_ = pattern;
        return true;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The editor choice: the programs in the list, Other Program... for any.
std::optional<plat::DesktopHandler> RunChoice(const std::vector<plat::DesktopHandler>& handlers,
                                              const std::string& typeName) {
    std::optional<plat::DesktopHandler> chosen;
    const plat::WindowId before = ShownChoice();
    const intptr_t end = RunResourceDialog(kEditorChoiceDialog, Frame(), 0, [&](plat::Event& e) -> intptr_t {
        const plat::WindowId w = e.window;
        auto takeSelected = [&] {
            const intptr_t sel = plat::sendDlgItem(w, kEditorChoiceList, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0);
            if (sel < 0 || size_t(sel) >= handlers.size())
                return;
            chosen = handlers[size_t(sel)];
            EndModalDialog(w, plat::IDOK);
        };
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            ShownChoice() = w;
            if (plat::WindowId text = plat::dlgItem(w, kEditorChoiceText))
                plat::setText(text, FillName(plat::text(text), typeName));
            for (const plat::DesktopHandler& h : handlers)
                plat::sendDlgItem(w, kEditorChoiceList, plat::Ev::Control, plat::LB_ADDSTRING, 0,
                                  reinterpret_cast<intptr_t>(h.name.c_str()));
            if (handlers.empty()) {
                plat::show(plat::dlgItem(w, kEditorChoiceNone), plat::SW_SHOWNA);
                plat::enable(plat::dlgItem(w, plat::IDOK), false);
            } else {
                plat::sendDlgItem(w, kEditorChoiceList, plat::Ev::Control, plat::LB_SETCURSEL, 0, 0);
            }
            CenterWindowOnFrame(w);
            ModalDisableWindows(w, true);
            return 1;
        }
        case plat::Ev::Command: {
            const uint16_t id = plat::loWord(e.wparam);
            const uint16_t note = plat::hiWord(e.wparam);
            if (id == plat::IDOK) {
                takeSelected();
                return 1;
            }
            if (id == kEditorChoiceList && note == plat::LBN_DBLCLK) {
                takeSelected();
                return 1;
            }
            if (id == kEditorChoiceOther) {
                plat::FileDialogSpec spec;
                spec.owner = w;
                spec.title = ButtonTitle(plat::text(plat::dlgItem(w, kEditorChoiceOther)));
                spec.flags = plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY;
                if (!plat::openFileDialog(spec))
                    return 1;
                const std::string path = spec.file.c_str();
                if (!IsProgram(path)) {
                    ShowAlertDialog(plat::text(plat::dlgItem(w, kEditorChoiceNotProgram)), kAlertError, w);
                    return 1;
                }
                chosen = plat::programHandler(path);
                EndModalDialog(w, plat::IDOK);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                EndModalDialog(w, plat::IDCANCEL);
                return 1;
            }
            return 0;
        }
        case plat::Ev::Destroy:
            if (ShownChoice() == w)
                ShownChoice() = 0;
            return 0;
        default:
            return 0;
        }
    });
    ShownChoice() = before;
    if (end != plat::IDOK)
        chosen.reset();
    return chosen;
}

// A desktop program as a component of the host: started on a file, it
// opens the file; it cannot be stopped from here (the program runs on).
class DesktopProgram : public EnumeratedComponent {
public:
    DesktopProgram(plat::DesktopHandler h, int32_t kind) : handler(std::move(h)), kind_(kind) {}
    int32_t GetKind(int32_t* kind) override {
        if (!kind)
            return int32_t(kLaunchEditorNotFound);
        *kind = kind_;
        return 0;
    }
    int32_t GetName(size_t size, char* buffer) override {
        if (!buffer || size == 0)
            return int32_t(kLaunchEditorNotFound);
        const size_t n = std::min({handler.name.size(), size - 1, kComponentNameBytes - 1});
        std::memcpy(buffer, handler.name.data(), n);
        buffer[n] = 0;
        return 0;
    }
    int32_t Start(const void* argument, int32_t, int32_t, int32_t, plat::WindowId, const ComponentRect&,
                  const std::string&, ComponentTransfer*, const PexGuid&) override {
        const auto* file = static_cast<const fs::path*>(argument);
        if (!file || file->empty())
            return int32_t(kLaunchEditorNotFound);
        std::string error;
        return plat::launchHandler(handler, *file, &error) ? 0 : int32_t(kLaunchEditorNotFound);
    }
    int32_t Stop(int32_t) override { return 0; }
    plat::DesktopHandler handler;

private:
    int32_t kind_;
};

// What the wait delivers once the file was saved: the file as it is then.
class SavedFile : public ComponentUnknown {};

class DesktopEditorComponent : public LaunchComponent {
public:
    int32_t FormatId(const std::string& name) override {
        for (size_t i = 0; i < std::size(kFileKinds); ++i)
            if (name == kFileKinds[i].format)
                return int32_t(i) + 1;
        return 0;
    }

    int64_t ResolveEditor(const RememberedEditor& remembered, std::unique_ptr<LaunchEditorObject>* editor) override {
        const EditorRecord& r = remembered.record;
        const auto* text = reinterpret_cast<const char*>(r.data() + 1);
        const size_t length = strnlen(text, r.size() - 1);
        if (length == 0 || length == r.size() - 1)
            return kLaunchEditorNotFound;
        const std::string value(text, length);
        if (r[0] == kEditorRecordDesktopEntry) {
            if (std::optional<plat::DesktopHandler> h = plat::desktopHandler(value)) {
                *editor = std::make_unique<DesktopEditor>(std::move(*h));
                return kLaunchOk;
            }
        } else if (r[0] == kEditorRecordProgram && value.front() == '/' && IsProgram(value)) {
            plat::DesktopHandler h = plat::programHandler(value);
            if (!remembered.name.empty())
                h.name = remembered.name;
            *editor = std::make_unique<DesktopEditor>(std::move(h));
            return kLaunchOk;
        }
        return kLaunchEditorNotFound;
    }

    int64_t ChooseEditor(int32_t format, std::unique_ptr<LaunchEditorObject>* editor) override {
        if (format < 1 || size_t(format) > std::size(kFileKinds))
            return kLaunchEditorNotFound;
        const FileKind& kind = kFileKinds[size_t(format) - 1];
        const std::vector<plat::DesktopHandler> handlers = plat::desktopHandlers(kind.mime);
        std::optional<plat::DesktopHandler> chosen = RunChoice(handlers, LoadListString(kStandardWords, kind.item));
        if (!chosen)
            // No program at all is the "no editor" answer; a choice the
            // user cancelled is silent.
            return handlers.empty() ? kLaunchEditorNotFound : kTransferCancelled;
        *editor = std::make_unique<DesktopEditor>(std::move(*chosen));
        return kLaunchOk;
    }

    int64_t LaunchAndWait(LaunchEditorObject& editor, const LaunchTransfer& transfer, LaunchResult* result) override {
        auto* chosen = dynamic_cast<DesktopEditor*>(&editor);
        if (!chosen || !result)
            return kLaunchEditorNotFound;
        *result = LaunchResult{};
        TempFolder temp;
        fs::path file;
        if (transfer.embedded) {
            // The editor works on a private copy of the bytes, named after
            // the item and typed by the bytes' own kind.
            if (transfer.data.empty() || !temp.Make())
                return kLaunchEditorNotFound;
            std::string suffix = plat::preferredSuffix(plat::mimeTypeOfData(transfer.data));
            file = temp.Path() / (SafeFileName(transfer.itemName) + (suffix.empty() ? "" : "." + suffix));
            const std::string_view bytes(reinterpret_cast<const char*>(transfer.data.data()), transfer.data.size());
            if (!plat::writeFileAtomic(file, bytes))
                return kLaunchEditorNotFound;
        } else {
            file = transfer.filePath;
        }
        plat::FileWatch watch(file);
        auto program = ComponentRef<EnumeratedComponent>::Adopt(new DesktopProgram(chosen->handler, 1));
        auto saved = ComponentRef<ComponentTransfer>::Adopt(
            new FunctionTransfer([&watch](ComponentRef<ComponentUnknown>* delivered) -> int32_t {
                if (!watch.changed())
                    return 1;
                *delivered = ComponentRef<ComponentUnknown>::Adopt(new SavedFile);
                return int32_t(kTransferComplete);
            }));
        ComponentRef<ComponentUnknown> returned;
        try {
            // The user may say the edit is done at any time; the wait has
            // no cancel (the editor runs on in any case).
            returned = RunComponentTransfer(nullptr, &file, *program, *saved, true);
        } catch (const ExceptionRec& e) {
            return e.code() ? int64_t(uint32_t(e.code())) : kTransferCancelled;
        }
        // Done before the last save was seen settled: the file as it is.
        if (!returned && !watch.differs())
            return kLaunchOk;
        result->returned = true;
        if (!transfer.embedded) {
            result->file = transfer.filePath;
            return kLaunchOk;
        }
        std::optional<std::string> bytes = plat::readFile(file);
        if (!bytes || bytes->empty()) {
            result->returned = false;
            return kLaunchOk;
        }
        result->hasData = true;
        result->data.assign(bytes->begin(), bytes->end());
        return kLaunchOk;
    }
};

}  // namespace desktopeditor_detail

std::unique_ptr<LaunchComponent> MakeDesktopEditorComponent() {
    return std::make_unique<desktopeditor_detail::DesktopEditorComponent>();
}

ComponentRef<ComponentEnumerator> NewDesktopProgramEnumerator(const std::string& formatName) {
    using namespace desktopeditor_detail;
    std::vector<ComponentRef<EnumeratedComponent>> items;
    const FileKind* kind = nullptr;
    for (const FileKind& k : kFileKinds)
        if (formatName == k.format)
            kind = &k;
    if (kind) {
        std::vector<std::string> ids;
        auto add = [&](plat::DesktopHandler h, int32_t k) {
            if (std::find(ids.begin(), ids.end(), h.id) != ids.end())
                return;
            ids.push_back(h.id);
            items.push_back(ComponentRef<EnumeratedComponent>::Adopt(new DesktopProgram(std::move(h), k)));
        };
        // The desktop's own choice for the type comes first.
        std::vector<plat::DesktopHandler> own = plat::desktopHandlers(kind->mime);
        for (size_t i = 0; i < own.size(); ++i)
            add(std::move(own[i]), i == 0 ? 1 : 2);
        for (plat::DesktopHandler& h : plat::desktopHandlers("image/*"))
            add(std::move(h), 4);
    }
    return NewComponentEnumerator(std::move(items));
}

bool GetDesktopProgram(EnumeratedComponent* component, std::string* name, std::string* path) {
    auto* program = dynamic_cast<desktopeditor_detail::DesktopProgram*>(component);
    if (!program)
        return false;
    const plat::DesktopHandler& h = program->handler;
    if (name)
        *name = h.name;
    if (path)
        *path = !h.desktopFile.empty() ? h.desktopFile.string() : (h.exec.empty() ? std::string() : h.exec.front());
    return true;
}

void InstallDesktopEditorComponent() {
    SetLaunchComponentFactory(&MakeDesktopEditorComponent);
}

plat::WindowId ShownEditorChoice() {
    return desktopeditor_detail::ShownChoice();
}

}  // namespace iw
