#pragma once
// The component host's association service on this desktop: the
// preferences' choice of an external editor for a format offers the
// desktop's programs for it (tools/DesktopEditorComponent.h) in the
// component choice (tools/ComponentDialogs.h), grouped by kind.

namespace iw {

// Installs the service behind GetExternalFormatServices().chooseApplication
// (Win/Shell/PrefsStandIns.h) at start-up. The chooser answers false when
// the user chose no program (Cancel, or OK on a separator row) and raises
// error 57 when the desktop has no program for the format.
void InstallDesktopAssociationService();

}  // namespace iw
