#pragma once
// Reading a station's whole configuration from the device, the read-backs shared with
// the synchronisation engine, and the upload-progress percentages.

#include <functional>

class Configuration;
class Link;

// Replaces station 0's, 2's or 3's part of the image with what the device holds: both
// register banks (the second only from interface firmware 2.78 on) and every map, each
// read until two reads agree.  `progress` (may be empty) gets the percentage reached.
// On success the image is marked saved, the settings-file name is forgotten and the
// station's configuration-downloaded flag is set.  `cfg` is the caller's edit context;
// the model code of station 0 is corrected through it.
bool GetCompleteSystemConfigurationFromTarget(Configuration& cfg, Link* link, int station,
                                              const std::function<void(int)>& progress);

// Read the first / second register bank of station 0, 2 or 3 into the image; true when a
// read, the third or later, equalled the one before it.  Otherwise the image is unchanged.
bool readRegisterBlock(Link* link, int station);
bool readRegisterBlock2(Link* link, int station);
// Reads one map into the image; true when a read, the fourth or later, equalled the one
// before it.
bool getTableFromTarget(Link* link, int station, int map);

// VCNF registers 0-19 all zero: the device gave an empty configuration.
bool isVcnfBlank();
// The same of the throttle module's ECNF registers 0-19.
bool isEcnfBlank();

// Share (0-100) of the station's groups whose countdown is armed.
int stationPendingPercent(int station);
// Mean of the non-zero entries of syncPendingPercent; 0 when all are zero.
int averagePendingPercent();
