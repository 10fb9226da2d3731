#pragma once

namespace iw {

// The code page of an edition code (0 none, 1 Japanese 932, 2 Traditional
// Chinese 950, 3 Simplified Chinese 936, 4 Korean 949); 0 for the
// single-byte editions, which keep the code page they have.
int EditionCodePage(int edition);

// Makes the running edition's code page the process code page, so that the
// texts crossing the platform layer (dialog fields, list items, clipboard
// text) are read and written as the edition's double-byte characters.
// Called at start-up once the edition code has been read; answers the code
// page now in force.
int ApplyEditionCodePage();

// The right-to-left (Hebrew) edition, which the language module's script
// number 5 chooses (Core/Resources, `IsRightToLeft`): the edition's
// switches on, the system character set Hebrew (177) and the process code
// page 1255, so that typed Hebrew letters arrive as their bytes. Nothing
// changes when off.
void ApplyRightToLeftEdition(bool on);

}  // namespace iw
