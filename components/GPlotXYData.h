#pragma once
// A series of the XY plot: it owns its points, keeps one selection flag per point and
// may be drawn as bit traces.  Instead of points of its own it may show records of a
// container outside it in place (TGPlotXYRecords), so a long datalog is not copied.

#include "components/BlockExtents.h"
#include "components/GSerie.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Records of a container outside the plot that series show in place: the record of
// each point, in order, and its x, kept once for every series that shows them.  The
// container hands its records out on every read, so one that moved or shrank is never
// read past its end; a point whose record is gone reads as NaN.
class TGPlotXYRecords {
public:
    // Where the container's records start, and how many it holds now.
    using Access = std::function<const char*(size_t* count)>;

    TGPlotXYRecords(Access records, size_t stride) : records_(std::move(records)), stride_(stride) {}

    void Reserve(size_t n);
    // Called for every sample of a long log: kept where the caller's loop can have it.
    void Add(int32_t record, double x)
    {
        ascending_ = ascending_ && (x_.empty() ? x == x : x >= x_.back());
        index_.push_back(record);
        x_.push_back(x);
        highest_ = std::max(highest_, record);
    }
    int Count() const { return int(x_.size()); }
    double X(int k) const { return x_[size_t(k)]; }
    bool XAscending() const { return ascending_; }
    // The container's records, or null when one of the points' records is gone.
    const char* Records() const;
    size_t Stride() const { return stride_; }
    const int32_t* Index() const { return index_.data(); }
    const double* Xs() const { return x_.data(); }
    // The double at `offset` bytes into the record of point k, NaN when it is gone.
    double Value(int k, size_t offset) const;

private:
    Access records_;
    size_t stride_;
    std::vector<int32_t> index_;
    std::vector<double> x_;
    int32_t highest_ = -1;
    bool ascending_ = true;
};

class TGPlotXYData : public TGSerieBase {
public:
    TGPlotXYData() = default;

    void AgregarPunto(TPunto p);
    void LimpiarSerie() override;
    TPunto LeerPunto(int i) const override;
    SeriesPoints BulkPoints() const override;
    const BlockExtents* Extents() const override;
    BlockExtents* ExtentsToUpdate(SeriesPoints* points) const override;
    void SetBitsMode(bool on);
    bool BitsModeActive() const override { return BitsMode; }
    // Copies the settings and the points (not RadioMarca, Opacidad, the label format
    // and BitsMode); fires only the OnChange of its own clearing.
    void Assign(TObject* source);

    // Shows the records instead of points of its own: point k is the record's x and the
    // double `yOffset` bytes into the record times `yScale`.  The selection is cleared;
    // OnChange fires.  Adding or moving a point afterwards copies the points first.
    void ShowRecords(std::shared_ptr<const TGPlotXYRecords> records, size_t yOffset, double yScale);
    bool ShowsRecords() const { return records_ != nullptr; }
    // The first point whose x exceeds x, -1 when none does.
    int FirstPointAfter(double x) const;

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
    // The shown records become points of the series' own.
    void ownPoints();
    // The points changed other than by being appended.
    void pointsReplaced()
    {
        ++version_;
        extents_.Clear();
    }

    std::vector<TPunto> puntos_;
    // Flags of the first points; the others are not selected.
    std::vector<bool> seleccion_;
    bool ascending_ = true;
    std::shared_ptr<const TGPlotXYRecords> records_;
    size_t yOffset_ = 0;
    double yScale_ = 1.0;
    int version_ = 0;
    mutable BlockExtents extents_;
    mutable int extentsVersion_ = -1;
};
