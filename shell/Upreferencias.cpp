/*
 * Shows three display choices as radio groups and keeps them in step with an options object. Each
 * activation of the form loads the stored values into the groups, and each click writes its
 * group's value straight back, so the OK button has nothing to save and only closes. Without an
 * options object the form still opens, but loads and stores nothing.
 */
#include "shell/Upreferencias.h"

#include "forms/common/Opcionesavanzadas.h"
#include "shell/Umain.h"

TFPreferencias* FPreferencias = nullptr;

TFPreferencias::TFPreferencias(TOpcionesAvanzadas* options, QWidget* parent)
    : ui::Form("FPreferencias", parent), options_(options)
{
    SetCaption("Preferencias");
    SetClientSize(420, 330);
    Position = ui::FormPosition::ScreenCenter;
    RG_UsaAFR = new ui::RadioGroup(this, "Selección del modo en que se muestra la lectura de sonda",
                                   {"λ Lambda (0.6 a 1.4)", "AFR - Relación Aire - Combustible ( 8 a 25 )"});
    RG_UsaAFR->SetBounds(10, 10, 400, 80);
    RG_UsaLOG = new ui::RadioGroup(this, "Modo en que se muestran las escalas del TPS en las curvas",
                                   {"Lineal", "Logarítmico"});
    RG_UsaLOG->SetBounds(10, 96, 400, 80);
    RG_EGT_OR_WGATE = new ui::RadioGroup(this, "A izquierda del MAP, mostrar:",
                                         {"Temperatura de Escape", "Presión en el Escape", "Presión en la Wastegate"});
    RG_EGT_OR_WGATE->SetBounds(10, 182, 400, 100);
    // The click handlers are assigned further down, so these first selections cannot reach the
    // options.
    RG_UsaAFR->SetItemIndex(0);
    RG_UsaLOG->SetItemIndex(0);
    RG_EGT_OR_WGATE->SetItemIndex(0);
    SBAceptar = new ui::Button(this, "OK", ui::mrOk);
    SBAceptar->SetBounds(170, 292, 80, 28);

    OnActivate = [this](QObject* s) { FormActivate(s); };
    RG_UsaAFR->OnClick = [this](QObject* s) { RG_UsaAFRClick(s); };
    RG_UsaLOG->OnClick = [this](QObject* s) { RG_UsaLOGClick(s); };
    RG_EGT_OR_WGATE->OnClick = [this](QObject* s) { RG_EGT_OR_WGATEClick(s); };
    SBAceptar->OnClick = [this](QObject* s) { SBAceptarClick(s); };
}

// Looked up on every use rather than once, so the form may be built before the main window. The
// result can be null, and callers test for it.
TOpcionesAvanzadas* TFPreferencias::options() const
{
    if (options_)
        return options_;
    return FMain ? FMain->Options : nullptr;
}

void TFPreferencias::FormActivate(QObject*)
{
    TOpcionesAvanzadas* o = options();
    if (!o)
        return;
    RG_UsaAFR->SetItemIndex(o->GetUsaAFR() ? 1 : 0);
    RG_UsaLOG->SetItemIndex(o->GetUsaLOG() ? 1 : 0);
    RG_EGT_OR_WGATE->SetItemIndex(o->GetByteEgtEgpWgp());
}

void TFPreferencias::RG_UsaAFRClick(QObject*)
{
    if (TOpcionesAvanzadas* o = options())
        o->SetUsaAFR(RG_UsaAFR->ItemIndex() != 0);
}

void TFPreferencias::RG_UsaLOGClick(QObject*)
{
    if (TOpcionesAvanzadas* o = options())
        o->SetUsaLOG(RG_UsaLOG->ItemIndex() != 0);
}

void TFPreferencias::RG_EGT_OR_WGATEClick(QObject*)
{
    // The order of the captions is the stored code: 0 exhaust temperature, 1 exhaust pressure, 2
    // wastegate pressure.
    if (TOpcionesAvanzadas* o = options())
        o->SetByteEgtEgpWgp(uint8_t(RG_EGT_OR_WGATE->ItemIndex()));
}

void TFPreferencias::SBAceptarClick(QObject*) { Close(); }
