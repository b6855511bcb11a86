// The main window's side of the device link: creating it, closing it at exit, and
// the few link answers its own timers need.
#include "shell/Umain.h"

void TFMain::CreateLink() {}

void TFMain::CloseLink() {}

int TFMain::LinkState(int) { return 0; }

void TFMain::KeepActiveHost(int) {}

int TFMain::UsbPlatform() { return 0; }
