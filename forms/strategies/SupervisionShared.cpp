/*
 * Works out a supervision variable's upper limit from the current configuration and builds the
 * paths of the lamp pictures.
 */
#include "forms/strategies/SupervisionShared.h"

#include <QDir>

#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/ProgramStrings.h"

int supervisionRowMaximum(const supervision_variable_t& row, const Configuration& configuration)
{
    if (row.liveIndex == 9 || row.liveIndex == 34) {
        // A full scale of 0 counts as set and gives a maximum of 0.
        const int fullScale = fields::MapSensorRange.Get(configuration);
        if (fullScale >= 0)
            return fullScale;
    }
    return row.max;
}

QString customPicturePath(const QString& name) { return ProgramFolder + "custom" + QDir::separator() + name; }
