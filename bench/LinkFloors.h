#pragma once
// The least time the link's own waits take, whatever the machine and the devices: the
// floor a benchmark of the link or of the synchronisation engine prints beside its
// figure.  Each is a sum of sleeps the code makes (sleeps last at least as long as
// asked) and of timer intervals (Qt's coarse timers fire up to 5 % early), so no run
// comes in under it.  Transfers to the simulated devices and the waits for a poll tick
// are left out: they can take next to nothing.

namespace linkfloors {

// A map selection the station confirms: the link thread sends the selection seven times
// at least, 5 ms apart (the station's answer counts from the seventh on), then the
// selection end three times, 1 ms apart.
constexpr double kSelectionMs = 6 * 5 + 2 * 1;

// A map written by the synchronisation engine: the writer waits six 5 ms passes at least
// before it takes the map as written.
constexpr double kMapWriteMs = 6 * 5;

// A register bank written and verified: written twice at least, each followed by a 20 ms
// pause.
constexpr double kBankWritesMs = 2 * 20;

// An edit's 250 ms countdown on the main window's 66 ms timer: it runs out on the fourth
// tick after the edit, three whole intervals after the first, which may come at once.
constexpr double kTimerEarly = 0.95;
constexpr double kCountdownMs = 3 * 66 * kTimerEarly;

} // namespace linkfloors
