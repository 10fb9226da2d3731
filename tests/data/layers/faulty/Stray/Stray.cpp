// Declares Stray() without a body; no header is included here.
int Stray();
