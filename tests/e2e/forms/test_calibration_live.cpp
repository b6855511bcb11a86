// The simulated engine runs the calibration the program sends it: an edit a tuner makes
// shows in the live values within a second.  The demonstration's engine, its pedal held
// where each edit can be seen.

#include <QTest>

#include <cmath>
#include <vector>

#include "DemoFixture.h"
#include "forms/engine/Uconfiguracionencendido.h"
#include "livewords/LiveWords.h"
#include "protocol/MapLayout.h"

namespace {

class CalibrationLive;

struct FollowCase {
    const char* name;
    double pedal;  // %
    void (*edit)(CalibrationLive&);
    bool (*followed)(CalibrationLive&);
    void (*undo)(CalibrationLive&) = nullptr;  // what the fixture does not put back
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

class CalibrationLive : public DemoFixture, public ::testing::WithParamInterface<FollowCase> {
public:
    using DemoFixture::runUntil;

    void TearDown() override
    {
        sim->setPedalSweep(true);
        DemoFixture::TearDown();
    }

    struct Cell {
        int slot, row, col;
    };

    double live(livewords::Id id) const { return main->Comm->liveValue(id, firmware()); }
    int firmware() const { return sim->systemVar2(kStationEngine, kVar2Firmware); }
    double advance() const { return live(livewords::Id::Advance); }
    double injection() const { return live(livewords::Id::InjectionTime1); }
    double lambda() const { return live(livewords::Id::Lambda1); }
    double dwell() const { return live(livewords::Id::Dwell); }
    double intakePwm() const { return live(livewords::Id::CamDutyIntake1); }
    double intakeCam() const { return live(livewords::Id::CamAngleIntake1); }

    // The breakpoints on either side of `v` and one more each way.
    static std::vector<int> around(const maplayout::Breakpoints& p, double v)
    {
        int i = 0;
        while (i < 14 && v >= p[size_t(i) + 1])
            ++i;
        std::vector<int> near;
        for (int k = i - 1; k <= i + 2; ++k)
            if (k >= 0 && k < 16)
                near.push_back(k);
        return near;
    }
    std::vector<int> rpmPoints() const
    {
        return around(maplayout::rpmBreakpoints(imageVcnf[23]), live(livewords::Id::Rpm));
    }
    // The cells of a map around the engine's operating point (the demonstration's maps
    // run on the manifold pressure).
    std::vector<Cell> operatingCells(int slot) const
    {
        std::vector<Cell> cells;
        for (int r : around(maplayout::loadBreakpoints(imageVcnf[26] & 0xF), live(livewords::Id::ManifoldPressure)))
            for (int c : rpmPoints())
                cells.push_back({slot, r, c});
        return cells;
    }
    std::vector<Cell> curvePoints(int slot, int row, const std::vector<int>& points) const
    {
        std::vector<Cell> cells;
        for (int c : points)
            cells.push_back({slot, row, c});
        return cells;
    }
    // Each cell to `value(old)`, as an editor writes it into the image.
    template <class F>
    void set(const std::vector<Cell>& cells, F value)
    {
        edited.clear();
        for (const Cell& c : cells) {
            const uint8_t v = uint8_t(value(main->Config->GetMapCell(c.slot, c.row, c.col)));
            main->Config->SetMapCell(c.slot, c.row, c.col, v);
            edited.push_back({c, v});
        }
    }
    bool deviceHoldsTheEdit() const
    {
        for (const auto& [c, v] : edited)
            if (deviceMapCell(c.slot, c.row, c.col) != v)
                return false;
        return true;
    }

    TFConfiguracionEncendido* timingForm()
    {
        return world->showForm<TFConfiguracionEncendido>("FConfiguracionEncendido");
    }

    std::vector<std::pair<Cell, uint8_t>> edited;
    double before = 0;
};

const FollowCase kCases[] = {
    {"AdvanceMapCellAtTheOperatingPoint", 0,
     [](CalibrationLive& t) { t.set(t.operatingCells(0), [](int) { return 60; }); },  // 12 degrees
     [](CalibrationLive& t) { return std::abs(t.advance() - 12) < 0.3; }},
    {"FixedAdvance", 30,
     [](CalibrationLive& t) {
         TFConfiguracionEncendido* f = t.timingForm();
         ASSERT_NE(f, nullptr);
         // "Fijar Avance" at 14 degrees: the slider moved while the unit is on line, from its
         // end (it keeps where an earlier run left it).
         f->SS_FIXED_ADVANCE->setFocus();
         QTest::keyClick(f->SS_FIXED_ADVANCE, Qt::Key_Home);
         for (int step = 0; step < 17; ++step)
             QTest::keyClick(f->SS_FIXED_ADVANCE, Qt::Key_Right);
         EXPECT_EQ(f->SS_FIXED_ADVANCE->Value(), 14);
         EXPECT_EQ(f->BT_ANULAR_AVANCE->Caption(), "Restablecer Avance");
     },
     [](CalibrationLive& t) { return std::abs(t.advance() - 14) < 0.3; },
     [](CalibrationLive& t) {
         TFConfiguracionEncendido* f = t.timingForm();
         QTest::mouseClick(f->BT_ANULAR_AVANCE, Qt::LeftButton);
         EXPECT_EQ(f->BT_ANULAR_AVANCE->Caption(), "Fijar Avance");
         EXPECT_TRUE(t.runUntil([&] { return t.advance() > 16; }, 1000)) << "the map's advance again";
         f->Close();
     }},
    {"FuelMapCellAtTheOperatingPoint", 0,
     [](CalibrationLive& t) {
         t.before = t.injection();
         t.set(t.operatingCells(3), [](int v) { return v * 13 / 10; });
     },
     [](CalibrationLive& t) { return t.injection() > t.before * 1.2; }},
    {"ClosedLoopTargetAtTheOperatingPoint", 30,
     [](CalibrationLive& t) { t.set(t.operatingCells(6), [](int) { return 120; }); },  // lambda 0.8
     [](CalibrationLive& t) { return std::abs(t.lambda() - 0.8) < 0.02; }},
    {"DwellBatteryCurvePoint", 0,
     [](CalibrationLive& t) {
         // The points about the battery's 13.8 V at 1.0 ms: 2.5 ms of base dwell then.
         t.set(t.curvePoints(2, 6, {11, 12, 13, 14}), [](int) { return 10; });
     },
     [](CalibrationLive& t) { return std::abs(t.dwell() - 3.5) < 0.05; }},
    {"VvtTargetAtTheOperatingPoint", 0,
     [](CalibrationLive& t) {
         // 30 degrees of the intake cams at this speed: 56 % of PWM holds them there.
         t.set(t.curvePoints(2, 15, t.rpmPoints()), [](int) { return 60; });
     },
     [](CalibrationLive& t) { return std::abs(t.intakePwm() - 56) < 1 && std::abs(t.intakeCam() - 30) < 0.5; }},
};

TEST_P(CalibrationLive, TheLiveValueFollowsTheEditWithinASecond)
{
    const FollowCase& c = GetParam();
    sim->setPedal(c.pedal);
    run(4000);
    c.edit(*this);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(runUntil([this] { return deviceHoldsTheEdit(); })) << "the edit did not reach the unit";
    EXPECT_TRUE(runUntil([&] { return c.followed(*this); }, 1000));
    if (c.undo)
        c.undo(*this);
}

INSTANTIATE_TEST_SUITE_P(Edits, CalibrationLive, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FollowCase>& i) { return std::string(i.param.name); });

} // namespace
