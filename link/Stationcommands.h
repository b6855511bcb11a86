#pragma once
// Station commands: the 8-byte messages sent through a station's mailbox (byte 0 the
// code, every byte a command does not use is 0).  The guarded ones (boot start, factory
// reset, erase, boot end) are built in protocol/Protocol.h.

#include <cstdint>
#include <string>

#include "protocol/Protocol.h"

StationCommand makeStationCommand(uint8_t code, uint8_t byte1 = 0);
// The user's four-digit configuration access code (0 = none): bits 15-8, then 7-0.
StationCommand makeAccessCodeCommand(uint16_t code);
// 1 starts the datalogger, 0 stops it.
StationCommand makeDataloggerCommand(bool start);
// 150 on the first press of the start button, 25 while it stays pressed.
StationCommand makeStartCommand(uint8_t strength);
StationCommand makeFixedAdvanceCommand(uint8_t advance); // kFixedAdvanceRelease releases
StationCommand makeCmpSelectCommand(uint8_t sensorId);
StationCommand makeSetActiveHostCommand();
StationCommand makeSetSystemMapNumberCommand(uint8_t map);
StationCommand makeSetSystemMapEndCommand();

// Text of a station command for traces: the bytes in hex, with the access code's bytes
// shown as "**".
std::string FormatStationCommand(const uint8_t* command);
