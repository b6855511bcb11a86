#pragma once
// The throttle module's rest-position and idle curves mark their points filled orange
// inside a grey outline (their look's mark colours).  The anti-aliased drawing marks
// points in the line's own colour, so these charts draw plainly, with marks large
// enough for the fill to show inside the outline.

#include "components/GGraficoXYBMP.h"
#include "components/GSerie.h"

inline void showFilledPointMarks(TGGraficoXYBMP& chart)
{
    chart.Lock();
    chart.SetHabilitado(7, false);
    chart.Serie00->SetRadioMarca(5);
    chart.Unlock();
}
