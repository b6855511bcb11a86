#pragma once
// A series of the XY plot: it owns its points, keeps one selection flag per point and
// may be drawn as bit traces.

#include "components/GSerie.h"

#include <vector>

class TGPlotXYData : public TGSerieBase {
public:
    TGPlotXYData() = default;

    void AgregarPunto(TPunto p);
    void LimpiarSerie() override;
    TPunto LeerPunto(int i) const override;
    const TPunto* StoredPoints(int* count) const override {
        *count = int(puntos_.size());
        return puntos_.data();
    }
    void SetBitsMode(bool on);
    bool BitsModeActive() const override { return BitsMode; }
    // Copies the settings and the points (not RadioMarca, Opacidad, the label format
    // and BitsMode); fires only the OnChange of its own clearing.
    void Assign(TObject* source);

    void Select(int i) { SelectPoint(i, true); }
    void UnSelect(int i) { SelectPoint(i, false); }
    void SelectPoint(int i, bool on);
    bool IsSelected(int i) const;
    void SelectAll();
    void UnSelectAll();
    TPunto SelectedMean() const;
    void SelectedAdjustOffset(double dy);
    void SelectedInterpolate();

    bool BitsMode = false;

protected:
    bool markPointAccepted(int p) const override { return p >= 0 && p < CantidadPuntos; }

private:
    std::vector<TPunto> puntos_;
    std::vector<bool> seleccion_;
};
