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

}  // namespace iw
