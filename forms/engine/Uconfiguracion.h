#pragma once
// The basic engine set-up form: cylinders, displacement, map ranges, firing order,
// crank and cam trigger, ignition coils and the injector rails.  Everything else the
// engine unit does rests on these settings, so the form asks before the changes that
// invalidate maps or firing angles, and reruns the output-claim pass after every
// change that moves outputs between the coils and the rails.

#include <vector>

#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

class TFConfiguracion : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracion();
    ~TFConfiguracion() override;

    // ---- "Motor"
    ui::GroupBox* GB_Motor;
    ui::ComboBox* CB_VCNF_ENGINE_CYLINDERS;
    ui::SpinEdit* SS_VCNF_ENGINE_DISPLACEMENT;
    ui::ComboBox* SG_VCNF_MAP_RANGE_LOAD;
    ui::ComboBox* SG_VCNF_MAP_RANGE_RPM;

    // ---- "Señal de RPM"
    ui::GroupBox* GB_RPM;
    ui::ComboBox* CB_RPMRefernce;
    ui::RadioGroup* RG_CKPEdge;
    ui::Slider* SS_VCNF_CKP_SENSOR_TEETH_POSITION;
    TspSkinGEdit* GE_VCNF_CKP_SENSOR_TEETH_POSITION;
    ui::ComboBox* CB_Validacion;
    ui::GroupBox* GB_Fase;
    ui::ComboBox* CB_CMP;
    ui::CheckBox* RB_CkpIsOnCMP;

    // ---- "Orden de Encendido"
    ui::GroupBox* GB_FiringOrder;
    ui::ComboBox* CB_VCNF_FIRING_ORDER[8];
    ui::Label* L_VCNF_FIRING_ORDER[8];
    ui::ComboBox* CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE;
    ui::Label* L_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE;

    // ---- "Ignición"
    ui::GroupBox* GB_Ignicion;
    ui::CheckBox* CB_IGNITIONMODE_NONE;
    ui::CheckBox* CB_IGNITIONMODE_DIS;
    ui::CheckBox* CB_IGNITIONMODE_SEQ;
    ui::CheckBox* CB_IGNITIONMODE_DIST;
    ui::CheckBox* CB_IGNITIONMODE_DIST_X2;
    ui::ComboBox* CB_IGNITION_SEQUENCES;
    ui::ComboBox* CB_IGNITION_ACTIVATION_MODE;

    // ---- "Inyección"
    ui::GroupBox* GB_Inyeccion;
    ui::CheckBox* RB_VCNF_INJECTOR_QTY[9];
    ui::CheckBox* RB_VCNF_INJECTOR2_QTY[9];
    ui::ComboBox* CB_INJECTION_SEQUENCES;
    ui::ComboBox* CB_INJECTION_SEQUENCES_2;
    ui::SpinEdit* SE_VCNF_INJECTOR_FLOW_1;
    ui::SpinEdit* SE_VCNF_INJECTOR_FLOW_2;
    ui::ComboBox* CB_VCNF_FUEL_DENSITY;
    ui::ComboBox* CB_VCNF_FUEL_DENSITY_2;
    TspSkinGEdit* GE_HPMAX;
    ui::CheckBox* RBEnableAFR;

    ui::Label* L_CambiosEnContacto;
    ui::Label* L_CiclarContacto;

    std::vector<TOutputSequence> IgnitionSequences;
    std::vector<TOutputSequence> InjectionSequences;
    std::vector<TOutputSequence> InjectionSequences2;

    // ---- routines
    void FillChoiceLists();
    void LoadControls() override;
    void LoadFiringOrder();
    void LoadEngineBasics();
    void LoadTriggerControls();
    void LoadIgnition();
    void LoadInjection();
    void LoadSecondaryRail();
    void ChangeCoilCount(int n);
    void ChangeInjectorCount(int n);
    void ChangeInjectorCount2(int n);
    void FillIgnitionOutputList(int n);
    void FillInjectionOutputList(int n);
    void FillInjectionOutputList2(int n);

    // ---- handlers of the rules beyond one field
    void B_VCNF_ENGINE_CYLINDERSChange(QObject* sender);
    void CB_RPMRefernceChange(QObject* sender);
    void CB_CMPChange(QObject* sender);
    void RBEnableAFRClick(QObject* sender);

    // ---- what the device reports about itself
    bool IgnitionModulePresent() const;
    // The coils the ignition drives as set up: none for a distributor of another cylinder count.
    int coilsDriven() const;
    bool InjectionModulePresent() const;
    bool ClosedLoopPresent() const;
    // VCNF word 34 when it names a model this form knows, otherwise 40.
    int DeviceModelCode() const;

    // Load-type item -> stored value, and stored value -> item.
    static int LoadTypeValue(int item);
    static int LoadTypeItem(int stored);

protected:
    void ShowLiveValues() override;
    void HideLiveValues() override;

private:
    void buildControls();
    void bindFields();
    void rebuildOutputs();
    void tellClearedOutputs(const std::vector<int>& claimedBefore);
    int firmware() const;
    bool lockBit(int bit) const;
    void reloadRails();

    forms::Binding* flow1_ = nullptr;
    forms::Binding* flow2_ = nullptr;
    forms::Binding* fuel1_ = nullptr;
    forms::Binding* fuel2_ = nullptr;
    forms::Binding* coilDriver_ = nullptr;
    forms::Binding *ckpOnCam_ = nullptr, *ckpEdge_ = nullptr, *tdcTooth_ = nullptr, *rpmRange_ = nullptr, *loadType_ = nullptr;
    forms::ComboBinding* validation_ = nullptr;
    forms::ComboBinding *ignitionRun_ = nullptr, *rail1Run_ = nullptr, *rail2Run_ = nullptr;
    forms::Binding* displacement_ = nullptr;
    forms::Binding* twinAngle_ = nullptr;
    forms::Binding* firing_[8] = {};
    int hpEstimate_ = 0;
};
