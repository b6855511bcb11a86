// The complementary fuel form: the axis the load type leaves free, truncation of the
// stored percent, the live ball on either axis. What it shows and stores runs in the
// light world; what reaches the devices, against the simulated ones.

#include <cmath>

#include <QMouseEvent>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GGraficoXYBMP.h"
#include "components/GSerie.h"
#include "forms/engine/Uconfiguracioninyeccioncomplementaria.h"

namespace {

using Complementary = TFConfiguracionInyeccionComplementaria;

// The helpers are written once over either fixture, so the same form can be tested with or without
// the simulated devices. The base depends on World, so inherited names are reached through this->
// or a using declaration.
template <class World>
class ComplementaryFormWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    Complementary* openForm()
    {
        return this->template openFromMenu<Complementary>("CompensacionComplementaria1", "FConfiguracionInyeccionComplementaria", 120);
    }
    // The load type lives in bits 12-15; the rest of the word is kept.
    void storeLoadType(int type)
    {
        // Types 8 and 9 set bit 15, so the word is negative once stored as int16_t: low bits 0x123
        // with type 9 give 0x9123.
        const int word = uint16_t(image().GetVcnf(26));
        this->storeVcnf(26, int16_t((word & 0x0FFF) | (type << 12)));
    }
    void storeRamp()
    {
        // Cell i holds 2 * i, so a value read back names its point: 14 can only come from point 7.
        for (int i = 0; i < 16; ++i)
            this->storeMapCell(2, 5, i, uint8_t(2 * i));
    }
    // Maps chart values linearly to widget pixels. The row is measured up from the bottom of the
    // plot because pixel rows grow downwards. On an axis from 0 to 100, x = 50 lands midway
    // between the side margins. Rounding to whole pixels means a drag ends near the wanted value,
    // not exactly on it.
    static QPoint pixel(TGGraficoXYBMP* chart, double x, double y)
    {
        const int L = chart->MargenIzquierdoReal, R = chart->MargenDerechoReal;
        const int T = chart->MargenSuperiorReal, B = chart->MargenInferiorReal;
        const double W = chart->Width() - L - R, H = chart->Height() - T - B;
        return QPoint(int(std::lround(L + (x - chart->EjeXOrigen) * W / (chart->EjeXFin - chart->EjeXOrigen))),
                      int(std::lround(T + H - (y - chart->EjeYOrigen) * H / (chart->EjeYFin - chart->EjeYOrigen))));
    }
};

using ComplementaryForm = ComplementaryFormWorld<FormFixture>;
using ComplementaryLogic = ComplementaryFormWorld<LightFixture>;

TEST_F(ComplementaryLogic, LoadTypePicksTheAxis)
{
    struct Case {
        int loadType;
        bool tps;
    };
    const Case cases[] = {{0, false}, {1, true}, {7, false}, {8, false}, {9, true}};
    for (const Case& c : cases) {
        storeLoadType(c.loadType);
        Complementary* f = openForm();
        ASSERT_NE(f, nullptr);
        TGGraficoXYBMP* chart = f->GC_COOLANTTEMPERATURECORRECTION;
        const auto& pts = f->Curves->points(0);
        if (c.tps) {
            EXPECT_EQ(f->CurveAxis, Complementary::Axis::Tps) << c.loadType;
            EXPECT_EQ(chart->EjeXOrigen, 0.0);
            EXPECT_EQ(chart->EjeXFin, 100.0);
            EXPECT_EQ(chart->EjeXTitulo, "TPS [%]");
            EXPECT_EQ(chart->Serie00->Titulo, "Compensación complementaria en función del TPS");
            EXPECT_EQ(chart->Serie00->Pen.Color(), clPurple);
            EXPECT_EQ(pts[1].x, 2.0) << "2.5 % is drawn at a whole percent";
            EXPECT_EQ(pts[14].x, 87.0);
        } else {
            EXPECT_EQ(f->CurveAxis, Complementary::Axis::Map) << c.loadType;
            EXPECT_EQ(chart->EjeXOrigen, -1.0);
            EXPECT_EQ(chart->EjeXFin, 0.0);
            EXPECT_EQ(chart->EjeXTitulo, "MAP [BAR]");
            EXPECT_EQ(chart->Serie00->Pen.Color(), clRed);
            EXPECT_NEAR(pts[0].x, -0.90, 1e-9);
            EXPECT_NEAR(pts[15].x, 0.0, 1e-9);
        }
        EXPECT_EQ(chart->Serie00->CantidadPuntos, 16);
        f->SBAceptar->Click();
    }
}

TEST_F(ComplementaryForm, TypedAndDraggedPercentsTruncateTowardZero)
{
    storeLoadType(1);
    Complementary* f = openForm();
    struct Case {
        int point;
        double typed;
        int8_t stored;
    };
    // The values tell truncation from its neighbours: flooring would turn -12.7 into -13, and
    // rounding would turn 49.99 into 50. The -60 row checks the lower limit of -50.
    const Case cases[] = {{3, -12.7, -12}, {4, 12.7, 12}, {5, -60, -50}, {6, 49.99, 49}};
    for (const Case& c : cases) {
        // An edit takes three steps: the up-down selects the point, the spin edit holds the typed
        // value, and Enter (13) passed to spinKey commits it.
        f->UD_COOLANTTEMPERATURECORRECTION->SetPosition(c.point);
        f->SE_COOLANTTEMPERATURECORRECTION->SetValue(c.typed);
        int key = 13;
        f->Curves->spinKey(0, key);
    }
    ASSERT_TRUE(settle());
    for (const Case& c : cases)
        EXPECT_EQ(int8_t(deviceMapCell(2, 5, c.point)), c.stored) << c.typed;
    EXPECT_DOUBLE_EQ(f->Curves->points(0)[3].y, -12) << "the chart shows what was stored";

    // A drag lands between pixels: the stored count is the shown value truncated.
    TGGraficoXYBMP* chart = f->GC_COOLANTTEMPERATURECORRECTION;
    chart->Repaint();
    const TPunto p = f->Curves->points(0)[10];
    const QPoint from = pixel(chart, p.x, p.y), to = pixel(chart, p.x, p.y - 12.7);
    auto send = [chart](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(chart->mapToGlobal(at)), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    };
    // The events follow Qt's own rules: a move carries no button of its own, the press already
    // counts the left button as held, and the release no longer does.
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(settle());
    const double shown = f->Curves->points(0)[10].y;
    // Without this guard a drag that moved nothing would pass, since 0 truncates to the stored 0.
    ASSERT_LT(shown, -5.0);
    EXPECT_EQ(int8_t(deviceMapCell(2, 5, 10)), int(std::trunc(shown))) << shown;
    f->SBAceptar->Click();
}

TEST_F(ComplementaryForm, BallFollowsTheLiveWordOfTheAxis)
{
    storeRamp();
    struct Case {
        int loadType;
        int liveWord;
        uint16_t raw;
        double x, y;
    };
    // TPS words count tenths of a percent, so 25 is 2.5. MAP words give (raw - 1000) / 1000, so
    // 580 is -0.42, which is point 8 when points stand 0.06 apart from -0.90. Raw 40 is -0.96, one
    // step before the first point, and the first segment's slope of 2 per step gives 0 - 2 = -2.
    const Case cases[] = {
        {1, 14, 25, 2.5, 2.0},     // drawn at 2.5 % while the point stands at 2
        {0, 9, 1200, 0.2, 30.0},   // past the axis: the last point's value
        {0, 9, 40, -0.96, -2.0},   // below the first breakpoint: the first segment extended
        {8, 9, 580, -0.42, 16.0},
    };
    for (const Case& c : cases) {
        storeLoadType(c.loadType);
        // Both live words return to a baseline that puts the ball at x = 0. No case expects 0, so
        // the wait below cannot be satisfied by the baseline.
        setLive(0, 9, 1000);
        setLive(0, 14, 0);
        setLive(0, c.liveWord, c.raw);
        Complementary* f = openForm();
        TGGraficoXYBMP* chart = f->GC_COOLANTTEMPERATURECORRECTION;
        ASSERT_TRUE(runUntil([&] { return std::fabs(chart->BallPosition.x - c.x) < 1e-9; })) << c.raw;
        EXPECT_TRUE(chart->BallEnabled);
        EXPECT_DOUBLE_EQ(chart->BallPosition.y, c.y) << c.raw;
        if (c.liveWord == 14) {
            EXPECT_EQ(f->Curves->points(0)[1].x, 2.0);
        }
        f->SBAceptar->Click();
    }
    setLive(0, 9, 1000);
    setLive(0, 14, 0);
}

TEST_F(ComplementaryForm, LoadTypeWrittenElsewhereRedrawsOnTheOtherAxisKeepingTheBytes)
{
    storeRamp();
    storeLoadType(1);
    Complementary* f = openForm();
    ASSERT_EQ(f->CurveAxis, Complementary::Axis::Tps);
    // A second Configuration object writes the word, so the open form has to notice a change that
    // did not come through its own controls.
    Configuration other;
    const int word = uint16_t(other.GetVcnf(26));
    other.SetVcnf(26, int16_t((word & 0x0FFF) | (8 << 12)));
    EXPECT_TRUE(runUntil([f] { return f->CurveAxis == Complementary::Axis::Map; }));
    EXPECT_EQ(f->GC_COOLANTTEMPERATURECORRECTION->EjeXFin, 0.0);
    // Point 7 still has 2 * 7: changing the axis moves the points sideways and leaves their
    // percents alone.
    EXPECT_EQ(f->Curves->points(0)[7].y, 14.0);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(deviceMapCell(2, 5, i), 2 * i) << i;
    screenshot(*f, "complementaria");

    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(deviceMapCell(2, 5, i), 0) << i;
    for (const TPunto& p : f->Curves->points(0))
        EXPECT_EQ(p.y, 0.0);
    f->SBAceptar->Click();
}

} // namespace
