/*
 * Builds the form for closed-loop lambda control and ties its controls to the engine
 * configuration. The constructor lays out three group boxes, then pairs the input controls with
 * named fields through Bind, so values are loaded and written by the bindings and not by handlers
 * here. LoadControls runs at each load: it works out from the configuration which controls are
 * open and what minimum the two cut-out limits have, and only then lets LoadBindings fill in the
 * values. The cut-out check box has no field of its own; it stands for two limits that share one
 * 16-bit word, and its rewrite changes both together.
 */
#include "forms/engine/Uconfiguracionafr.h"

#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"

namespace {

// The lambda creates a form only when it is called, so registering builds no controls. The name is
// the same string the constructor hands to ConfigForm.
const FormRegistration registration("FConfiguracionAFR", &FConfiguracionAFR, [] { return new TFConfiguracionAFR; });

forms::FrameSettings frameSettings()
{
    // Designated initialisers must follow the order in which FrameSettings declares its members; a
    // member left out keeps its default.
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            // The form's own writes flag a refresh; reloading under the user's hands would
            // undo the enabling they see.
            .refreshWhileActive = forms::RefreshWhileActive::Drop,
            .closing = forms::ClosingStyle::Direct};
}

constexpr int kLabelWidth = 330, kEditWidth = 90;

} // namespace

const QStringList& TFConfiguracionAFR::ProbeNames()
{
    // Built once, on the first call, and shared by reference after that. The order is data: a new
    // entry in the middle or a sorted list would make stored numbers point at other probes. Index
    // 2, for example, is "Entrada Sensor 1".
    static const QStringList names = {"Lambda 1",         "Lambda 2",         "Entrada Sensor 1", "Entrada Sensor 2",
                                      "Entrada Sensor 3", "Entrada Sensor 4", "Entrada Sensor 5", "Entrada Sensor 6"};
    return names;
}

TFConfiguracionAFR::TFConfiguracionAFR() : ConfigForm("FConfiguracionAFR", frameSettings())
{
    SetCaption(QString("Configuración del sistema de Lazo Cerrado"));
    SetClientSize(862, 566);

    GB_VCNF_LAMBDA_FEEDBACK_INJECTORS =
        new ui::GroupBox(this, "Seleccionar que sonda usar para cada inyector:");
    GB_VCNF_LAMBDA_FEEDBACK_INJECTORS->SetBounds(8, 6, 846, 96);
    // Two rows of four. For k = 5 the column is 1 and the row is 1, so left = 12 + 208 = 220 and
    // top = 24 + 34 = 58. Captions and object names count from 1, the arrays from 0.
    for (int k = 0; k < 8; ++k) {
        // Each box wide enough for its longest choice, "Entrada Sensor 1".
        const int left = 12 + (k % 4) * 208, top = 24 + (k / 4) * 34;
        LL_VCNF_LAMBDA_FEEDBACK_INJECTORS[k] =
            forms::label(GB_VCNF_LAMBDA_FEEDBACK_INJECTORS, QString("Inyector %1").arg(k + 1), left, top, 62, 24, true);
        LL_VCNF_LAMBDA_FEEDBACK_INJECTORS[k]->setObjectName(QString("LL_VCNF_LAMBDA_FEEDBACK_INJECTORS_%1").arg(k + 1));
        auto* cb = new ui::ComboBox(GB_VCNF_LAMBDA_FEEDBACK_INJECTORS);
        cb->setObjectName(QString("CB_VCNF_LAMBDA_FEEDBACK_INJECTORS_%1").arg(k + 1));
        cb->SetBounds(left + 64, top, 140, 24);
        CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[k] = cb;
    }

    GB_LIMITS = new ui::GroupBox(this, QString("Límtes de Funcionamiento"));
    GB_LIMITS->SetBounds(8, 108, 846, 290);
    const int editLeft = 12 + kLabelWidth + 8;
    int top = 24;
    // Puts a caption at the running top, moves top down by the height plus 6 and returns the old
    // top for the edit beside it. It captures top by reference, so the order of the calls is the
    // order on screen: the first row sits at 24, and being 36 high it puts the second at 66.
    auto row = [&](const QString& text, int height = 24) {
        forms::label(GB_LIMITS, text, 12, top, kLabelWidth, 24, true)->SetHeight(height);
        const int t = top;
        top += height + 6;
        return t;
    };
    int t = row(QString("Temperatura Motor Minima para entrar en lazo cerrado [°C]"), 36);
    // The 6 centres a 24-pixel edit beside a 36-pixel caption: (36 - 24) / 2.
    SE_VCNF_AFR_TEMPRED_MIN =
        forms::spinEdit(GB_LIMITS, "SE_VCNF_AFR_TEMPRED_MIN", editLeft, t + 6, kEditWidth, 24, -1, 100, 5);
    t = row("Tiempo con el motor en marcha antes de entrar en lazo cerrado [s]", 36);
    SE_VCNF_AFR_TIME_MIN =
        forms::spinEdit(GB_LIMITS, "SE_VCNF_AFR_TIME_MIN", editLeft, t + 6, kEditWidth, 24, 10, 240, 5);
    t = row(QString("Límite Inferior [RPM]"));
    SE_VCNF_AFRLOOP_LIMITS_LO_RPM =
        forms::spinEdit(GB_LIMITS, "SE_VCNF_AFRLOOP_LIMITS_LO_RPM", editLeft, t, kEditWidth, 24, 0, 5000, 100);
    t = row(QString("Límite Superior [RPM]"));
    SE_VCNF2_AFRLOOP_LIMITS_HI_RPM =
        forms::spinEdit(GB_LIMITS, "SE_VCNF2_AFRLOOP_LIMITS_HI_RPM", editLeft, t, kEditWidth, 24, 2000, 12000, 100);
    t = row(QString("Límite Inferior MAP [B]"));
    SE_VCNF_AFRLOOP_LIMITS_LO_MAP =
        forms::floatSpinEdit(GB_LIMITS, "SE_VCNF_AFRLOOP_LIMITS_LO_MAP", editLeft, t, kEditWidth, 24, -1, 5, 0.1, 1);
    t = row(QString("Límite Superior MAP [B]"));
    SE_VCNF2_AFRLOOP_LIMITS_HI_MAP =
        forms::floatSpinEdit(GB_LIMITS, "SE_VCNF2_AFRLOOP_LIMITS_HI_MAP", editLeft, t, kEditWidth, 24, -1, 5, 0.1, 1);

    // Kept on the form but hidden, as the unit ships it.
    LL_VCNF_LAMBDA_IN_ERROR_TIME_OUT =
        forms::label(GB_LIMITS,
                     "Si la lectura de lambda permanece estable y fuera de rango, desconectar "
                     "el lazo cerrado luego de [s]",
                     12, top, kLabelWidth, 24, true);
    SE_VCNF_LAMBDA_IN_ERROR_TIME_OUT =
        forms::spinEdit(GB_LIMITS, "SE_VCNF_LAMBDA_IN_ERROR_TIME_OUT", editLeft, top, kEditWidth, 24, 0, 30, 1);
    // The hidden pair uses top without advancing it, and the check box below takes the same place.
    // Showing the pair again would need a row of its own. The edit stays bound to its field either
    // way.
    LL_VCNF_LAMBDA_IN_ERROR_TIME_OUT->Hide();
    SE_VCNF_LAMBDA_IN_ERROR_TIME_OUT->Hide();

    CB_VCNF_AFR_ERROR_LIMITS = forms::checkBox(
        GB_LIMITS, "CB_VCNF_AFR_ERROR_LIMITS",
        "Desabilitar lazo cerrado cuando el error supera al límite máximo luego de un cierto tiempo", 12, top, 600, 24);
    top += 30;
    ui::Label* caption = forms::label(GB_LIMITS, QString("Error Límite [%]"), 32, top, 120, 24, true);
    SE_VCNF_AFR_ERROR_LIMITS_LO =
        forms::spinEdit(GB_LIMITS, "SE_VCNF_AFR_ERROR_LIMITS_LO", 156, top, kEditWidth, 24, 0, 50, 1);
    // The caption pointer is used again for the next edit, so each edit has to take its companion
    // before the pointer is reassigned.
    SE_VCNF_AFR_ERROR_LIMITS_LO->SetCompanions({caption});
    caption = forms::label(GB_LIMITS, "Durante mas de [s]", 270, top, 140, 24, true);
    SE_VCNF_AFR_ERROR_LIMITS_HI =
        forms::spinEdit(GB_LIMITS, "SE_VCNF_AFR_ERROR_LIMITS_HI", 420, top, kEditWidth, 24, 10, 240, 5);
    SE_VCNF_AFR_ERROR_LIMITS_HI->SetCompanions({caption});

    GB_PID = new ui::GroupBox(this, QString("Calibración Lazo de Control (Avanzado)"));
    GB_PID->SetBounds(8, 404, 846, 116);
    forms::label(GB_PID, "PID P", 12, 26, 60, 24, true);
    SE_VCNF_INJECTION_PID_P = forms::spinEdit(GB_PID, "SE_VCNF_INJECTION_PID_P", 76, 26, kEditWidth, 24, 0, 2000, 20);
    forms::label(GB_PID, "PID I", 200, 26, 60, 24, true);
    SE_VCNF_INJECTION_PID_I = forms::spinEdit(GB_PID, "SE_VCNF_INJECTION_PID_I", 264, 26, kEditWidth, 24, 0, 100, 1);
    forms::label(GB_PID, "PID D", 388, 26, 60, 24, true);
    SE_VCNF_INJECTION_PID_D = forms::spinEdit(GB_PID, "SE_VCNF_INJECTION_PID_D", 452, 26, kEditWidth, 24, 0, 2000, 10);
    forms::label(GB_PID, QString("Límite de Corrección [+/- %]"), 12, 70, 240, 24, true);
    SE_VCNF_INJECTION_PID_ERROR_LIMIT =
        forms::floatSpinEdit(GB_PID, "SE_VCNF_INJECTION_PID_ERROR_LIMIT", 264, 70, kEditWidth, 24, 0, 100, 1, 1);

    using namespace fields;
    // The bindings store the item index of each box, which is why the list order in ProbeNames
    // matters.
    for (int k = 0; k < 8; ++k)
        Bind(CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[k], LambdaProbeOfInjector[k]);
    Bind(SE_VCNF_INJECTION_PID_P, ClosedLoopPidP);
    Bind(SE_VCNF_INJECTION_PID_I, ClosedLoopPidI);
    Bind(SE_VCNF_INJECTION_PID_D, ClosedLoopPidD);
    Bind(SE_VCNF_INJECTION_PID_ERROR_LIMIT, ClosedLoopLimit);
    Bind(SE_VCNF_AFRLOOP_LIMITS_LO_RPM, ClosedLoopFromRpm);
    Bind(SE_VCNF_AFRLOOP_LIMITS_LO_MAP, ClosedLoopFromMap);
    Bind(SE_VCNF2_AFRLOOP_LIMITS_HI_RPM, ClosedLoopUpToRpm);
    Bind(SE_VCNF2_AFRLOOP_LIMITS_HI_MAP, ClosedLoopUpToMap);
    Bind(SE_VCNF_AFR_TEMPRED_MIN, ClosedLoopMinTemperature);
    Bind(SE_VCNF_AFR_TIME_MIN, ClosedLoopMinTime);
    Bind(SE_VCNF_LAMBDA_IN_ERROR_TIME_OUT, LambdaErrorTimeout);
    Bind(SE_VCNF_AFR_ERROR_LIMITS_LO, LambdaErrorLow);
    Bind(SE_VCNF_AFR_ERROR_LIMITS_HI, LambdaErrorHigh);
    // The cut-out is on while either of its word's limits is set; switched, both take
    // their defaults or 0 in one write.
    auto& errorLimits = Bind(CB_VCNF_AFR_ERROR_LIMITS, LambdaErrorLow.Bits(0, 16))
                            .Switch(0)
                            .ReloadAfter()
                            .OnRefused(forms::RefusedEdit::ReloadForm);
    // The word lies low byte first: bytes 0x34, 0x12 give 0x1234 and go back the same way. Both
    // limits are replaced in the local copy before either byte is stored, so the word never holds
    // one new limit beside an old one.
    Rewrites(errorLimits, [](uint8_t* word, int on) {
        uint16_t w = uint16_t(word[0] | word[1] << 8);
        // Limits set by the user are not remembered: switching off puts 0 in both, and switching
        // on again brings the defaults, not the earlier values.
        w = LambdaErrorLow.Into(w, on ? LambdaErrorLow.defaultValue : 0);
        w = LambdaErrorHigh.Into(w, on ? LambdaErrorHigh.defaultValue : 0);
        word[0] = uint8_t(w);
        word[1] = uint8_t(w >> 8);
    });

    CreateButtons(btOk | btCancel, 574, 530);
    // Comes last because LoadControls uses the control pointers without testing them for null.
    FormCreate();
}

// A box can select only an index its list holds, so the items have to be there before the bindings
// load.
void TFConfiguracionAFR::InitControls() { FillProbeLists(); }

void TFConfiguracionAFR::FillProbeLists()
{
    for (ui::ComboBox* cb : CB_VCNF_LAMBDA_FEEDBACK_INJECTORS) {
        // Emptying first keeps a repeated call from doubling the entries.
        cb->Clear();
        for (const QString& name : ProbeNames())
            cb->AddItem(name);
    }
}

void TFConfiguracionAFR::LoadControls()
{
    forms::LoadingScope loading(*this);
    // Injectors are counted over both rails: 4 on the first and 2 on the second make 6, which
    // opens boxes 1 to 6 below. A sum above 8 just opens all eight.
    const int injectors = fields::Rail1Injectors.Get(*Config) + fields::Rail2Injectors.Get(*Config);
    // Without PID terms the loop is off; only the engine set-up switches it on.  Decided
    // at each load, not after each edit: an edit that clears a term leaves the boxes
    // open until the form loads again.
    const bool available = Config->HasInjectionPid();
    // The two cut-out limits are missing from this list because they also depend on the cut-out
    // being on; they are set further down.
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             SE_VCNF_INJECTION_PID_P, SE_VCNF_INJECTION_PID_I, SE_VCNF_INJECTION_PID_D,
             SE_VCNF_INJECTION_PID_ERROR_LIMIT, SE_VCNF_AFR_TEMPRED_MIN, SE_VCNF_AFR_TIME_MIN,
             GB_VCNF_LAMBDA_FEEDBACK_INJECTORS, SE_VCNF_AFRLOOP_LIMITS_LO_RPM, SE_VCNF_AFRLOOP_LIMITS_LO_MAP,
             SE_VCNF2_AFRLOOP_LIMITS_HI_RPM, SE_VCNF2_AFRLOOP_LIMITS_HI_MAP, SE_VCNF_LAMBDA_IN_ERROR_TIME_OUT,
             CB_VCNF_AFR_ERROR_LIMITS})
        c->SetEnabled(available);
    for (int k = 0; k < 8; ++k) {
        LL_VCNF_LAMBDA_FEEDBACK_INJECTORS[k]->SetEnabled(available && injectors >= k + 1);
        CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[k]->SetEnabled(available && injectors >= k + 1);
    }
    // One limit other than 0 is enough to count as on. The check box reloads the form after its
    // write, and that reload is what opens or closes the two edits.
    const bool cutOut = fields::LambdaErrorLow.Get(*Config) != 0 || fields::LambdaErrorHigh.Get(*Config) != 0;
    SE_VCNF_AFR_ERROR_LIMITS_LO->SetEnabled(available && cutOut);
    SE_VCNF_AFR_ERROR_LIMITS_HI->SetEnabled(available && cutOut);
    // Off is stored as 0 in both limits, so the minimum must drop to 0 for that value to fit.
    // While the cut-out is on, 2 and 10 keep an edit from reaching 0 and switching it off by the
    // back door.
    SE_VCNF_AFR_ERROR_LIMITS_LO->SetMinValue(cutOut ? 2 : 0);
    SE_VCNF_AFR_ERROR_LIMITS_HI->SetMinValue(cutOut ? 10 : 0);
    // Values come after the minimums, so each is loaded into a range that already admits it.
    LoadBindings();
}
