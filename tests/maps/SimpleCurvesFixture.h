#pragma once
// What the simple-mode curve editor tests share: opening an editor from its menu item
// in simple mode, storing rows as a download leaves them, typing at a point and
// pointing at a chart with real mouse events.

#include <array>
#include <cmath>

#include <QMouseEvent>

#include "components/GGraficoXYBMP.h"
#include "components/GSerie.h"
#include "forms/common/Opcionesavanzadas.h"
#include "maps/Umapeo.h"
#include "maps/Umapeocurva.h"
#include "maps/Umapeocurvavedual.h"
#include "tests/common/FormFixture.h"

class SimpleCurvesFixture : public FormFixture {
protected:
    void TearDown() override
    {
        main->Options->SetUsaAFR(false);
        main->Options->SetUsaLOG(false);
        FormFixture::TearDown();
    }

    // The 2-bit editing-mode field of VCNF 3 at `shift` (9 advance, 11 AFR, 13 fuel).
    void storeMode(int shift, int mode)
    {
        const auto w = uint16_t(main->Config->GetVcnf(3));
        storeVcnf(3, int16_t((w & ~(3u << shift)) | (unsigned(mode) << shift)));
    }
    int modeField(int shift) const { return (uint16_t(deviceVcnf(3)) >> shift) & 3; }

    void storeRow(int slot, int row, const std::array<int, 16>& v)
    {
        for (int i = 0; i < 16; ++i)
            storeMapCell(slot, row, i, uint8_t(v[size_t(i)] & 0xFF));
    }
    static std::array<int, 16> filled(int v)
    {
        std::array<int, 16> a{};
        a.fill(v);
        return a;
    }
    // The load type of slots 0 (advance) and 3 (fuel) in VCNF 26, of slot 6 in VCNF 35.
    void storeLoadTypes(int type)
    {
        storeVcnf(26, int16_t(type | (type << 12)));
        storeVcnf(35, int16_t(type << 8));
    }
    void storeFuelMode(int mode)
    {
        injection_advance_config_t r{};
        main->Config->GetInjectionAdvance(&r);
        r.injectionMode = uint8_t(mode);
        main->Config->SetInjectionAdvance(&r);
        ASSERT_TRUE(settle());
    }

    // The main-window menu item of the map whose mode field is at `shift`.
    void clickMapMenu(int shift)
    {
        if (shift != 13) {
            clickMenu(shift == 9 ? "MIAdvanceMap" : "MIAFR1");
            return;
        }
        // The fuel menu shows the dual-rail item in simple mode, the rail 1 table else.
        mainTicks(2);
        const bool simple = ((uint16_t(main->Config->GetVcnf(3)) >> 13) & 3) == 3;
        clickMenu(simple ? "TablaCombustibleRampas1y2" : "TablaCombustibleRampa1");
    }

    // The AFR table's menu item is usable with injectors and closed-loop control.
    void enableAfrMenu()
    {
        if ((main->Config->GetVcnf(9) & 0xFF) == 0)
            storeVcnf(9, 0x0004);
        if (main->Config->GetVcnf(58) == 0)
            storeVcnf(58, 1);
        main->EnableEcuMenus();
        EXPECT_TRUE(main->Named("MIAFR1")->Enabled());
    }

    TFMapeoCurva* openAdvance()
    {
        storeMode(9, 3);
        clickMenu("MIAdvanceMap");
        return ready(FMapeoCurva);
    }
    TFMapeoCurva* openAfr(bool afr)
    {
        main->Options->SetUsaAFR(afr);
        storeMode(11, 3);
        enableAfrMenu();
        clickMenu("MIAFR1");
        return ready(FMapeoCurvaAFR);
    }
    TFMapeoCurvaVEDual* openDual()
    {
        storeMode(13, 3);
        clickMapMenu(13);
        return ready(FMapeoCurvaVEDual);
    }
    // Past the first on-line tick's reload, so it does not reload over an edit.
    template <typename F>
    F* ready(F* f)
    {
        EXPECT_NE(f, nullptr);
        if (!f)
            return f;
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
        run(120);
        return f;
    }

    // Selects point `i` with the selector and types `v` + Enter, through the bound handlers.
    static void typeAt(ui::UpDown* selector, ui::FloatSpinEdit* spin, int i, double v)
    {
        selector->SetPosition(i);
        spin->SetValue(v);
        int key = 13;
        spin->OnKeyDown(spin, key, {});
    }
    static void key(ui::FloatSpinEdit* spin, int code)
    {
        int k = code;
        spin->OnKeyDown(spin, k, {});
    }

    // ---- the pointer on a chart
    static QPoint px(TGGraficoXYBMP* chart, double x, double y)
    {
        const int L = chart->MargenIzquierdoReal, R = chart->MargenDerechoReal;
        const int T = chart->MargenSuperiorReal, B = chart->MargenInferiorReal;
        const double W = chart->Width() - L - R, H = chart->Height() - T - B;
        return QPoint(int(std::lround(L + (x - chart->EjeXOrigen) * W / (chart->EjeXFin - chart->EjeXOrigen))),
                      int(std::lround(T + H - (y - chart->EjeYOrigen) * H / (chart->EjeYFin - chart->EjeYOrigen))));
    }
    // Mouse events straight to the chart: the window system would make a double click
    // of two quick presses at one place.
    void send(TGGraficoXYBMP* chart, QEvent::Type type, QPoint p, Qt::MouseButton button)
    {
        QMouseEvent e(type, QPointF(p), QPointF(chart->mapToGlobal(p)), button, held_, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    }
    void move(TGGraficoXYBMP* chart, QPoint p) { send(chart, QEvent::MouseMove, p, Qt::NoButton); }
    void press(TGGraficoXYBMP* chart, QPoint p)
    {
        move(chart, p);
        held_ = Qt::LeftButton;
        send(chart, QEvent::MouseButtonPress, p, Qt::LeftButton);
    }
    void release(TGGraficoXYBMP* chart, QPoint p)
    {
        held_ = Qt::NoButton;
        send(chart, QEvent::MouseButtonRelease, p, Qt::LeftButton);
    }
    void clickAt(TGGraficoXYBMP* chart, QPoint p)
    {
        press(chart, p);
        release(chart, p);
    }
    // Point i of curve c: where it is drawn.
    static QPoint at(TGGraficoXYBMP* chart, forms::CurveEditor& curves, int c, int i)
    {
        const TPunto& p = curves.points(c)[size_t(i)];
        return px(chart, p.x, p.y);
    }
    static void lay(TGGraficoXYBMP* chart) { chart->Repaint(); }

    bool ballAt(TGGraficoXYBMP* chart, double x, double y)
    {
        return runUntil([&] {
            return chart->BallEnabled && std::fabs(chart->BallPosition.x - x) < 1e-9 &&
                   std::fabs(chart->BallPosition.y - y) < 1e-9;
        });
    }
    // The live words through the link, and a few of the form's ticks after them.
    void setLiveAndWait(std::initializer_list<std::pair<int, int>> words)
    {
        for (auto [w, v] : words)
            setLive(0, w, uint16_t(int16_t(v)));
        TQxComm* comm = main->Comm;
        EXPECT_TRUE(runUntil([&] {
            for (auto [w, v] : words)
                if (int16_t(comm->GetSystemVar(w)) != v)
                    return false;
            return true;
        }));
        run(160);
    }

    Qt::MouseButtons held_ = Qt::NoButton;
};
