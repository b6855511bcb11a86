#pragma once
// The lambda colouring of the map table editor: the colour index of a measured lambda,
// the strong palette of the operating-point cell, the pale one of the cells it visited,
// and the colours of every grid cell.

#include <cstdint>

#include "forms/common/GridEditor.h"
#include "ui/Grid.h"
#include "ui/Skin.h"

namespace maps {

// Lambda x 1000 to a colour index: 1 lean (1312 and up) .. 9 rich, 10 for exactly 600.
int lambdaIndex(int lambdaX1000);
// TColor of an index; an index above 9, or below 0, draws as 9.  Index 0 of the pale
// palette (nothing measured there) is the skin's window colour.
uint32_t lambdaColour(int index);
uint32_t lambdaInfoColour(int index, const ui::SkinColorSet& skin);

// The colours of one grid cell: `cursorIndex` is the colour index of the operating-point
// cell, `visited` the recorded index of this cell.
void mapCellFormat(const forms::GridCellState& cell, int cursorIndex, int visited, const ui::SkinColorSet& skin,
                   ui::CellFormat& format);

} // namespace maps
