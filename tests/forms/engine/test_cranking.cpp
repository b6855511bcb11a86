// The cranking form: the on/off state from word 60, the fixed cranking advance in the
// advance-corrections record, the two curves and their balls; what it shows for a stored
// value in the light world, the rest against the simulated engine unit.

#include <cmath>
#include <memory>

#include <QMouseEvent>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracioninyeccionenarranque.h"

namespace {

using Cranking = TFConfiguracionEnArranque;

// Opens the form from the menu against the simulated unit, and reaches the advance byte through
// the image and chart values through their pixels.
class CrankingForm : public FormFixture {
protected:
    Cranking* openCranking()
    {
        clickMenu("Arranque2");
        auto* f = dynamic_cast<Cranking*>(formInstance("FConfiguracionEnArranque"));
        if (f) {
            // The wait and the extra run let the form's first reloads pass, so that they don't
            // fall on top of an edit made by the test.
            EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
            run(120);
        }
        return f;
    }
    // Reads the image, not the device, so it shows an edit at once; the device copy needs settle()
    // first.
    int8_t advanceByte()
    {
        advance_corrections_config_t r{};
        main->Config->GetAdvanceCorrections(&r);
        return r.advance_at_cranking;
    }
    void setAdvanceByte(int8_t v)
    {
        // The whole record is read, changed in one field and stored, because a record built from
        // zeros would wipe both correction curves. A failed ASSERT here leaves only this helper;
        // the test goes on.
        advance_corrections_config_t r{};
        main->Config->GetAdvanceCorrections(&r);
        r.advance_at_cranking = v;
        main->Config->SetAdvanceCorrections(&r);
        ASSERT_TRUE(settle());
    }
    // Turns a chart value into a widget pixel, linearly between the margins. Pixels count
    // downwards, so y is subtracted: the axis origin lands on T + H, the lower edge of the plot,
    // and the axis end on T.
    static QPoint pixel(TGGraficoXYBMP* chart, double x, double y)
    {
        const int L = chart->MargenIzquierdoReal, R = chart->MargenDerechoReal;
        const int T = chart->MargenSuperiorReal, B = chart->MargenInferiorReal;
        const double W = chart->Width() - L - R, H = chart->Height() - T - B;
        return QPoint(int(std::lround(L + (x - chart->EjeXOrigen) * W / (chart->EjeXFin - chart->EjeXOrigen))),
                      int(std::lround(T + H - (y - chart->EjeYOrigen) * H / (chart->EjeYFin - chart->EjeYOrigen))));
    }
};

// Checks only what the form shows for a stored word, without opening it from the menu.
class CrankingLogic : public LightFixture {};

TEST_F(CrankingLogic, WordSixtyDecidesOnOrOff)
{
    struct Case {
        int16_t word;
        bool on;
    };
    // The switch point is between 74 and 75. The -1 proves that the word is read as signed, since
    // 65535 would count as on.
    const Case cases[] = {{74, false}, {75, true}, {-1, false}, {400, true}};
    // One form is shown again for each word, so every Show() must replace the state left by the
    // case before, in both directions.
    const auto f = std::make_unique<Cranking>();
    for (const Case& c : cases) {
        storeVcnf(60, c.word);
        f->Show();
        EXPECT_EQ(f->CB_ENABLE->Checked(), c.on) << c.word;
        EXPECT_EQ(f->SP_AIR->Enabled(), c.on) << c.word;
        EXPECT_EQ(f->SS_VCNF_CRANKING_RPM_LIMIT->Enabled(), c.on) << c.word;
        // While off, the curve is emptied rather than just greyed: the series has no points.
        EXPECT_EQ(f->GC_AIRTEMPERATURECORRECTION->Serie00->CantidadPuntos, c.on ? 16 : 0) << c.word;
        EXPECT_EQ(f->GE_VCNF_CRANKING_RPM_LIMIT->Text().isEmpty(), !c.on) << c.word;
        f->SBAceptar->Click();
    }
}

TEST_F(CrankingForm, FixedAdvanceOffOnAndItsByte)
{
    storeVcnf(60, 400);
    // -125 is still off and -124, used below, is the first value that counts as an advance.
    setAdvanceByte(-125);
    Cranking* f = openCranking();
    EXPECT_FALSE(f->CB_advance_at_cranking->Checked());
    EXPECT_FALSE(f->SS_advance_at_cranking->Enabled());
    f->CB_advance_at_cranking->SetChecked(true);
    EXPECT_EQ(advanceByte(), 0);

    // The form is closed before the byte changes and opened again, so the new value comes in
    // through a normal load.
    f->SBAceptar->Click();
    setAdvanceByte(-124);
    f = openCranking();
    EXPECT_TRUE(f->CB_advance_at_cranking->Checked());
    // -124 * 0.2 is -24.8. The text shows it in full, while the slider stops at its own end, -100.
    EXPECT_EQ(f->GE_advance_at_cranking->Text(), "-24.8");
    EXPECT_EQ(f->SS_advance_at_cranking->Value(), -100);

    f->CB_advance_at_cranking->SetChecked(false);
    // 129 is -127 as a signed byte, below the -125 that already means off.
    EXPECT_EQ(uint8_t(advanceByte()), 129);
    f->CB_advance_at_cranking->SetChecked(true);
    EXPECT_EQ(advanceByte(), 0) << "not the earlier advance";
    ASSERT_TRUE(settle());
    // The record starts at row 4 of slot 7, so its byte 32 is row 6, column 0.
    EXPECT_EQ(deviceMapCell(7, 6, 0), 0);
    f->SBAceptar->Click();
}

TEST_F(CrankingForm, DefaultsSwitchTheSettingsOnAndATypedTimeTruncates)
{
    storeVcnf(60, 0);
    // Row 3 holds the injection times and row 4 the first pulse. None of these values equals its
    // default of 20 or 80, so each cell has to be written.
    for (int i = 0; i < 16; ++i) {
        storeMapCell(2, 3, i, uint8_t(3 * i));
        storeMapCell(2, 4, i, uint8_t(200 - i));
    }
    storeMapCell(2, 5, 7, 33); // the next row, not the form's
    Cranking* f = openCranking();
    f->SBResetMapa->Click();
    // The register write flags every edit context: the form reloads on its next tick.
    run(150);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 16; ++i) {
        // One unit is 0.25 ms: 20 is 5.0 ms and 80 is 20.0 ms, as the curves show below.
        EXPECT_EQ(deviceMapCell(2, 3, i), 20) << i;
        EXPECT_EQ(deviceMapCell(2, 4, i), 80) << i;
    }
    EXPECT_EQ(deviceMapCell(2, 5, 7), 33);
    EXPECT_TRUE(f->CB_ENABLE->Checked());
    for (const TPunto& p : f->Curves->points(Cranking::cInjection))
        EXPECT_EQ(p.y, 5.0);
    for (const TPunto& p : f->Curves->points(Cranking::cFirstPulse))
        EXPECT_EQ(p.y, 20.0);

    f->UD_AIRTEMPERATURECORRECTION->SetPosition(6);
    // 12.30 / 0.25 is 49.2, stored as 49 and shown as 12.25.
    f->SE_AIRTEMPERATURECORRECTION->SetValue(12.30);
    int key = 13;
    f->Curves->spinKey(Cranking::cInjection, key);
    ASSERT_TRUE(settle());
    // The 400 comes from the defaults, as the word was 0 before, and the typed time must leave it
    // alone.
    EXPECT_EQ(deviceVcnf(60), 400);
    EXPECT_EQ(deviceMapCell(2, 3, 6), 49);
    EXPECT_EQ(deviceMapCell(2, 4, 0), 80);
    EXPECT_DOUBLE_EQ(f->Curves->points(Cranking::cInjection)[6].y, 12.25);
    f->SBAceptar->Click();
}

TEST_F(CrankingForm, BallsStayOffWhileOffAndAppearAfterSwitchingOn)
{
    storeVcnf(60, 0);
    setLive(0, 11, 45);
    Cranking* f = openCranking();
    // A ball that must not appear can't be waited for, so the form simply gets time in which a
    // wrong one would show.
    run(300);
    EXPECT_FALSE(f->GC_AIRTEMPERATURECORRECTION->BallEnabled);
    EXPECT_FALSE(f->GC_COOLANTTEMPERATURECORRECTION->BallEnabled);
    f->CB_ENABLE->SetChecked(true);
    EXPECT_TRUE(runUntil([f] { return f->GC_AIRTEMPERATURECORRECTION->BallEnabled; }));
    EXPECT_TRUE(f->GC_COOLANTTEMPERATURECORRECTION->BallEnabled);
    // Despite its name, this chart follows live word 11, the coolant temperature set above.
    EXPECT_EQ(f->GC_AIRTEMPERATURECORRECTION->BallPosition.x, 45.0);
    screenshot(*f, "cranking");
    f->SBAceptar->Click();
}

TEST_F(CrankingForm, ADragWritesTheWholeRowToTheDevice)
{
    storeVcnf(60, 400);
    for (int i = 0; i < 16; ++i)
        storeMapCell(2, 3, i, uint8_t(i == 3 ? 230 : 40)); // one cell beyond 50 ms
    Cranking* f = openCranking();
    TGGraficoXYBMP* chart = f->GC_AIRTEMPERATURECORRECTION;
    // pixel() needs the chart's margins and axis range, so the chart is painted once before they
    // are read.
    chart->Repaint();
    const TPunto p = f->Curves->points(Cranking::cInjection)[8];
    // The point starts at 40 * 0.25 = 10 ms and is pulled 10 ms up. Pixel rounding makes the end
    // inexact, so the test only asks for more than 40.
    const QPoint from = pixel(chart, p.x, p.y), to = pixel(chart, p.x, p.y + 10);
    auto send = [chart](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
        // `held` is the button state after the event, as Qt defines it: the press includes the
        // left button, the release doesn't.
        QMouseEvent e(type, QPointF(at), QPointF(chart->mapToGlobal(at)), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    };
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    // The edit is already queued during the drag, before the button is let go.
    EXPECT_TRUE(anyPending());
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(settle());
    EXPECT_GT(deviceMapCell(2, 3, 8), 40);
    EXPECT_EQ(deviceMapCell(2, 3, 3), 200) << "written back limited";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(deviceMapCell(2, 3, i), imageMaps[slotStorageIndex(2)][3 * 16 + i]) << i;
    f->SBAceptar->Click();
}

// A speed from 75 up is on, whichever way the box is loaded.
TEST_F(CrankingLogic, TheSwitchShowsOnForAnySpeedFromSeventyFiveAfterAnyLoad)
{
    storeVcnf(60, 300);
    const auto f = show<Cranking>();
    // Every control is loaded again in the order of the bindings. Loading the switch or the slider
    // must not act like a user's change, which could store another speed over the 300.
    for (const forms::Binding& b : f->Bindings())
        f->LoadBinding(b);
    EXPECT_TRUE(f->CB_ENABLE->Checked());
    EXPECT_TRUE(f->SS_VCNF_CRANKING_RPM_LIMIT->Enabled());
    EXPECT_EQ(f->SS_VCNF_CRANKING_RPM_LIMIT->Value(), 300);
    EXPECT_EQ(config->GetVcnf(60), 300) << "a reload stores nothing";
    f->SBAceptar->Click();
}

} // namespace
