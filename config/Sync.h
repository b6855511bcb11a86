#pragma once
// The synchronisation engine: brings every change of the configuration image to the
// device.  It has no thread or timer of its own; the main window's timer runs one pass
// per tick for each station on line.

class Link;

// One pass for station 0-3: counts the armed group countdowns down by `elapsedMs` and
// transfers at most one group, the first whose countdown runs out.  A station that
// refuses configuration writes loses its pending changes instead.  Also keeps the
// writable / edit-allowed flags and the station's upload-progress percentage.
// `link` may be null (no device).
void syncStation(Link* link, int station, int elapsedMs);

// Write-and-verify of one group: the whole bank (or map) is written until the device
// holds every pending value.  A device that does not take a value after the last write
// loses the station's pending changes and the group is read back into the image.
void sendConfiguration1ToTarget(Link* link, int station);
void sendConfiguration2ToTarget(Link* link, int station);
void sendTableToTarget(Link* link, int station, int map);
