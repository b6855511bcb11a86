// The mailbox through which station commands go out.

#include <cstring>

#include "link/Uqxcomm.h"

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
