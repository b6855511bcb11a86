#pragma once
// The form globals of the whole program and the order in which the program entry
// creates the forms.  Every form is created once, lives until the program ends and
// stays in its global; a global whose form is not registered stays null, and so do
// the seven globals that never receive a form.

#include <functional>
#include <string>
#include <vector>

#include <QString>

namespace ui {
class Form;
}

class TFConfigKeyInput;
class TFConfiguracion;
class TFConfiguracionAFR;
class TFConfiguracionAFRLearning;
class TFConfiguracionAccion;
class TFConfiguracionAdicional;
class TFConfiguracionAvanzadaFiltros;
class TFConfiguracionBloqueo;
class TFConfiguracionBoostControl;
class TFConfiguracionCalentamientoDeGomas;
class TFConfiguracionControles;
class TFConfiguracionControlesNitro;
class TFConfiguracionControlesPowerShiftNitro;
class TFConfiguracionEnArranque;
class TFConfiguracionEncedidoAvanzada;
class TFConfiguracionEncendido;
class TFConfiguracionEncendidoArranque;
class TFConfiguracionEncendidoCompensaciones;
class TFConfiguracionEncendidoPorPresets;
class TFConfiguracionEncendidoTiempoDeCarga;
class TFConfiguracionIAC;
class TFConfiguracionInyeccionAdicional;
class TFConfiguracionInyeccionAvanzada;
class TFConfiguracionInyeccionBombaDePique;
class TFConfiguracionInyeccionComplementaria;
class TFConfiguracionInyeccionCutoff;
class TFConfiguracionInyeccionDespuesDeArranque;
class TFConfiguracionInyeccionRalenti;
class TFConfiguracionSalidasBombaInyectoresBobinas;
class TFConfiguracionSeguridad;
class TFConfiguracionSensorMAP;
class TFConfiguracionSensorTemperaturaA;
class TFConfiguracionSensores;
class TFConfiguracionSensoresDePresion;
class TFConfiguracionSupervision;
class TFConfiguracionTPS;
class TFConfiguracionVVT;
class TFDataloggerConfiguration;
class TFDiagnosis;
class TFETCCalibracion;
class TFETCConfiguracion;
class TFETCConfiguracionAvanzada;
class TFETCConfiguracionReposo;
class TFETCDiagnosis;
class TFETCRalenti;
class TFGBXConfiguracion;
class TFGBXDiagnosis;
class TFInternetUpgrade;
class TFMapeo;
class TFMapeoCurva;
class TFMapeoCurvaVEDual;
class TFOscilloscope;
class TFPreferencias;
class TFPresentacion;
class TFRegistros;
class TFSelectSettingsMode;
class TFTestActuadores;
class TFUpgrade;

extern TFMapeo* FMapeo;
extern TFMapeo* FMapeoVE;
extern TFMapeo* FMapeoVE2;
extern TFMapeo* FMapeoAFR;
extern TFMapeo* FMapeoAFRLearning;
extern TFMapeo* FMapeoAVE;
extern TFMapeo* FMapeoAVE2;
extern TFMapeo* FMapeoVEAVE;
extern TFMapeo* FMapeoVEAVE2;
extern TFMapeoCurva* FMapeoCurva;
extern TFMapeoCurva* FMapeoCurvaAFR;
extern TFMapeoCurvaVEDual* FMapeoCurvaVEDual;
extern TFConfiguracion* FConfiguracion;
extern TFUpgrade* FUpgrade;
extern TFInternetUpgrade* FInternetUpgrade;
extern TFDiagnosis* FDiagnosis;
extern TFConfiguracionInyeccionRalenti* FConfiguracionInyeccionRalenti;
extern TFConfiguracionEncendido* FConfiguracionEncendido;
extern TFConfiguracionSensores* FConfiguracionSensores;
extern TFConfiguracionSupervision* FConfiguracionSupervision;
extern TFConfiguracionAccion* FConfiguracionAccion;
extern TFConfiguracionAFR* FConfiguracionAFR;
extern TFConfiguracionEncendidoPorPresets* FConfiguracionEncendidoPorPresets;
extern TFConfiguracionTPS* FConfiguracionTPS;
extern TFConfiguracionControles* FConfiguracionControles;
extern TFRegistros* FRegistros;
extern TFRegistros* FRegistros2;
extern TFConfiguracionSeguridad* FConfiguracionSeguridad;
extern TFConfiguracionAdicional* FConfiguracionAdicional;
extern TFConfiguracionInyeccionAvanzada* FConfiguracionInyeccionAvanzada;
extern TFConfiguracionCalentamientoDeGomas* FConfiguracionCalentamientoDeGomas;
extern TFConfiguracionBoostControl* FConfiguracionBoostControl;
extern TFConfiguracionControlesPowerShiftNitro* FConfiguracionControlesPowerShiftNitro;
extern TFConfiguracionInyeccionAdicional* FConfiguracionInyeccionAdicional;
extern TFConfiguracionEnArranque* FConfiguracionEnArranque;
extern TFConfiguracionInyeccionBombaDePique* FConfiguracionInyeccionBombaDePique;
extern TFTestActuadores* FTestActuadores;
extern TFConfiguracionInyeccionCutoff* FConfiguracionInyeccionCutoff;
extern TFConfiguracionInyeccionComplementaria* FConfiguracionInyeccionComplementaria;
extern TFConfiguracionEncendidoTiempoDeCarga* FConfiguracionEncendidoTiempoDeCarga;
extern TFConfiguracionBloqueo* FConfiguracionBloqueo;
extern TFConfiguracionSensoresDePresion* FConfiguracionSensoresDePresion;
extern TFDataloggerConfiguration* FDataloggerConfiguration;
extern TFConfiguracionVVT* FConfiguracionVVT;
extern TFConfiguracionAvanzadaFiltros* FConfiguracionAvanzadaFiltros;
extern TFOscilloscope* FOscilloscope;
extern TFETCConfiguracion* FETCConfiguracion;
extern TFETCDiagnosis* FETCDiagnosis;
extern TFETCConfiguracionReposo* FETCConfiguracionReposo;
extern TFETCCalibracion* FETCCalibracion;
extern TFETCConfiguracionAvanzada* FETCConfiguracionAvanzada;
extern TFConfiguracionSensorTemperaturaA* FConfiguracionSensorTemperaturaA;
extern TFConfiguracionSensorTemperaturaA* FConfiguracionSensorTemperaturaG;
extern TFGBXDiagnosis* FGBXDiagnosis;
extern TFETCRalenti* FETCRalenti;
extern TFConfiguracionEncendidoArranque* FConfiguracionEncendidoArranque;
extern TFConfiguracionEncendidoCompensaciones* FConfiguracionEncendidoCompensaciones;
extern TFConfiguracionAFRLearning* FConfiguracionAFRLearning;
extern TFConfiguracionControlesNitro* FConfiguracionControlesNitro;
extern TFConfiguracionSensorMAP* FConfiguracionSensorMAP;
extern TFConfiguracionSalidasBombaInyectoresBobinas* FConfiguracionSalidasBombaInyectoresBobinas;
extern TFConfiguracionInyeccionDespuesDeArranque* FConfiguracionInyeccionDespuesDeArranque;
extern TFConfiguracionEncedidoAvanzada* FConfiguracionEncedidoAvanzada;
extern TFGBXConfiguracion* FGBXConfiguracion;
extern TFConfiguracionIAC* FConfiguracionIAC;
extern TFPresentacion* FPresentacion;
extern TFConfigKeyInput* FConfigKeyInput;
extern TFPreferencias* FPreferencias;
extern TFSelectSettingsMode* FSelectSettingsMode;
// These receive no form.
extern TFMapeo* FMapeo2;
extern TFMapeo* FMapeoAFR2;
extern TFMapeo* FMapeo3;
extern TFMapeo* FMapeoVE3;
extern TFMapeo* FMapeoAFR3;
extern TFMapeoCurva* FMapeoCurvaVE;
extern TFMapeoCurva* FMapeoCurvaVE2;

// The globals in creation order (FMain first).
const std::vector<QString>& formCreationOrder();

// Registers how a form is created; `global` is set to the instance and back to null
// when the forms are destroyed.  Forms of other folders register from the program
// file before the program runs.
void registerFormFactory(const QString& name, std::function<ui::Form*()> create, std::function<void()> forget);
template <typename T, typename Make>
void registerForm(const QString& name, T** global, Make make)
{
    registerFormFactory(
        name, [global, make]() -> ui::Form* { return *global = make(); }, [global] { *global = nullptr; });
}
// A form of another folder registers itself from its own file, at start-up:
//   static const FormRegistration registration("FMapeo", &FMapeo, [] { return new TFMapeo; });
struct FormRegistration {
    template <typename T, typename Make>
    FormRegistration(const QString& name, T** global, Make make)
    {
        registerForm(name, global, make);
    }
};
// Creates the registered forms after the main window, in creation order.
void createRegisteredForms();
// Creates one registered form, unless it is there already (a test of that form alone);
// null when no form is registered by that name.
ui::Form* createRegisteredForm(const QString& name);
// Destroys them in reverse order and empties their globals.
void destroyRegisteredForms();
// The names registered so far, in alphabetical order.
std::vector<QString> registeredFormNames();
// The instance created for a global, or null.
ui::Form* formInstance(const QString& name);
int createdFormCount();
