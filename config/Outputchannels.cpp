#include "config/Outputchannels.h"

#include "config/Configuration.h"

bool isKnownModelCode(int code)
{
    switch (code) {
    case 40: case 41: case 44: case 47: case 48: case 62: case 63: case 64: case 65: case 67: case 69:
        return true;
    default:
        return false;
    }
}

// Filled in with the output-channel tables.
void Configuration::RebuildOutputAssignments() {}
