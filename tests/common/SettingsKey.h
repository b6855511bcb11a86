#pragma once
// A simulated engine unit whose settings key was set: the key in its lock record (the
// settings records of map slot 2), as the program's access-lock form writes it.

#include <algorithm>
#include <cstdint>

#include "config/Configuration.h"
#include "config/Image.h"
#include "sim/Simulator.h"

// Leaves the configuration image as reset for tests.
inline void storeSettingsKey(sim::Simulator& s, uint16_t key)
{
    {
        Configuration scratch;
        lock_datalogger_config_t lock{};
        scratch.GetLockDataloggerConfig(&lock);
        lock.settingsKey = key;
        scratch.SetLockDataloggerConfig(&lock);
        sim::Map slot2{};
        std::copy(imageMaps[2], imageMaps[2] + kMapCells, slot2.begin());
        s.setMap(0, 2, slot2);
    }
    configurationResetForTests();
}
