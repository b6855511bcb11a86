#pragma once
// What the supervision and action forms share: a supervision variable's maximum as it
// stands now, and where the installation keeps its lamp pictures.

#include <QString>

#include "config/Supervision.h"

class Configuration;

// The row's maximum in raw units.  The MAP rows (live index 9 and 34) follow the MAP
// sensor's full scale, VCNF word 0, read on every use; a negative word (a custom sensor)
// leaves the table's value.
int supervisionRowMaximum(const supervision_variable_t& row, const Configuration& configuration);

// A picture of the program folder's "custom" folder.
QString customPicturePath(const QString& name);

// The supervision lamps' pictures (green, red, red-off, yellow).  The red ones are the
// forms' own plain lamps: the dashboard's red pictures carry its "REC" caption.
inline constexpr const char* kLampPictures[4] = {"ACV.png", "lampRed.png", "lampRedOff.png", "ACA.png"};
