#pragma once
// The sixteen-point curve editor that every curve form shares.  A form owns one
// CurveEditor and declares each of its curves with add(): the four controls (chart,
// point selector, spin edit, "Interpolar" button), the axis, where the 16 values are
// stored, the scale and limits, and the few behaviours in which the forms differ
// (CurveSpec).  add() also binds the controls' events, so a form writes no handler of
// its own for them; it calls resetEditing(), load() and shadeAll() from its frame
// roles and placeBall()/showBalls()/hideBalls() from its live routine.
//
// In a form (the editor needs the form's Configuration, so it is made once that exists):
//   curves = std::make_unique<CurveEditor>(*this);
//   CurveSpec s;  s.chart = GC_VBAT;  s.selector = UD_VBAT;  s.spin = SE_VBAT;  s.interpolate = BT_VBAT;
//   s.axis = ...;  s.storage = CurveStorage::mapRow(2, 2, true);  s.lo = -25;  s.hi = 25;  ...
//   curves->add(s);
//   activation: curves->resetEditing(); LoadControls(); curves->shadeAll();
//   LoadControls: curves->loadAll();  live tick: placeBall() per curve, then showBalls();
//   off line: hideBalls().
//
// Every change is written at once into the image through the form's Configuration.
// A stored count is the value through toStoredCount (truncation toward zero after
// snapping rounding error); once an edit is set (Enter, an arrow, "Interpolar", the end
// of a drag) its points show what was stored, not the value typed between two counts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "components/GGraficoXYBMP.h"
#include "components/GSerie.h"
#include "config/Configuration.h"

namespace ui {
class Form;
class UpDown;
class FloatSpinEdit;
class Button;
} // namespace ui

namespace forms {

class ConfigForm;

constexpr int kCurvePoints = 16;
using CurveCounts = std::array<int, kCurvePoints>;

// Where the 16 values live, as stored counts (sign already applied on read; the
// writer keeps the low 8 bits of a count where it stores bytes).
struct CurveStorage {
    std::function<void(const Configuration&, CurveCounts&)> read;
    std::function<void(Configuration&, const CurveCounts&)> write;

    // One row of an engine map slot, column = point index.
    static CurveStorage mapRow(int slot, int row, bool isSigned);
    // One row of the throttle module's map, through the station's own setter.
    static CurveStorage etcMapRow(int row, bool isSigned);
    // 16 bytes of a checksummed record from `offset`: read whole, 16 bytes replaced,
    // written whole (the setter recomputes the checksum, the other bytes stay).
    template <class Rec>
    static CurveStorage record(void (Configuration::*get)(Rec*) const, void (Configuration::*set)(const Rec*),
                               size_t offset, bool isSigned);
    // Anything else: a whole-slot writer of the form, a curve split over two rows.
    static CurveStorage custom(std::function<void(const Configuration&, CurveCounts&)> read,
                               std::function<void(Configuration&, const CurveCounts&)> write)
    {
        return {std::move(read), std::move(write)};
    }
};

// A count shows as count x mul / div and a value stores as value x div / mul; a
// scale "per count" s is {s, 1}.
struct CurveScale {
    double mul = 1.0;
    double div = 1.0;
    static CurveScale perCount(double s) { return {s, 1.0}; }
    double toValue(int count) const { return count * mul / div; }
    int toCount(double value) const;
};

enum class CurveHitTest {
    FirstMatch, // lowest index within 1/32 of the x range and 1/10 of the y range
    NearestX,   // nearest in x within 1/32 of the x range and 1/20 of the y range
};

enum class CurveLiveLookup {
    Truncating,    // neighbours of the stored values, each x factor truncated, interpolated to an integer, / factor
    Interpolate256 // the drawn points, interpolated in floating point; clamped to the end points outside the axis
};

struct CurveAxis {
    std::array<double, kCurvePoints> x{};        // display units, the points' x
    std::array<int16_t, kCurvePoints> device{};  // the live word's units, for the ball's height
};

struct CurveSpec {
    TGGraficoXYBMP* chart = nullptr; // its Serie00 draws the curve, unless `series` is set
    // Another series of the chart, for a chart that carries more than one curve.
    TGSerie* series = nullptr;
    ui::UpDown* selector = nullptr;
    ui::FloatSpinEdit* spin = nullptr;
    ui::Button* interpolate = nullptr;

    CurveAxis axis;
    // When set, runs at every load inside the chart lock, after the series was
    // emptied: it may replace the axis and set the chart's ranges and titles.
    // Returning false leaves the series empty (the curve is not in use).
    std::function<bool(CurveAxis&)> reloadAxis;

    CurveStorage storage;
    // The stored counts "Valores por Defecto" writes through `storage` (writeDefaults).
    CurveCounts defaults{};
    CurveScale scale;
    double lo = 0.0, hi = 100.0; // clamp of every point value

    // The spin edit's range and increment, applied by add() (and setLimits()).
    double spinMin = 0.0, spinMax = 100.0, spinIncrement = 1.0;

    CurveHitTest hitTest = CurveHitTest::FirstMatch;
    // Right in the spin edit moves the selector up to this position: 16 (past the
    // last point, selecting nothing) or 15 (the selector's own range then ends at the
    // last point too, so neither its arrows nor the keys leave the curve).  Each form
    // states the rules its curves follow: these three settings differ between forms.
    int selectorEnd = 16;
    // A selector position past 15 also refreshes the mean and the band.
    bool refreshPast15 = false;
    // The arrows step by the spin edit's increment in stored counts (x mul / div).
    bool stepInCounts = false;
    // The mean follows a drag (else the click that ends it shows it).
    bool meanDuringDrag = true;
    // The band enables "Interpolar" only for a range of two or more points.
    bool bandEnablesInterpolate = true;
    // "Interpolar" refreshes the mean afterwards.
    bool interpolateRefreshesMean = false;

    CurveLiveLookup liveLookup = CurveLiveLookup::Truncating;
    int liveFactor = 1; // 1, 10 or 1000
    // Replaces the ball's height: (raw live value, height from the lookup) -> height.
    std::function<double(int16_t raw, double y)> liveY;
    double ballThresholdX = 0.1, ballThresholdY = 1.0;
};

class CurveEditor {
public:
    // `editAllowed` is the form's edit guard, asked before every edit of a curve.
    CurveEditor(ui::Form& form, Configuration& config, std::function<bool()> editAllowed);
    // On a frame form: its edit context and its one edit guard.
    explicit CurveEditor(ConfigForm& form);
    CurveEditor(const CurveEditor&) = delete;
    CurveEditor& operator=(const CurveEditor&) = delete;

    // Declares a curve, hands its points to the chart's Serie00, applies the spin
    // range and binds the nine control events.  Returns the curve's index.
    int add(const CurveSpec& spec);
    int count() const { return int(curves_.size()); }

    // Activation: pointers reset, points handed to the series again, selections cleared.
    void resetEditing();
    // Load of one curve or all (read, clamp into the points, rebuild the series, mean).
    // The selection is kept and the band is not redrawn.
    void load(int c);
    void loadAll();
    // The band, selector and "Interpolar" of every curve from its selection.
    void shadeAll();
    // The curve's declared defaults into its storage, as they are: like the image's
    // setters it asks no guard (the frame's "Valores por Defecto" does where the form
    // says so) and leaves the reload to the caller.
    void writeDefaults(int c);
    // Limits and spin range chosen at run time (before the next load).
    void setLimits(int c, double lo, double hi, double spinMin, double spinMax, double spinIncrement);
    // A scale chosen at run time (units that follow the configuration or a preference).
    void setScale(int c, CurveScale scale);
    // Ball thresholds chosen at run time (an axis whose unit changes with the configuration).
    void setBallThresholds(int c, double x, double y);

    // Live ball of one curve; then showBalls() once per pass; hideBalls() off line.
    void placeBall(int c, int16_t raw, double x);
    void showBalls();
    void hideBalls();
    bool ballsShown() const { return ballsShown_; }

    // Curve values in display units as last read or written (the live lookup's).
    const std::array<double, kCurvePoints>& values(int c) const { return curves_[size_t(c)]->values; }
    // The drawn (clamped) points as stored counts: what a write-back stores, and what
    // a whole-slot writer takes for the curves it writes beside the edited one.
    CurveCounts counts(int c) const;
    const std::array<TPunto, kCurvePoints>& points(int c) const { return curves_[size_t(c)]->points; }
    bool selected(int c, int i) const { return curves_[size_t(c)]->selected[size_t(i)]; }
    int hovered(int c) const { return curves_[size_t(c)]->hovered; }
    int dragged(int c) const { return curves_[size_t(c)]->dragged; }
    // The ball's height at a raw live value (the curve's lookup, then its liveY rule).
    double valueAtLive(int c, int16_t raw) const;

    // The handlers bound by add(); public for forms that forward an event themselves.
    void mouseMove(int c, int X, int Y);
    void mouseDown(int c);
    void mouseUp(int c);
    void click(int c);
    void selectorChange(int c);
    void spinStep(int c, int direction);
    void spinKey(int c, int& key);
    void interpolateClick(int c);

    // The operations on the selected range.
    void deselect(int c);
    // Point i alone selected, its drag base taken from the points (what the selector does).
    void selectOnly(int c, int i);
    void shade(int c);
    void showMean(int c);
    void step(int c, double delta);
    void setSelection(int c, double v);
    void writeBack(int c);
    int hitTest(int c, double x, double y) const;

private:
    struct Curve {
        CurveSpec spec;
        std::array<double, kCurvePoints> values{};
        std::array<TPunto, kCurvePoints> points{};
        std::array<TPunto, kCurvePoints> base{};
        std::array<bool, kCurvePoints> selected{};
        TPunto pointer, press, ball;
        bool pointerInPlot = false;
        int hovered = -1;
        int dragged = -1;
        bool clickSelects = false;

    };

    bool range(const Curve& k, int& first, int& last) const;
    double clamp(const Curve& k, double v) const;
    // What the storage holds for `v` once written, in display units: what a point and
    // the value box show after an edit, as the next load would show it.
    double storedValue(const Curve& k, double v) const;
    // The form's edit guard: drag, arrows, Enter and "Interpolar" ask it first.
    bool guardRefuses() const;
    static TGSerie* serieOf(const Curve& k);
    void drag(int c);
    double lookup(const Curve& k, int16_t raw) const;
    void rebuild(Curve& k);
    void repaint(Curve& k);

    ui::Form& form_;
    Configuration& config_;
    std::function<bool()> editAllowed_;
    // Stable addresses: the series and the bound events point into each curve.
    std::vector<std::unique_ptr<Curve>> curves_;
    bool ballsShown_ = false;
};

template <class Rec>
CurveStorage CurveStorage::record(void (Configuration::*get)(Rec*) const, void (Configuration::*set)(const Rec*),
                                  size_t offset, bool isSigned)
{
    static_assert(std::is_trivially_copyable_v<Rec>);
    CurveStorage s;
    s.read = [get, offset, isSigned](const Configuration& cfg, CurveCounts& out) {
        Rec rec{};
        (cfg.*get)(&rec);
        unsigned char bytes[sizeof(Rec)];
        std::memcpy(bytes, &rec, sizeof(Rec));
        for (int i = 0; i < kCurvePoints && offset + size_t(i) < sizeof(Rec); ++i) {
            const uint8_t b = bytes[offset + size_t(i)];
            out[size_t(i)] = isSigned ? int(int8_t(b)) : int(b);
        }
    };
    s.write = [get, set, offset](Configuration& cfg, const CurveCounts& in) {
        Rec rec{};
        (cfg.*get)(&rec);
        unsigned char bytes[sizeof(Rec)];
        std::memcpy(bytes, &rec, sizeof(Rec));
        for (int i = 0; i < kCurvePoints && offset + size_t(i) < sizeof(Rec); ++i)
            bytes[offset + size_t(i)] = uint8_t(in[size_t(i)] & 0xFF);
        std::memcpy(&rec, bytes, sizeof(Rec));
        (cfg.*set)(&rec);
    };
    return s;
}

} // namespace forms
