/*
 * Supplies the series storage for a chart whose scales, layout and drawing live in the base class.
 * The constructor passes the base its traits, then registers the address of each array element, so
 * the base and the public pointers below refer to the same objects. Setting a series or assigning
 * a whole chart works on the elements in place and leaves those addresses valid.
 */
#pragma once
// The earlier, unbuffered curve chart: 64 series drawn straight onto the control, linear
// and logarithmic scales only, labels in the general format.

#include "components/GGraficoBase.h"

#include <array>

class TGGraficoXY : public TGGraficoBase {
    Q_OBJECT
public:
    explicit TGGraficoXY(QWidget* parent = nullptr);

    // A null source or one of another type leaves the chart unchanged; otherwise the base state,
    // the series index by index and the chart settings follow in that order, ending with a Paint
    // call.
    void Assign(TObject* source) override;
    void SetSerie(int i, TGSerie* serie);
    // Serie(63) gives the same pointer as Serie63, while Serie(64) and Serie(-1) give null.
    TGSerie* Serie(int i) { return i >= 0 && i < 64 ? &series_[size_t(i)] : nullptr; }

private:
    // Held by value, so the elements never move, and they are destroyed before the base destructor
    // runs. The name hides the base's private pointer list.
    std::array<TGSerie, 64> series_;

public:
    // The pointers are const but the series are not: callers may change a series, not redirect its
    // name.
    TGSerie* const Serie00 = &series_[0]; TGSerie* const Serie01 = &series_[1]; TGSerie* const Serie02 = &series_[2]; TGSerie* const Serie03 = &series_[3];
    TGSerie* const Serie04 = &series_[4]; TGSerie* const Serie05 = &series_[5]; TGSerie* const Serie06 = &series_[6]; TGSerie* const Serie07 = &series_[7];
    TGSerie* const Serie08 = &series_[8]; TGSerie* const Serie09 = &series_[9]; TGSerie* const Serie10 = &series_[10]; TGSerie* const Serie11 = &series_[11];
    TGSerie* const Serie12 = &series_[12]; TGSerie* const Serie13 = &series_[13]; TGSerie* const Serie14 = &series_[14]; TGSerie* const Serie15 = &series_[15];
    TGSerie* const Serie16 = &series_[16]; TGSerie* const Serie17 = &series_[17]; TGSerie* const Serie18 = &series_[18]; TGSerie* const Serie19 = &series_[19];
    TGSerie* const Serie20 = &series_[20]; TGSerie* const Serie21 = &series_[21]; TGSerie* const Serie22 = &series_[22]; TGSerie* const Serie23 = &series_[23];
    TGSerie* const Serie24 = &series_[24]; TGSerie* const Serie25 = &series_[25]; TGSerie* const Serie26 = &series_[26]; TGSerie* const Serie27 = &series_[27];
    TGSerie* const Serie28 = &series_[28]; TGSerie* const Serie29 = &series_[29]; TGSerie* const Serie30 = &series_[30]; TGSerie* const Serie31 = &series_[31];
    TGSerie* const Serie32 = &series_[32]; TGSerie* const Serie33 = &series_[33]; TGSerie* const Serie34 = &series_[34]; TGSerie* const Serie35 = &series_[35];
    TGSerie* const Serie36 = &series_[36]; TGSerie* const Serie37 = &series_[37]; TGSerie* const Serie38 = &series_[38]; TGSerie* const Serie39 = &series_[39];
    TGSerie* const Serie40 = &series_[40]; TGSerie* const Serie41 = &series_[41]; TGSerie* const Serie42 = &series_[42]; TGSerie* const Serie43 = &series_[43];
    TGSerie* const Serie44 = &series_[44]; TGSerie* const Serie45 = &series_[45]; TGSerie* const Serie46 = &series_[46]; TGSerie* const Serie47 = &series_[47];
    TGSerie* const Serie48 = &series_[48]; TGSerie* const Serie49 = &series_[49]; TGSerie* const Serie50 = &series_[50]; TGSerie* const Serie51 = &series_[51];
    TGSerie* const Serie52 = &series_[52]; TGSerie* const Serie53 = &series_[53]; TGSerie* const Serie54 = &series_[54]; TGSerie* const Serie55 = &series_[55];
    TGSerie* const Serie56 = &series_[56]; TGSerie* const Serie57 = &series_[57]; TGSerie* const Serie58 = &series_[58]; TGSerie* const Serie59 = &series_[59];
    TGSerie* const Serie60 = &series_[60]; TGSerie* const Serie61 = &series_[61]; TGSerie* const Serie62 = &series_[62]; TGSerie* const Serie63 = &series_[63];
};
