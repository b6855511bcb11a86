#include "config/Records.h"

// Filled in with the checksummed settings records.
bool Configuration::RepairCorrectionCurves() { return false; }
