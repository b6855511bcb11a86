/*
 * Stores the points of a plot series, either as its own vector or as a view of records held
 * elsewhere. Reading works the same in both modes, and the first edit of a viewed series turns the
 * records into own points. A version number tells the kept block extents when points were replaced
 * rather than appended. Selection flags sit beside the points and drive the mean, offset and
 * interpolation edits.
 */
#include "components/GPlotXYData.h"

#include <limits>

// ---- records shown in place

void TGPlotXYRecords::Reserve(size_t n) {
    index_.reserve(n);
    x_.reserve(n);
}

const char* TGPlotXYRecords::Records() const {
    size_t count = 0;
    const char* base = records_ ? records_(&count) : nullptr;
    // Checking the highest record number covers all points at once: with highest_ at 9 the
    // container must hold at least 10 records. With no points highest_ is -1 and only the base
    // matters.
    return base && (highest_ < 0 || size_t(highest_) < count) ? base : nullptr;
}

double TGPlotXYRecords::Value(int k, size_t offset) const {
    size_t count = 0;
    const char* base = records_ ? records_(&count) : nullptr;
    const size_t r = size_t(index_[size_t(k)]);
    // A negative record number became a huge size_t in the cast, so this one comparison rejects it
    // too.
    if (!base || r >= count) return std::numeric_limits<double>::quiet_NaN();
    return *reinterpret_cast<const double*>(base + r * stride_ + offset);
}

// ---- the series

void TGPlotXYData::AgregarPunto(TPunto p) {
    // Comes first because the order check below needs the points and the ascending_ flag taken
    // over from the records.
    ownPoints();
    // p.x == p.x is false only for NaN, so a NaN first x clears the flag, and a later NaN fails
    // the >= test. Once false, the flag stays false until the points are replaced or cleared.
    ascending_ = ascending_ && (puntos_.empty() ? p.x == p.x : p.x >= puntos_.back().x);
    puntos_.push_back(p);
    CantidadPuntos = int(puntos_.size());
    raiseNewPoint();
}

void TGPlotXYData::LimpiarSerie() {
    puntos_.clear();
    seleccion_.clear();
    records_.reset();
    ascending_ = true;
    pointsReplaced();
    // Runs last because it raises OnChange, and a handler must find the series already empty.
    TGSerieBase::LimpiarSerie();
}

TPunto TGPlotXYData::LeerPunto(int i) const {
    if (i < 0 || i >= CantidadPuntos) return {};
    if (records_) return {records_->X(i), records_->Value(i, yOffset_) * yScale_};
    if (i >= int(puntos_.size())) return {};
    return puntos_[size_t(i)];
}

SeriesPoints TGPlotXYData::BulkPoints() const {
    SeriesPoints p;
    if (records_) {
        const char* base = records_->Records();
        // The empty result has count 0, which tells callers to fall back on LeerPunto.
        if (!base) return p;
        p.x = reinterpret_cast<const char*>(records_->Xs());
        p.xStride = sizeof(double);
        p.y = base + yOffset_;
        p.yStride = records_->Stride();
        p.index = records_->Index();
        p.yScale = yScale_;
        p.count = std::min(CantidadPuntos, records_->Count());
        p.xAscending = records_->XAscending();
        return p;
    }
    if (puntos_.empty()) return p;
    p.x = reinterpret_cast<const char*>(&puntos_[0].x);
    p.y = reinterpret_cast<const char*>(&puntos_[0].y);
    p.xStride = p.yStride = sizeof(TPunto);
    p.count = std::min(CantidadPuntos, int(puntos_.size()));
    p.xAscending = ascending_;
    return p;
}

BlockExtents* TGPlotXYData::ExtentsToUpdate(SeriesPoints* points) const {
    *points = BulkPoints();
    // The counts differ when records are gone or when the public CantidadPuntos disagrees with the
    // stored points; block extents would then not describe the series.
    if (points->count != CantidadPuntos) return nullptr;
    if (extentsVersion_ != version_) extents_.Clear();
    extentsVersion_ = version_;
    return &extents_;
}

const BlockExtents* TGPlotXYData::Extents() const {
    SeriesPoints p;
    BlockExtents* e = ExtentsToUpdate(&p);
    if (e) e->Update(p, false);
    return e;
}

void TGPlotXYData::ShowRecords(std::shared_ptr<const TGPlotXYRecords> records, size_t yOffset, double yScale) {
    puntos_.clear();
    // clear() alone would keep the old allocation while the series shows records.
    puntos_.shrink_to_fit();
    seleccion_.clear();
    records_ = std::move(records);
    yOffset_ = yOffset;
    yScale_ = yScale;
    // Null records leave an empty series.
    CantidadPuntos = records_ ? records_->Count() : 0;
    ascending_ = true;
    pointsReplaced();
    resetDrawing();
    raiseChange();
}

void TGPlotXYData::ownPoints() {
    if (!records_) return;
    std::vector<TPunto> own(static_cast<size_t>(CantidadPuntos));
    // Must read before records_ is reset, since LeerPunto goes through it. A point whose record is
    // gone is stored with a NaN y.
    for (int i = 0; i < CantidadPuntos; ++i) own[size_t(i)] = LeerPunto(i);
    ascending_ = records_->XAscending();
    records_.reset();
    puntos_ = std::move(own);
}

int TGPlotXYData::FirstPointAfter(double x) const {
    const SeriesPoints p = BulkPoints();
    if (p.count == CantidadPuntos && p.xAscending) {
        // Binary search for the first x above the limit. With x values 1, 2, 2, 5 and a limit of
        // 2, mid 2 moves lo to 3, mid 3 moves hi to 3, and index 3 is returned.
        int lo = 0, hi = p.count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (p.X(mid) > x)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo < p.count ? lo : -1;
    }
    // Unordered points are scanned one by one; a NaN x compares false and is passed over.
    for (int i = 0; i < CantidadPuntos; ++i)
        if ((p.count == CantidadPuntos ? p.X(i) : LeerPunto(i).x) > x) return i;
    return -1;
}

void TGPlotXYData::SetBitsMode(bool on) {
    if (on == BitsMode) return;
    BitsMode = on;
    raiseChange();
}

void TGPlotXYData::Assign(TObject* source) {
    auto* s = dynamic_cast<TGPlotXYData*>(source);
    if (!s || s == this) return;
    Pen.Assign(s->Pen);
    PenMarca.Assign(s->PenMarca);
    BrushMarca.Assign(s->BrushMarca);
    // Has to precede the copying because it empties the points. It also discards the block extents
    // of the old points.
    LimpiarSerie();
    puntos_ = s->puntos_;
    seleccion_ = s->seleccion_;
    ascending_ = s->ascending_;
    records_ = s->records_;
    yOffset_ = s->yOffset_;
    yScale_ = s->yScale_;
    CantidadPuntos = s->CantidadPuntos;
    Titulo = s->Titulo;
    CantidadPuntosDibujados = 0;
    assignCommon(*s);
}

void TGPlotXYData::SelectPoint(int i, bool on) {
    if (i < 0 || i >= CantidadPuntos) return;
    if (size_t(i) >= seleccion_.size()) {
        // Points past the end of the flags already count as unselected, so clearing one needs no
        // storage.
        if (!on) return;
        seleccion_.resize(size_t(CantidadPuntos), false);
    }
    seleccion_[size_t(i)] = on;
}

bool TGPlotXYData::IsSelected(int i) const {
    return i >= 0 && i < CantidadPuntos && size_t(i) < seleccion_.size() && seleccion_[size_t(i)];
}

void TGPlotXYData::SelectAll() { seleccion_.assign(size_t(CantidadPuntos), true); }

void TGPlotXYData::UnSelectAll() { seleccion_.clear(); }

TPunto TGPlotXYData::SelectedMean() const {
    TPunto sum;
    int n = 0;
    for (int i = 0; i < int(seleccion_.size()); ++i) {
        if (!seleccion_[size_t(i)]) continue;
        const TPunto p = LeerPunto(i);
        sum.x += p.x;
        sum.y += p.y;
        ++n;
    }
    if (n == 0) return {};
    return {sum.x / n, sum.y / n};
}

void TGPlotXYData::SelectedAdjustOffset(double dy) {
    bool any = false;
    for (size_t i = 0; i < seleccion_.size(); ++i) {
        if (!seleccion_[i]) continue;
        // Done once, before the first write, so a call with nothing selected leaves the records
        // shared.
        if (!any) ownPoints();
        puntos_[i].y += dy;
        any = true;
    }
    if (!any) return;
    pointsReplaced();
    raiseChange();
}

void TGPlotXYData::SelectedInterpolate() {
    int a = -1, b = -1;
    for (int i = 0; i < int(seleccion_.size()); ++i) {
        if (!seleccion_[size_t(i)]) continue;
        if (a < 0) a = i;
        b = i;
    }
    // Equal ends mean no selection (both -1) or a single point; either way there is no span to
    // divide by.
    if (a == b) return;
    ownPoints();
    const double ya = puntos_[size_t(a)].y;
    const double slope = (puntos_[size_t(b)].y - ya) / (b - a);
    // Spaces y evenly by index, not by x, and overwrites unselected points in between. Ends 2 and
    // 6 with y 10 and 30 give a slope of 5, so points 3, 4 and 5 become 15, 20 and 25.
    for (int i = a; i < b; ++i) puntos_[size_t(i)].y = ya + (i - a) * slope;
    pointsReplaced();
    raiseChange();
}
