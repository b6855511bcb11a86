/*
 * Edits the settings of lambda self-learning on one tab and shows what has been learned on the
 * other, as a read-only table of 16 by 16 cells. The settings go through bindings. Each load runs
 * LoadBindings, applyPage, buildLearningGrid and fillLearningCells in that order: applyPage copies
 * two records and chooses slot and scale, buildLearningGrid hands these to the grid editor, and
 * the cells are read last. Cell colours are worked out during formatting from a second map slot
 * and the record copy, so they are only as fresh as the last refresh of the cells. The resets
 * write map slots directly and then refresh the cells alone.
 */
#include "forms/engine/Uconfiguracionafrlearning.h"

#include <algorithm>

#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"
#include "ui/Grid.h"
#include "ui/Skin.h"

namespace {

const FormRegistration registration("FConfiguracionAFRLearning", &FConfiguracionAFRLearning,
                                    [] { return new TFConfiguracionAFRLearning; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .refreshWhileActive = forms::RefreshWhileActive::Drop,
            .closing = forms::ClosingStyle::Direct};
}

// The learned slot supplies the numbers in the table and the progress slot the counts behind their
// colours. Both are addressed with the same row and column, so they must keep the same layout.
constexpr int kLearnedSlot = 10, kProgressSlot = 1;
constexpr int kCell = 43;

const char* const kResetCaption = "Eliminar todo el aprendizaje";

} // namespace

uint32_t TFConfiguracionAFRLearning::ProgressColour(int index)
{
    // #RRGGBB from white to full green, as TColor (0x00BBGGRR).
    static const uint32_t rgb[10] = {0xFFFFFF, 0xD9FFE4, 0xB3FFCA, 0x8EFFAF, 0x68FF95,
                                     0x42FF7B, 0x1DFF60, 0x1AFF4D, 0x16FF3A, 0x06C51F};
    // An index outside 0..9 takes the nearest end of the table, so a negative count shows as
    // white.
    const uint32_t c = rgb[std::clamp(index, 0, 9)];
    // Red and blue change places and green stays: 0x06C51F becomes 0x1FC506.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TFConfiguracionAFRLearning::TFConfiguracionAFRLearning() : ConfigForm("FConfiguracionAFRLearning", frameSettings())
{
    SetCaption("Configuración del auto-aprendizaje por lazo cerrado");

    // The grid is made first, with the form as its parent for now, because its row height decides
    // the size of the tabs and of the form. The 17 rows and columns are 16 of data plus one for
    // the headers.
    SGMapeo = new ui::Grid(this, 17, 17);
    SGMapeo->setObjectName("SGMapeo");
    SGMapeo->SetDefaultColWidth(kCell);
    // Each column counts one pixel more than its cell: 17 * 44 + 2 = 750 wide, which gives tabs of
    // 774 and a form of 790.
    const int gridWidth = 17 * (kCell + 1) + 2, gridHeight = 17 * (SGMapeo->DefaultRowHeight() + 1) + 2;
    const int tabWidth = gridWidth + 24, tabHeight = gridHeight + 70;
    SetClientSize(tabWidth + 16, tabHeight + 56);

    TC_Main = new ui::TabControl(this, {"Configuración", "Mapa de Aprendizaje"});
    TC_Main->setObjectName("TC_Main");
    TC_Main->SetBounds(8, 8, tabWidth, tabHeight);
    QWidget* page = TC_Main->ClientArea();

    P_AFRLEARNING = forms::panel(page, "P_AFRLEARNING", 4, 4, tabWidth - 16, 330);
    CB_afr_learning_enabled =
        forms::checkBox(P_AFRLEARNING, "CB_afr_learning_enabled",
                        "Habilitar el auto-aprendizaje mediante la función de lazo cerrado.", 12, 12, 600, 24);

    int top = 50;
    // Adds one setting: a caption of two lines at the running top and its edit 8 lower, which
    // centres 24 pixels in 40. Four calls take top from 50 to 242, and the reset buttons below are
    // placed from there.
    auto row = [&](const QString& text, ui::Control* edit) {
        auto* l = new ui::Label(P_AFRLEARNING, text);
        l->SetWordWrap(true);
        l->SetBounds(32, top, 470, 40);
        edit->SetBounds(512, top + 8, 100, 24);
        edit->SetCompanions({l});
        top += 48;
    };
    SE_afr_correction_update_time = new ui::SpinEdit(P_AFRLEARNING, 30, 2400, 120);
    SE_afr_correction_update_time->setObjectName("SE_afr_correction_update_time");
    SE_afr_correction_update_time->SetIncrement(30);
    row("Cada iteración tiene un tiempo de: [s]", SE_afr_correction_update_time);
    SE_afr_correction_allowed_percentage = new ui::FloatSpinEdit(P_AFRLEARNING, 1, 5, 1, 0);
    SE_afr_correction_allowed_percentage->setObjectName("SE_afr_correction_allowed_percentage");
    SE_afr_correction_allowed_percentage->SetIncrement(1);
    row("Límite de Ajuste de Corrección por celda en cada iteración  [+/- %]", SE_afr_correction_allowed_percentage);
    SE_afr_learning_percentage_limit = new ui::SpinEdit(P_AFRLEARNING, 2, 50, 25);
    SE_afr_learning_percentage_limit->setObjectName("SE_afr_learning_percentage_limit");
    SE_afr_learning_percentage_limit->SetIncrement(2);
    row("Límite de Ajuste de Corrección por celda Total [+/- %]", SE_afr_learning_percentage_limit);
    SE_afr_learning_iterations_per_cell = new ui::SpinEdit(P_AFRLEARNING, 10, 200, 25);
    SE_afr_learning_iterations_per_cell->setObjectName("SE_afr_learning_iterations_per_cell");
    SE_afr_learning_iterations_per_cell->SetIncrement(5);
    // A space where the caption had a delete character, which draws as a box.
    row("El auto-aprendizaje de cada celda del mapa finaliza luego de ejecutar procesar  la siguiente cantidad de "
        "iteraciones.",
        SE_afr_learning_iterations_per_cell);

    SB_RESET_1 =
        forms::button(P_AFRLEARNING, "SB_RESET_1", "Borrar todo lo aprendido hasta ahora.", 32, top + 10, 420, 28);
    SB_RESET_2 = forms::button(P_AFRLEARNING, "SB_RESET_2",
                               "Reiniciar aprendizaje manteniendo lo aprendido hasta ahora", 32, top + 46, 420, 28);

    // The map page: the table under its two axis captions.
    ui::Panel* mapPage = forms::panel(page, "P_MAPA", 0, 0, gridWidth + 16, gridHeight + 36);
    mapPage->setFrameShape(QFrame::NoFrame);
    L_MAP_TPS = forms::label(mapPage, "L_MAP_TPS", "MAP [B]", 8, 6, 80, 18);
    spSkinStdLabel1 = forms::label(mapPage, "spSkinStdLabel1", "RPM", 8 + gridWidth / 2 - 20, 6, 40, 18);
    // Moves the grid from the form to the map page. Its bounds are set afterwards because they are
    // relative to the new parent.
    SGMapeo->setParent(mapPage);
    SGMapeo->SetBounds(8, 28, gridWidth, gridHeight);
    TC_Main->SetPage(0, P_AFRLEARNING);
    TC_Main->SetPage(1, mapPage);

    // Slot and scale are provisional at this point: mapSlot still has its initial value, and
    // buildLearningGrid sets the cells and the scale again before each Reload.
    forms::GridEditorSettings g;
    g.rows = g.cols = 16;
    g.colWidth = kCell;
    g.cells = forms::mapSlotCells(*Config, mapSlot, true);
    // The range of a signed byte, before any scaling.
    g.minValue = -128;
    g.maxValue = 127;
    g.readOnly = true;
    g.cellFormat = [this](const forms::GridCellState& s, ui::CellFormat& f) { SGMapeoGetCellFormat(s, f); };
    grid_ = std::make_unique<forms::GridEditor>(*this, *SGMapeo, nullptr, std::move(g));

    // The settings apply while learning is on.
    auto learning = [this] { return fields::LearningEnabled.Get(*Config) != 0; };
    // The condition reads the stored flag, not the check box. The box reloads the form after its
    // write, so the edits open or close once the configuration has really changed.
    Bind(SE_afr_correction_update_time, fields::LearningUpdateTime).EnabledWhen(learning);
    Bind(SE_afr_correction_allowed_percentage, fields::LearningAllowedCorrection).EnabledWhen(learning);
    // Shown as byte / 2 in integer division; written as value x 2.
    Bind(SE_afr_learning_percentage_limit, fields::LearningLimit)
        .Truncated()
        .EnabledWhen(learning);
    Bind(SE_afr_learning_iterations_per_cell, fields::LearningIterations).EnabledWhen(learning);

    // The tab control shows the page; a change of tab loads the form again, so the map
    // shows what learning has reached since (refreshes wait while the form is active).
    TC_Main->OnChange = [this](QObject* s) { TC_MainChange(s); };
    // Both learning flags follow the box; switching learning on also switches on the
    // main rail's additional correction map, which learning fills.
    auto& enabled = Bind(CB_afr_learning_enabled, fields::LearningEnabled)
                        .ReloadAfter()
                        .OnRefused(forms::RefusedEdit::ReloadForm);
    Rewrites(enabled, [](uint8_t* record, int on) {
        using namespace fields;
        // All flags are changed in the same record image. Switching learning off leaves the
        // additional correction map as it is; only switching on touches it.
        LearningEnabled.IntoRecord(record, on);
        LearningEnabled2.IntoRecord(record, on);
        if (on)
            Rail1AdditionalCompensation.IntoRecord(record, 1);
    });
    SB_RESET_1->OnClick = [this](QObject* s) { SB_RESET_1Click(s); };
    SB_RESET_2->OnClick = [this](QObject* s) { SB_RESET_2Click(s); };

    CreateButtons(btOk | btCancel | btRestore, 8, tabHeight + 18);
    // Replaces the positions given by CreateButtons: tabWidth + 8 is the right edge of the tabs,
    // and OK and Cancel stand against it with 8 pixels between them.
    SBAceptar->SetBounds(tabWidth + 8 - 136, tabHeight + 18, 136, 28);
    SBCancelar->SetBounds(tabWidth + 8 - 280, tabHeight + 18, 136, 28);
    SBRestaurar->SetBounds(8, tabHeight + 18, 160, 28);

    FormCreate();
    // Fills the record copies and the scale even if no load has run yet, since formatting a cell
    // reads LearningCopy.
    applyPage();
}

// The editor was given references to this form and to the grid, and its format callback points
// back here, so it is ended while both still exist.
TFConfiguracionAFRLearning::~TFConfiguracionAFRLearning() { grid_.reset(); }

void TFConfiguracionAFRLearning::LoadControls()
{
    forms::LoadingScope loading(*this);
    // Learning works through the closed loop, so the box is closed when the configuration has no
    // PID terms.
    CB_afr_learning_enabled->SetEnabled(Config->HasInjectionPid());
    LoadBindings();
    // Must come before buildLearningGrid, which passes on the slot and scale chosen here.
    applyPage();
    buildLearningGrid();
    fillLearningCells();
}

// The slot and the scale are set at every load, so the grid never shows cells of an
// unset page.
void TFConfiguracionAFRLearning::applyPage()
{
    Config->GetInjectionAdvance(&AdvanceCopy);
    Config->GetAfrLearning(&LearningCopy);
    mapSlot = kLearnedSlot;
    // The ratio of multiplier to divisor is 0.05 in mode 1, 0.1 in mode 2 and 0.5 in any other, so
    // a raw 40 scales to 2, 4 or 20.
    switch (AdvanceCopy.injectionMode) {
    case 1:
        scaleMul = 1;
        scaleDiv = 20;
        break;
    case 2:
        scaleMul = 2;
        scaleDiv = 20;
        break;
    default:
        scaleMul = 1;
        scaleDiv = 2;
        break;
    }
}

void TFConfiguracionAFRLearning::buildLearningGrid()
{
    forms::LoadingScope loading(*this);
    forms::GridEditorSettings& g = grid_->Settings();
    // The settings are changed in place, so they take effect with the Reload at the end; a setting
    // altered after it would wait for the next load.
    g.cells = forms::mapSlotCells(*Config, mapSlot, true);
    g.scaleMul = scaleMul;
    g.scaleDiv = scaleDiv;
    const int loadType = fields::MapLoadType[0].Get(*Config);
    L_MAP_TPS->SetCaption(loadType == 0 || loadType == 8 ? "TPS [%]" : "MAP [B]");
    grid_->Reload();
}

void TFConfiguracionAFRLearning::fillLearningCells()
{
    // Has a scope of its own because the resets call this method outside LoadControls; within a
    // load the scopes nest.
    forms::LoadingScope loading(*this);
    grid_->ReloadCells();
}

void TFConfiguracionAFRLearning::SGMapeoGetCellFormat(const forms::GridCellState& cell, ui::CellFormat& f)
{
    // Headers keep the common table look; the progress colours are for data cells only.
    if (cell.header) {
        forms::GridEditor::tableCellFormat(cell, f);
        return;
    }
    f.Bold = false;
    f.Bevel = false;
    f.FontColor = 0x000000;
    // A record outside 10..250 iterations must not divide by zero.
    LearningCopy.iterations = uint8_t(std::clamp(int(LearningCopy.iterations), 10, 250));
    const int count = Config->GetMapCell(kProgressSlot, cell.dataRow, cell.dataCol);
    // Integer tenths of the target: with 25 iterations, a count of 12 gives 120 / 25 = 4 and a
    // count of 23 gives 9. A finished cell gives 10, which the limit brings back to 9, the last
    // colour.
    f.BackgroundColor = ProgressColour(std::min(count * 10 / LearningCopy.iterations, 9));
}

void TFConfiguracionAFRLearning::TC_MainChange(QObject*) { LoadControls(); }

void TFConfiguracionAFRLearning::SB_RESET_1Click(QObject*)
{
    // Answering no leaves before anything is written.
    if (!AskYesNo("Con esta operación, todo el progreso del aprendizaje va a ser eliminado.\n"
                  "¿Está seguro de querer proceder?",
                  kResetCaption))
        return;
    // The main rail's additional map stays on only while learning keeps filling it.
    fields::Rail1AdditionalCompensation.Set(*Config, fields::LearningEnabled2.Get(*Config));
    // Counts and values are reset together, so that cells put back to their defaults do not keep
    // the colour of progress made with the old values.
    Config->SetMapToDefaults(kProgressSlot);
    Config->SetMapToDefaults(kLearnedSlot);
    fillLearningCells();
}

void TFConfiguracionAFRLearning::SB_RESET_2Click(QObject*)
{
    if (!AskYesNo("Con esta operación, el progreso de aprendizaje se reinicia en todo el mapa,\n"
                  "continuando con el progreso actual.\n¿Está seguro de querer proceder?",
                  kResetCaption))
        return;
    // Only the counts are reset; the learned values stay in their slot. The cells still need a
    // refresh, as their backgrounds come from the counts.
    Config->SetMapToDefaults(kProgressSlot);
    fillLearningCells();
}
