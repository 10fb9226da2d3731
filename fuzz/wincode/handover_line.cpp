// Fuzz target: the message a later start (or any program of the same user)
// sends to the running instance's socket. The bytes go through the real
// socket to the instance, which raises its frame and keeps the first 259
// bytes; the program then reads them as a command line. Nothing is read out
// of bounds, the line is read once, and the path it gives is empty or an
// absolute path of an existing file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "Core/Resources/AppResources.h"
#include "Win/Shell/CommandLine.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace {

constexpr const char* kFrameClass = "TOLVAPP10.0";
constexpr const char* kInstanceName = "INKWRIGHT_FUZZ_HANDOVER";

std::string HandOverListString(int32_t list, int32_t item) {
    return list == iw::kCommandWordsList && item == iw::kEmbeddingWordItem ? "Embedding" : "";
}

// The private runtime folder of the instance, removed when the process ends.
std::filesystem::path& RuntimeFolder() {
    static std::filesystem::path folder;
    return folder;
}

void RemoveRuntimeFolder() {
    std::error_code ec;
    std::filesystem::remove_all(RuntimeFolder(), ec);
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The first instance with its frame, serving hand-overs; made once.
plat::SingleInstance* TheInstance() {
    static plat::SingleInstance* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const std::filesystem::path runtime =
            std::filesystem::temp_directory_path() / ("iw-fuzz-handover-" + std::to_string(::getpid()));
        RuntimeFolder() = runtime;
        std::atexit(&RemoveRuntimeFolder);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        Check(plat::init(0, nullptr));
        plat::WindowClass frameClass;
        frameClass.name = kFrameClass;
        frameClass.proc = [](plat::Event& e) -> intptr_t { return plat::defaultProc(e); };
        Check(plat::registerClass(frameClass));
        plat::CreateSpec spec;
        spec.cls = kFrameClass;
        spec.style = plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE;
        spec.rect = {0, 0, 300, 200};
        Check(plat::create(spec) != 0);
        auto* first = new plat::SingleInstance(kInstanceName);
        Check(first->acquire());
        Check(plat::serveHandOver(*first, kFrameClass));
        iw::SetListStringLoader(&HandOverListString);
        return first;
    }();
    return instance;
}

// Runs the queue until the hand-over message came, or until the instance's
// socket is idle and the queue empty (an empty line only raises the frame).
bool Served(plat::SingleInstance* first) {
    for (int idle = 0; idle < 200;) {
        plat::Event e;
        if (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true)) {
            if (e.kind == plat::Ev::User && e.code == plat::kHandOverMessage)
                return true;
            plat::dispatch(e);
            continue;
        }
        if (first->listenFd() < 0)
            return false;
        ++idle;
        ::usleep(100);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > plat::HandOverInbox::kMaxMessage)
        return 0;
    plat::SingleInstance* first = TheInstance();
    const std::string message(reinterpret_cast<const char*>(data), size);
    {
        plat::SingleInstance later(kInstanceName);
        Check(!later.acquire());
        Check(later.signalFirst(message));
    }
    const bool served = Served(first);
    Check(served == !message.empty());
    const std::string path = iw::ReadForwardedCommandLine();
    if (!path.empty()) {
        Check(path.front() == '/' && path.find('\0') == std::string::npos);
        std::error_code ec;
        Check(std::filesystem::is_regular_file(path, ec));
    }
    std::string again;
    Check(!plat::readForwardedCommandLine(again) && again.empty());
    return 0;
}
