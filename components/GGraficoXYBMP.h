#pragma once
// The curve chart of the calibration-curve editors: up to 16 series over a caller's
// point arrays, composed in a back buffer, with a paint lock, a ball cursor for the
// live operating point and a hit test for mouse editing.

#include "components/GGraficoBase.h"

#include <array>

class TGGraficoXYBMP : public TGGraficoBase {
    Q_OBJECT
public:
    explicit TGGraficoXYBMP(QWidget* parent = nullptr);

    void Assign(TObject* source) override;
    // Series i (0..15) copies the given series.
    void SetSerie(int i, TGSerie* serie);
    TGSerie* Serie(int i) { return i >= 0 && i < 16 ? &series_[size_t(i)] : nullptr; }

    using TGGraficoBase::Lock;
    using TGGraficoBase::Unlock;
    using TGGraficoBase::SetPenBall;
    using TGGraficoBase::SetBrushBall;
    using TGGraficoBase::SetBallRadius;
    using TGGraficoBase::BallChanged;
    using TGGraficoBase::BallSetPosition;
    using TGGraficoBase::BallRefreshPosition;
    using TGGraficoBase::SetFormat;
    using TGGraficoBase::SetPrecision;
    using TGGraficoBase::SetDigits;
    using TGGraficoBase::GetTPSXFromX;
    using TGGraficoBase::GetXFromTPSX;
    using TGGraficoBase::BitmapGrafica;
    using TGGraficoBase::BitmapBall;
    using TGGraficoBase::ContadorBloqueo;
    using TGGraficoBase::BallRadius;
    using TGGraficoBase::BallEnabled;
    using TGGraficoBase::BallPen;
    using TGGraficoBase::BallBrush;
    using TGGraficoBase::BallPosition;
    using TGGraficoBase::Digits;
    using TGGraficoBase::Precision;
    using TGGraficoBase::Format;

private:
    std::array<TGSerie, 16> series_;

public:
    TGSerie* const Serie00 = &series_[0]; TGSerie* const Serie01 = &series_[1]; TGSerie* const Serie02 = &series_[2]; TGSerie* const Serie03 = &series_[3];
    TGSerie* const Serie04 = &series_[4]; TGSerie* const Serie05 = &series_[5]; TGSerie* const Serie06 = &series_[6]; TGSerie* const Serie07 = &series_[7];
    TGSerie* const Serie08 = &series_[8]; TGSerie* const Serie09 = &series_[9]; TGSerie* const Serie10 = &series_[10]; TGSerie* const Serie11 = &series_[11];
    TGSerie* const Serie12 = &series_[12]; TGSerie* const Serie13 = &series_[13]; TGSerie* const Serie14 = &series_[14]; TGSerie* const Serie15 = &series_[15];
};
