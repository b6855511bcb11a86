/*
 * Edits sixteen-point curves through a chart, a selector, a spin edit and a button, any of which a
 * curve may lack. Stored counts are read, scaled and clamped into points; mouse, selector and key
 * handlers choose a range of those points, and an edit changes them, writes the whole curve back
 * and repaints. The handlers share the selection, the drag base and the hovered and dragged
 * indices, so they depend on each other's order: a move finds the point, a press grabs it, a
 * release settles it. A separate path looks up a live reading on the curve and moves a ball on the
 * chart.
 */
#include "forms/common/CurveEditor.h"

#include <algorithm>
#include <cmath>

#include "config/Register.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/Scale.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace forms {

namespace {

constexpr int kKeyEnter = 13;
constexpr int kKeyLineFeed = 10;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;

// The same byte reads two ways: 0xFF is -1 for a signed curve and 255 for an unsigned one.
int fromByte(uint8_t b, bool isSigned) { return isSigned ? int(int8_t(b)) : int(b); }

// interpolateAtPosition packs its ends as 16-bit values; scaled curves may not fit.
int interpolateTruncated(int32_t position, int a, int b)
{
    // Both ends must fit before they are packed. A value of 40 at factor 1000 is 40000, above
    // 32767, and would change sign in the cast, so such a pair takes the unpacked path below.
    if (a >= INT16_MIN && a <= INT16_MAX && b >= INT16_MIN && b <= INT16_MAX)
        return interpolateAtPosition(position, packInt16Pair(int16_t(a), int16_t(b)));
    return int(interpolate256(a, b, axisPositionFraction(position)));
}

} // namespace

int CurveScale::toCount(double value) const { return toStoredCount(value, mul, div); }

CurveStorage CurveStorage::mapRow(int slot, int row, bool isSigned)
{
    CurveStorage s;
    s.read = [slot, row, isSigned](const Configuration& cfg, CurveCounts& out) {
        for (int i = 0; i < kCurvePoints; ++i)
            out[size_t(i)] = fromByte(cfg.GetMapCell(slot, row, i), isSigned);
    };
    // Only the low 8 bits reach the cell: -1 becomes 0xFF and reads back as -1 when signed, but a
    // count of 300 would be stored as 44. The curve's limits and scale have to keep counts within
    // a byte.
    s.write = [slot, row](Configuration& cfg, const CurveCounts& in) {
        for (int i = 0; i < kCurvePoints; ++i)
            cfg.SetMapCell(slot, row, i, uint8_t(in[size_t(i)] & 0xFF));
    };
    return s;
}

CurveStorage CurveStorage::etcMapRow(int row, bool isSigned)
{
    CurveStorage s;
    s.read = [row, isSigned](const Configuration& cfg, CurveCounts& out) {
        for (int i = 0; i < kCurvePoints; ++i)
            out[size_t(i)] = fromByte(cfg.GetEtcMapCell(row, i), isSigned);
    };
    s.write = [row](Configuration& cfg, const CurveCounts& in) {
        for (int i = 0; i < kCurvePoints; ++i)
            cfg.SetEtcMapCell(row, i, uint8_t(in[size_t(i)] & 0xFF));
    };
    return s;
}

CurveEditor::CurveEditor(ui::Form& form, Configuration& config, std::function<bool()> editAllowed)
    : form_(form), config_(config), editAllowed_(std::move(editAllowed))
{
}

// The guard captures the form by reference and `Config` is dereferenced here, so `Config` must
// already be set and the form must outlive the editor.
CurveEditor::CurveEditor(ConfigForm& form)
    : CurveEditor(form, *form.Config, [&form] { return form.EditAllowed(); })
{
}

// The spec is copied, so later changes to the caller's object have no effect; use the setters
// instead. The returned index is captured by every handler bound below, which is why curves are
// only appended.
int CurveEditor::add(const CurveSpec& spec)
{
    const int c = count();
    curves_.push_back(std::make_unique<Curve>());
    Curve& k = *curves_.back();
    k.spec = spec;
    for (int i = 0; i < kCurvePoints; ++i)
        k.points[size_t(i)].x = k.spec.axis.x[size_t(i)];
    if (k.spec.chart)
        serieOf(k)->SetPuntos(k.points.data(), kCurvePoints);
    if (k.spec.spin) {
        k.spec.spin->SetMinValue(k.spec.spinMin);
        k.spec.spin->SetMaxValue(k.spec.spinMax);
        k.spec.spin->SetIncrement(k.spec.spinIncrement);
    }

    if (TGGraficoXYBMP* chart = k.spec.chart) {
        // Hovering picks the point a press will catch, so moves count without a button.
        chart->setMouseTracking(true);
        chart->OnMouseMove = [this, c](TObject*, TShiftState, int X, int Y) { mouseMove(c, X, Y); };
        chart->OnMouseDown = [this, c](TObject*, TMouseButton, TShiftState, int, int) { mouseDown(c); };
        chart->OnMouseUp = [this, c](TObject*, TMouseButton, TShiftState, int, int) { mouseUp(c); };
        chart->OnClick = [this, c](TObject*) { click(c); };
    }
    if (k.spec.selector) {
        // Only a shorter end is imposed on the selector; at 16 the control keeps the maximum the
        // form gave it.
        if (k.spec.selectorEnd < kCurvePoints)
            k.spec.selector->SetMax(k.spec.selectorEnd);
        k.spec.selector->OnChange = [this, c](QObject*) { selectorChange(c); };
    }
    if (k.spec.spin) {
        k.spec.spin->OnUpClick = [this, c](QObject*) { spinStep(c, +1); };
        k.spec.spin->OnDownClick = [this, c](QObject*) { spinStep(c, -1); };
        k.spec.spin->OnKeyDown = [this, c](QObject*, int& key, ui::ShiftState) { spinKey(c, key); };
        // A typed value left by Tab or a click elsewhere is set as Enter sets it.
        k.spec.spin->EnterOnExit = true;
    }
    if (k.spec.interpolate)
        k.spec.interpolate->OnClick = [this, c](QObject*) { interpolateClick(c); };
    return c;
}

// Points already loaded are not clamped again here, so they keep their old values until the next
// load or edit.
void CurveEditor::setLimits(int c, double lo, double hi, double spinMin, double spinMax, double spinIncrement)
{
    Curve& k = *curves_[size_t(c)];
    k.spec.lo = lo;
    k.spec.hi = hi;
    k.spec.spinMin = spinMin;
    k.spec.spinMax = spinMax;
    k.spec.spinIncrement = spinIncrement;
    if (k.spec.spin) {
        k.spec.spin->SetMinValue(spinMin);
        k.spec.spin->SetMaxValue(spinMax);
        k.spec.spin->SetIncrement(spinIncrement);
    }
}

// ---- lifecycle -------------------------------------------------------------------

void CurveEditor::resetEditing()
{
    // Dropping the hovered and dragged indices ends a drag that was still open, so a later move
    // cannot continue it. The points keep their values; load() is what refreshes them.
    for (auto& kp : curves_) {
        Curve& k = *kp;
        k.hovered = -1;
        k.dragged = -1;
        if (k.spec.chart)
            serieOf(k)->SetPuntos(k.points.data(), kCurvePoints);
        k.selected.fill(false);
    }
}

void CurveEditor::load(int c)
{
    Curve& k = *curves_[size_t(c)];
    CurveCounts stored{};
    if (k.spec.storage.read)
        k.spec.storage.read(config_, stored);
    // `values` keeps the scaled count as read, while the points and drag base are clamped. With a
    // high limit of 25, a stored 30 gives a value of 30 and a point at 25. Without a reader the
    // counts stay zero.
    for (size_t i = 0; i < size_t(kCurvePoints); ++i) {
        k.values[i] = k.spec.scale.toValue(stored[i]);
        const double y = clamp(k, k.values[i]);
        k.points[i].y = y;
        k.base[i].y = y;
    }
    rebuild(k);
    showMean(c);
}

void CurveEditor::loadAll()
{
    for (int c = 0; c < count(); ++c)
        load(c);
}

void CurveEditor::writeDefaults(int c)
{
    const Curve& k = *curves_[size_t(c)];
    if (k.spec.storage.write)
        k.spec.storage.write(config_, k.spec.defaults);
}

void CurveEditor::shadeAll()
{
    for (int c = 0; c < count(); ++c)
        shade(c);
}

void CurveEditor::rebuild(Curve& k)
{
    TGGraficoXYBMP* chart = k.spec.chart;
    if (!chart)
        return;
    chart->Lock();
    serieOf(k)->LimpiarSerie();
    bool draw = true;
    if (k.spec.reloadAxis)
        draw = k.spec.reloadAxis(k.spec.axis);
    // The axis is copied even when nothing is drawn, because hit tests and the band work from the
    // points' x.
    for (size_t i = 0; i < size_t(kCurvePoints); ++i) {
        k.points[i].x = k.spec.axis.x[i];
        k.base[i].x = k.spec.axis.x[i];
    }
    if (draw)
        for (const TPunto& p : k.points)
            serieOf(k)->AgregarPunto(p);
    chart->Unlock();
}

void CurveEditor::repaint(Curve& k)
{
    if (k.spec.chart)
        k.spec.chart->Invalidate();
}

// ---- selection -------------------------------------------------------------------

bool CurveEditor::range(const Curve& k, int& first, int& last) const
{
    // The range runs from the lowest to the highest selected point and includes the gaps: with 3
    // and 7 selected, edits act on all of 3 to 7.
    first = -1;
    last = -1;
    for (int i = 0; i < kCurvePoints; ++i)
        if (k.selected[size_t(i)]) {
            if (first < 0)
                first = i;
            last = i;
        }
    return first >= 0;
}

double CurveEditor::clamp(const Curve& k, double v) const
{
    if (v > k.spec.hi)
        return k.spec.hi;
    if (v < k.spec.lo)
        return k.spec.lo;
    return v;
}

double CurveEditor::storedValue(const Curve& k, double v) const
{
    // The value makes the round trip through a count: at 0.5 per count, 3.3 becomes count 6 and
    // returns as 3.0. The outer clamp is needed because truncation can cross a limit: with a low
    // limit of 0.3, count 0 would show as 0.
    return clamp(k, k.spec.scale.toValue(k.spec.scale.toCount(clamp(k, v))));
}

bool CurveEditor::guardRefuses() const { return !editAllowed_(); }

void CurveEditor::deselect(int c) { curves_[size_t(c)]->selected.fill(false); }

// The selection is cleared before the index is checked, so an index outside the curve leaves
// nothing selected.
void CurveEditor::selectOnly(int c, int i)
{
    Curve& k = *curves_[size_t(c)];
    k.selected.fill(false);
    if (i < 0 || i >= kCurvePoints)
        return;
    k.base = k.points;
    k.selected[size_t(i)] = true;
}

// With no series set the chart is dereferenced, so callers check that the curve has a chart first.
TGSerie* CurveEditor::serieOf(const Curve& k) { return k.spec.series ? k.spec.series : k.spec.chart->Serie00; }

// The points keep their displayed values, so reload before editing: a point at 10 is count 10 at 1
// per count but would be written as count 20 at 0.5.
void CurveEditor::setScale(int c, CurveScale scale) { curves_[size_t(c)]->spec.scale = scale; }

void CurveEditor::setBallThresholds(int c, double x, double y)
{
    Curve& k = *curves_[size_t(c)];
    k.spec.ballThresholdX = x;
    k.spec.ballThresholdY = y;
}

void CurveEditor::shade(int c)
{
    Curve& k = *curves_[size_t(c)];
    TGGraficoXYBMP* chart = k.spec.chart;
    int first, last;
    if (!range(k, first, last)) {
        // With nothing selected, both band edges collapse onto the axis origin and the band is
        // switched off.
        if (chart) {
            chart->SetEjes(4, chart->EjeXOrigen);
            chart->SetEjes(5, chart->EjeXOrigen);
            chart->SetHabilitado(5, false);
        }
        if (k.spec.bandEnablesInterpolate && k.spec.interpolate)
            k.spec.interpolate->SetEnabled(false);
        return;
    }
    if (chart) {
        const auto& p = k.points;
        // The band reaches halfway to the neighbouring points: for x of 10, 20 and 30 with only 20
        // selected it covers 15 to 25. At the first or last point it runs to the end of the axis,
        // where there is no neighbour to read.
        chart->SetEjes(4, first == 0 ? chart->EjeXOrigen : (p[size_t(first - 1)].x + p[size_t(first)].x) / 2);
        chart->SetEjes(5, last == kCurvePoints - 1 ? chart->EjeXFin : (p[size_t(last)].x + p[size_t(last + 1)].x) / 2);
        chart->SetHabilitado(5, true);
    }
    if (ui::UpDown* sel = k.spec.selector) {
        // A selector already inside the range is left alone, which is what lets a range grow: with
        // the selector at 5, pressing point 7 gives 5 to 7.
        const int pos = sel->Position();
        const int target = pos < first ? first : pos > last ? last : pos;
        // Moving the selector reselects that one point and shades again; what this
        // pass worked out no longer holds.
        if (target != pos && sel->SetPosition(target))
            return;
    }
    if (k.spec.bandEnablesInterpolate && k.spec.interpolate)
        k.spec.interpolate->SetEnabled(first != last);
}

void CurveEditor::showMean(int c)
{
    Curve& k = *curves_[size_t(c)];
    ui::FloatSpinEdit* spin = k.spec.spin;
    if (!spin)
        return;
    int first, last;
    // The box shows the average over the whole range, gaps included: 10, 20 and 60 show as 30.
    if (range(k, first, last)) {
        double sum = 0.0;
        for (int i = first; i <= last; ++i)
            sum += k.points[size_t(i)].y;
        // Enabling comes before the focus request, since a disabled widget does not accept focus.
        // Focus is requested only on the active form.
        spin->SetEnabled(true);
        spin->SetValue(sum / (last - first + 1));
        if (form_.IsActive())
            spin->SetFocus();
    } else {
        spin->ClearValue();
        spin->SetEnabled(false);
    }
}

// ---- edits -----------------------------------------------------------------------

void CurveEditor::step(int c, double delta)
{
    Curve& k = *curves_[size_t(c)];
    int first, last;
    if (!range(k, first, last))
        return;
    // Each point moves from its own value, so the shape of the range is kept except where points
    // meet a limit or round to a count.
    for (int i = first; i <= last; ++i) {
        TPunto& p = k.points[size_t(i)];
        double y = storedValue(k, p.y + delta);
        // An increment finer than a count would leave the stored value where it was at
        // every click: the step then moves it by one count.
        if (y == p.y && clamp(k, p.y + delta) != p.y) {
            // At 1 per count, 10 plus 0.4 is stored as 10 again, so the count goes from 10 to 11.
            // A point held at its limit fails the test above and stays put.
            const int count = k.spec.scale.toCount(p.y) + (delta > 0 ? 1 : -1);
            y = clamp(k, k.spec.scale.toValue(count));
        }
        p.y = y;
    }
    writeBack(c);
    repaint(k);
}

void CurveEditor::setSelection(int c, double v)
{
    Curve& k = *curves_[size_t(c)];
    int first, last;
    if (!range(k, first, last))
        return;
    // The whole range takes one value, already rounded to a count, and the drag base follows it.
    const double w = storedValue(k, v);
    for (int i = first; i <= last; ++i) {
        k.points[size_t(i)].y = w;
        k.base[size_t(i)].y = w;
    }
    if (k.spec.spin)
        k.spec.spin->SetValue(w);
    writeBack(c);
    repaint(k);
}

void CurveEditor::writeBack(int c)
{
    Curve& k = *curves_[size_t(c)];
    // The live lookup reads `values`, so they follow the points here. All sixteen counts are
    // written, not just the edited ones, so a loaded value outside the limits is replaced by its
    // clamped point.
    for (size_t i = 0; i < size_t(kCurvePoints); ++i)
        k.values[i] = k.points[i].y;
    if (k.spec.storage.write)
        k.spec.storage.write(config_, counts(c));
}

CurveCounts CurveEditor::counts(int c) const
{
    const Curve& k = *curves_[size_t(c)];
    CurveCounts out{};
    for (size_t i = 0; i < size_t(kCurvePoints); ++i)
        out[i] = k.spec.scale.toCount(k.points[i].y);
    return out;
}

void CurveEditor::drag(int c)
{
    Curve& k = *curves_[size_t(c)];
    // Leaving the plot clears `hovered`, and no hit test runs while a point is held, so the points
    // then stay where they are until the button is released and pressed again.
    if (k.hovered < 0 || k.hovered >= kCurvePoints)
        return;
    if (guardRefuses())
        return;
    // The offset is measured from the press and added to the base, not to the last position, so
    // clamping loses nothing. With bases 20 and 95 and a limit of 100, moving up 10 gives 30 and
    // 100, and moving back gives 20 and 95.
    const double dy = k.pointer.y - k.press.y;
    int first, last;
    if (!range(k, first, last))
        first = last = k.dragged;
    if (first < 0 || first >= kCurvePoints)
        return;
    for (int i = first; i <= last; ++i)
        k.points[size_t(i)].y = clamp(k, k.base[size_t(i)].y + dy);
    if (k.spec.meanDuringDrag)
        showMean(c);
    writeBack(c);
    repaint(k);
}

int CurveEditor::hitTest(int c, double x, double y) const
{
    const Curve& k = *curves_[size_t(c)];
    const TGGraficoXYBMP* chart = k.spec.chart;
    if (!chart)
        return -1;
    // On an x axis from 0 to 320 a point is caught within 10 units to either side.
    const double tx = (chart->EjeXFin - chart->EjeXOrigen) / 32.0;
    const double yRange = serieOf(k)->EjeYFin - serieOf(k)->EjeYOrigen;
    const bool nearest = k.spec.hitTest == CurveHitTest::NearestX;
    const double ty = yRange * (nearest ? 0.05 : 0.1);
    int best = -1;
    double bestDx = 0.0;
    for (int i = 0; i < kCurvePoints; ++i) {
        const double dx = std::fabs(x - k.points[size_t(i)].x);
        const double dy = std::fabs(y - k.points[size_t(i)].y);
        if (!(dx < tx && dy < ty))
            continue;
        if (!nearest)
            return i;
        // The strict comparison keeps the lower index when two points are equally near.
        if (best < 0 || dx < bestDx) {
            best = i;
            bestDx = dx;
        }
    }
    return best;
}

// ---- handlers --------------------------------------------------------------------

void CurveEditor::mouseMove(int c, int X, int Y)
{
    Curve& k = *curves_[size_t(c)];
    TPunto p;
    if (!k.spec.chart || !k.spec.chart->ObtenerPuntoClick(X, Y, &p)) {
        k.hovered = -1;
        k.pointerInPlot = false;
        return;
    }
    k.pointer = p;
    k.pointerInPlot = true;
    // The hit test runs only while no point is held, so passing over another point during a drag
    // does not switch to it.
    if (k.dragged == -1) {
        k.hovered = hitTest(c, p.x, p.y);
    } else {
        drag(c);
        // This marks the press as a drag: mouseUp() then settles the points, and click() adds no
        // point to the selection.
        k.clickSelects = false;
    }
}

void CurveEditor::mouseDown(int c)
{
    Curve& k = *curves_[size_t(c)];
    // The press carries no position of its own here; it relies on the point and pointer recorded
    // by the last move.
    if (k.dragged != -1 || k.hovered < 0 || k.hovered >= kCurvePoints)
        return;
    k.dragged = k.hovered;
    k.press = k.pointer;
    // The base is taken before shade(), which can move the selector and run selectorChange()
    // within this call.
    k.base = k.points;
    k.clickSelects = true;
    k.selected[size_t(k.dragged)] = true;
    shade(c);
    showMean(c);
}

void CurveEditor::mouseUp(int c)
{
    Curve& k = *curves_[size_t(c)];
    // This has to be worked out before `dragged` is cleared. A press without a move changed no
    // values, so there is nothing to settle.
    const bool moved = k.dragged != -1 && !k.clickSelects;
    const int pressed = k.dragged;
    k.dragged = -1;
    if (!moved)
        return;
    // Once the drag ends the moved points show what was stored, not where the pointer
    // let them go between two counts.
    int first, last;
    if (!range(k, first, last))
        first = last = pressed;
    // Dragging leaves points between counts while the storage receives whole counts. Rounding the
    // points and `values` brings them into line with what drag() wrote, so no further write is
    // made.
    for (int i = first; i <= last; ++i) {
        const double stored = storedValue(k, k.points[size_t(i)].y);
        k.points[size_t(i)].y = stored;
        k.values[size_t(i)] = stored;
    }
    repaint(k);
    showMean(c);
}

void CurveEditor::click(int c)
{
    Curve& k = *curves_[size_t(c)];
    // After a plain press the point is selected; after a drag its selection is left as it was. A
    // click away from every point clears the selection.
    if (k.pointerInPlot && k.hovered >= 0 && k.hovered < kCurvePoints)
        k.selected[size_t(k.hovered)] = k.selected[size_t(k.hovered)] || k.clickSelects;
    else
        deselect(c);
    shade(c);
    showMean(c);
}

void CurveEditor::selectorChange(int c)
{
    Curve& k = *curves_[size_t(c)];
    deselect(c);
    const int p = k.spec.selector ? k.spec.selector->Position() : -1;
    if (p >= 0 && p < kCurvePoints) {
        k.base = k.points;
        k.selected[size_t(p)] = true;
    } else if (!k.spec.refreshPast15) {
        // The selection is already cleared at this stage, but the value box and band keep their
        // earlier look.
        return;
    }
    // The selected point, if there is one, is now the selector's own position, so shade() has no
    // reason to move the selector and the calls do not go round again.
    showMean(c);
    shade(c);
}

void CurveEditor::spinStep(int c, int direction)
{
    Curve& k = *curves_[size_t(c)];
    if (guardRefuses() || !k.spec.spin)
        return;
    double d = k.spec.spin->Increment();
    // An increment of 2 counts at 0.5 per count becomes a step of 1.0 in display units.
    if (k.spec.stepInCounts)
        d = d * k.spec.scale.mul / k.spec.scale.div;
    step(c, direction * d);
    // The box is set to the new mean, which can differ from the increment shown when points hit a
    // limit or round to a count.
    showMean(c);
}

void CurveEditor::spinKey(int c, int& key)
{
    Curve& k = *curves_[size_t(c)];
    ui::UpDown* sel = k.spec.selector;
    if (key == kKeyLeft) {
        // Clearing the key through the reference marks it as handled, so the arrow moves the
        // selector rather than the text cursor.
        key = 0;
        if (sel && sel->Position() >= 0)
            sel->SetPosition(sel->Position() - 1);
    } else if (key == kKeyRight) {
        key = 0;
        if (sel && sel->Position() < k.spec.selectorEnd)
            sel->SetPosition(sel->Position() + 1);
    } else if (key == kKeyEnter || key == kKeyLineFeed) {
        if (!k.spec.spin || guardRefuses())
            return;
        // The typed text must be turned into a value first, otherwise Value() could still return
        // the previous one.
        k.spec.spin->interpretText();
        setSelection(c, k.spec.spin->Value());
    }
}

void CurveEditor::interpolateClick(int c)
{
    Curve& k = *curves_[size_t(c)];
    int first, last;
    if (!range(k, first, last) || first == last || guardRefuses())
        return;
    auto& p = k.points;
    // The starting point is copied because the loop overwrites it with its rounded value.
    const double x0 = p[size_t(first)].x, y0 = p[size_t(first)].y;
    // From (10, 20) to (30, 40) the slope is 1, so a point at x 20 goes to 30. The first and last
    // x must differ.
    const double slope = (p[size_t(last)].y - y0) / (p[size_t(last)].x - x0);
    // The last point is left out and keeps its value exactly.
    for (int j = first; j < last; ++j)
        p[size_t(j)].y = storedValue(k, y0 + slope * (p[size_t(j)].x - x0));
    writeBack(c);
    repaint(k);
    if (k.spec.interpolateRefreshesMean)
        showMean(c);
}

// ---- live ------------------------------------------------------------------------

double CurveEditor::valueAtLive(int c, int16_t raw) const
{
    const Curve& k = *curves_[size_t(c)];
    const double y = lookup(k, raw);
    return k.spec.liveY ? k.spec.liveY(raw, y) : y;
}

double CurveEditor::lookup(const Curve& k, int16_t raw) const
{
    const int32_t pos = axisPosition(raw, k.spec.axis.device.data(), kCurvePoints);
    // Clamping both indices keeps the lookup inside the curve; at the last point both name the
    // same value, so the result is flat.
    const int i = std::clamp<int>(axisPositionIndex(pos), 0, kCurvePoints - 1);
    const int j = std::min(i + 1, kCurvePoints - 1);
    if (k.spec.liveLookup == CurveLiveLookup::Interpolate256) {
        const int f = axisPositionFraction(pos);
        // A negative fraction is answered with the first point, so the height does not run on
        // below the start of the curve.
        if (f < 0)
            return k.points[0].y;
        if (i >= kCurvePoints - 1)
            return k.points[size_t(kCurvePoints - 1)].y;
        return interpolate256(k.points[size_t(i)].y, k.points[size_t(j)].y, f);
    }
    const int factor = k.spec.liveFactor > 0 ? k.spec.liveFactor : 1;
    // This path uses `values`, which after a load may lie outside the limits, where the other uses
    // the clamped points. At factor 10, 12.34 becomes 123, so heights come out in steps of 0.1.
    const int a = int(std::trunc(k.values[size_t(i)] * factor));
    const int b = int(std::trunc(k.values[size_t(j)] * factor));
    return double(interpolateTruncated(pos, a, b)) / factor;
}

void CurveEditor::placeBall(int c, int16_t raw, double x)
{
    Curve& k = *curves_[size_t(c)];
    const double y = valueAtLive(c, raw);
    // The comparison is with the last placed position, so slow drift still adds up: at a threshold
    // of 1.0, a ball at 50.0 ignores 50.6 but moves at 51.2.
    if (std::fabs(x - k.ball.x) > k.spec.ballThresholdX || std::fabs(y - k.ball.y) > k.spec.ballThresholdY) {
        k.ball = {x, y};
        if (k.spec.chart)
            k.spec.chart->BallSetPosition(k.ball);
    }
}

void CurveEditor::showBalls()
{
    // The flag makes repeated calls from a live routine cheap. It covers all curves together, so a
    // curve added while balls are shown gets its own only after hideBalls() and another
    // showBalls().
    if (ballsShown_)
        return;
    for (auto& k : curves_)
        if (k->spec.chart)
            k->spec.chart->SetHabilitado(8, true);
    ballsShown_ = true;
}

void CurveEditor::hideBalls()
{
    if (!ballsShown_)
        return;
    for (auto& k : curves_)
        if (k->spec.chart)
            k->spec.chart->SetHabilitado(8, false);
    ballsShown_ = false;
}

} // namespace forms
