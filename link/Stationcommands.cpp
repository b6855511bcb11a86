// Station commands and the mailbox through which they go out.

#include "link/Stationcommands.h"

#include <cstring>

#include "link/Uqxcomm.h"

StationCommand makeStationCommand(uint8_t code, uint8_t byte1)
{
    StationCommand c{};
    c[0] = code;
    c[1] = byte1;
    return c;
}

StationCommand makeAccessCodeCommand(uint16_t code)
{
    StationCommand c = makeStationCommand(NFH_ACCESS_CODE, static_cast<uint8_t>(code >> 8));
    c[2] = static_cast<uint8_t>(code);
    return c;
}

StationCommand makeDataloggerCommand(bool start) { return makeStationCommand(NFH_DATALOGGER, start ? 1 : 0); }
StationCommand makeStartCommand(uint8_t strength) { return makeStationCommand(NFH_START, strength); }
StationCommand makeFixedAdvanceCommand(uint8_t advance) { return makeStationCommand(NFH_FIXED_ADVANCE, advance); }
StationCommand makeCmpSelectCommand(uint8_t sensorId) { return makeStationCommand(NFH_CMP_SELECT, sensorId); }
StationCommand makeSetActiveHostCommand()
{
    return makeStationCommand(NFH_SET_ACTIVE_HOST, HOST_VELKORAN_TUNNING_TOOL);
}
StationCommand makeSetSystemMapNumberCommand(uint8_t map) { return makeStationCommand(NFH_SET_SYSTEM_MAP_NUMBER, map); }
StationCommand makeSetSystemMapEndCommand() { return makeStationCommand(NFH_SET_SYSTEM_MAP_END); }

std::string FormatStationCommand(const uint8_t* command)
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

void TQxComm::SendNew(int station, const uint8_t* command)
{
    if (station < 0 || station >= kStationCount)
        return;
    StationSlot& s = stationSlots[station];
    // The previous command gets 250 ms to go out; then it is replaced.  No pumping here.
    for (int i = 0; i < 10 && s.commandPending.load(); ++i)
        PauseMs(25);
    {
        std::lock_guard guard(lockSection);
        std::memcpy(s.commandBytes, command, kStationCommandBytes);
        s.commandPending = true;
    }
    PostCommand(DCN_SEND_NEW);
}

void TQxComm::SendFixedAdvance(int station, uint8_t value) { SendNew(station, makeFixedAdvanceCommand(value)); }

void TQxComm::SendCmpSelect(int station, uint8_t id) { SendNew(station, makeCmpSelectCommand(id)); }
