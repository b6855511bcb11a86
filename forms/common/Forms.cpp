/*
 * Keeps the form globals and a registry that maps each global's name to the functions that create
 * its form and empty the global. Registration only stores those functions; createRegisteredForms
 * later walks the fixed creation order and makes the forms that have an entry. Each creation is
 * noted in a list, which destroyRegisteredForms walks backwards. The registry entries survive
 * destruction, so the forms can be created again afterwards.
 */
#include "forms/common/Forms.h"

#include <map>

#include <QPointer>

#include "ui/Form.h"

// Several globals share one class, so a form is identified by the name of its global and not by
// its type. The null initialisers are constants, in place before any registration runs at
// start-up.
TFMapeo* FMapeo = nullptr;
TFMapeo* FMapeoVE = nullptr;
TFMapeo* FMapeoVE2 = nullptr;
TFMapeo* FMapeoAFR = nullptr;
TFMapeo* FMapeoAFRLearning = nullptr;
TFMapeo* FMapeoAVE = nullptr;
TFMapeo* FMapeoAVE2 = nullptr;
TFMapeo* FMapeoVEAVE = nullptr;
TFMapeo* FMapeoVEAVE2 = nullptr;
TFMapeoCurva* FMapeoCurva = nullptr;
TFMapeoCurva* FMapeoCurvaAFR = nullptr;
TFMapeoCurvaVEDual* FMapeoCurvaVEDual = nullptr;
TFConfiguracion* FConfiguracion = nullptr;
TFUpgrade* FUpgrade = nullptr;
TFInternetUpgrade* FInternetUpgrade = nullptr;
TFDiagnosis* FDiagnosis = nullptr;
TFConfiguracionInyeccionRalenti* FConfiguracionInyeccionRalenti = nullptr;
TFConfiguracionEncendido* FConfiguracionEncendido = nullptr;
TFConfiguracionSensores* FConfiguracionSensores = nullptr;
TFConfiguracionSupervision* FConfiguracionSupervision = nullptr;
TFConfiguracionAccion* FConfiguracionAccion = nullptr;
TFConfiguracionAFR* FConfiguracionAFR = nullptr;
TFConfiguracionEncendidoPorPresets* FConfiguracionEncendidoPorPresets = nullptr;
TFConfiguracionTPS* FConfiguracionTPS = nullptr;
TFConfiguracionControles* FConfiguracionControles = nullptr;
TFRegistros* FRegistros = nullptr;
TFRegistros* FRegistros2 = nullptr;
TFConfiguracionSeguridad* FConfiguracionSeguridad = nullptr;
TFConfiguracionAdicional* FConfiguracionAdicional = nullptr;
TFConfiguracionInyeccionAvanzada* FConfiguracionInyeccionAvanzada = nullptr;
TFConfiguracionCalentamientoDeGomas* FConfiguracionCalentamientoDeGomas = nullptr;
TFConfiguracionBoostControl* FConfiguracionBoostControl = nullptr;
TFConfiguracionControlesPowerShiftNitro* FConfiguracionControlesPowerShiftNitro = nullptr;
TFConfiguracionInyeccionAdicional* FConfiguracionInyeccionAdicional = nullptr;
TFConfiguracionEnArranque* FConfiguracionEnArranque = nullptr;
TFConfiguracionInyeccionBombaDePique* FConfiguracionInyeccionBombaDePique = nullptr;
TFTestActuadores* FTestActuadores = nullptr;
TFConfiguracionInyeccionCutoff* FConfiguracionInyeccionCutoff = nullptr;
TFConfiguracionInyeccionComplementaria* FConfiguracionInyeccionComplementaria = nullptr;
TFConfiguracionEncendidoTiempoDeCarga* FConfiguracionEncendidoTiempoDeCarga = nullptr;
TFConfiguracionBloqueo* FConfiguracionBloqueo = nullptr;
TFConfiguracionSensoresDePresion* FConfiguracionSensoresDePresion = nullptr;
TFDataloggerConfiguration* FDataloggerConfiguration = nullptr;
TFConfiguracionVVT* FConfiguracionVVT = nullptr;
TFConfiguracionAvanzadaFiltros* FConfiguracionAvanzadaFiltros = nullptr;
TFOscilloscope* FOscilloscope = nullptr;
TFETCConfiguracion* FETCConfiguracion = nullptr;
TFETCDiagnosis* FETCDiagnosis = nullptr;
TFETCConfiguracionReposo* FETCConfiguracionReposo = nullptr;
TFETCCalibracion* FETCCalibracion = nullptr;
TFETCConfiguracionAvanzada* FETCConfiguracionAvanzada = nullptr;
TFConfiguracionSensorTemperaturaA* FConfiguracionSensorTemperaturaA = nullptr;
TFConfiguracionSensorTemperaturaA* FConfiguracionSensorTemperaturaG = nullptr;
TFGBXDiagnosis* FGBXDiagnosis = nullptr;
TFETCRalenti* FETCRalenti = nullptr;
TFConfiguracionEncendidoArranque* FConfiguracionEncendidoArranque = nullptr;
TFConfiguracionEncendidoCompensaciones* FConfiguracionEncendidoCompensaciones = nullptr;
TFConfiguracionAFRLearning* FConfiguracionAFRLearning = nullptr;
TFConfiguracionControlesNitro* FConfiguracionControlesNitro = nullptr;
TFConfiguracionSensorMAP* FConfiguracionSensorMAP = nullptr;
TFConfiguracionSalidasBombaInyectoresBobinas* FConfiguracionSalidasBombaInyectoresBobinas = nullptr;
TFConfiguracionInyeccionDespuesDeArranque* FConfiguracionInyeccionDespuesDeArranque = nullptr;
TFConfiguracionEncedidoAvanzada* FConfiguracionEncedidoAvanzada = nullptr;
TFGBXConfiguracion* FGBXConfiguracion = nullptr;
TFConfiguracionIAC* FConfiguracionIAC = nullptr;
// These seven names are not in formCreationOrder, so createRegisteredForms does not reach them;
// code using them must expect null.
TFMapeo* FMapeo2 = nullptr;
TFMapeo* FMapeoAFR2 = nullptr;
TFMapeo* FMapeo3 = nullptr;
TFMapeo* FMapeoVE3 = nullptr;
TFMapeo* FMapeoAFR3 = nullptr;
TFMapeoCurva* FMapeoCurvaVE = nullptr;
TFMapeoCurva* FMapeoCurvaVE2 = nullptr;

namespace {

struct Factory {
    // Makes the form and, when registered through registerForm, also stores it in the global.
    std::function<ui::Form*()> create;
    // Empties the global, which is a plain pointer and does not notice when its form is deleted,
    // unlike the instance below.
    std::function<void()> forget;
    // Null again when the main window took a dialog with it.
    QPointer<ui::Form> instance;
};

// The map is built on the first call. Registrations run from static initialisers in other files,
// whose order against this file is not fixed, so a plain global map might not exist yet when they
// arrive.
std::map<QString, Factory>& factories()
{
    static std::map<QString, Factory> f;
    return f;
}

// Names in the order their forms were made. A name appears twice when its form was deleted
// elsewhere and then created again.
std::vector<QString> created;

} // namespace

// The order also decides destruction, which runs the other way round. Each text must match the
// registered name exactly: a form registered under a name not listed here is made only by a direct
// call to createRegisteredForm.
const std::vector<QString>& formCreationOrder()
{
    static const std::vector<QString> order = {
        "FMain",
        "FPresentacion",
        "FMapeo",
        "FMapeoVE",
        "FMapeoVE2",
        "FMapeoAFR",
        "FMapeoAFRLearning",
        "FMapeoAVE",
        "FMapeoAVE2",
        "FMapeoVEAVE",
        "FMapeoVEAVE2",
        "FMapeoCurva",
        "FMapeoCurvaAFR",
        "FMapeoCurvaVEDual",
        "FConfiguracion",
        "FUpgrade",
        "FInternetUpgrade",
        "FDiagnosis",
        "FConfigKeyInput",
        "FConfiguracionInyeccionRalenti",
        "FConfiguracionEncendido",
        "FConfiguracionSensores",
        "FConfiguracionSupervision",
        "FConfiguracionAccion",
        "FConfiguracionAFR",
        "FConfiguracionEncendidoPorPresets",
        "FConfiguracionTPS",
        "FConfiguracionControles",
        "FRegistros",
        "FRegistros2",
        "FConfiguracionSeguridad",
        "FConfiguracionAdicional",
        "FConfiguracionInyeccionAvanzada",
        "FConfiguracionCalentamientoDeGomas",
        "FConfiguracionBoostControl",
        "FConfiguracionControlesPowerShiftNitro",
        "FPreferencias",
        "FConfiguracionInyeccionAdicional",
        "FConfiguracionEnArranque",
        "FConfiguracionInyeccionBombaDePique",
        "FTestActuadores",
        "FConfiguracionInyeccionCutoff",
        "FConfiguracionInyeccionComplementaria",
        "FConfiguracionEncendidoTiempoDeCarga",
        "FSelectSettingsMode",
        "FConfiguracionBloqueo",
        "FConfiguracionSensoresDePresion",
        "FDataloggerConfiguration",
        "FConfiguracionVVT",
        "FConfiguracionAvanzadaFiltros",
        "FOscilloscope",
        "FETCConfiguracion",
        "FETCDiagnosis",
        "FETCConfiguracionReposo",
        "FETCCalibracion",
        "FETCConfiguracionAvanzada",
        "FConfiguracionSensorTemperaturaA",
        "FConfiguracionSensorTemperaturaG",
        "FGBXDiagnosis",
        "FETCRalenti",
        "FConfiguracionEncendidoArranque",
        "FConfiguracionEncendidoCompensaciones",
        "FConfiguracionAFRLearning",
        "FConfiguracionControlesNitro",
        "FConfiguracionSensorMAP",
        "FConfiguracionSalidasBombaInyectoresBobinas",
        "FConfiguracionInyeccionDespuesDeArranque",
        "FConfiguracionEncedidoAvanzada",
        "FGBXConfiguracion",
        "FConfiguracionIAC",
    };
    return order;
}

// Registering a name again replaces its entry and clears the instance without deleting a form, so
// registration belongs before creation. The create function must be callable; forget may be empty.
void registerFormFactory(const QString& name, std::function<ui::Form*()> create, std::function<void()> forget)
{
    factories()[name] = Factory{std::move(create), std::move(forget), nullptr};
}

ui::Form* createRegisteredForm(const QString& name)
{
    auto it = factories().find(name);
    // FMain holds its place in the order but is refused here even if registered, since the main
    // window exists before these forms.
    if (name == "FMain" || it == factories().end())
        return nullptr;
    // The instance is null before the first creation and again after the form was deleted
    // elsewhere; in both cases a new one is made.
    if (!it->second.instance) {
        // The global is assigned only after the constructor returns, so a form cannot find itself
        // through its global while being built, and forms later in the order are still null then.
        it->second.instance = it->second.create();
        // Noted after creation, so a form that creates another one in its constructor is listed
        // after it and destroyed before it.
        created.push_back(name);
    }
    return it->second.instance;
}

void createRegisteredForms()
{
    for (const QString& name : formCreationOrder())
        createRegisteredForm(name);
}

void destroyRegisteredForms()
{
    for (auto name = created.rbegin(); name != created.rend(); ++name) {
        Factory& f = factories()[*name];
        // Does nothing when the form is already gone, as for a dialog the main window took with it
        // or the second entry of a repeated name.
        delete f.instance;
        f.instance = nullptr;
        // Runs even when the form was already gone, since its global would still hold the old
        // address. During the delete above the global is still set.
        if (f.forget)
            f.forget();
    }
    // With the list empty, a second call does nothing and createdFormCount returns 0.
    created.clear();
}

// The order is that of the map's keys, which is case-sensitive: FConfiguracionAFR comes before
// FConfiguracionAccion because capitals sort first.
std::vector<QString> registeredFormNames()
{
    std::vector<QString> names;
    for (const auto& [name, factory] : factories())
        names.push_back(name);
    return names;
}

ui::Form* formInstance(const QString& name)
{
    // Uses find because indexing the map would add an empty entry for an unknown name, which
    // registeredFormNames would then list and createRegisteredForm would try to call.
    auto it = factories().find(name);
    return it == factories().end() ? nullptr : it->second.instance;
}

// Counts creations since the last destroyRegisteredForms, including forms deleted elsewhere in the
// meantime.
int createdFormCount() { return int(created.size()); }
