/*
 * Edits the engine's basic set-up: cylinders, trigger wheel, firing order, coils, injectors and
 * the outputs they use. Plain fields go through bindings made once in the constructor, while
 * choices that touch several fields have handlers of their own. A change writes the image, redoes
 * the output claims where they are affected and then reloads the sections that depend on it. Those
 * reloads have an order: the trigger comes before ignition, and the first rail before the second,
 * because the second adds to the power estimate that the first one sets. Live ticks only show or
 * hide the two warnings, and the loss of the unit reloads the form.
 */
#include "forms/engine/Uconfiguracion.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QStringList>

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "config/Outputchannels.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"
#include "ui/Graphics.h"
#include "ui/Translation.h"

static const FormRegistration registration("FConfiguracion", &FConfiguracion, [] { return new TFConfiguracion; });

namespace {

forms::FrameSettings settings()
{
    return {.timerMs = 200,
            .liveGate = forms::LiveGate::Downloaded,
            // The form is edited while active; a refresh there would undo the user's pending
            // choice in a list, so it reloads on the flag only from behind another window.
            .refreshWhileActive = forms::RefreshWhileActive::Drop,
            .closing = forms::ClosingStyle::ModalResult,
            .hideLive = forms::HideLive::EveryOffLineTick,
            .keyPreview = true};
}

// teeth is the nominal count with the missing ones included, so "60 - 2" is 60 and 2. A count of 0
// stands for a distributor.
struct wheel_config_t {
    const char* name;
    int teeth;
    int missing;
};

// The row number is also the item index of CB_RPMRefernce, and row 0 must stay the distributor
// because LoadTriggerControls() tests for it. The size 12 is repeated in the loops and range
// checks that use the table.
const wheel_config_t wheels[12] = {
    {"Distribuidor", 0, 0}, {"60 - 2", 60, 2}, {"60 - 1", 60, 1}, {"36 - 2", 36, 2},
    {"36 - 1", 36, 1},      {"24 - 2", 24, 2}, {"24 - 1", 24, 1}, {"18 - 2", 18, 2},
    {"18 - 1", 18, 1},      {"12 - 3", 12, 3}, {"12 - 2", 12, 2}, {"12 - 1", 12, 1},
};

// The functions holding an output, as the last claim pass left them.
std::vector<int> claimedKinds()
{
    std::vector<int> kinds;
    // A function that holds several outputs is listed once, however many rows it claims.
    for (const TOutputDescriptionAndAvailability& o : outputChannels)
        if (o.claimedBy != kOutputFree && std::find(kinds.begin(), kinds.end(), o.claimedBy) == kinds.end())
            kinds.push_back(o.claimedBy);
    // Highest kind number first; tellClearedOutputs() lists the lost functions in this order.
    std::sort(kinds.begin(), kinds.end(), std::greater<>());
    return kinds;
}

// Some kinds share a name, such as the four VVT outputs, so a caller listing names has to drop
// repeats itself. A kind without a name appears as its number.
QString outputKindName(int kind)
{
    switch (kind) {
    case kOutputIgnitionCoils: return QString::fromUtf8("Bobinas de Encendido");
    case kOutputInjectorsRail1: return QString::fromUtf8("Inyectores de la Rampa Principal");
    case kOutputInjectorsRail2: return QString::fromUtf8("Inyectores de la Rampa Secundaria");
    case kOutputIac: return QString::fromUtf8("Control de Ralentí");
    case kOutputBoost1:
    case kOutputBoost2: return QString::fromUtf8("Control de Presión de Turbo");
    case kOutputTachometer: return QString::fromUtf8("Salida de Tacómetro");
    case kOutputFan: return QString::fromUtf8("Electroventilador");
    case kOutputProtection: return QString::fromUtf8("Salida de Protección del Motor");
    case kOutputBurnout1:
    case kOutputBurnout2: return QString::fromUtf8("Calentamiento de Gomas");
    case kOutputClutchRelease: return QString::fromUtf8("Liberación de Embrague");
    case kOutputVvt0:
    case kOutputVvt1:
    case kOutputVvt2:
    case kOutputVvt3: return QString::fromUtf8("Control de Levas Variable");
    case kOutputNitro: return QString::fromUtf8("Nitro");
    case kOutputPower: return QString::fromUtf8("Salida de Potencia");
    case kOutputFuelPump: return QString::fromUtf8("Bomba de Combustible");
    case kOutputStarter: return QString::fromUtf8("Arranque");
    case kOutputAction: return QString::fromUtf8("Salida de Acción");
    default: return QString::number(kind);
    }
}

// density is the value stored in the image, and it serves as the key that finds the row. factor is
// used only for the power estimate.
struct fuel_t {
    const char* name;
    int density;
    double factor; // HP per cm3/min of injector flow
};

// The order must match the Choices({680, 789, 792}) of both fuel bindings, since FillChoiceLists()
// fills the lists from this table.
const fuel_t fuels[3] = {
    {"Nafta (680 kg/m3)", 680, 0.2},
    {"Etanol (789 kg/m3)", 789, 0.125},
    {"Metanol (792 kg/m3)", 792, 0.0625},
};

// The list is bound without a translation of its items, so the order of these names must follow
// the stored codes.
const char* const rpmRangeNames[6] = {"3200 RPM", "5000 RPM", "6000 RPM", "8000 RPM", "10000 RPM", "12000 RPM"};

const char* const loadTypeNames[8] = {
    "Aspirado por TPS",        "Aspirado por MAP",        "Turbo por MAP hasta 1 K",
    "Turbo por MAP hasta 2 K", "Turbo por MAP hasta 3 K", "Turbo por MAP hasta 4 K",
    "Aspirado por MAP Esc Log. 1", "Aspirado por MAP Esc Log. 2",
};
// Stored code of each item in loadTypeNames. Item 3, "Turbo por MAP hasta 2 K", is stored as 9,
// which is why the codes do not simply follow the list.
const int loadTypeValues[8] = {0, 1, 2, 9, 4, 5, 6, 7};
// The way back, with a place for each value of a nibble. Code 9 returns to item 3, so the eight
// codes written by the form survive a round trip; other codes fall on a near or general item, such
// as 3 on item 2 and 12 on item 1.
const int loadTypeItems[16] = {0, 1, 2, 2, 4, 5, 6, 7, 0, 3, 1, 1, 1, 1, 1, 1};

const char* const positionNames[8] = {"1ro", "2do", "3ro", "4to", "5to", "6to", "7mo", "8vo"};

const QString kRangeQuestion = QString::fromUtf8(
    "Tener en cuenta que el cambio del rango para los mapas implica una revisión completa de todos los mapas ya "
    "configurados.\n Se recomienda hacer este cambio cuando se inicia un nuevo mapa de calibración.\n\n¿Está seguro "
    "de querer proceder?");

// Below this version LoadTriggerControls() reads the tooth from the whole word and shows no
// validation turns, and the list is greyed.
constexpr int kFirmwareValidation = 0x700;

// Codes 5 and 6 have no item and show none.
int validationItem(int turns)
{
    // The turns are moved to the upper byte because In() takes the field out of a whole word. Code
    // 1 gives item 0, "Ninguna", and code 4 gives item 3, the same item as codes 0 and 7.
    const int code = fields::TriggerValidation.In(uint16_t(turns << 8));
    return code == 0 || code == 7 ? 3 : code <= 4 ? code - 1 : -1;
}

// Items 0 to 3 are stored as 1 to 4, so a choice from the list never writes the 0 that also reads
// as the last item.
int validationTurns(int item) { return item + 1; }

// From this version on the lock word is consulted; lockBit() ignores it below.
constexpr int kFirmwareModules = 0x801;

// Makes the signed word non-negative before lockBit() shifts it, so no sign bits are drawn in from
// the left.
uint16_t u16(int16_t v) { return uint16_t(v); }

// Finds the row for a stored density, or -1 if no fuel has it. The rail loaders answer -1 by
// storing the field's default.
int fuelRow(int density)
{
    for (int k = 0; k < 3; ++k)
        if (fuels[k].density == density)
            return k;
    return -1;
}

} // namespace

// ---- creation

TFConfiguracion::TFConfiguracion() : ConfigForm("FConfiguracion", settings())
{
    // The controls must exist before bindFields() takes their pointers, and the bindings before
    // the load methods use them. The choice lists are filled last, and the host gets a callback to
    // fill them again later.
    buildControls();
    bindFields();
    CreateButtons(btOk | btCancel, 680, 604, 122, 30);
    ui::translator().TranslateComponent(this);
    FormCreate();
    FillChoiceLists();
    if (Host)
        Host->FillChoiceLists = [this] { FillChoiceLists(); };
}

TFConfiguracion::~TFConfiguracion()
{
    // The callback holds a pointer to this form; left in place, it would call into a deleted
    // object.
    if (Host)
        Host->FillChoiceLists = nullptr;
}

void TFConfiguracion::buildControls()
{
    // Creates the controls group by group and attaches, at the end, the handlers for choices that
    // involve more than one field. The remaining editable controls get theirs in bindFields().
    SetCaption(QString::fromUtf8("Configuración Inicial"));
    SetClientSize(940, 648);

    // ---- "Motor"
    GB_Motor = new ui::GroupBox(this, "Motor");
    GB_Motor->SetBounds(8, 6, 366, 146);
    forms::label(GB_Motor, "Cantidad de Cilindros", 10, 24, 136, 22);
    CB_VCNF_ENGINE_CYLINDERS = forms::comboBox(GB_Motor, "CB_VCNF_ENGINE_CYLINDERS", 150, 22, 204, 24);
    forms::label(GB_Motor, "Cilindradra [cm3]", 10, 54, 136, 22);
    SS_VCNF_ENGINE_DISPLACEMENT =
        forms::spinEdit(GB_Motor, "SS_VCNF_ENGINE_DISPLACEMENT", 150, 52, 204, 24, 0, 10000, 50);
    forms::label(GB_Motor, "Tipo de Motor", 10, 84, 136, 22);
    SG_VCNF_MAP_RANGE_LOAD = forms::comboBox(GB_Motor, "SG_VCNF_MAP_RANGE_LOAD", 150, 82, 204, 24);
    forms::label(GB_Motor, "Rango RPM", 10, 114, 136, 22);
    SG_VCNF_MAP_RANGE_RPM = forms::comboBox(GB_Motor, "SG_VCNF_MAP_RANGE_RPM", 150, 112, 204, 24);

    // ---- "Señal de RPM"
    GB_RPM = new ui::GroupBox(this, QString::fromUtf8("Señal de RPM"));
    GB_RPM->SetBounds(8, 158, 366, 294);
    forms::label(GB_RPM, "Señal de Referncia", 10, 24, 160, 22);
    CB_RPMRefernce = forms::comboBox(GB_RPM, "CB_RPMRefernce", 176, 22, 172, 24);
    RG_CKPEdge = new ui::RadioGroup(GB_RPM, "Flanco CKP", {"Negativo", "Positivo"});
    RG_CKPEdge->setObjectName("RG_CKPEdge");
    RG_CKPEdge->SetColumns(2);
    RG_CKPEdge->SetBounds(10, 52, 344, 58);
    forms::label(GB_RPM, QString::fromUtf8("Ubicación Diente PMS"), 10, 118, 160, 22);
    SS_VCNF_CKP_SENSOR_TEETH_POSITION =
        forms::slider(GB_RPM, "SS_VCNF_CKP_SENSOR_TEETH_POSITION", 10, 142, 270, 26, -30, 30, 1);
    GE_VCNF_CKP_SENSOR_TEETH_POSITION = new TspSkinGEdit(GB_RPM);
    GE_VCNF_CKP_SENSOR_TEETH_POSITION->setObjectName("GE_VCNF_CKP_SENSOR_TEETH_POSITION");
    GE_VCNF_CKP_SENSOR_TEETH_POSITION->SetReadOnly(true);
    GE_VCNF_CKP_SENSOR_TEETH_POSITION->setGeometry(288, 140, 60, 28);
    forms::label(GB_RPM, QString::fromUtf8("Vueltas Validación"), 10, 178, 160, 22);
    CB_Validacion = forms::comboBox(GB_RPM, "CB_Validacion", 176, 176, 172, 24);
    CB_Validacion->setToolTip(QString::fromUtf8(
        "Determina la cantidad de vueltras iniciales antes de generar pulsos de encendido e inyección.\n"
        "Seleccionar Ninguna solo para arranque con patada o empujando. Seleccionar 1, 2 o 3 para mayor seguridad  "
        "al momento de generar los pulsos de inyeccion y encendido durante el arranque."));
    GB_Fase = new ui::GroupBox(GB_RPM, QString::fromUtf8("Señal de Fase"));
    GB_Fase->SetBounds(10, 206, 344, 52);
    CB_CMP = forms::comboBox(GB_Fase, "CB_CMP", 10, 20, 318, 24);
    RB_CkpIsOnCMP =
        forms::checkBox(GB_RPM, "RB_CkpIsOnCMP",
                        QString::fromUtf8("La rueda dentada está en arbol de levas o distribuidor"), 6, 264, 356, 22);

    // ---- "Orden de Encendido"
    GB_FiringOrder = new ui::GroupBox(this, "Orden de Encendido");
    GB_FiringOrder->SetBounds(8, 458, 366, 126);
    for (int k = 0; k < 8; ++k) {
        // Two rows of four: for k = 5 the column is 1 and the row 1, so x is 96 and y is 58.
        const int x = 10 + (k % 4) * 86, y = 22 + (k / 4) * 36;
        L_VCNF_FIRING_ORDER[k] = forms::label(GB_FiringOrder, positionNames[k], x, y + 1, 30, 22);
        L_VCNF_FIRING_ORDER[k]->setObjectName(QString("L_VCNF_FIRING_ORDER_%1").arg(k + 1));
        // The pointer from constData() belongs to a temporary that lives until the end of this
        // statement, so it covers the call and no more.
        CB_VCNF_FIRING_ORDER[k] = forms::comboBox(
            GB_FiringOrder, QString("CB_VCNF_FIRING_ORDER_%1").arg(k + 1).toLatin1().constData(), x + 30, y, 50, 24);
    }
    L_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE =
        forms::label(GB_FiringOrder, QString::fromUtf8("Ángulo del Cigüeñal"), 10, 99, 160, 22);
    L_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->setObjectName("L_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE");
    CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE =
        forms::comboBox(GB_FiringOrder, "CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE", 176, 98, 90, 24);
    // The index is the stored code, bound without a translation: 0 means 360 degrees, and
    // LoadIgnition() tests for that 0.
    CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->SetItems({"360", "180", "270"});

    // ---- "Ignición"
    GB_Ignicion = new ui::GroupBox(this, QString::fromUtf8("Ignición"));
    GB_Ignicion->SetBounds(380, 6, 552, 150);
    CB_IGNITIONMODE_NONE = forms::checkBox(GB_Ignicion, "CB_IGNITIONMODE_NONE", "Sin Encendido", 10, 24, 150, 22);
    CB_IGNITIONMODE_DIS = forms::checkBox(GB_Ignicion, "CB_IGNITIONMODE_DIS", "Chispa Perdidia", 170, 24, 170, 22);
    CB_IGNITIONMODE_SEQ = forms::checkBox(GB_Ignicion, "CB_IGNITIONMODE_SEQ", "Bobina por Cilindro", 350, 24, 196, 22);
    CB_IGNITIONMODE_DIST = forms::checkBox(GB_Ignicion, "CB_IGNITIONMODE_DIST", "Distribuidor", 10, 50, 150, 22);
    CB_IGNITIONMODE_DIST_X2 =
        forms::checkBox(GB_Ignicion, "CB_IGNITIONMODE_DIST_X2", "2 Distribuidores", 170, 50, 170, 22);
    forms::label(GB_Ignicion, "Conexiones a Usar", 10, 84, 130, 22);
    CB_IGNITION_SEQUENCES = forms::comboBox(GB_Ignicion, "CB_IGNITION_SEQUENCES", 146, 82, 400, 24);
    forms::label(GB_Ignicion, "T.Bobina", 10, 116, 130, 22);
    CB_IGNITION_ACTIVATION_MODE = forms::comboBox(GB_Ignicion, "CB_IGNITION_ACTIVATION_MODE", 146, 114, 400, 24);
    // The stored codes are not in list order. The binding pairs these items with {1, 2, 0, 3}, so
    // the first stores 1 and "Sin Modulo" stores 0; a reordered list needs the same change there.
    CB_IGNITION_ACTIVATION_MODE->SetItems({QString::fromUtf8("Módulo Inductivo KELDA2 (Flanco Positivo)"),
                                           "MSD / FS Capacitivo (Flanco Negativo)",
                                           "Sin Modulo (Verificar Conexionado)",
                                           QString::fromUtf8("Módulo Invertido c/Desconexión (Caso Especial)")});

    // ---- "Inyección" (the load gives the caption)
    GB_Inyeccion = new ui::GroupBox(this, QString::fromUtf8("Inyeccción"));
    GB_Inyeccion->SetBounds(380, 162, 552, 422);
    // Builds the nine boxes for counts 0 to 8 and stores them by count, so boxes[n] always means n
    // injectors. Box 3, for example, stands at x = 180 + 2 * 46 = 272.
    auto rail = [&](ui::CheckBox** boxes, const char* prefix, const QString& none, const QString& caption, int top) {
        forms::label(GB_Inyeccion, caption, 10, top, 400, 22);
        for (int n = 0; n <= 8; ++n) {
            // The counts start clear of "Sin Rampa Secundaria", which would read as "... 1".
            const int x = n == 0 ? 10 : 180 + (n - 1) * 46;
            boxes[n] = forms::checkBox(GB_Inyeccion, QString("%1%2").arg(prefix).arg(n).toLatin1().constData(),
                                       n == 0 ? none : QString::number(n), x, top + 24, n == 0 ? 156 : 44, 22);
        }
    };
    rail(RB_VCNF_INJECTOR_QTY, "RB_VCNF_INJECTOR_QTY_", QString::fromUtf8("Sin Inyección"),
         "Cant. Inyectores Rampa Principal", 20);
    forms::label(GB_Inyeccion, "Conexiones a Usar", 10, 78, 130, 22);
    CB_INJECTION_SEQUENCES = forms::comboBox(GB_Inyeccion, "CB_INJECTION_SEQUENCES", 146, 76, 400, 24);
    forms::label(GB_Inyeccion, "Caudal del Inyector [cm3/min]", 10, 108, 200, 22);
    SE_VCNF_INJECTOR_FLOW_1 = forms::spinEdit(GB_Inyeccion, "SE_VCNF_INJECTOR_FLOW_1", 216, 106, 100, 24, 0, 10000, 5);
    forms::label(GB_Inyeccion, "Tipo de Combustible", 10, 138, 200, 22);
    CB_VCNF_FUEL_DENSITY = forms::comboBox(GB_Inyeccion, "CB_VCNF_FUEL_DENSITY", 216, 136, 200, 24);
    RBEnableAFR =
        forms::checkBox(GB_Inyeccion, "RBEnableAFR", "Habilitar el control de lazo cerrado", 10, 168, 400, 22);

    rail(RB_VCNF_INJECTOR2_QTY, "RB_VCNF_INJECTOR2_QTY_", "Sin Rampa Secundaria", "Cant. Inyectores Rampa Secundaria",
         204);
    ui::Label* caption = forms::label(GB_Inyeccion, "Conexiones a Usar", 10, 262, 130, 22);
    CB_INJECTION_SEQUENCES_2 = forms::comboBox(GB_Inyeccion, "CB_INJECTION_SEQUENCES_2", 146, 260, 400, 24);
    CB_INJECTION_SEQUENCES_2->SetCompanions({caption});
    caption = forms::label(GB_Inyeccion, "Caudal del Inyector [cm3/min]", 10, 292, 200, 22);
    SE_VCNF_INJECTOR_FLOW_2 = forms::spinEdit(GB_Inyeccion, "SE_VCNF_INJECTOR_FLOW_2", 216, 290, 100, 24, 0, 10000, 5);
    SE_VCNF_INJECTOR_FLOW_2->SetCompanions({caption});
    caption = forms::label(GB_Inyeccion, "Tipo de Combustible", 10, 322, 200, 22);
    CB_VCNF_FUEL_DENSITY_2 = forms::comboBox(GB_Inyeccion, "CB_VCNF_FUEL_DENSITY_2", 216, 320, 200, 24);
    CB_VCNF_FUEL_DENSITY_2->SetCompanions({caption});

    forms::label(GB_Inyeccion, QString::fromUtf8("Potencia Máxima Estimada [HP]"), 10, 370, 200, 22);
    GE_HPMAX = new TspSkinGEdit(GB_Inyeccion);
    GE_HPMAX->setObjectName("GE_HPMAX");
    GE_HPMAX->SetReadOnly(true);
    GE_HPMAX->setGeometry(216, 366, 100, 28);

    // ---- warnings
    L_CambiosEnContacto = new ui::Label(this, QString::fromUtf8("ATENCIÓN. Cualquier modificación en esta pantalla "
                                                                "debe hacerse con el vehiculo en contacto y el motor "
                                                                "detenido."));
    L_CambiosEnContacto->setObjectName("L_CambiosEnContacto");
        L_CambiosEnContacto->SetWordWrap(true);
    L_CambiosEnContacto->SetBounds(8, 588, 664, 34);
    L_CambiosEnContacto->SetFontSize(9);
    L_CambiosEnContacto->Hide();
    L_CiclarContacto = new ui::Label(this, QString::fromUtf8("ATENCIÓN: Los cambios realizados requieren sacar y "
                                                             "volver a poner el vehículo de contacto"));
    L_CiclarContacto->setObjectName("L_CiclarContacto");
        L_CiclarContacto->SetBounds(8, 624, 664, 20);
    L_CiclarContacto->SetFontSize(9);
    L_CiclarContacto->SetFontColor(clMaroon);
    L_CiclarContacto->Hide();

    // ---- the handlers of the rules beyond one field
    // The coil count, the firing order and the output claims follow the cylinders.
    CB_VCNF_ENGINE_CYLINDERS->OnChange = [this](QObject* s) { B_VCNF_ENGINE_CYLINDERSChange(s); };
    // A wheel sets its teeth, its missing teeth and the phase signal in one write.
    CB_RPMRefernce->OnChange = [this](QObject* s) { CB_RPMRefernceChange(s); };
    // A distributor always has its phase signal; a wheel's takes the camshaft half too.
    CB_CMP->OnChange = [this](QObject* s) { CB_CMPChange(s); };
    // The coil and injector counts ask first, and the output claims follow them.
    auto mode = [this](ui::CheckBox* box, std::function<int()> count) {
        // The count is passed as a function and worked out at the click, because two of the modes
        // depend on the cylinder count of that moment.
        box->OnClick = [this, count](QObject*) {
            if (EditAllowed())
                ChangeCoilCount(count());
        };
    };
    mode(CB_IGNITIONMODE_NONE, [] { return 0; });
    // Wasted spark fires two cylinders from one coil, hence half the cylinder count: 3 coils for 6
    // cylinders.
    mode(CB_IGNITIONMODE_DIS, [this] { return fields::EngineCylinders.Get(*Config) / 2; });
    mode(CB_IGNITIONMODE_SEQ, [this] { return fields::EngineCylinders.Get(*Config); });
    mode(CB_IGNITIONMODE_DIST, [] { return 1; });
    mode(CB_IGNITIONMODE_DIST_X2, [] { return 2; });
    for (int n = 0; n <= 8; ++n) {
        // n is captured by value, so each box asks for its own count. The method called ticks the
        // boxes again from the image, which makes separate check boxes behave as one choice.
        RB_VCNF_INJECTOR_QTY[n]->OnClick = [this, n](QObject*) {
            if (EditAllowed())
                ChangeInjectorCount(n);
        };
        RB_VCNF_INJECTOR2_QTY[n]->OnClick = [this, n](QObject*) {
            if (EditAllowed())
                ChangeInjectorCount2(n);
        };
    }
    // Switched on, each of the loop's settings still 0 takes its default.
    RBEnableAFR->OnClick = [this](QObject* s) { RBEnableAFRClick(s); };
}

void TFConfiguracion::bindFields()
{
    using namespace fields;
    // Bind() returns a reference, and its address is kept so that the load methods can load this
    // one field at the moment they need it.
    displacement_ = &Bind(SS_VCNF_ENGINE_DISPLACEMENT, EngineDisplacement);
    // Item k of a position list is cylinder k + 1; a nibble of 0, or one above the
    // cylinder count, has no item and shows nothing.
    for (int k = 0; k < 8; ++k)
        firing_[k] = &Bind(CB_VCNF_FIRING_ORDER[k], FiringOrder[k]).Choices({1, 2, 3, 4, 5, 6, 7, 8});
    // Wasted spark is offered to twins only at 360 degrees.
    twinAngle_ = &Bind(CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE, TwinCrankAngle).After([this] { LoadIgnition(); });
    // Without coils it rests on no item, whichever load runs.
    coilDriver_ = &Bind(CB_IGNITION_ACTIVATION_MODE, IgnitionCoilDriver)
                       .Choices({1, 2, 0, 3})
                       .EnabledWhen([this] { return IgnitionModulePresent() && coilsDriven() != 0; })
                       .RestsAt(-1);
    // Flow and fuel change the power estimate of both rails.
    flow1_ = &Bind(SE_VCNF_INJECTOR_FLOW_1, Rail1InjectorFlow).After([this] { reloadRails(); });
    // The reload starts from the first rail even for a change on the second, because the estimate
    // is rebuilt from there.
    flow2_ = &Bind(SE_VCNF_INJECTOR_FLOW_2, Rail2InjectorFlow).After([this] { reloadRails(); });
    fuel1_ = &Bind(CB_VCNF_FUEL_DENSITY, Rail1FuelDensity).Choices({680, 789, 792}).After([this] { reloadRails(); });
    fuel2_ = &Bind(CB_VCNF_FUEL_DENSITY_2, Rail2FuelDensity).Choices({680, 789, 792}).After([this] { reloadRails(); });
    // The form loads these itself (their states follow the trigger and the claims), so a
    // refused edit reloads it.
    constexpr forms::RefusedEdit reload = forms::RefusedEdit::ReloadForm;
    // One load type for every map: the choice is asked, stored in the first map's nibble
    // and copied to the other eleven.
    loadType_ = &Bind(SG_VCNF_MAP_RANGE_LOAD, MapLoadType[0])
                     .Through(LoadTypeItem, LoadTypeValue)
                     .OnRefused(reload)
                     .After([this] {
                         // The first map has already been written when this runs, so v is the new
                         // choice in its stored form, for example 9 for item 3.
                         const int v = MapLoadType[0].Get(*Config);
                         setTogether(*Config, {{MapLoadType[1], v}, {MapLoadType[2], v}, {MapLoadType[3], v},
                                               {MapLoadType[4], v}, {MapLoadType[5], v}, {MapLoadType[6], v},
                                               {MapLoadType[7], v}, {MapLoadType[8], v}, {MapLoadType[9], v},
                                               {MapLoadType[10], v}, {MapLoadType[11], v}});
                     });
    Ask(*loadType_, kRangeQuestion, "Modificar el rango de carga para el Mapeo");
    // Its field follows the firmware (LoadTriggerControls).
    rpmRange_ = &Bind(SG_VCNF_MAP_RANGE_RPM, MapRpmRange).OnRefused(reload);
    Ask(*rpmRange_, kRangeQuestion, "Modificar el rango de RPM para el Mapeo");
    // The reload afterwards also updates the gauge beside the slider, which copies the slider's
    // value.
    tdcTooth_ = &Bind(SS_VCNF_CKP_SENSOR_TEETH_POSITION, TriggerTdcTooth).OnRefused(reload).After([this] {
        LoadTriggerControls();
    });
    // TriggerPhase has several meanings: 0 is no phase signal, 1 a camshaft signal, 31 a wheel
    // that itself turns with the camshaft and, with a distributor, the cylinder count. Ticking the
    // box stores 31 and unticking it stores 0, so the phase list then starts from "No".
    ckpOnCam_ = &Bind(RB_CkpIsOnCMP, TriggerPhase).OnOff(31, 0).OnRefused(reload).After([this] { LoadTriggerControls(); });
    // The distributor's edge or the wheel's, whichever the trigger is.
    ckpEdge_ = &Bind(RG_CKPEdge, TriggerWheelEdge).OnRefused(reload);
    Follows(*ckpEdge_, [this] { return TriggerTeeth.Get(*Config) == 0 ? 1 : 0; },
            [](int distributor) { return distributor ? TriggerDistributorEdge : TriggerWheelEdge; });
    // Item k is k + 1 turns code; codes 0 and 7 show the last item; the choice clears the
    // rest of the byte.  Its reading follows the firmware (LoadTriggerControls).
    validation_ = &Bind(CB_Validacion, TriggerValidationTurns)
                       .Through(validationItem, validationTurns)
                       .EnabledWhen([this] { return firmware() >= kFirmwareValidation; })
                       .OnRefused(reload)
                       .After([this] { LoadTriggerControls(); });
    // A run chosen claims its outputs, which changes what the other lists offer; a stored
    // run no longer offered shows "Sin Seleccionar" without writing.
    auto afterRun = [this] {
        // The claims come first, since the three loaders build their lists from them. The ignition
        // list is reloaded too, because a rail's new run can take outputs that it offered.
        rebuildOutputs();
        LoadInjection();
        LoadSecondaryRail();
        LoadIgnition();
    };
    ignitionRun_ = &Bind(CB_IGNITION_SEQUENCES, IgnitionOutputs).Unmatched(0).OnRefused(reload).After(afterRun);
    rail1Run_ = &Bind(CB_INJECTION_SEQUENCES, Rail1Outputs).Unmatched(0).OnRefused(reload).After(afterRun);
    rail2Run_ = &Bind(CB_INJECTION_SEQUENCES_2, Rail2Outputs).Unmatched(0).OnRefused(reload).After(afterRun);
}

void TFConfiguracion::FillChoiceLists()
{
    // Marks the changes below as the form's own and not as the user's edits. The method can run
    // more than once, so each list is emptied or replaced before it is filled.
    forms::LoadingScope loading(*this);
    CB_VCNF_ENGINE_CYLINDERS->Clear();
    for (int n = 1; n <= 8; ++n)
        CB_VCNF_ENGINE_CYLINDERS->AddItem(QString::number(n));
    SG_VCNF_MAP_RANGE_RPM->Clear();
    for (const char* name : rpmRangeNames)
        SG_VCNF_MAP_RANGE_RPM->AddItem(name);
    SG_VCNF_MAP_RANGE_LOAD->Clear();
    for (const char* name : loadTypeNames)
        SG_VCNF_MAP_RANGE_LOAD->AddItem(name);
    CB_RPMRefernce->Clear();
    for (const wheel_config_t& w : wheels)
        CB_RPMRefernce->AddItem(w.name);
    // Only the point size changes; the rest of the gauge's font is kept by starting from a copy of
    // it.
    QFont f = GE_VCNF_CKP_SENSOR_TEETH_POSITION->font();
    f.setPointSize(12);
    GE_VCNF_CKP_SENSOR_TEETH_POSITION->setFont(f);
    for (ui::ComboBox* list : {CB_VCNF_FUEL_DENSITY, CB_VCNF_FUEL_DENSITY_2}) {
        list->Clear();
        for (const fuel_t& fuel : fuels)
            list->AddItem(fuel.name);
    }
    // Four items to match the indexes 0 to 3 that validationItem() returns.
    CB_Validacion->SetItems({"Ninguna", "1", "2", "3"});
}

// ---- device facts

int TFConfiguracion::firmware() const { return Host ? Host->StationInfo[0].FirmwareVersion : 0; }

// A set bit means that the module is absent. The word counts only with the unit on line at state 2
// and with firmware that supports it; otherwise the answer is false and the module is taken as
// present, so the form can be edited without a unit.
bool TFConfiguracion::lockBit(int bit) const
{
    return LinkState(0) == 2 && firmware() >= kFirmwareModules && Host && (u16(Host->EcuLockWord) >> bit) & 1;
}

// A lock word of 0x1000 has bit 12 set, so this returns false and the ignition group is greyed.
bool TFConfiguracion::IgnitionModulePresent() const { return !lockBit(12); }
bool TFConfiguracion::InjectionModulePresent() const { return !lockBit(13); }
// The closed loop needs the injection module as well, so either of two bits switches it off.
bool TFConfiguracion::ClosedLoopPresent() const { return InjectionModulePresent() && !lockBit(14); }

// The result goes to maxIgnitionOutputs() and maxInjectorOutputs(). A code outside this list is
// treated as model 40, so the limits are always asked for a code from the list.
int TFConfiguracion::DeviceModelCode() const
{
    const int code = fields::DeviceModel.Get(*Config);
    for (int known : {40, 41, 47, 48, 62, 63, 64, 67, 69})
        if (code == known)
            return code;
    return 40;
}

// An index outside the list, such as -1 for no choice, gives -1 instead of reading past the table.
int TFConfiguracion::LoadTypeValue(int item) { return item >= 0 && item < 8 ? loadTypeValues[item] : -1; }
// The mask keeps the index within the sixteen entries, whatever the stored value is.
int TFConfiguracion::LoadTypeItem(int stored) { return loadTypeItems[stored & 15]; }

// Recomputes which function holds each output. It can also clear the settings of functions left
// without one, so it may change the image and not just the table.
void TFConfiguracion::rebuildOutputs() { Config->RebuildOutputAssignments(); }

void TFConfiguracion::reloadRails()
{
    // LoadInjection() sets the power estimate afresh and LoadSecondaryRail() adds to it; run
    // alone, the second would count its rail twice.
    LoadInjection();
    LoadSecondaryRail();
}

// ---- loading

void TFConfiguracion::LoadControls()
{
    // The trigger is loaded before ignition because it may replace an unknown wheel with a
    // distributor, and the ignition modes are derived from those fields. The claims are redone
    // before the three sections that list outputs.
    LoadFiringOrder();
    LoadEngineBasics();
    LoadTriggerControls();
    rebuildOutputs();
    LoadIgnition();
    LoadInjection();
    LoadSecondaryRail();
}

void TFConfiguracion::LoadEngineBasics()
{
    forms::LoadingScope loading(*this);
    LoadBinding(*rpmRange_);
    const int cyl = fields::EngineCylinders.Get(*Config);
    // A stored count outside 1 to 8 is shown as item 3, which is 4 cylinders, and the image is not
    // changed by this.
    CB_VCNF_ENGINE_CYLINDERS->SetItemIndex(cyl >= 1 && cyl <= 8 ? cyl - 1 : 3);
    LoadBinding(*displacement_);
    LoadBinding(*loadType_);
}

void TFConfiguracion::LoadFiringOrder()
{
    forms::LoadingScope loading(*this);
    // Clears the old choices first, so that a position whose stored cylinder has no item does not
    // keep showing the previous one.
    for (ui::ComboBox* list : CB_VCNF_FIRING_ORDER)
        list->SetItemIndex(-1);
    const int cyl = fields::EngineCylinders.Get(*Config);
    // The eight lists are always filled together, so the length of the first one tells whether the
    // cylinder count has changed since the last load.
    if (CB_VCNF_FIRING_ORDER[0]->Count() != cyl) {
        QStringList items;
        for (int n = 1; n <= cyl; ++n)
            items << QString::number(n);
        for (ui::ComboBox* list : CB_VCNF_FIRING_ORDER)
            list->SetItems(items);
    }
    for (int k = 0; k < 8; ++k) {
        LoadBinding(*firing_[k]);
        // Position k + 1 exists only up to the cylinder count: with 4 cylinders the first four
        // lists stay visible and the others are hidden and disabled.
        const bool shown = cyl >= k + 1;
        CB_VCNF_FIRING_ORDER[k]->SetVisible(shown);
        CB_VCNF_FIRING_ORDER[k]->SetEnabled(shown);
        L_VCNF_FIRING_ORDER[k]->SetVisible(shown);
        L_VCNF_FIRING_ORDER[k]->SetEnabled(shown);
    }
    // The crankshaft angle applies to two-cylinder engines only; LoadIgnition() uses it to decide
    // whether wasted spark is offered.
    const bool twin = cyl == 2;
    CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->SetVisible(twin);
    CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->SetEnabled(twin);
    L_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->SetVisible(twin);
    L_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->SetEnabled(twin);
    // Hidden too, the angle shows what the unit holds.
    LoadBinding(*twinAngle_);
}

void TFConfiguracion::LoadTriggerControls()
{
    forms::LoadingScope loading(*this);
    using namespace fields;
    // The firmware decides which field holds the tooth and how the turns are read, so both
    // bindings are adjusted before they are loaded. The plus sign before the lambda turns it into
    // a function pointer, which gives both branches of the choice the same type.
    const int fw = firmware();
    // Firmware before the validation turns keeps the tooth in the whole word.
    tdcTooth_->field = fw < kFirmwareValidation ? TriggerTdcToothWhole : TriggerTdcTooth;
    // Without the validation turns the list shows none.
    validation_->Through(fw < kFirmwareValidation ? +[](int) { return -1; } : validationItem, validationTurns);
    LoadBinding(*validation_);

    // Both numbers must agree: 60 teeth with 1 missing is a different row from 60 with 2. The
    // search stops at the first match and leaves -1 if there is none.
    int row = -1;
    for (int k = 0; k < 12 && row < 0; ++k)
        if (wheels[k].teeth == TriggerTeeth.Get(*Config) && wheels[k].missing == TriggerMissingTeeth.Get(*Config))
            row = k;
    // Loading can write here: an unknown combination is replaced in the image, not just on the
    // screen, so that the sections loaded later see a wheel from the table.
    if (row < 0) {
        // No wheel matches: a distributor for the current cylinder count.
        setTogether(*Config, {{TriggerTeeth, 0},
                              {TriggerPhase, EngineCylinders.Get(*Config)},
                              {TriggerMissingTeeth, 0},
                              {TriggerWheelEdge, 0},
                              {TriggerDistributorEdge, 0}});
        row = 0;
    }
    // Read after the possible replacement above, so these are the values now in the image.
    const int field = TriggerPhase.Get(*Config);
    const int teeth = TriggerTeeth.Get(*Config);
    // A distributor's phase field holds the cylinder count, which never reads as the
    // wheel on the camshaft.
    RB_CkpIsOnCMP->SetEnabled(row != 0);
    // Must be loaded before the phase list, since the branch below asks the box and not the field.
    LoadBinding(*ckpOnCam_);
    CB_CMP->Clear();
    // With the wheel on the camshaft the phase field is taken up by 31, so there is nothing left
    // to choose and the list stays empty and greyed.
    if (RB_CkpIsOnCMP->Checked()) {
        CB_CMP->SetEnabled(false);
    } else {
        CB_CMP->SetEnabled(true);
        if (teeth == 0) {
            CB_CMP->SetItems({"No", "Si"});
            CB_CMP->SetItemIndex(field != 0 ? 1 : 0);
        } else {
            CB_CMP->SetItems({"No", "Si: 0-360", "Si: 360-720"});
            // The list joins two fields. Phase 0 is "No"; otherwise TriggerCamHalf picks the half,
            // so phase 1 with a half of 1 shows item 2, "Si: 360-720".
            CB_CMP->SetItemIndex(field == 0 ? 0 : TriggerCamHalf.Get(*Config) ? 2 : 1);
        }
    }
    CB_RPMRefernce->SetItemIndex(row);
    RG_CKPEdge->Show();
    RG_CKPEdge->SetEnabled(true);
    // Loaded before the gauge is set further down, because the gauge takes its number from the
    // slider.
    LoadBinding(*tdcTooth_);
    LoadBinding(*ckpEdge_);
    // A distributor has no reference tooth, so the slider is greyed and the gauge gets a blank
    // instead of a number.
    if (row == 0) {
        SS_VCNF_CKP_SENSOR_TEETH_POSITION->SetEnabled(false);
        GE_VCNF_CKP_SENSOR_TEETH_POSITION->SetVariable(TGVar(L" "));
    } else {
        SS_VCNF_CKP_SENSOR_TEETH_POSITION->SetEnabled(true);
        GE_VCNF_CKP_SENSOR_TEETH_POSITION->SetVariable(TGVar(SS_VCNF_CKP_SENSOR_TEETH_POSITION->Value()));
    }
}

void TFConfiguracion::FillIgnitionOutputList(int n)
{
    // The runs on offer depend on the present claims, so these are redone first. The kind passed
    // below says for which function the runs are built.
    rebuildOutputs();
    IgnitionSequences.clear();
    buildOutputSequences(n, IgnitionSequences, kOutputIgnitionCoils, 0, 19);
    // The fixed first item shifts the runs by one: run 0 is item 1. The binding is then given the
    // same sequences, so items and runs must be made from the same list.
    QStringList items{"Sin Seleccionar"};
    for (const TOutputSequence& s : IgnitionSequences)
        items << QString::fromStdString(s.text);
    CB_IGNITION_SEQUENCES->SetItems(items);
    ignitionRun_->Runs(IgnitionSequences);
}

void TFConfiguracion::FillInjectionOutputList(int n)
{
    // n is the injector count of the first rail, and the caller asks only when it is not 0;
    // without injectors LoadInjection() sets up the empty list itself.
    rebuildOutputs();
    InjectionSequences.clear();
    buildOutputSequences(n, InjectionSequences, kOutputInjectorsRail1, 0, 15);
    QStringList items{"Sin Seleccionar"};
    for (const TOutputSequence& s : InjectionSequences)
        items << QString::fromStdString(s.text);
    CB_INJECTION_SEQUENCES->SetItems(items);
    rail1Run_->Runs(InjectionSequences);
}

void TFConfiguracion::FillInjectionOutputList2(int n)
{
    rebuildOutputs();
    // The second rail has its own sequences and its own kind, so its list can differ from that of
    // the first rail even for the same count.
    InjectionSequences2.clear();
    buildOutputSequences(n, InjectionSequences2, kOutputInjectorsRail2, 0, 15);
    QStringList items{"Sin Seleccionar"};
    for (const TOutputSequence& s : InjectionSequences2)
        items << QString::fromStdString(s.text);
    CB_INJECTION_SEQUENCES_2->SetItems(items);
    rail2Run_->Runs(InjectionSequences2);
}

void TFConfiguracion::LoadIgnition()
{
    forms::LoadingScope loading(*this);
    const bool module = IgnitionModulePresent();
    GB_Ignicion->SetCaption(module ? QString::fromUtf8("Ignición")
                                   : QString::fromUtf8("Este equipo no cuenta con el módulo de Encendido"));
    const int cyl = fields::EngineCylinders.Get(*Config);
    // Uses the count in effect rather than the stored one, so a distributor that does not match
    // the engine shows as "Sin Encendido".
    const int coils = coilsDriven();
    const int teeth = fields::TriggerTeeth.Get(*Config);
    const int field = fields::TriggerPhase.Get(*Config);
    const int angle = fields::TwinCrankAngle.Get(*Config);
    const int max = maxIgnitionOutputs(DeviceModelCode());

    CB_IGNITIONMODE_NONE->SetEnabled(module);
    // A single distributor is offered with a wheel of more than 17 teeth on four or more
    // cylinders, or when the phase field equals the cylinder count, as it does for a distributor
    // trigger. A "60 - 2" wheel on 6 cylinders passes the first test, a "12 - 1" wheel does not.
    CB_IGNITIONMODE_DIST->SetEnabled(module && ((teeth > 17 && cyl >= 4) || cyl == field));
    // One coil per cylinder needs an output for each and a toothed wheel; a distributor trigger
    // has teeth 0 and rules it out.
    CB_IGNITIONMODE_SEQ->SetEnabled(module && max >= cyl && teeth != 0);
    // Needs an even count of at least 4, a wheel, and outputs for half the cylinders, so 8
    // cylinders need 4. A twin passes separately, when its angle code is 0.
    CB_IGNITIONMODE_DIS->SetEnabled(
        module && ((cyl >= 4 && cyl % 2 == 0 && cyl / 2 <= max && teeth != 0) || (cyl == 2 && angle == 0)));
    // Two distributors share an even number of cylinders, so this leaves 6 and 8.
    CB_IGNITIONMODE_DIST_X2->SetEnabled(module && teeth > 17 && cyl % 2 == 0 && cyl >= 6);

    // The mode is not stored; it is read back from the coil count and the cylinders. Two coils on
    // 4 cylinders mean wasted spark, while on 6 they mean two distributors, hence the lower limits
    // in these tests.
    CB_IGNITIONMODE_NONE->SetChecked(coils == 0);
    CB_IGNITIONMODE_DIST->SetChecked(coils == 1 && cyl >= 4);
    CB_IGNITIONMODE_DIST_X2->SetChecked(coils == 2 && cyl >= 6);
    CB_IGNITIONMODE_SEQ->SetChecked(coils == cyl);
    CB_IGNITIONMODE_DIS->SetChecked(coils == cyl / 2);

    if (coils != 0) {
        // Filled before the binding loads, because the binding looks for the stored run among the
        // sequences it was just given.
        FillIgnitionOutputList(coils);
        LoadBinding(*ignitionRun_);
        CB_IGNITION_SEQUENCES->SetEnabled(module);
    } else {
        // Without coils the list holds only the "Sin Seleccionar" item, and the empty set of runs
        // makes the binding rest on it through Unmatched(0).
        CB_IGNITION_SEQUENCES->SetItems({"Sin Seleccionar"});
        ignitionRun_->Runs({});
        LoadBinding(*ignitionRun_);
        CB_IGNITION_SEQUENCES->SetEnabled(false);
    }
    // Last, as its enabled state follows from the module and the coils in effect.
    LoadBinding(*coilDriver_);
}

int TFConfiguracion::coilsDriven() const
{
    // A distributor set up for another cylinder count drives nothing.
    if (fields::TriggerTeeth.Get(*Config) == 0 && fields::TriggerPhase.Get(*Config) != fields::EngineCylinders.Get(*Config))
        return 0;
    // Reached with a toothed wheel, or with a distributor whose phase field agrees. With phase 4
    // on a 6-cylinder engine the answer above is 0, while the stored coil count stays as it is.
    return fields::IgnitionCoils.Get(*Config);
}

void TFConfiguracion::LoadInjection()
{
    forms::LoadingScope loading(*this);
    const bool module = InjectionModulePresent();
    GB_Inyeccion->SetCaption(module ? QString::fromUtf8("Inyección")
                                    : QString::fromUtf8("Este equipo no cuenta con el módulo de Inyección"));
    RBEnableAFR->SetCaption(ClosedLoopPresent() ? "Habilitar el control de lazo cerrado"
                                                : "Lazo cerrado no disponible en este equipo");
    const int cyl = fields::EngineCylinders.Get(*Config);
    const int max = maxInjectorOutputs(DeviceModelCode());
    // A missing module counts as no injectors, which leads to the greyed branch below without
    // writing the stored count.
    const int inj = module ? fields::Rail1Injectors.Get(*Config) : 0;
    for (int n = 0; n <= 8; ++n) {
        // One injector needs a single output. A larger count must fit the outputs and divide the
        // cylinders evenly: with enough outputs, 6 cylinders offer 1, 2, 3 and 6, but not 4.
        const bool offered = n == 0 || (n == 1 ? max >= 1 : max >= n && cyl >= n && cyl % n == 0);
        RB_VCNF_INJECTOR_QTY[n]->SetEnabled(module && offered);
        RB_VCNF_INJECTOR_QTY[n]->SetChecked(inj == n);
    }
    if (inj != 0) {
        FillInjectionOutputList(inj);
        LoadBinding(*rail1Run_);
        CB_INJECTION_SEQUENCES->SetEnabled(true);
        SE_VCNF_INJECTOR_FLOW_1->SetEnabled(true);
        LoadBinding(*flow1_);
        // An unknown density gets the field's default in the image and the estimate uses row 0.
        // This happens before the binding loads, so the list shows the corrected value.
        int k = fuelRow(fields::Rail1FuelDensity.Get(*Config));
        if (k < 0) {
            k = 0;
            fields::Rail1FuelDensity.SetDefault(*Config);
        }
        LoadBinding(*fuel1_);
        CB_VCNF_FUEL_DENSITY->SetEnabled(true);
        // Flow times injectors times the fuel's factor, with the fraction dropped: four injectors
        // of 500 cm3/min on ethanol give 500 * (4 * 0.125) = 250. It is an assignment, so each
        // load starts a new total.
        hpEstimate_ = int(std::trunc(fields::Rail1InjectorFlow.Get(*Config) * (inj * fuels[k].factor)));
        GE_HPMAX->SetVariable(TGVar(hpEstimate_));
        RBEnableAFR->SetChecked(fields::ClosedLoopOn.Get(*Config) != 0);
        // The box can be used only if the unit has the closed loop, but the tick above still shows
        // what is stored.
        RBEnableAFR->SetEnabled(ClosedLoopPresent());
    } else {
        CB_INJECTION_SEQUENCES->SetItems({"Sin Seleccionar"});
        rail1Run_->Runs({});
        LoadBinding(*rail1Run_);
        CB_INJECTION_SEQUENCES->SetEnabled(false);
        CB_VCNF_FUEL_DENSITY->SetEnabled(false);
        SE_VCNF_INJECTOR_FLOW_1->SetEnabled(false);
        // Greyed, the boxes still show what the unit holds.
        LoadBinding(*fuel1_);
        LoadBinding(*flow1_);
        // Keeps an earlier total from surviving. The gauge is blanked as well, since no estimate
        // exists without the first rail.
        hpEstimate_ = 0;
        GE_HPMAX->SetVariable(TGVar(L" "));
        RBEnableAFR->SetChecked(false);
        RBEnableAFR->SetEnabled(false);
    }
}

void TFConfiguracion::LoadSecondaryRail()
{
    forms::LoadingScope loading(*this);
    const bool module = InjectionModulePresent();
    const int inj2 = module ? fields::Rail2Injectors.Get(*Config) : 0;
    // The second rail depends on the first: with no injectors there, its nine boxes are greyed and
    // the lower branch runs even if a count is stored for it.
    const bool primary = module && fields::Rail1Injectors.Get(*Config) != 0;
    const int cyl = fields::EngineCylinders.Get(*Config);
    const int max = maxInjectorOutputs(DeviceModelCode());
    for (int n = 0; n <= 8; ++n) {
        // The same rule as for the first rail, applied separately, so the two rails may have
        // different counts.
        const bool offered = n == 0 || (n == 1 ? max >= 1 : max >= n && cyl >= n && cyl % n == 0);
        RB_VCNF_INJECTOR2_QTY[n]->SetEnabled(primary && offered);
        RB_VCNF_INJECTOR2_QTY[n]->SetChecked(inj2 == n);
    }
    if (inj2 != 0 && primary) {
        FillInjectionOutputList2(inj2);
        LoadBinding(*rail2Run_);
        CB_INJECTION_SEQUENCES_2->SetEnabled(true);
        LoadBinding(*flow2_);
        SE_VCNF_INJECTOR_FLOW_2->SetEnabled(true);
        // Treated like the first rail's density: an unknown value is replaced in the image before
        // the list is loaded.
        int k = fuelRow(fields::Rail2FuelDensity.Get(*Config));
        if (k < 0) {
            k = 0;
            fields::Rail2FuelDensity.SetDefault(*Config);
        }
        LoadBinding(*fuel2_);
        CB_VCNF_FUEL_DENSITY_2->SetEnabled(true);
        // Adds to the total left by LoadInjection(), so that method must run just before this one
        // each time. With 250 from the first rail and the same set-up on the second, the gauge
        // shows 500.
        hpEstimate_ += int(std::trunc(fields::Rail2InjectorFlow.Get(*Config) * (inj2 * fuels[k].factor)));
        GE_HPMAX->SetVariable(TGVar(hpEstimate_));
    } else {
        // The gauge is not touched here, so it keeps what the first rail alone gave.
        CB_INJECTION_SEQUENCES_2->SetItems({"Sin Seleccionar"});
        rail2Run_->Runs({});
        LoadBinding(*rail2Run_);
        CB_INJECTION_SEQUENCES_2->SetEnabled(false);
        CB_VCNF_FUEL_DENSITY_2->SetEnabled(false);
        SE_VCNF_INJECTOR_FLOW_2->SetEnabled(false);
        LoadBinding(*fuel2_);
        LoadBinding(*flow2_);
    }
}

// ---- the engine basics

void TFConfiguracion::B_VCNF_ENGINE_CYLINDERSChange(QObject*)
{
    // A new cylinder count reaches further than its own field: the coil count, the firing order
    // and the output claims are brought in line, and then the sections that show them are
    // reloaded.
    if (!EditAllowed())
        return;
    const int item = CB_VCNF_ENGINE_CYLINDERS->ItemIndex();
    if (item < 0 || item > 7)
        return;
    const int cyl = item + 1;
    // Read before the write, since the coil rule below compares the coil count with the old number
    // of cylinders.
    const int old = fields::EngineCylinders.Get(*Config);
    // Choosing the same count again returns here, which keeps a firing order set by hand from
    // being replaced by the default.
    if (cyl == old)
        return;
    fields::EngineCylinders.Set(*Config, cyl);
    const int coils = fields::IgnitionCoils.Get(*Config);
    // Counts of 0 and 1, no ignition or a single distributor, are kept. Going from 6 to 8
    // cylinders, 6 coils become 8 and 3 become 4. An odd count cannot be halved, so 5 cylinders
    // get 5 coils.
    if (coils > 1) {
        // Coil per cylinder stays coil per cylinder; anything else becomes wasted spark.
        if (cyl % 2 != 0)
            fields::IgnitionCoils.Set(*Config, cyl);
        else
            fields::IgnitionCoils.Set(*Config, coils == old ? cyl : cyl / 2);
    }
    // Through this form's context, so Cancel puts the old order back with the count.
    if (Host)
        Host->ApplyDefaultFiringOrder(cyl, *Config);
    LoadFiringOrder();
    // Taken before the claims are redone, because that overwrites the table claimedKinds() reads.
    // The coil count is already written by now, but the claims still show the state from before
    // the change.
    const std::vector<int> before = claimedKinds();
    rebuildOutputs();
    tellClearedOutputs(before);
    LoadIgnition();
    LoadInjection();
    LoadSecondaryRail();
}

// The claim pass gives the outputs to the functions that rank higher and clears the
// settings of those left short; the user hears of each before the form shows it off.
void TFConfiguracion::tellClearedOutputs(const std::vector<int>& before)
{
    // A function is lost if it held an output before and holds none now; one that only moved to
    // another output is not reported.
    const std::vector<int> after = claimedKinds();
    QStringList lost;
    // Names are compared too, so two VVT outputs lost together make one line in the message.
    for (int kind : before)
        if (std::find(after.begin(), after.end(), kind) == after.end() && !lost.contains(outputKindName(kind)))
            lost << outputKindName(kind);
    if (lost.isEmpty())
        return;
    // Used only when there is no host; the reference below binds to the host's box otherwise.
    ui::MessageBox local;
    ui::MessageBox& box = Host ? Host->Message : local;
    box.MessageDlg2(QString::fromUtf8("El cambio de la cantidad de cilindros dejó sin salidas a estas funciones, "
                                      "que se desactivaron:\n\n - ") +
                        lost.join("\n - ") +
                        QString::fromUtf8("\n\nRevise sus salidas antes de Aceptar; Cancelar recupera los ajustes "
                                          "anteriores."),
                    QString::fromUtf8("Salidas desactivadas"), ui::mtWarning, ui::mbOK, 0);
}

// ---- the trigger

void TFConfiguracion::CB_RPMRefernceChange(QObject*)
{
    if (!EditAllowed())
        return;
    // No choice gives -1, and both ends are checked because the index goes straight into the wheel
    // table.
    const int row = CB_RPMRefernce->ItemIndex();
    if (row < 0 || row > 11)
        return;
    using namespace fields;
    // The meaning of the phase field changes with the trigger. From a distributor on 6 cylinders
    // to a wheel, 6 becomes 1; a wheel marked with 31 also becomes 1, and 0 stays 0. In the other
    // direction the field takes the cylinder count, which coilsDriven() compares with the
    // engine's.
    int phase = TriggerPhase.Get(*Config);
    if (wheels[row].teeth == 0) {
        phase = EngineCylinders.Get(*Config);
        IgnitionCoilsLow.Set(*Config, 0);
    } else if (phase != 0) {
        // A camshaft signal; the wheel no longer counts as turning with the camshaft.
        phase = 1;
    }
    setTogether(*Config,
                {{TriggerTeeth, wheels[row].teeth}, {TriggerMissingTeeth, wheels[row].missing}, {TriggerPhase, phase}});
    // The trigger section first, then ignition, whose modes depend on the number of teeth.
    LoadTriggerControls();
    LoadIgnition();
}

void TFConfiguracion::CB_CMPChange(QObject*)
{
    if (!EditAllowed())
        return;
    using namespace fields;
    // The meaning of the index depends on the trigger: a distributor's list has two items and a
    // wheel's three.
    const int item = CB_CMP->ItemIndex();
    if (TriggerTeeth.Get(*Config) == 0) {
        // A distributor always has its phase signal.
        setTogether(*Config, {{TriggerPhase, EngineCylinders.Get(*Config)},
                              {TriggerDistributorEdge, RG_CKPEdge->ItemIndex() == 1 ? 1 : 0}});
        // If "No" was picked, the list is set back to "Si" under a loading scope, so this
        // correction is not taken for another edit.
        if (item != 1) {
            forms::LoadingScope loading(*this);
            CB_CMP->SetItems({"No", "Si"});
            CB_CMP->SetItemIndex(1);
        }
    } else {
        // Item 0 stores phase 0 and half 0, item 1 stores 1 and 0, and item 2 stores 1 and 1. The
        // half is thus cleared whenever the signal is turned off.
        setTogether(*Config, {{TriggerPhase, item == 1 || item == 2 ? 1 : 0}, {TriggerCamHalf, item == 2 ? 1 : 0}});
    }
    LoadTriggerControls();
}

// ---- ignition

void TFConfiguracion::ChangeCoilCount(int n)
{
    // The question comes only for a real change. A click on the mode already in use skips it and
    // still reaches the reload below, which puts the tick back.
    if (n != fields::IgnitionCoils.Get(*Config)) {
        if (!AskYesNo(QString::fromUtf8("Al cambiar la cantidad de bobinas se modificarán los ángulos de disparo "
                                        "establecidos.\n¿Está seguro de querer proceder?"),
                      "Modificar la cantidad de bobinas a controlar")) {
            // The click has already changed the box, so a refusal reloads the section to show the
            // stored mode again.
            LoadIgnition();
            return;
        }
        fields::IgnitionCoils.Set(*Config, n);
        // The new count needs another number of outputs, so the claims are redone before the lists
        // are built from them.
        rebuildOutputs();
    }
    LoadIgnition();
    // The injector lists are reloaded too, because coils may have taken or released outputs that
    // they offer.
    LoadInjection();
    LoadSecondaryRail();
}

// ---- injection

void TFConfiguracion::ChangeInjectorCount(int n)
{
    if (n != fields::Rail1Injectors.Get(*Config)) {
        if (!AskYesNo(QString::fromUtf8("Al cambiar la cantidad de inyectores se modificarán los ángulos de disparo "
                                        "establecidos.\n¿Está seguro de querer proceder?"),
                      "Modificar la cantidad de inyectores a controlar")) {
            // After a refusal both rails are reloaded, not just the first: LoadInjection()
            // restarts the power estimate and the second rail has to add its part again.
            LoadInjection();
            LoadSecondaryRail();
            return;
        }
        fields::Rail1Injectors.Set(*Config, n);
        rebuildOutputs();
    }
    LoadInjection();
    LoadSecondaryRail();
    // Ignition is refreshed as well, since its list of runs depends on the outputs the injectors
    // now hold.
    LoadIgnition();
}

void TFConfiguracion::ChangeInjectorCount2(int n)
{
    // Works like ChangeInjectorCount(), but on the second rail's own count and run.
    if (n != fields::Rail2Injectors.Get(*Config)) {
        if (!AskYesNo(QString::fromUtf8("Al cambiar la cantidad de inyectores se modificaran los ángulos de disparo "
                                        "establecidos.\n¿Está seguro de querer proceder?"),
                      "Modificar la cantidad de inyectores a controlar")) {
            LoadInjection();
            LoadSecondaryRail();
            return;
        }
        fields::Rail2Injectors.Set(*Config, n);
        rebuildOutputs();
    }
    // The first rail is loaded before the second although only the second changed, to keep the
    // power total right and to renew the first rail's list.
    LoadInjection();
    LoadSecondaryRail();
    LoadIgnition();
}

void TFConfiguracion::RBEnableAFRClick(QObject*)
{
    if (!EditAllowed())
        return;
    using namespace fields;
    // Reads the state after the click. Settings that are not 0 are kept, so terms tuned earlier
    // are not replaced when the loop is switched on again.
    if (RBEnableAFR->Checked()) {
        // A closed loop switched on for the first time starts from usable PID terms.
        for (const NamedField* f :
             {&ClosedLoopPidP, &ClosedLoopPidI, &ClosedLoopPidD, &ClosedLoopLimit, &ClosedLoopSetting, &ClosedLoopOn})
            if (f->Get(*Config) == 0)
                f->SetDefault(*Config);
    } else {
        // Clears only the switch; the PID terms and the limit stay in the image for the next time.
        ClosedLoopOn.Set(*Config, 0);
    }
}

// ---- live

void TFConfiguracion::ShowLiveValues()
{
    FormLink* comm = Comm();
    // Without a link the warning stays hidden; with one, it shows for a speed other than 0, that
    // is, with the engine turning.
    L_CambiosEnContacto->SetVisible(comm && comm->liveRaw(livewords::Id::Rpm) != 0);
    // Shown as long as the configuration reports changed values, so it can appear with the engine
    // stopped.
    L_CiclarContacto->SetVisible(Config->HasChangedValues());
}

void TFConfiguracion::HideLiveValues()
{
    // The engine unit has just left: show the image without it.
    if (StationOnLine)
        LoadControls();
    // Outside the test above, because the warnings must go on each off-line tick, while a full
    // reload on each of those ticks would keep rebuilding the lists under the user.
    L_CambiosEnContacto->Hide();
    L_CiclarContacto->Hide();
}
