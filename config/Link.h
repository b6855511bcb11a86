#pragma once
// What the configuration code needs of the device link.  The link thread (TQxComm)
// implements it; tests use a fake or the simulator behind the real link.
//
// Stations: 0 engine unit, 1 interface/panel, 2 throttle module, 3 gearbox controller.
// Every call runs on the caller's (main) thread.  The calls that wait let the main
// loop's pending events run while they wait (timers and input fire inside them), and
// every such wait is bounded: it ends when its transfer is done, when the station
// leaves link state 2, or when its time runs out (false).

#include <cstdint>

#include "livewords/LiveWords.h"

class Link : public livewords::Source {
public:
    virtual ~Link() = default;

    // ---- state, no waiting
    // 0 no interface, 1 interface open but station absent, 2 on line, 3 boot loader.
    virtual int GetLinkState(int station) = 0;
    // Words of the station's live blocks as last polled (72 and 128 words); 0 for an
    // index or station out of range.  Callers read a word signed or unsigned as its
    // meaning requires.
    virtual uint16_t GetStationSystemVar(int station, int index) = 0;
    virtual uint16_t GetStationSystemVar2(int station, int index) = 0;
    // Live values by what they mean (liveValue, liveRaw) read these words.
    uint16_t BlockWord(int station, livewords::Block block, int index) final
    {
        return block == livewords::Block::First ? GetStationSystemVar(station, index)
                                                : GetStationSystemVar2(station, index);
    }
    // The interface's firmware version, low 16 bits (632 = 2.78).
    virtual int GetQxConnectVersion() = 0;

    // ---- active host
    // True when the station accepts this program as its active host (claims it first
    // when needed); false at once while another host holds it.  Waits.
    virtual bool SetActiveHost(int station) = 0;

    // ---- register banks (80 and 64 signed 16-bit registers)
    // Read the bank(s) from the device into the link's copy; true when the read finished.
    // ReadConfigurations reads the first bank, then the second.  Wait.
    virtual bool ReadConfiguration1(int station) = 0;
    virtual bool ReadConfiguration2(int station) = 0;
    virtual bool ReadConfigurations(int station) = 0;
    // Copy the link's last read of the bank (80 / 64 words) into `dest`.
    virtual void GetConfiguration1(int station, int16_t* dest) = 0;
    virtual void GetConfiguration2(int station, int16_t* dest) = 0;
    // Hand the whole bank (80 / 64 words) to the link thread for writing; no waiting.
    virtual void SendConfiguration1(int station, const int16_t* words) = 0;
    virtual void SendConfiguration2(int station, const int16_t* words) = 0;

    // ---- maps (256 bytes, 16 rows of 16), always the station's active map
    // Asks the station to select `map` as its active map.  Callers check the selection
    // themselves in bits 1-5 of live word 39.  Waits.
    virtual bool SetActiveMap(int station, int map) = 0;
    // Reads the active map into the link's copy; true when the read finished.  Waits.
    virtual bool GetMapFromHard(int station) = 0;
    // Copies the link's last map read (256 bytes) into `dest`.
    virtual void GetMapBuffer(int station, uint8_t* dest) = 0;
    // Writes 256 bytes into the active map; true when the write finished.  Waits.
    virtual bool SendMap(int station, const uint8_t* map) = 0;
};
