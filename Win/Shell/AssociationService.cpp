// The preferences' external editor chosen among the desktop's programs.
#include "Win/Shell/AssociationService.h"

#include <string>

#include "Core/Mutant/ComponentTransfer.h"
#include "Core/Object/ExceptionRec.h"
#include "Win/Shell/PrefsStandIns.h"
#include "tools/ComponentDialogs.h"
#include "tools/DesktopEditorComponent.h"

namespace iw {

void InstallDesktopAssociationService() {
    GetExternalFormatServices().chooseApplication = [](const std::string& formatName, std::string* appName,
                                                       std::string* appPath) -> bool {
        // Made outside the try block, so an error raised here reaches the caller whatever its
        // code.
        ComponentRef<ComponentEnumerator> programs = NewDesktopProgramEnumerator(formatName);
        ComponentRef<EnumeratedComponent> chosen;
        try {
            chosen = ChooseComponent(*programs, true);
        } catch (const ExceptionRec& e) {
            // Cancelling arrives as an exception and becomes a plain false; other codes are passed
            // on.
            if (e.code() == err::kCancel)
                return false;
            throw;
        }
        // An empty choice ends in false before GetDesktopProgram is called, leaving the name and
        // path strings untouched.
        return chosen && GetDesktopProgram(chosen.get(), appName, appPath);
    };
}

}  // namespace iw
