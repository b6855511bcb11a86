/*
 * Edits a 16 x 16 table of stored counts in a grid, with one form class standing in for seven maps
 * chosen by the global name given at construction. The constructor builds the controls, hands the
 * grid to a `GridEditor`, then binds the map with `configureInstance()` and fills the grid with
 * `reloadEditor()`; that order matters because binding writes into the editor's settings. Buttons
 * change the configuration image or the cells and reload what is shown. A timer polls the link,
 * adopts a freshly downloaded image once per connection, and moves a cursor that records a lambda
 * index in each cell it visits while the engine turns.
 */
#include "maps/Umapeo.h"

#include <algorithm>

#include "config/Image.h"
#include "config/NamedFields.h"
#include "config/Register.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/common/Opcionesavanzadas.h"
#include "maps/LambdaColours.h"
#include "ui/Keys.h"
#include "ui/Skin.h"
#include "ui/Translation.h"

namespace {

// The 50 ms timer runs `Timer1Timer()` about twenty times a second, which is why the live tracking
// repaints a cell only when its record changes.
forms::FrameSettings mapEditorFrame()
{
    return {.station = forms::FrameStation::Ecu,
            .timerMs = 50,
            .liveGate = forms::LiveGate::Downloaded,
            .closing = forms::ClosingStyle::ModalResult,
            .keyPreview = false,
            .snapshotOnOpen = true};
}

// A name outside the seven gives `Unbound`; `configureInstance()` then skips the binding and the
// members keep the values they already had.
TFMapeo::Instance instanceOf(const QString& global)
{
    using I = TFMapeo::Instance;
    if (global == "FMapeo")
        return I::Advance;
    if (global == "FMapeoAFR")
        return I::Afr;
    if (global == "FMapeoVE")
        return I::Fuel1;
    if (global == "FMapeoVE2")
        return I::Fuel2;
    if (global == "FMapeoAVE")
        return I::Extra1;
    if (global == "FMapeoAVE2")
        return I::Extra2;
    if (global == "FMapeoAFRLearning")
        return I::Learning;
    return I::Unbound;
}

// One binding of an instance: what its grid edits and how it shows it.
struct Binding {
    const char* caption;
    int slot;
    // Shown value = stored count x `mul` / `div`; with 1 and 5, a count of 125 shows as 25.0.
    double mul, div;
    // Limits in stored counts, not in shown units; `configureInstance()` scales them for the spin
    // edit.
    double minStored, maxStored;
    int decimals;
    const char* steps[4]; // captions of +1, +5, -1 and -5 counts
};

// 0..250 counts at 1/5 span 0..50.0, and one count is the 0.2 of the captions.
constexpr Binding kAdvance{"Tabla de Avance 1", 0, 1, 5, 0, 250, 1, {"+ 0.2", "+ 1", "- 0.2", "- 1"}};
// 85..220 counts at 1/10 span 8.5..22.0; this binding and the lambda one share slot 6, so
// switching between them changes the display and the limits, not the stored bytes.
constexpr Binding kAfr{"Relación Aire/Combustible", 6, 1, 10, 85, 220, 1, {"+ 0.1", "+ 0.5", "- 0.1", "- 0.5"}};
// A count is 1/150 of lambda: the captions say the step a click makes.
constexpr Binding kLambda{"Tabla Lambda 1", 6, 1.0 / 15, 10, 105, 180, 2,
                          {"+ 0.007", "+ 0.033", "- 0.007", "- 0.033"}};
constexpr Binding kLearning{"Tabla Aprendizaje: Iteraciones por celda.", 1, 1, 1, 0, 200, 0, {"+ 1", "+ 5", "- 1", "- 5"}};

// Fuel maps by the fuel-map calibration mode: 1 injection time in 0.05 ms, 2 in 0.1 ms,
// anything else volumetric efficiency.  `extra` the additional (signed) maps.
Binding fuelBinding(int mode, bool extra, bool secondRail)
{
    // The captions must agree with `mul` / `div` of their mode: one count is 1/20 = 0.05 ms in
    // mode 1, 2/20 = 0.1 ms in mode 2 and 1/2 = 0.5 otherwise, and the second caption is five
    // counts.
    const char* time05[4] = {"+ 0.05 ms", "+ 0.25 ms", "- 0.05 ms", "- 0.25 ms"};
    const char* time1[4] = {"+ 0.1 ms", "+ 0.5 ms", "- 0.1 ms", "- 0.5 ms"};
    const char* ve[4] = {"+ 0.5", "+ 2.5", "- 0.5", "- 2.5"};
    Binding b{};
    const char* const* steps;
    if (mode == 1) {
        b.mul = 1;
        b.div = 20;
        b.decimals = 2;
        steps = time05;
    } else if (mode == 2) {
        b.mul = 2;
        b.div = 20;
        b.decimals = 1;
        steps = time1;
    } else {
        b.mul = 1;
        b.div = 2;
        b.decimals = 1;
        steps = ve;
    }
    // Copies the pointers, not the text. The local arrays end with this function, but the string
    // literals they point to live as long as the program, so the returned binding stays valid.
    std::copy(steps, steps + 4, b.steps);
    const bool time = mode == 1 || mode == 2;
    // Additional maps are symmetric around zero: +-125 counts give +-6.25 ms in mode 1 and +-12.5
    // ms in mode 2, while +-100 counts give +-50 in the efficiency mode. They need cells read as
    // signed bytes, which `configureInstance()` asks for separately.
    if (extra) {
        b.slot = secondRail ? 11 : 10;
        b.minStored = time ? -125 : -100;
        b.maxStored = time ? 125 : 100;
        b.caption = time ? (secondRail ? "Tiempo de Ajuste Adicional Inyección Rampa Secundaria"
                                       : "Tiempo de Ajuste Adicional Inyección Rampa Principal")
                         : (secondRail ? "Ajuste Adicional Eficiencia Volumetrica Rampa Secundaria"
                                       : "Ajuste Adicional Eficiencia Volumetrica Rampa Principal");
    } else {
        // Base maps start at zero: 250 counts reach 12.5 ms in mode 1 and 25 ms in mode 2, and 200
        // counts reach 100 in the efficiency mode.
        b.slot = secondRail ? 4 : 3;
        b.minStored = 0;
        b.maxStored = time ? 250 : 200;
        b.caption = time ? (secondRail ? "Tiempo de Inyección para la Rampa Secundaria"
                                       : "Tiempo de Inyección para la Rampa Principal")
                         : (secondRail ? "Tabla Eficiencia Volumétrica 2" : "Tabla Eficiencia Volumétrica 1");
    }
    return b;
}

// Without a host or its options this is false, so the mixture map falls back to the lambda
// binding.
bool usesAfr() { return Host && Host->Options && Host->Options->GetUsaAFR(); }

const ui::SkinColorSet& skinColours() { return (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors; }

// Does nothing when the form was not created yet or is hidden, so callers need not test for
// either.
void closeIfOpen(const QString& global)
{
    if (ui::Form* f = formInstance(global); f && f->isVisible())
        f->Close();
}

const char* const kSimpleModeQuestion =
    "Las curvas del Modo Simple no pueden reproducir exactamente esta tabla: al cambiar de modo, la tabla se "
    "reemplaza por la que describen las curvas y sus valores actuales se pierden.\n\n¿Está seguro de querer "
    "proceder?";

// Layout: the grid, then two rows of controls and the closing buttons.
constexpr int kMargin = 8, kGridTop = 26, kCell = 43;

} // namespace

TFMapeo::TFMapeo(const QString& globalName)
    : ConfigForm(globalName, mapEditorFrame()), instance_(instanceOf(globalName))
{
    SetCaption("Maps Configuration");
    // One header row and one header column around the 16 x 16 data cells; hence 17 here and 16 in
    // the editor settings below.
    SGMapeo = new ui::Grid(this, 17, 17);
    SGMapeo->setObjectName("SGMapeo");
    SGMapeo->SetDefaultColWidth(kCell);
    // The whole table shows, each cell with its grid line: no scroll bars.
    const int kGridWidth = 17 * (kCell + 1) + 2, kGridHeight = 17 * (SGMapeo->DefaultRowHeight() + 1) + 2;
    const int kRow1 = kGridTop + kGridHeight + 10, kRow2 = kRow1 + 36, kRow3 = kRow2 + 40;
    SGMapeo->SetBounds(kMargin, kGridTop, kGridWidth, kGridHeight);
    // The client area follows from the grid: 17 columns of 43 + 1 pixels plus 2 make 750, and the
    // two margins of 8 bring the width to 766.
    SetClientSize(kMargin * 2 + kGridWidth, kRow3 + 28 + kMargin);

    L_MAP_TPS = forms::label(this, "L_MAP_TPS", "MAP [B]", kMargin, 4, 80, 18);
    spSkinStdLabel1 = forms::label(this, "spSkinStdLabel1", "RPM", kMargin + kGridWidth / 2 - 20, 4, 40, 18);

    int x = kMargin;
    // Captures `x` by reference, so each call places its button and moves the next one 86 pixels
    // on: 80 of button and 6 of gap. The captions stay empty until `configureInstance()` knows the
    // size of a count.
    auto stepButton = [&](ui::Button*& b, const char* name, int n) {
        b = new ui::Button(this, QString());
        b->setObjectName(name);
        b->SetBounds(x, kRow1, 80, 28);
        // `n` is captured by value because the click comes long after this call has returned; a
        // reference would dangle.
        b->OnClick = [this, n](QObject*) { applyStep(n); };
        x += 86;
    };
    stepButton(SBMapeoMenos5, "SBMapeoMenos5", -5);
    stepButton(SBMapeoMenos1, "SBMapeoMenos1", -1);
    // The range and decimals given here are only a start; `configureInstance()` replaces both with
    // those of the bound map.
    SE_MAPEO = forms::floatSpinEdit(this, "SE_MAPEO", x, kRow1 + 1, 100, 26, 0, 50, 1, 1);
    x += 106;
    stepButton(SBMapeoMas1, "SBMapeoMas1", 1);
    stepButton(SBMapeoMas5, "SBMapeoMas5", 5);
    RBGradual = forms::checkBox(this, "RBGradual", "Modifie Neighboor Cells Gradually", x + 10, kRow1 + 4,
                                kMargin + kGridWidth - x - 10, 22);

    x = kMargin;
    auto button = [&](ui::Button*& b, const char* name, const QString& caption, int width,
                      void (TFMapeo::*handler)(QObject*)) {
        b = new ui::Button(this, caption);
        b->setObjectName(name);
        b->SetBounds(x, kRow2, width, 28);
        b->OnClick = [this, handler](QObject* s) { (this->*handler)(s); };
        x += width + 6;
    };
    button(SBBorrarInfoLambda, "SBBorrarInfoLambda", "Clear Lambda Info", 130, &TFMapeo::SBBorrarInfoLambdaClick);
    button(SB_RESET, "SB_RESET", "Valores por Defecto", 140, &TFMapeo::SB_RESETClick);
    button(SBRestaurar, "SBRestaurar", "Descartar Cambios", 140, &TFMapeo::SBRestaurarClick);
    button(SB_MODE, "SB_MODE", "Cambiar a Modo Simple", 160, &TFMapeo::SB_MODEClick);
    RBSumarLoAPrendido = forms::checkBox(this, "RBSumarLoAPrendido", "Sumar lo aprendido", x + 6, kRow2 + 4,
                                         kMargin + kGridWidth - x - 6, 22);
    RBSumarLoAPrendido->OnClick = [this](QObject* s) { RBSumarLoAPrendidoClick(s); };

    CreateButtons(btOk | btCancel, kMargin + kGridWidth - 2 * 120 - 8, kRow3, 120, 28);

    forms::GridEditorSettings g;
    g.rows = g.cols = 16;
    g.colWidth = kCell;
    g.spreading = [this] { return RBGradual->Checked(); };
    // Slot 10 is read as signed bytes, so a stored 251 offsets the shown cell by -5 counts. Its
    // binding uses the same scale as the base map in every fuel mode, which lets the counts add up
    // directly.
    g.shownOffset = [this](int r, int c) { return addsLearned() ? double(int8_t(Config->GetMapCell(10, r, c))) : 0.0; };
    // Asked at call time through a callback, so the answer follows activation and deactivation
    // instead of being frozen at construction.
    g.meanTakesFocus = [this] { return formActive_; };
    g.cellFormat = [this](const forms::GridCellState& s, ui::CellFormat& f) { SGMapeoGetCellFormat(s, f); };
    g.resetLiveOnReload = true;
    // Must exist before the calls below: `clearLambdaInfo()` repaints through it,
    // `configureInstance()` edits its settings and `reloadEditor()` fills it.
    editor_ = std::make_unique<forms::GridEditor>(*this, *SGMapeo, SE_MAPEO, std::move(g));

    OnDeactivate = [this](QObject* s) { FormDeactivate(s); };

    FormCreate();
    // Runs before `configureInstance()`, so the captions written there do not pass through this
    // call. One of them, "Nada", is later compared literally by `setEditingEnabled()`.
    ui::translator().TranslateComponent(this);
    clearLambdaInfo();
    configureInstance();
    reloadEditor();
}

TFMapeo::~TFMapeo()
{
    // A tick uses `editor_`, so the timer stops before the editor goes; the editor in turn is
    // released while the grid and spin edit it was given still exist, since those belong to the
    // base form.
    Timer1.SetEnabled(false);
    editor_.reset();
}

bool TFMapeo::addsLearned() const { return instance_ == Instance::Fuel1 && RBSumarLoAPrendido->Checked(); }

void TFMapeo::configureInstance()
{
    injection_advance_config_t advance{};
    Config->GetInjectionAdvance(&advance);
    // Modes above 2 count as 0, which `fuelBinding()` treats as volumetric efficiency.
    const int fuelMode = advance.injectionMode <= 2 ? advance.injectionMode : 0;

    // Clearing the box must not act as a user's click: `RBSumarLoAPrendidoClick()` ignores events
    // while loading, so the grid is not rebuilt with half of the old binding.
    forms::LoadingScope loading(*this);
    RBSumarLoAPrendido->SetChecked(false);
    RBSumarLoAPrendido->SetEnabled(false);
    RBSumarLoAPrendido->SetVisible(false);

    Binding b{};
    bool bound = true, signedCells = false, modeSwitch = true;
    switch (instance_) {
    case Instance::Advance: b = kAdvance; break;
    // Chosen again at each binding, so a changed AFR or lambda preference takes effect at the next
    // activation.
    case Instance::Afr: b = usesAfr() ? kAfr : kLambda; break;
    case Instance::Fuel1: b = fuelBinding(fuelMode, false, false); break;
    case Instance::Fuel2: b = fuelBinding(fuelMode, false, true); break;
    // The additional maps hold signed counts and have no curve form to switch to.
    case Instance::Extra1: b = fuelBinding(fuelMode, true, false); signedCells = true; modeSwitch = false; break;
    case Instance::Extra2: b = fuelBinding(fuelMode, true, true); signedCells = true; modeSwitch = false; break;
    case Instance::Learning: b = kLearning; modeSwitch = false; break;
    case Instance::Unbound: bound = false; break;
    }
    if (bound) {
        SetCaption(QString::fromUtf8(b.caption));
        mapSlot_ = b.slot;
        scaleMul_ = b.mul;
        scaleDiv_ = b.div;
        minStored_ = b.minStored;
        maxStored_ = b.maxStored;
        // Off for the learning counts: the timer then skips `trackLiveCell()`, so no cell is
        // marked or recorded there.
        cursorEnabled_ = instance_ != Instance::Learning;
        SBMapeoMas1->SetCaption(b.steps[0]);
        SBMapeoMas5->SetCaption(b.steps[1]);
        SBMapeoMenos1->SetCaption(b.steps[2]);
        SBMapeoMenos5->SetCaption(b.steps[3]);
        SE_MAPEO->SetDecimals(b.decimals);
        // The caption doubles as a flag: `setEditingEnabled()` reads "Nada" as "no simple mode"
        // and keeps the button off. Changing the text here means changing the test there.
        SB_MODE->SetCaption(modeSwitch ? "Cambiar a Modo Simple" : "Nada");
        SB_MODE->SetVisible(modeSwitch);
        SB_MODE->SetEnabled(modeSwitch);
        if (instance_ == Instance::Fuel1) {
            RBSumarLoAPrendido->SetVisible(true);
            // Shown on the main fuel map in any case, but usable only if AFR learning is active
            // when the form is bound.
            RBSumarLoAPrendido->SetEnabled(Config->AfrLearningActive());
        }
        // Changes the settings of the live editor without refreshing the grid; whoever calls this
        // must follow it with a reload, as the constructor does.
        forms::GridEditorSettings& g = editor_->Settings();
        // The learning counts read unsigned, as their limits of 0..200 are.
        g.cells = forms::mapSlotCells(*Config, mapSlot_, signedCells);
        g.scaleMul = scaleMul_;
        g.scaleDiv = scaleDiv_;
        g.minValue = minStored_;
        g.maxValue = maxStored_;
    }
    DefaultMaps = {mapSlot_};
    // Limits in shown units: for the advance map 250 x 1 / 5 = 50, for lambda 105..180 counts
    // become 0.70..1.20.
    SE_MAPEO->SetMinValue(minStored_ * scaleMul_ / scaleDiv_);
    SE_MAPEO->SetMaxValue(maxStored_ * scaleMul_ / scaleDiv_);
    SE_MAPEO->SetIncrement(1.0);
    SE_MAPEO->setFocusPolicy(Qt::StrongFocus);
}

void TFMapeo::setEditingEnabled(bool on)
{
    for (ui::Control* c : std::initializer_list<ui::Control*>{SGMapeo, SBBorrarInfoLambda, SBMapeoMenos5, SBMapeoMenos1,
                                                              SBMapeoMas1, SBMapeoMas5, SB_RESET, SB_MODE, SBRestaurar})
        c->SetEnabled(on);
    // The mode switch stays off on the instances that have no simple mode.
    if (on && SB_MODE->Caption() == "Nada")
        SB_MODE->SetEnabled(false);
}

void TFMapeo::reloadEditor()
{
    // The controls are off while the grid is refilled, so no step or set can land on cells of
    // which some still show the previous image.
    setEditingEnabled(false);
    const int loadType = fields::MapLoadType[0].Get(*Config);
    L_MAP_TPS->SetCaption(loadType == 0 || loadType == 8 ? "TPS [%]" : "MAP [B]");
    editor_->Reload();
    setEditingEnabled(true);
}

void TFMapeo::FormActivate(QObject* sender)
{
    // The frame binds the instance (ResetEditors), rebuilds the grid (LoadControls) and
    // starts the timer.
    ConfigForm::FormActivate(sender);
    // Set after the base class has rebuilt the grid, so on the first activation `meanTakesFocus`
    // is still false during that reload and the spin edit does not pull the focus.
    formActive_ = true;
    timerWork_ = true;
}

void TFMapeo::FormDeactivate(QObject*) { formActive_ = false; }

void TFMapeo::FormClose(QObject* sender, ui::CloseAction& action)
{
    ConfigForm::FormClose(sender, action);
    // Ticks that still arrive after closing return at once, until the next activation sets the
    // flag again.
    timerWork_ = false;
}

// Zeroing `key` marks it as handled, so the same press does not also reach the focused control.
// The modal result is set before `Close()` because closing acts on it.
void TFMapeo::FormKeyDown(QObject*, int& key, ui::ShiftState)
{
    if (key == ui::VK_ESCAPE) {
        key = 0;
        SetModalResult(ui::mrCancel);
        Close();
    } else if (key == ui::VK_RETURN || key == ui::VK_LINEFEED) {
        key = 0;
        SetModalResult(ui::mrOk);
        Close();
    } else if (key == ui::VK_F10) {
        key = 0;
        if (Host)
            Host->SendStop();
    }
}

void TFMapeo::SBRestaurarClick(QObject*)
{
    // The image is restored first and the cells read back from it afterwards; the other way round
    // the grid would go on showing the discarded values.
    Config->RevertChanges();
    editor_->ReloadCells();
}

void TFMapeo::SB_RESETClick(QObject*)
{
    // `configureInstance()` put the bound slot in `DefaultMaps`; the cells are read again once the
    // defaults are in the image.
    WriteAllDefaults();
    editor_->ReloadCells();
}

void TFMapeo::SBBorrarInfoLambdaClick(QObject*) { clearLambdaInfo(); }

void TFMapeo::RBSumarLoAPrendidoClick(QObject*)
{
    // The learned offset changes what every cell shows, so the whole grid is rebuilt; changes made
    // by code under a `LoadingScope` are left out.
    if (!IsLoading())
        reloadEditor();
}

void TFMapeo::clearLambdaInfo()
{
    // Zero is the "no record" value, the same one that header cells pass to the colouring. Any
    // cell may lose its colour here, so the whole grid repaints rather than one cell.
    for (auto& row : lambdaInfo_)
        std::fill(std::begin(row), std::end(row), uint8_t(0));
    editor_->Repaint();
}

// Works in two passes over the instance: the first only tests whether the tables survive as
// curves, the second converts them. Nothing is written before the user has had the chance to
// refuse.
void TFMapeo::SB_MODEClick(QObject*)
{
    if (editor_->Filling() || !EditAllowed())
        return;
    using namespace fields;
    // Read once, before any conversion changes it, so both passes decide on the same state.
    const bool fuelCurves = MapModeFuel.Get(*Config) == kMapModeCurves;
    // A table the curves cannot hold is lost by the switch: the user says so first, and
    // No keeps the table and the table mode.
    bool exact = true;
    switch (instance_) {
    case Instance::Advance: exact = Config->SimpleMapHoldsExactly(0, kSimpleMapAdvance); break;
    case Instance::Fuel1:
    case Instance::Fuel2:
        // Both rails, slots 3 and 4, are tested even though one is on screen, because the fuel
        // mode is common to them and the switch converts both.
        if (instance_ == Instance::Fuel2 || !fuelCurves)
            exact = Config->SimpleMapHoldsExactly(3, kSimpleMapFuel) && Config->SimpleMapHoldsExactly(4, kSimpleMapFuel);
        break;
    case Instance::Afr: exact = Config->SimpleMapHoldsExactly(6, kSimpleMapAfr); break;
    default: return;
    }
    if (!exact && !AskYesNo(QString::fromUtf8(kSimpleModeQuestion), "Cambiar a Modo Simple"))
        return;
    // In each conversion the table is collapsed and the mode stored before the curve form is
    // shown, as that form reads its curves from the image.
    switch (instance_) {
    case Instance::Advance:
        Config->CollapseToSimpleMap(0, 0);
        MapModeAdvance.Set(*Config, kMapModeCurves);
        showForm("FMapeoCurva");
        break;
    case Instance::Fuel1:
        // Both rails are already in simple mode: collapsing again would flatten the curves.
        if (!fuelCurves) {
            Config->CollapseToSimpleMap(3, 1);
            Config->CollapseToSimpleMap(4, 1);
            MapModeFuel.Set(*Config, kMapModeCurves);
            // The other rail's table was collapsed together with this one, so a grid still open on
            // it would show cells that no longer exist in the image.
            closeIfOpen("FMapeoVE2");
            showForm("FMapeoCurvaVEDual");
        }
        break;
    case Instance::Fuel2:
        Config->CollapseToSimpleMap(3, 1);
        Config->CollapseToSimpleMap(4, 1);
        MapModeFuel.Set(*Config, kMapModeCurves);
        showForm("FMapeoCurvaVEDual");
        closeIfOpen("FMapeoVE");
        break;
    case Instance::Afr:
        Config->CollapseToSimpleMap(6, 2);
        MapModeAfr.Set(*Config, kMapModeCurves);
        showForm("FMapeoCurvaAFR");
        break;
    default: return;
    }
    // Leaves with OK: the conversion is part of the image now, and Cancel would go back to the
    // snapshot.
    SetModalResult(ui::mrOk);
    Close();
}

void TFMapeo::Timer1Timer(QObject*)
{
    if (!timerWork_)
        return;
    // Placed before the link tests, so a refresh request is served off line as well.
    if (Config->TakeRefreshNeeded())
        reloadEditor();
    FormLink* comm = Comm();
    // Without a link the value is 0; the clamp in `trackLiveCell()` is what brings it into range
    // when the cursor moves.
    liveLambda_ = comm ? comm->liveRaw(livewords::Id::Lambda1) : 0;
    const int state = LinkState(0);
    // Losing the link clears `StationOnLine`, so the next connection adopts its downloaded image
    // again. Only state 2 goes on to the live part; states above it leave the flag as it is.
    if (state < 2) {
        StationOnLine = false;
        return;
    }
    if (state != 2)
        return;
    // The first on-line tick after the download shows the downloaded map and makes it
    // what Cancel and "Descartar Cambios" return to.
    if (stationImageValid0 && !StationOnLine) {
        reloadEditor();
        Config->TakeSnapshot();
        StationOnLine = true;
    }
    // The cursor follows the engine before the download too, and while the form is inactive.
    if (cursorEnabled_)
        trackLiveCell();
}

void TFMapeo::trackLiveCell()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    const int rpm = comm->liveRaw(livewords::Id::Rpm);
    const int loadType = fields::MapLoadType[0].Get(*Config);
    // Types 0 and 8 are the throttle loads; the live word has to be of the same quantity as the
    // load axis it is matched against.
    const int load =
        comm->liveRaw(loadType == 0 || loadType == 8 ? livewords::Id::ThrottlePosition : livewords::Id::ManifoldPressure);
    editor_->ShowLiveCell(rpm, load);
    // Bounds the reading before it becomes an index: 0 counts as 600 and 1500 as 1400.
    liveLambda_ = std::clamp(liveLambda_, 600, 1400);
    const int index = maps::lambdaIndex(liveLambda_);
    const int row = editor_->LiveRow(), col = editor_->LiveCol();
    // Only a running engine measures: the words of a stopped engine, and the zeros the
    // link holds until a reconnected unit's first live values arrive, are no visit.
    if (row < 0 || col < 0 || rpm <= 0)
        return;
    // Compared first because the engine may stay in one cell for many ticks; only a different
    // index costs a write and a repaint.
    if (lambdaInfo_[row][col] != index) {
        lambdaInfo_[row][col] = uint8_t(index);
        // The cursor's colour is this cell's record: nothing else changes.
        editor_->RepaintCell(row, col);
    }
}

void TFMapeo::SGMapeoGetCellFormat(const forms::GridCellState& cell, ui::CellFormat& format)
{
    // Header cells have no data position, so the record is not indexed for them. The format gets
    // both the current lambda index and the cell's own record.
    const int visited = cell.header ? 0 : lambdaInfo_[cell.dataRow][cell.dataCol];
    maps::mapCellFormat(cell, maps::lambdaIndex(liveLambda_), visited, skinColours(), format);
}

namespace {

// Each name appears twice, as the registered global and as the constructor's argument. They must
// match, because `instanceOf()` picks the map from the latter; each lambda builds its form only
// when called.
const FormRegistration advance("FMapeo", &FMapeo, [] { return new TFMapeo("FMapeo"); });
const FormRegistration fuel1("FMapeoVE", &FMapeoVE, [] { return new TFMapeo("FMapeoVE"); });
const FormRegistration fuel2("FMapeoVE2", &FMapeoVE2, [] { return new TFMapeo("FMapeoVE2"); });
const FormRegistration afr("FMapeoAFR", &FMapeoAFR, [] { return new TFMapeo("FMapeoAFR"); });
const FormRegistration learning("FMapeoAFRLearning", &FMapeoAFRLearning,
                                [] { return new TFMapeo("FMapeoAFRLearning"); });
const FormRegistration extra1("FMapeoAVE", &FMapeoAVE, [] { return new TFMapeo("FMapeoAVE"); });
const FormRegistration extra2("FMapeoAVE2", &FMapeoAVE2, [] { return new TFMapeo("FMapeoAVE2"); });

} // namespace
