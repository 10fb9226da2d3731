#pragma once
// What the colour pits and the colour-panel utilities need of the colour
// mixer and the tints panel, in the least form until the attribute
// inspectors build them: the mixer aide (ColorMixerSwitcher, 460) opens its
// sheet through the mixer opener the inspectors install (SetMixerOpener,
// PanelGroups.h), else as a plain sheet of its group; the mixer's current
// colour is kept here; the tints dialog hears of colours through its aide.

#include "platform/base.h"

namespace iw {

class Object;

// The window of the colour mixer's sheet while it exists, else 0.
plat::WindowId ColorMixerWindow();
// Creates the colour mixer aide, which opens the mixer sheet; -108 when it
// cannot be made.
void NewColorMixerSwitcher();
// Makes the colour the mixer's current colour (retained).
void SetMixerColor(Object* color);
// The mixer's current colour, or null.
Object* GetMixerColor();
// The tints dialog's aide receives SetColor (colour, true) when it is open.
void ShowColorInTintPanel(Object* color);

}  // namespace iw
