#pragma once
// Station commands: the 8-byte messages sent through a station's mailbox (byte 0 the
// code, every byte a command does not use is 0).  The guarded ones (boot start, factory
// reset, erase, boot end) are built in protocol/Protocol.h.

#include <cstdint>
#include <string>

#include "protocol/Protocol.h"

inline StationCommand makeStationCommand(uint8_t code, uint8_t byte1 = 0)
{
    StationCommand c{};
    c[0] = code;
    c[1] = byte1;
    return c;
}

// The user's four-digit configuration access code (0 = none): bits 15-8, then 7-0.
inline StationCommand makeAccessCodeCommand(uint16_t code)
{
    StationCommand c = makeStationCommand(NFH_ACCESS_CODE, static_cast<uint8_t>(code >> 8));
    c[2] = static_cast<uint8_t>(code);
    return c;
}

// 1 starts the datalogger, 0 stops it.
inline StationCommand makeDataloggerCommand(bool start) { return makeStationCommand(NFH_DATALOGGER, start ? 1 : 0); }
// 150 on the first press of the start button, 25 while it stays pressed.
inline StationCommand makeStartCommand(uint8_t strength) { return makeStationCommand(NFH_START, strength); }
// kFixedAdvanceRelease lets the advance go again.
inline StationCommand makeFixedAdvanceCommand(uint8_t advance) { return makeStationCommand(NFH_FIXED_ADVANCE, advance); }
inline StationCommand makeCmpSelectCommand(uint8_t sensorId) { return makeStationCommand(NFH_CMP_SELECT, sensorId); }
inline StationCommand makeSetActiveHostCommand()
{
    return makeStationCommand(NFH_SET_ACTIVE_HOST, HOST_VELKORAN_TUNNING_TOOL);
}
inline StationCommand makeSetSystemMapNumberCommand(uint8_t map) { return makeStationCommand(NFH_SET_SYSTEM_MAP_NUMBER, map); }
inline StationCommand makeSetSystemMapEndCommand() { return makeStationCommand(NFH_SET_SYSTEM_MAP_END); }

// Text of a station command for traces: the bytes in hex, with the access code's bytes
// shown as "**".
inline std::string FormatStationCommand(const uint8_t* command)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < kStationCommandBytes; ++i) {
        if (i)
            text += ' ';
        if (command[0] == NFH_ACCESS_CODE && i > 0) {
            text += "**"; // the user's key
        } else {
            text += hex[command[i] >> 4];
            text += hex[command[i] & 15];
        }
    }
    return text;
}

