#pragma once
// "Valores por Defecto" of the throttle-module forms puts each of their curves' map rows
// back to the module's own defaults, column by column.

#include <initializer_list>

#include "config/Configuration.h"
#include "forms/common/CurveEditor.h"

inline void restoreEtcMapRows(Configuration& c, std::initializer_list<int> rows)
{
    for (int col = 0; col < forms::kCurvePoints; ++col)
        for (int row : rows)
            c.SetEtcMapCell(row, col, c.GetDefaultEtcMapCell(row, col));
}
