/*
 * Checks two kinds of chart series and the block summaries built over their points. TGSerie writes
 * into an array the caller provides, while TGPlotXYData holds points of its own or reads them in
 * place from a container it does not own, until an edit gives it separate values. Handlers count
 * the events, since which event is raised, and how often, is part of what the setters promise. The
 * last test compares the lowest, highest and turning values kept per block with the same figures
 * worked out directly from the points.
 */
#include "components/GPlotXYData.h"
#include "components/GSerie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace {
// The handlers capture this object, so it must stay where it is for as long as a bound series can
// raise events. Leaving out the new-point handler lets a test see what the series does without
// one.
struct Events {
    int change = 0, newPoint = 0;
    void bind(TGSerieBase& s, bool withNewPoint) {
        s.OnChange = [this](TObject*) { ++change; };
        if (withNewPoint) s.OnNewPoint = [this](TObject*) { ++newPoint; };
    }
};
}  // namespace

TEST(TGSerie, SettersRaiseTheirEventsAndRejectWhatTheyMust) {
    TPunto pts[8];
    // Each case starts from two points and states the exact number of both events. A refused value
    // may still raise a change: radius 1 and 20 leave the default 5 yet count as one, while 19 is
    // stored. A mark may sit at the count itself, 2, but not at 3 or -1.
    struct Case {
        const char* what;
        std::function<void(TGSerie&)> act;
        int change, newPoint;
        std::function<bool(const TGSerie&)> check;
    } cases[] = {
        {"add with new-point handler", [](TGSerie& s) { s.AgregarPunto({1, 2}); }, 0, 1,
         [](const TGSerie& s) { return s.CantidadPuntos == 3; }},
        {"SetEjeY(2) does nothing", [](TGSerie& s) { s.SetEjeY(2, 5); }, 0, 0,
         [](const TGSerie& s) { return s.EjeYOrigen == 0 && s.EjeYFin == 10; }},
        {"SetHabilitacion(9) still raises", [](TGSerie& s) { s.SetHabilitacion(9, true); }, 1, 0,
         [](const TGSerie& s) { return !s.Habilitada; }},
        {"radius 1 kept", [](TGSerie& s) { s.SetRadioMarca(1); }, 1, 0, [](const TGSerie& s) { return s.RadioMarca == 5; }},
        {"radius 20 kept", [](TGSerie& s) { s.SetRadioMarca(20); }, 1, 0, [](const TGSerie& s) { return s.RadioMarca == 5; }},
        {"radius 19 stored", [](TGSerie& s) { s.SetRadioMarca(19); }, 1, 0, [](const TGSerie& s) { return s.RadioMarca == 19; }},
        {"mark at -1 ignored", [](TGSerie& s) { s.SetPuntoMarca(0, -1); }, 0, 0,
         [](const TGSerie& s) { return s.PuntoMarcaMaximo == 0; }},
        {"mark past count ignored", [](TGSerie& s) { s.SetPuntoMarca(0, 3); }, 0, 0,
         [](const TGSerie& s) { return s.PuntoMarcaMaximo == 0; }},
        {"mark at count stored", [](TGSerie& s) { s.SetPuntoMarca(0, 2); }, 0, 1,
         [](const TGSerie& s) { return s.PuntoMarcaMaximo == 2; }},
        {"equal opacity does nothing", [](TGSerie& s) { s.SetOpacidad(1.0); }, 0, 0,
         [](const TGSerie& s) { return s.CantidadPuntosDibujados == 2; }},
        {"new opacity resets the drawing", [](TGSerie& s) { s.SetOpacidad(0.5); }, 1, 0,
         [](const TGSerie& s) { return s.CantidadPuntosDibujados == 0 && s.Opacidad == 0.5; }},
        {"clearing hides both marks", [](TGSerie& s) { s.LimpiarSerie(); }, 1, 0,
         [](const TGSerie& s) { return s.CantidadPuntos == 0 && !s.MuestraMarcaMaximo && !s.MuestraMarcaMinimo; }},
    };
    for (const Case& c : cases) {
        TGSerie s;
        s.SetPuntos(pts);
        s.AgregarPunto({0, 0});
        s.AgregarPunto({1, 1});
        // Set by hand so that a case which resets the marks or the drawn count leaves a visible
        // difference.
        s.MuestraMarcaMaximo = s.MuestraMarcaMinimo = true;
        s.CantidadPuntosDibujados = 2;
        Events e;
        // Bound after the set-up, so the two points added above are not counted.
        e.bind(s, true);
        c.act(s);
        EXPECT_EQ(e.change, c.change) << c.what;
        EXPECT_EQ(e.newPoint, c.newPoint) << c.what;
        EXPECT_TRUE(c.check(s)) << c.what;
    }
    TGSerie only;
    only.SetPuntos(pts);
    Events e;
    e.bind(only, false);
    only.AgregarPunto({1, 1});
    EXPECT_EQ(e.change, 1);  // without a new-point handler the change event stands in
}

TEST(TGSerie, NeverWritesOrReadsPastTheCallersArray) {
    TPunto block[6];
    // The series gets just the middle four of six entries. The -99 in the first and last would be
    // lost if it wrote outside its share.
    for (TPunto& p : block) p = {-99, -99};
    TGSerie s;
    s.SetPuntos(block + 1, 4);
    Events e;
    e.bind(s, true);
    // Seven points are offered and four fit. The other three are dropped without an event.
    for (int i = 0; i < 7; ++i) s.AgregarPunto({double(i), double(i)});
    EXPECT_EQ(s.CantidadPuntos, 4);
    EXPECT_EQ(e.newPoint, 4);
    EXPECT_EQ(block[0].x, -99);
    EXPECT_EQ(block[5].x, -99);
    EXPECT_EQ(s.LeerPunto(3).x, 3);
    // Reading outside the stored points gives a zero point rather than whatever lies in memory
    // there.
    EXPECT_EQ(s.LeerPunto(4).x, 0);
    EXPECT_EQ(s.LeerPunto(-1).x, 0);
    TGSerie none;
    none.AgregarPunto({1, 1});  // no array at all
    EXPECT_EQ(none.CantidadPuntos, 0);
}

TEST(TGSerie, AssignSharesThePointsAndKeepsItsOwnListenersAndLooks) {
    TPunto pts[4];
    TGSerie src;
    src.SetPuntos(pts);
    src.AgregarPunto({1, 2});
    src.AgregarPunto({3, 4});
    src.SetRadioMarca(9);
    src.SetOpacidad(0.3);
    src.SetHabilitacion(3, true);
    int srcEvents = 0, dstEvents = 0;
    src.OnChange = [&](TObject*) { ++srcEvents; };
    TGSerie dst;
    dst.OnChange = [&](TObject*) { ++dstEvents; };
    // The points and the enabled state are taken over, but radius and opacity keep the target's
    // own 5 and 1.0.
    dst.Assign(&src);
    EXPECT_EQ(dst.CantidadPuntos, 2);
    EXPECT_EQ(dst.LeerPunto(1).y, 4);
    EXPECT_TRUE(dst.Habilitada);
    EXPECT_EQ(dst.RadioMarca, 5);
    EXPECT_EQ(dst.Opacidad, 1.0);
    // Cleared so that the counts below come from the title change alone.
    srcEvents = dstEvents = 0;
    dst.SetTitulo("x");
    EXPECT_EQ(dstEvents, 1);
    EXPECT_EQ(srcEvents, 0);
}

TEST(TGPlotXYData, InterpolatesBetweenTheFirstAndLastSelectedPoint) {
    TGPlotXYData s;
    for (double y : {0, 1, 10, 3, 4, 5, 30, 7}) s.AgregarPunto({0, y});
    s.Select(2);
    s.Select(6);
    int changes = 0;
    s.OnChange = [&](TObject*) { ++changes; };
    // The ends hold 10 and 30, four places apart, so each step adds 5: the 3, 4 and 5 between them
    // become 15, 20 and 25 although they were not selected. The whole operation raises one change.
    s.SelectedInterpolate();
    const double want[] = {0, 1, 10, 15, 20, 25, 30, 7};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(s.LeerPunto(i).y, want[i]) << i;
    EXPECT_EQ(changes, 1);
    // The ends alone already give this mean: (10 + 30) / 2 = 20.
    EXPECT_DOUBLE_EQ(s.SelectedMean().y, 20);

    TGPlotXYData empty;
    // With no points the mean comes out as zero instead of a division by a count of zero.
    empty.SelectAll();
    EXPECT_EQ(empty.SelectedMean().x, 0);
    EXPECT_FALSE(empty.IsSelected(0));
    empty.Select(3);  // ignored, no point
    s.UnSelectAll();
    s.Select(4);
    s.SelectedInterpolate();  // a single point: nothing
    // Still 1: changing the selection raises nothing, and neither does interpolating over a single
    // point.
    EXPECT_EQ(changes, 1);
}

TEST(TGPlotXYData, MarksEventsAndAssign) {
    TGPlotXYData s;
    Events e;
    e.bind(s, true);
    s.AgregarPunto({0, 1});
    s.AgregarPunto({1, 2});
    EXPECT_EQ(e.newPoint, 2);
    EXPECT_EQ(e.change, 0);
    // This class refuses a mark equal to the count, whereas TGSerie stores one.
    s.SetPuntoMarca(0, 2);  // equal to the count: refused
    s.SetPuntoMarca(0, -1);
    EXPECT_EQ(e.newPoint, 2);
    s.SetPuntoMarca(1, 1);
    EXPECT_EQ(s.PuntoMarcaMinimo, 1);
    s.SetEjeY(2, 1);
    EXPECT_EQ(e.change, 0);

    TGPlotXYData bits;
    bits.SetBitsMode(true);
    bits.AgregarPunto({5, 6});
    TGPlotXYData dst;
    Events de;
    de.bind(dst, true);
    // Copies the points but not the bits mode. The target raises one change for the whole copy and
    // no new-point event for the point it receives.
    dst.Assign(&bits);
    EXPECT_FALSE(dst.BitsMode);
    EXPECT_EQ(dst.CantidadPuntos, 1);
    EXPECT_EQ(dst.LeerPunto(0).y, 6);
    EXPECT_EQ(de.change, 1);  // its own clearing only
    dst.AgregarPunto({6, 7});
    EXPECT_EQ(de.newPoint, 1);  // still reports to its own listener
    // The copy has points of its own, so adding one to it leaves the source at one.
    EXPECT_EQ(bits.CantidadPuntos, 1);
}

namespace {
// Records of a container the series do not own: a time and three channels, as a
// datalog sample holds them, with padding between them as in the real one.
struct Sample {
    // The alignment of double leaves a gap after this short field, so offsets into a record must
    // come from offsetof, not from adding up field sizes.
    int16_t type;
    double channel[3];
    double seconds;
    char rest[40];
};

// Each index in shown becomes one point, in the order given. The indexes must be valid for
// samples, as they are used here without a check.
std::shared_ptr<TGPlotXYRecords> recordsOf(std::vector<Sample>& samples, const std::vector<int>& shown) {
    // The series gets a function to ask for the data, not a fixed pointer and count, so it can
    // follow a container that moves or shrinks. The vector is captured by reference and must
    // outlive the series that shows it.
    auto r = std::make_shared<TGPlotXYRecords>(
        [&samples](size_t* count) {
            *count = samples.size();
            return reinterpret_cast<const char*>(samples.data());
        },
        sizeof(Sample));
    // The time is passed by value here, while the channel values are read from the record later.
    for (int i : shown) r->Add(i, samples[size_t(i)].seconds);
    return r;
}

// The byte distance from the start of a record to its second channel, which is where the series
// finds its y values.
constexpr size_t kChannel1 = offsetof(Sample, channel) + sizeof(double);
}  // namespace

TEST(TGPlotXYData, ShowsRecordsWhereTheyAreScaledAndNeverPastTheirEnd) {
    std::vector<Sample> samples(10);
    // Record i holds 100 + i in the channel shown and has the time 0.5 * i, so a value read back
    // tells which record it came from.
    for (int i = 0; i < 10; ++i) samples[size_t(i)] = {0, {double(i), 100.0 + i, -1}, 0.5 * i, {}};
    TGPlotXYData s;
    Events e;
    e.bind(s, true);
    s.Select(0);
    // Records 2, 3, 5 and 9 become points 0 to 3. Point 2 is therefore record 5, with x = 2.5 and
    // y = 105 * 0.1.
    s.ShowRecords(recordsOf(samples, {2, 3, 5, 9}), kChannel1, 0.1);
    EXPECT_EQ(e.change, 1);
    ASSERT_EQ(s.CantidadPuntos, 4);
    EXPECT_FALSE(s.IsSelected(0)) << "the selection was of other points";
    // The last two rows ask for points the series does not have and expect zeros.
    struct Read {
        int i;
        double x, y;
    } reads[] = {{0, 1.0, 102 * 0.1}, {2, 2.5, 105 * 0.1}, {3, 4.5, 109 * 0.1}, {-1, 0, 0}, {4, 0, 0}};
    for (const Read& r : reads) {
        EXPECT_EQ(s.LeerPunto(r.i).x, r.x) << r.i;
        EXPECT_EQ(s.LeerPunto(r.i).y, r.y) << r.i;
    }
    // The series reads the container, not a copy of it.
    samples[5].channel[1] = 7;
    // Point 2 is record 5, changed in the container a moment ago with no call to the series.
    EXPECT_EQ(s.LeerPunto(2).y, 7 * 0.1);
    // A container that shrank under the series is not read past its end.
    samples.resize(6);
    // Records 0 to 5 remain, so point 3, which was record 9, reads as NaN, while point 1, record
    // 3, is still there. NaN marks a point whose record is gone; an index outside the series gives
    // zero.
    EXPECT_TRUE(std::isnan(s.LeerPunto(3).y));
    EXPECT_EQ(s.LeerPunto(1).y, 103 * 0.1);
    // The bulk view offers no points at all rather than a run that would include the missing
    // record.
    EXPECT_EQ(s.BulkPoints().count, 0);
    samples.clear();
    // Asks the vector to release its memory as well, so the series has to rely on the new count of
    // zero and not on an address it saw earlier.
    samples.shrink_to_fit();
    EXPECT_TRUE(std::isnan(s.LeerPunto(0).y));
}

TEST(TGPlotXYData, EditsOfShownRecordsChangeTheSeriesAndNotTheContainer) {
    std::vector<Sample> samples(6);
    for (int i = 0; i < 6; ++i) samples[size_t(i)] = {0, {0, 10.0 * i, 0}, 1.0 * i, {}};
    const std::vector<int> all = {0, 1, 2, 3, 4, 5};
    // Holds an edit and the y values the series must show afterwards. Each edit runs on a new
    // series over the same six records, whose y values are 0, 10, 20, 30, 40 and 50.
    struct Case {
        const char* what;
        std::function<void(TGPlotXYData&)> edit;
        std::vector<double> y;  // the series afterwards
    } cases[] = {
        {"a point added", [](TGPlotXYData& s) { s.AgregarPunto({9, 99}); }, {0, 10, 20, 30, 40, 50, 99}},
        {"an offset on the selection",
         [](TGPlotXYData& s) {
             // The offset moves the two chosen points, 10 to 15 and 40 to 45, and not those
             // between them. Interpolation, by contrast, works on the whole stretch.
             s.Select(1);
             s.Select(4);
             s.SelectedAdjustOffset(5);
         },
         {0, 15, 20, 30, 45, 50}},
        {"an interpolation", [](TGPlotXYData& s) {
             // From 10 to 40 over three steps is 10 per point, so the values already lie on the
             // line and must come out as they were.
             s.Select(1);
             s.Select(4);
             s.SelectedInterpolate();
         },
         {0, 10, 20, 30, 40, 50}},
        {"a selection without points", [](TGPlotXYData& s) { s.Select(8); s.SelectedAdjustOffset(5); },
         {0, 10, 20, 30, 40, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGPlotXYData s;
        s.ShowRecords(recordsOf(samples, all), kChannel1, 1.0);
        c.edit(s);
        ASSERT_EQ(s.CantidadPuntos, int(c.y.size()));
        for (size_t i = 0; i < c.y.size(); ++i) EXPECT_EQ(s.LeerPunto(int(i)).y, c.y[i]) << i;
        // The records must keep their values after each edit, or the next case would start from
        // altered data.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(samples[size_t(i)].channel[1], 10.0 * i) << i;
        // The times have to survive the edit too: point 5 keeps the time of record 5.
        EXPECT_EQ(s.LeerPunto(5).x, 5.0);
    }
    // A copy shows the same points.
    TGPlotXYData shown, copy;
    shown.ShowRecords(recordsOf(samples, {1, 3}), kChannel1, 2.0);
    shown.Select(1);
    copy.Assign(&shown);
    EXPECT_EQ(copy.CantidadPuntos, 2);
    // Record 3 holds 30 and the scale is 2. The copy has to take over the scale and the selection
    // along with the records.
    EXPECT_EQ(copy.LeerPunto(1).y, 60);
    EXPECT_TRUE(copy.IsSelected(1));
}

TEST(TGPlotXYData, FirstPointAfterATime) {
    std::vector<Sample> samples(8);
    // The repeated times matter: the first point after 1 is index 3, past both ones, and the first
    // after 3 is index 7.
    const double times[] = {0.5, 1, 1, 2, 3, 3, 3, 7};
    for (int i = 0; i < 8; ++i) samples[size_t(i)] = {0, {0, 0, 0}, times[i], {}};
    // The same ascending times are shown once from records and once from the series' own points.
    // The third series has times out of order, where halving the range would miss the first match:
    // after 1.0 comes index 0, with time 3.
    TGPlotXYData ascending, owned, back;
    ascending.ShowRecords(recordsOf(samples, {0, 1, 2, 3, 4, 5, 6, 7}), kChannel1, 1.0);
    for (double t : times) owned.AgregarPunto({t, 0});
    for (double t : {3.0, 1.0, 5.0, 0.5, 2.0}) back.AgregarPunto({t, 0});
    // The plain search that defines the right answer: the first point in series order with a
    // strictly greater x, or -1 if there is none.
    auto linear = [](const TGPlotXYData& s, double x) {
        for (int i = 0; i < s.CantidadPuntos; ++i)
            if (s.LeerPunto(i).x > x) return i;
        return -1;
    };
    for (double x : {-1.0, 0.0, 0.5, 0.99, 1.0, 1.5, 2.0, 2.9, 3.0, 6.99, 7.0, 100.0})
        for (const TGPlotXYData* s : {&ascending, &owned, &back}) EXPECT_EQ(s->FirstPointAfter(x), linear(*s, x)) << x;
    TGPlotXYData empty;
    EXPECT_EQ(empty.FirstPointAfter(0), -1);
}

TEST(BlockExtents, RangesAndTurnsMatchTheirBlocksAsBuiltGrownAndBroughtUpTogether) {
    // A wave with a NaN now and then; the extents of every range of whole blocks, at
    // every level, against the points themselves, built at once and grown point by point.
    std::vector<TPunto> pts;
    for (int i = 0; i < 3000; ++i)
        pts.push_back({double(i), i % 997 == 500 ? std::nan("") : std::sin(i * 0.37) * (i % 13) + (i % 101 == 0 ? 50 : 0)});
    // Describes the first count points without copying them. x and y each have a start address and
    // a stride, here one whole TPunto, so pts must not be resized while a view is in use.
    auto viewOf = [&](int count) {
        SeriesPoints p;
        p.x = reinterpret_cast<const char*>(&pts[0].x);
        p.y = reinterpret_cast<const char*>(&pts[0].y);
        p.xStride = p.yStride = sizeof(TPunto);
        p.count = count;
        return p;
    };
    BlockExtents whole, grown, byBlocks;
    whole.Update(viewOf(3000), true);
    // The turns asked for on the way, so what was found for a block before its points
    // were all there cannot stand.
    for (int n = 1; n <= 3000; n += 1 + n / 7) {
        grown.Update(viewOf(n), false);
        grown.TurnsOf((n - 1) / BlockExtents::BlockSize(0));
    }
    grown.Update(viewOf(3000), false);
    // Grown a whole block at a time: a block's last point turns or not by the next one.
    for (int n = BlockExtents::BlockSize(0); n <= 3000; n += BlockExtents::BlockSize(0)) {
        byBlocks.Update(viewOf(n), false);
        byBlocks.TurnsOf(n / BlockExtents::BlockSize(0) - 1);
    }
    byBlocks.Update(viewOf(3000), false);
    // Brought up together, one from nothing and one from part of the way.
    BlockExtents together, partner;
    partner.Update(viewOf(1000), false);
    partner.TurnsOf(999 / BlockExtents::BlockSize(0));
    BlockExtents::Member members[] = {{&together, viewOf(3000)}, {&partner, viewOf(3000)}};
    BlockExtents::UpdateTogether(members, 2);
    // Three levels or more are needed for the loops below to reach the coarser blocks built on top
    // of the first ones.
    ASSERT_GE(whole.Levels(), 3);
    const BlockExtents* const built[] = {&whole, &grown, &byBlocks, &together, &partner};
    for (const BlockExtents* e : built)
        for (int level = 0; level < e->Levels(); ++level) {
            const int size = BlockExtents::BlockSize(level);
            for (int a = 0; a < 3000; a += 97)
                for (int b = a + 1; b <= 3000; b += 331) {
                    // Range answers for whole blocks, so the expected span is widened to block
                    // borders and cut off at 3000. With a size of 64, a = 97 and b = 98 would give
                    // 64 to 128.
                    const int from = a / size * size, to = std::min(3000, ((b - 1) / size + 1) * size);
                    double lo = INFINITY, hi = -INFINITY;
                    bool nan = false;
                    for (int k = from; k < to; ++k) {
                        const double y = pts[size_t(k)].y;
                        nan = nan || std::isnan(y);
                        lo = std::min(lo, y);
                        hi = std::max(hi, y);
                    }
                    BlockExtents::Extent got{};
                    // Range reports failure when a NaN lies in the widened span, even if it is
                    // outside a to b. The extents are then not compared.
                    ASSERT_EQ(e->Range(level, a, b, got), !nan) << level << " " << a << " " << b;
                    if (nan) continue;
                    EXPECT_EQ(got.lo, lo);
                    EXPECT_EQ(got.hi, hi);
                    // The points named hold the values, within the blocks.
                    EXPECT_TRUE(got.lowest >= from && got.lowest < to && pts[size_t(got.lowest)].y == lo);
                    EXPECT_TRUE(got.highest >= from && got.highest < to && pts[size_t(got.highest)].y == hi);
                }
        }
    // Where the line turns back in each first-level block, against the points: never
    // flatter or nearer than the points have it, by no more than the float it is kept in.
    const int size0 = BlockExtents::BlockSize(0);
    // The equality test comes first for blocks without a turn: both sides are infinite there, and
    // their difference would be NaN.
    auto near = [](double got, double want) { return got == want || std::fabs(got - want) <= 1e-6 * std::fabs(want); };
    for (const BlockExtents* e : built)
        for (int block = 0; block * size0 < 3000; ++block) {
            double slope = INFINITY, lowSide = INFINITY, highSide = -INFINITY, step = 0;
            // A turn needs a neighbour on each side, so the first and last of the 3000 points are
            // left out. At a block's border the neighbour belongs to the next block, which is why
            // growing the data can change a block already found.
            for (int k = std::max(1, block * size0); k < std::min(2999, (block + 1) * size0); ++k) {
                const double before = pts[size_t(k - 1)].y, y = pts[size_t(k)].y, after = pts[size_t(k + 1)].y;
                // Steps of opposite sign have a negative product: 1, 3, 2 gives 2 * -1 = -2, a
                // turn. A flat step gives zero and a NaN makes the comparison false, so both are
                // skipped.
                if (!((y - before) * (after - y) < 0)) continue;
                slope = std::min({slope, std::fabs(y - before), std::fabs(after - y)});  // x steps by 1
                // At a valley the lower neighbour counts, at a peak the higher one. The two sides
                // are kept apart because their limits lie in opposite directions.
                if (y < before)
                    lowSide = std::min({lowSide, before, after});
                else
                    highSide = std::max({highSide, before, after});
                // The points are one apart in x, so this is the spacing at a turn. It stays 0 in a
                // block without one.
                step = 1;
            }
            const BlockExtents::Turns& t = e->TurnsOf(block);
            EXPECT_TRUE(t.slope <= slope && near(t.slope, slope)) << block;
            EXPECT_TRUE(t.lowSide <= lowSide && near(t.lowSide, lowSide)) << block;
            EXPECT_TRUE(t.highSide >= highSide && near(t.highSide, highSide)) << block;
            EXPECT_EQ(t.step, step) << block;
        }
}
