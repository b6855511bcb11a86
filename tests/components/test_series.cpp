#include "components/GPlotXYData.h"
#include "components/GSerie.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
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
        s.MuestraMarcaMaximo = s.MuestraMarcaMinimo = true;
        s.CantidadPuntosDibujados = 2;
        Events e;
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
    for (TPunto& p : block) p = {-99, -99};
    TGSerie s;
    s.SetPuntos(block + 1, 4);
    Events e;
    e.bind(s, true);
    for (int i = 0; i < 7; ++i) s.AgregarPunto({double(i), double(i)});
    EXPECT_EQ(s.CantidadPuntos, 4);
    EXPECT_EQ(e.newPoint, 4);
    EXPECT_EQ(block[0].x, -99);
    EXPECT_EQ(block[5].x, -99);
    EXPECT_EQ(s.LeerPunto(3).x, 3);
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
    dst.Assign(&src);
    EXPECT_EQ(dst.CantidadPuntos, 2);
    EXPECT_EQ(dst.LeerPunto(1).y, 4);
    EXPECT_TRUE(dst.Habilitada);
    EXPECT_EQ(dst.RadioMarca, 5);
    EXPECT_EQ(dst.Opacidad, 1.0);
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
    s.SelectedInterpolate();
    const double want[] = {0, 1, 10, 15, 20, 25, 30, 7};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(s.LeerPunto(i).y, want[i]) << i;
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(s.SelectedMean().y, 20);

    TGPlotXYData empty;
    empty.SelectAll();
    EXPECT_EQ(empty.SelectedMean().x, 0);
    EXPECT_FALSE(empty.IsSelected(0));
    empty.Select(3);  // ignored, no point
    s.UnSelectAll();
    s.Select(4);
    s.SelectedInterpolate();  // a single point: nothing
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
    dst.Assign(&bits);
    EXPECT_FALSE(dst.BitsMode);
    EXPECT_EQ(dst.CantidadPuntos, 1);
    EXPECT_EQ(dst.LeerPunto(0).y, 6);
    EXPECT_EQ(de.change, 1);  // its own clearing only
    dst.AgregarPunto({6, 7});
    EXPECT_EQ(de.newPoint, 1);  // still reports to its own listener
    EXPECT_EQ(bits.CantidadPuntos, 1);
}
