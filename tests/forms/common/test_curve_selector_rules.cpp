// The point selector's last position and what "Interpolar" does to the mean, on the
// curve forms whose rules differ: the cranking and complementary fuel curves stop at
// the last point and leave the mean; the throttle module's curves go past it to select
// nothing, showing it, and show the new mean after "Interpolar".
#include <cmath>

#include <QMouseEvent>
#include <QTest>

#include "tests/common/FormFixture.h"
#include "components/GGraficoXYBMP.h"
#include "forms/common/CurveEditor.h"
#include "forms/diagnosis/Uetcconfiguracion.h"
#include "forms/diagnosis/Uetcconfiguracionreposo.h"
#include "forms/diagnosis/Uetcralenti.h"
#include "forms/engine/Uconfiguracioninyeccioncomplementaria.h"
#include "forms/engine/Uconfiguracioninyeccionenarranque.h"

namespace {

struct Curve {
    TGGraficoXYBMP* chart;
    ui::UpDown* selector;
    ui::FloatSpinEdit* spin;
    ui::Button* interpolate;
    forms::CurveEditor* editor;
};

template <class F>
Curve firstCurve(forms::ConfigForm* form)
{
    auto* f = static_cast<F*>(form);
    TGGraficoXYBMP* chart = nullptr;
    ui::UpDown* selector = nullptr;
    ui::FloatSpinEdit* spin = nullptr;
    ui::Button* button = nullptr;
    if constexpr (requires { f->GC_VBATCORRECTION; }) {
        chart = f->GC_VBATCORRECTION;
        selector = f->UD_VBATCORRECTION;
        spin = f->SE_VBATCORRECTION;
        button = f->BT_VBATCORRECTION;
    } else if constexpr (requires { f->GC_AIRTEMPERATURECORRECTION; }) {
        chart = f->GC_AIRTEMPERATURECORRECTION;
        selector = f->UD_AIRTEMPERATURECORRECTION;
        spin = f->SE_AIRTEMPERATURECORRECTION;
        button = f->BT_AIRTEMPERATURECORRECTION;
    } else {
        chart = f->GC_COOLANTTEMPERATURECORRECTION;
        selector = f->UD_COOLANTTEMPERATURECORRECTION;
        spin = f->SE_COOLANTTEMPERATURECORRECTION;
        button = f->BT_COOLANTTEMPERATURECORRECTION;
    }
    return {chart, selector, spin, button, f->Curves.get()};
}

class CurveSelectorRules : public FormFixture {
protected:
    static QPoint pixel(const TGGraficoXYBMP* chart, double x, double y)
    {
        const int L = chart->MargenIzquierdoReal, R = chart->MargenDerechoReal;
        const int T = chart->MargenSuperiorReal, B = chart->MargenInferiorReal;
        const double W = chart->Width() - L - R, H = chart->Height() - T - B;
        return QPoint(int(std::lround(L + (x - chart->EjeXOrigen) * W / (chart->EjeXFin - chart->EjeXOrigen))),
                      int(std::lround(T + H - (y - chart->EjeYOrigen) * H / (chart->EjeYFin - chart->EjeYOrigen))));
    }
    static void mouse(TGGraficoXYBMP* chart, QEvent::Type type, QPoint p, Qt::MouseButton button,
                      Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(p), QPointF(chart->mapToGlobal(p)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    }
    // A click on point i, as the mouse makes it: over it, press, release.
    static void clickPoint(const Curve& c, int i)
    {
        const TPunto& pt = c.editor->points(0)[size_t(i)];
        const QPoint p = pixel(c.chart, pt.x, pt.y);
        mouse(c.chart, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        mouse(c.chart, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        mouse(c.chart, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    // Point i alone selected by the selector, the value typed and Enter.
    static void setPoint(const Curve& c, int i, double v)
    {
        c.selector->SetPosition(i);
        c.spin->SetValue(v);
        QTest::keyClick(c.spin, Qt::Key_Return);
    }
};

TEST_F(CurveSelectorRules, EachFormFollowsItsOwnRules)
{
    struct Case {
        const char* global;
        Curve (*curve)(forms::ConfigForm*);
        bool stopsAtLastPoint; // else it goes past it to select nothing, and Interpolar shows the mean
        std::function<void()> prepare = nullptr;
    };
    const Case cases[] = {
        {"FConfiguracionEnArranque", &firstCurve<TFConfiguracionEnArranque>, true},
        {"FConfiguracionInyeccionComplementaria", &firstCurve<TFConfiguracionInyeccionComplementaria>, true},
        {"FETCConfiguracion", &firstCurve<TFETCConfiguracion>, false},
        {"FETCConfiguracionReposo", &firstCurve<TFETCConfiguracionReposo>, false,
         [this] {
             // The start curve is in use with a temperature sensor, an RPM source and its flag.
             storeEcnf(2, 3);
             storeEcnf(11, 0x0200);
             storeEcnf(25, 0x0005);
         }},
        {"FETCRalenti", &firstCurve<TFETCRalenti>, false,
         [this] {
             // The rest position against RPM, with an RPM source.
             storeEcnf(11, 0x0200);
             storeEcnf(25, 0x0020);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.global);
        if (k.prepare)
            k.prepare();
        TFMain::ShowFormNamed(k.global);
        auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(k.global));
        ASSERT_TRUE(f && f->isVisible());
        f->Activate();
        const Curve c = k.curve(f);
        c.chart->Repaint(); // lays out the plot rectangle the mouse is mapped on

        // Points 3 and 9 at 2, point 5 above them, and their left neighbours far from
        // them so a click catches the point meant; then points 5, 3 and 9 clicked.
        setPoint(c, 2, 20.0);
        setPoint(c, 8, 20.0);
        setPoint(c, 3, 2.0);
        setPoint(c, 9, 2.0);
        setPoint(c, 5, 6.0);
        clickPoint(c, 3);
        clickPoint(c, 9);
        ASSERT_TRUE(c.editor->selected(0, 3) && c.editor->selected(0, 9));
        const double meanBefore = c.spin->Value();
        ASSERT_GT(meanBefore, 2.0);
        c.interpolate->Click();
        EXPECT_DOUBLE_EQ(c.editor->points(0)[5].y, 2.0);
        EXPECT_DOUBLE_EQ(c.spin->Value(), k.stopsAtLastPoint ? meanBefore : 2.0) << "the mean after Interpolar";

        // Right arrow from point 14, twice.
        c.selector->SetPosition(14);
        QTest::keyClick(c.spin, Qt::Key_Right);
        EXPECT_EQ(c.selector->Position(), 15);
        EXPECT_TRUE(c.editor->selected(0, 15));
        QTest::keyClick(c.spin, Qt::Key_Right);
        if (k.stopsAtLastPoint) {
            EXPECT_EQ(c.selector->Max(), 15) << "the selector's arrows stop at the last point too";
            EXPECT_EQ(c.selector->Position(), 15);
            EXPECT_TRUE(c.editor->selected(0, 15));
            EXPECT_TRUE(c.chart->Resaltado);
            EXPECT_TRUE(c.spin->isEnabled());
            EXPECT_DOUBLE_EQ(c.spin->Value(), c.editor->points(0)[15].y);
        } else {
            EXPECT_EQ(c.selector->Position(), 16);
            for (int i = 0; i < forms::kCurvePoints; ++i)
                EXPECT_FALSE(c.editor->selected(0, i)) << i;
            EXPECT_FALSE(c.chart->Resaltado) << "no band";
            EXPECT_FALSE(c.spin->isEnabled());
            EXPECT_DOUBLE_EQ(c.spin->Value(), 0.0);
        }
        f->SBCancelar->Click();
        ASSERT_TRUE(settle());
    }
}

} // namespace
