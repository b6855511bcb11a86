/*
 * Edits a 4 x 4 table of percentages, time since the start across and engine temperature down,
 * kept in the after-start record of the configuration. The constructor describes the table to a
 * GridEditor, which reads and writes the cells through the record's getter and setter. The step
 * buttons and SetSelectedCells change the selected cells through that editor, while WriteDefaults
 * works on the record directly and leaves the grid alone. LoadControls brings the grid back in
 * line with the configuration.
 */
#include "forms/engine/Uconfiguracioninyecciondespuesdearranque.h"

#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FConfiguracionInyeccionDespuesDeArranque",
                                    &FConfiguracionInyeccionDespuesDeArranque,
                                    [] { return new TFConfiguracionInyeccionDespuesDeArranque; });

constexpr int kCells = 4;
constexpr double kLimit = 50;
constexpr int kCellWidth = 70;

forms::FrameSettings frameSettings() { return {.refreshWhileActive = forms::RefreshWhileActive::Defer}; }

// Supplies headings only. Each list must have kCells entries, since the grid is sized as kCells
// plus one heading row and one heading column.
forms::GridAxes afterStartAxes()
{
    forms::GridAxes a;
    a.corner = "[%]";
    for (int s : {1, 3, 10, 25})
        a.colTexts << QString::number(s) + " s";
    for (int t : {10, 30, 60, 90})
        a.rowTexts << QString::number(t) + " °C";
    // No breakpoints: no live cell is found, and none is drawn (the form sets none).
    return a;
}

} // namespace

TFConfiguracionInyeccionDespuesDeArranque::TFConfiguracionInyeccionDespuesDeArranque()
    : ConfigForm("FConfiguracionInyeccionDespuesDeArranque", frameSettings())
{
    SetCaption("Compensación adicional post arranque del motor");
    SetClientSize(600, 290);
    Position = ui::FormPosition::ScreenCenter;

    spSkinStdLabel2 = new ui::Label(this,
                                    "Ajuste porcentual adicional del tiempo de inyección de combustible post arranque "
                                    "del motor (hasta 25 segundos)");
    spSkinStdLabel2->setWordWrap(true);
    spSkinStdLabel2->SetBounds(10, 6, 580, 34);
    spSkinStdLabel1 = new ui::Label(this, "Tiempo desde el arranque");
    spSkinStdLabel1->setAlignment(Qt::AlignCenter);

    SGMapeo = new ui::Grid(this, kCells + 1, kCells + 1);
    SGMapeo->SetDefaultColWidth(kCellWidth);
    // Each column takes one pixel more than its width, plus two for the whole grid: 5 * 71 + 2 =
    // 357.
    const int gridWidth = (kCells + 1) * (kCellWidth + 1) + 2;
    const int gridHeight = (kCells + 1) * (SGMapeo->DefaultRowHeight() + 1) + 2;
    const int gridLeft = 130, gridTop = 70;
    SGMapeo->SetBounds(gridLeft, gridTop, gridWidth, gridHeight);
    spSkinStdLabel1->SetBounds(gridLeft + kCellWidth, gridTop - 24, gridWidth - kCellWidth, 20);
    spSkinStdLabel7 = new ui::Label(this, "Temperatura del Motor");
    spSkinStdLabel7->setWordWrap(true);
    spSkinStdLabel7->SetBounds(10, gridTop + gridHeight / 2 - 20, 115, 40);

    // Left edge of the controls beside the grid: 130 + 357 + 14 = 501, which leaves them 590 - 501
    // = 89 pixels wide.
    const int side = gridLeft + gridWidth + 14;
    SE_CORRECTION = new ui::FloatSpinEdit(this, -kLimit, kLimit, 0, 2);
    SE_CORRECTION->SetIncrement(1);
    SE_CORRECTION->SetEditorEnabled(true);
    SE_CORRECTION->SetBounds(side, gridTop, 590 - side, 26);
    // The lambda uses side without capturing it, which the language allows because side is a const
    // int built from constants alone. If it came to depend on a run-time value, as gridHeight
    // does, it would have to be captured. The inner handler copies n, since it runs long after
    // this call has returned.
    auto stepButton = [this](int top, double n) {
        auto* b = new ui::Button(this, QString());
        b->SetBounds(side, top, 590 - side, 26);
        b->OnClick = [this, n](QObject*) { StepSelectedCells(n); };
        return b;
    };
    SBMapeoMas5 = stepButton(gridTop + 34, 5);
    SBMapeoMas1 = stepButton(gridTop + 64, 1);
    SBMapeoMenos1 = stepButton(gridTop + 94, -1);
    SBMapeoMenos5 = stepButton(gridTop + 124, -5);
    setStepCaptions();

    forms::GridEditorSettings g;
    // The heading row and column are not counted here, unlike in the size given to the grid
    // itself.
    g.rows = g.cols = kCells;
    g.colWidth = kCellWidth;
    g.axes = afterStartAxes;
    // The cells are the record's enrichment values at a scale of 1.0, one count per percent. The
    // last callback sets gridStoredFlag in the record it is given. Config is dereferenced here, so
    // it has to be set before this constructor body runs.
    g.cells = forms::recordCells(*Config, &Configuration::GetAfterStartConfig, &Configuration::SetAfterStartConfig,
                                 &after_start_config_t::enrichment, 1.0,
                                 [](after_start_config_t& rec) { rec.gridStoredFlag = 1; });
    g.minValue = -kLimit;
    g.maxValue = kLimit;
    g.boxStep = 1;
    // The grid and the spin box must exist by now. The settings are moved from, so g must not be
    // read after this line.
    Editor = std::make_unique<forms::GridEditor>(*this, *SGMapeo, SE_CORRECTION, std::move(g));
    // The unit reports no operating point on this table: a red cell would read as one.
    Editor->SetLiveCell(-1, -1);

    CreateButtons(btAll, 0, 254);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(10, 254, 120, 28);
    SBResetMapa->SetBounds(136, 254, 150, 28);
    SBRestaurar->SetBounds(292, 254, 150, 28);
    SBCancelar->SetBounds(470, 254, 120, 28);

    FormCreate();
}

void TFConfiguracionInyeccionDespuesDeArranque::FormActivate(QObject* sender)
{
    setStepCaptions();
    ConfigForm::FormActivate(sender);
}

// The step buttons are created with empty captions; this fills them, at construction and again at
// each activation.
void TFConfiguracionInyeccionDespuesDeArranque::setStepCaptions()
{
    SBMapeoMas5->SetCaption("+ 5");
    SBMapeoMas1->SetCaption("+ 1");
    SBMapeoMenos1->SetCaption("- 1");
    SBMapeoMenos5->SetCaption("- 5");
}

void TFConfiguracionInyeccionDespuesDeArranque::LoadControls()
{
    // The list copies the pointers as they are now, the two CreateButtons buttons included, so a
    // load must not run before the constructor has made them all.
    const std::initializer_list<ui::Control*> editing = {SGMapeo, SBMapeoMas5, SBMapeoMas1, SBMapeoMenos1,
                                                         SBMapeoMenos5, SBResetMapa, SBRestaurar};
    for (ui::Control* c : editing)
        c->SetEnabled(false);
    {
        // The inner block ends the loading scope as soon as the grid is reloaded, before the
        // controls are enabled again.
        forms::LoadingScope loading(*this);
        Editor->Reload();
    }
    for (ui::Control* c : editing)
        c->SetEnabled(true);
}

// Bytes 17-30 belong to other settings and stay.
void TFConfiguracionInyeccionDespuesDeArranque::WriteDefaults()
{
    // Reads the whole record, clears the table's part and writes it back. Starting from an empty
    // record instead would wipe the settings that share it.
    after_start_config_t rec{};
    Config->GetAfterStartConfig(&rec);
    Configuration::ClearAfterStartConfig(&rec);
    Config->SetAfterStartConfig(&rec);
}

// The editor asks the edit guard.
void TFConfiguracionInyeccionDespuesDeArranque::StepSelectedCells(double n) { Editor->Step(n); }

void TFConfiguracionInyeccionDespuesDeArranque::SetSelectedCells(double value)
{
    // This path asks the guard itself; when editing is refused, the selected cells keep their
    // values.
    if (!EditAllowed())
        return;
    Editor->SetSelectedCells(value);
}
