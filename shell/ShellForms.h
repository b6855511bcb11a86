#pragma once
// The shell's own forms (about box, key entry, preferences, work mode and the two
// upgrade dialogs), registered in the form registry before the main window is built.

// The key entry, the preferences and the two upgrade dialogs open over the main window.
void registerShellForms();
