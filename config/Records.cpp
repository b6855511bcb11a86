#include "config/Configuration.h"

// Filled in with the checksummed settings records.
bool Configuration::RepairCorrectionCurves() { return false; }
