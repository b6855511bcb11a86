#pragma once
// One form's edit context over the configuration image.  Getters read the image,
// setters write it at once and mark the value for sending; the context remembers
// what it touched since its snapshot so Cancel can put it back.

#include <cstdint>
#include <string>

#include "config/Image.h"
#include "config/RecordTypes.h"

class Configuration {
public:
    Configuration();
    // A destroyed context leaves configurationList.
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // ---- registers
    int16_t GetVcnf(int index) const;
    int16_t GetVcnf2(int index) const;
    int16_t GetEcnf(int index) const;
    int16_t GetGcnf(int index) const;
    int16_t GetDefaultEcnf(int index) const;
    int16_t GetDefaultGcnf(int index) const;
    // `fieldBits` names the bits of the word that make up the edited field, so a
    // Cancel puts back only those and leaves another form's field of the word alone.
    void SetVcnf(int index, int16_t value, uint16_t fieldBits = 0xFFFF);
    void SetVcnf2(int index, int16_t value, uint16_t fieldBits = 0xFFFF);
    void SetEcnf(int index, int16_t value, uint16_t fieldBits = 0xFFFF);
    void SetGcnf(int index, int16_t value, uint16_t fieldBits = 0xFFFF);

    // ---- maps
    uint8_t GetMapCell(int slot, int row, int col) const;
    void SetMapCell(int slot, int row, int col, uint8_t value);
    void SetMapToDefaults(int slot);
    uint8_t GetEtcMapCell(int row, int col) const;
    void SetEtcMapCell(int row, int col, uint8_t value);
    uint8_t GetDefaultEtcMapCell(int row, int col) const;

    uint8_t GetSpark1Cell(int r, int c) const { return GetMapCell(0, r, c); }
    uint8_t GetSpark2Cell(int r, int c) const { return GetMapCell(1, r, c); }
    uint8_t GetSpark3Cell(int r, int c) const { return GetMapCell(2, r, c); }
    uint8_t GetVe1Cell(int r, int c) const { return GetMapCell(3, r, c); }
    uint8_t GetVe2Cell(int r, int c) const { return GetMapCell(4, r, c); }
    uint8_t GetVe3Cell(int r, int c) const { return GetMapCell(5, r, c); }
    uint8_t GetAfr1Cell(int r, int c) const { return GetMapCell(6, r, c); }
    uint8_t GetAfr2Cell(int r, int c) const { return GetMapCell(7, r, c); }
    uint8_t GetAfr3Cell(int r, int c) const { return GetMapCell(8, r, c); }
    uint8_t GetAve1Cell(int r, int c) const { return GetMapCell(10, r, c); }
    uint8_t GetAve2Cell(int r, int c) const { return GetMapCell(11, r, c); }
    uint8_t GetAt12Cell(int r, int c) const { return GetMapCell(12, r, c); }
    uint8_t GetAt13Cell(int r, int c) const { return GetMapCell(13, r, c); }
    uint8_t GetAt14Cell(int r, int c) const { return GetMapCell(14, r, c); }
    uint8_t GetAt15Cell(int r, int c) const { return GetMapCell(15, r, c); }
    uint8_t GetAt16Cell(int r, int c) const { return GetMapCell(16, r, c); }
    uint8_t GetAt17Cell(int r, int c) const { return GetMapCell(17, r, c); }
    uint8_t GetAt18Cell(int r, int c) const { return GetMapCell(18, r, c); }
    uint8_t GetAt19Cell(int r, int c) const { return GetMapCell(19, r, c); }
    void SetSpark1Cell(int r, int c, uint8_t v) { SetMapCell(0, r, c, v); }
    void SetSpark2Cell(int r, int c, uint8_t v) { SetMapCell(1, r, c, v); }
    void SetSpark3Cell(int r, int c, uint8_t v) { SetMapCell(2, r, c, v); }
    void SetVe1Cell(int r, int c, uint8_t v) { SetMapCell(3, r, c, v); }
    void SetVe2Cell(int r, int c, uint8_t v) { SetMapCell(4, r, c, v); }
    void SetVe3Cell(int r, int c, uint8_t v) { SetMapCell(5, r, c, v); }
    void SetAfr1Cell(int r, int c, uint8_t v) { SetMapCell(6, r, c, v); }
    void SetAfr2Cell(int r, int c, uint8_t v) { SetMapCell(7, r, c, v); }
    void SetAfr3Cell(int r, int c, uint8_t v) { SetMapCell(8, r, c, v); }
    void SetAve1Cell(int r, int c, uint8_t v) { SetMapCell(10, r, c, v); }
    void SetAve2Cell(int r, int c, uint8_t v) { SetMapCell(11, r, c, v); }
    void SetAt12Cell(int r, int c, uint8_t v) { SetMapCell(12, r, c, v); }
    void SetAt13Cell(int r, int c, uint8_t v) { SetMapCell(13, r, c, v); }
    void SetAt14Cell(int r, int c, uint8_t v) { SetMapCell(14, r, c, v); }
    void SetAt15Cell(int r, int c, uint8_t v) { SetMapCell(15, r, c, v); }
    void SetAt16Cell(int r, int c, uint8_t v) { SetMapCell(16, r, c, v); }
    void SetAt17Cell(int r, int c, uint8_t v) { SetMapCell(17, r, c, v); }
    void SetAt18Cell(int r, int c, uint8_t v) { SetMapCell(18, r, c, v); }
    void SetAt19Cell(int r, int c, uint8_t v) { SetMapCell(19, r, c, v); }

    // ---- snapshot, discard, state
    void TakeSnapshot();
    // Whether this context wrote anything since its snapshot.
    bool TouchedSinceSnapshot() const;
    void RevertChanges();
    bool HasChangedValues() const;
    bool TakeRefreshNeeded();
    bool EditRefused() const;
    void Notify() { notifyConfigurations(); }
    void SetRefreshNeeded() { refreshNeeded = true; }

    // ---- module operations reached through an instance
    static bool IsImageModified() { return isImageModified(); }
    static bool TakeEditRefused() { return takeEditRefused(); }
    static void AllowEcuEdits() { allowEcuEdits(); }
    static void AllowEtcEdits() { allowEtcEdits(); }
    static const std::string& SettingsFilePath() { return settingsFilePath; }
    // UTF-8 path; a path longer than 2000 characters is refused (returns false) rather
    // than cut into another file's name.
    static bool SetSettingsFilePath(const char* path);

    // ---- defaults
    static void RestoreEcuDefaults(int modelCode);
    static void RestoreEcuDefaultsKeepModel() { RestoreEcuDefaults(0); }
    static void RestoreEtcDefaults();
    static void RestoreDefaultsForModel(int modelCode);
    static void RestoreDefaults();
    static void InitImageFromDefaults();
    static void RestoreMapDefaults(int slot);
    static void InitMapFromDefaults(int slot);

    // Output assignment, correction-curve repair: built with their own modules.
    // The claim pass writes its clears through this edit context, so the form that runs
    // it can undo them with its other changes.
    void RebuildOutputAssignments();
    bool RepairCorrectionCurves();

    // Touched-flag access for tests and the map editor.
    bool IsVcnfTouched(int index) const;
    bool IsMapCellTouched(int slot, int row, int col) const;

    // ---- model code and simple-mode maps (config/Outputchannels.cpp, config/Register.cpp)
    static int ModelCode() { return deviceModelCode; }
    // Map slot 0-8 to and from simple mode (two curves in rows 0 and 1); kind 0 ignition
    // advance, 1 volumetric efficiency, 2 air-fuel ratio.
    void ExpandSimpleMap(int slot, int kind);
    void CollapseToSimpleMap(int slot, int kind);
    // Whether collapsing the slot and expanding it again gives back every cell, so the
    // switch to simple mode loses nothing (false for a slot or kind outside the ranges).
    bool SimpleMapHoldsExactly(int slot, int kind) const;
    // ---- end of model code and simple-mode maps

    // ---- settings records (checksummed records in map rows and registers, register
    // groups; config/Records.cpp).  A getter reads the current image and substitutes
    // the record's defaults when its check byte fails; a setter writes the whole record
    // with a new check byte through the cell or word setters.
    bool GetLockDataloggerConfig(lock_datalogger_config_t* cfg) const;
    void SetLockDataloggerConfig(lock_datalogger_config_t* cfg); // stores the check byte into cfg->crc
    bool HasSettingsKey() const;
    bool SettingsKeyMatches(int key) const;
    bool EtcHasSettingsKey() const;
    bool EtcSettingsKeyMatches(int key) const;
    void GetBoostControl(boost_config_t* cfg) const;
    void SetBoostControl(const boost_config_t* cfg);
    static void DefaultBoostControl(boost_config_t* cfg);
    bool GetFuelPressureSensor(pressure_sensor_config_t* cfg) const;
    void SetFuelPressureSensor(const pressure_sensor_config_t* cfg);
    bool GetOilPressureSensor(pressure_sensor_config_t* cfg) const;
    void SetOilPressureSensor(const pressure_sensor_config_t* cfg);
    bool GetWastegatePressureSensor(pressure_sensor_config_t* cfg) const;
    void SetWastegatePressureSensor(const pressure_sensor_config_t* cfg);
    bool GetExhaustPressureSensor(pressure_sensor_config_t* cfg) const;
    void SetExhaustPressureSensor(const pressure_sensor_config_t* cfg);
    void GetVvtConfig(int channel, vvt_config_t* cfg) const;
    void SetVvtConfig(int channel, const vvt_config_t* cfg);
    void ResetVvtConfig(int channel, vvt_config_t* cfg);
    static void CopyVvtSharedFields(const vvt_config_t* source, vvt_config_t* destination);
    void PropagateVvtConfig(int channel);
    void GetPowerShiftDurations(powershift_registers_t* regs, powershift_duration_config_t* cfg) const;
    void SetPowerShiftDurations(const powershift_registers_t* regs, const powershift_duration_config_t* cfg);
    void GetInjectionAdvance(injection_advance_config_t* cfg) const;
    void SetInjectionAdvance(const injection_advance_config_t* cfg);
    void GetEgtSafety(egt_safety_config_t* cfg) const;
    void SetEgtSafety(const egt_safety_config_t* cfg);
    void GetInputFilters(input_filter_config_t* cfg) const;
    void SetInputFilters(const input_filter_config_t* cfg);
    // Both return whether the stored record is intact: its check byte (and the nitro
    // timers' own check byte) matched, so writing what was read back changes nothing.
    bool GetCrankingConfig(cranking_config_t* cfg) const;
    void SetCrankingConfig(const cranking_config_t* cfg);
    bool GetNitroConfig(nitro_config_t* cfg) const;
    void SetNitroConfig(const nitro_config_t* cfg);
    void GetTractionTimingBlock(traction_timing_block_t* block) const;
    void SetTractionTimingBlock(const traction_timing_block_t* block);
    void GetTractionTiming(int gear, traction_timing_config_t* cfg) const;
    void SetTractionTiming(int gear, const traction_timing_config_t* cfg);
    void GetCoolantTemperatureTable(temperature_table_t* table) const;
    void SetCoolantTemperatureTable(const temperature_table_t* table);
    void GetAirTemperatureTable(temperature_table_t* table) const;
    void SetAirTemperatureTable(const temperature_table_t* table);
    static void DefaultTemperatureTable(temperature_table_t* table);
    void GetAdvanceCorrections(advance_corrections_config_t* cfg) const;
    void SetAdvanceCorrections(const advance_corrections_config_t* cfg);
    void GetAfrLearning(afr_learning_config_t* cfg) const;
    void SetAfrLearning(const afr_learning_config_t* cfg);
    bool AfrLearningActive() const;
    void GetPowerShiftReductions(powershift_reduction_config_t* cfg) const;
    void SetPowerShiftReductions(const powershift_reduction_config_t* cfg);
    void GetCustomMapSensor(custom_map_sensor_config_t* cfg) const;
    void SetCustomMapSensor(const custom_map_sensor_config_t* cfg);
    void GetInjectorTrims(injector_trim_config_t* cfg) const;
    void SetInjectorTrims(const injector_trim_config_t* cfg);
    void GetPowerOutputs(power_outputs_config_t* cfg) const;
    void SetPowerOutputs(const power_outputs_config_t* cfg);
    void GetAfterStartConfig(after_start_config_t* cfg) const;
    void SetAfterStartConfig(const after_start_config_t* cfg);
    static void ClearAfterStartConfig(after_start_config_t* cfg);
    void GetConfigurationNameRecord(configuration_name_t* cfg) const;
    void SetConfigurationNameRecord(const configuration_name_t* cfg);
    // Writes its defaults back when the block fails its check (skipped while edits are refused).
    void GetTractionCorrections(int gear, traction_correction_config_t* cfg);
    void SetTractionCorrections(int gear, const traction_correction_config_t* cfg);
    uint16_t GetGeneralInput(int index) const;
    void SetGeneralInput(int index, uint16_t word);
    int GeneralInputFunction(int index) const;
    bool LiveInputIsAnalog(int liveIndex) const;
    void GetCylinderAdvanceOffsets(cylinder_offsets_config_t* cfg) const;
    void SetCylinderAdvanceOffsets(const cylinder_offsets_config_t* cfg);
    void GetRpmGradualIntervention(rpm_gradual_intervention_config_t* cfg) const;
    void SetRpmGradualIntervention(const rpm_gradual_intervention_config_t* cfg);
    void GetBoostCurves(boost_curves_config_t* cfg) const;
    void SetBoostCurves(const boost_curves_config_t* cfg);
    void GetIacConfig(iac_config_t* cfg) const;
    void SetIacConfig(const iac_config_t* cfg);
    static void DefaultIacConfig(iac_config_t* cfg);
    void GetLaunchControl(launch_config_t* cfg) const;
    void SetLaunchControl(const launch_config_t* cfg);
    void GetSupervision(int k, supervision_config_t* cfg) const;
    void SetSupervision(int k, const supervision_config_t* cfg);
    void GetAction(int k, action_config_t* cfg) const;
    void SetAction(int k, const action_config_t* cfg);
    // Register operations.
    bool HasTwoInjectorRails() const;
    bool HasInjectionPid() const;
    int EtcRpmSourceIndex(); // clears ECNF word 11 when no option matches
    static bool IsEcnfFileExcluded(int item);
    bool Vcnf57AboveOne() const;
    void ResetVcnf57();
    // Correction-curve repair of slot 2 rows 0-8.
    void ResetCorrectionRows0To2();
    void ResetCorrectionRows3To4();
    void ResetCorrectionRow5();
    void ResetCorrectionRows6To8();
    // ---- end of settings records

    // ---- settings files (config/Settings.cpp).  Results 200 or a refusal code, see
    // config/Settings.h; the bool operations store it in settingsFileResult.
    bool LoadSettingsFile(const char* path);
    bool ReadCurrentSettingsFile();
    bool SaveSettingsFileAs(const char* path);
    bool SaveSettingsFile();
    int WriteSettingsFile(bool station0, bool station2);
    int ReadSettingsFile();
    std::string GetConfigurationName() const;
    void SetConfigurationName(const std::string& name);
    // ---- end of settings files

private:
    struct Snapshot;
    // The groups of the image a context tracks: the register banks, then the engine
    // maps by storage index, then the throttle module's map.
    enum Group { kGroupVcnf, kGroupVcnf2, kGroupEcnf, kGroupEcnf2, kGroupGcnf, kGroupMaps,
                 kGroupEtcMap = kGroupMaps + kEngineMapCount, kGroupCount };
    int32_t* touchedOf(int group);
    int32_t* foreignOf(int group);
    // Another context wrote `bits` of a unit: where this context had touched it, those
    // bits are no longer this context's to put back.
    void markForeign(int group, int index, int32_t bits);
    void noteWrite(int group, int index, int32_t bits);
    void registerWrite(int16_t* image, int32_t* pending, int32_t* countdown, int group, int count, int index,
                       int16_t value, uint16_t fieldBits, int station, bool notify);
    void mapWrite(int slot, int row, int col, uint8_t value);

    // Touched bits (those this context wrote since its snapshot; 0 = untouched), the
    // bits of them another context wrote since, and snapshot values, in image order.
    int32_t touchedVcnf[kBank1Words] = {};
    int32_t touchedVcnf2[kBank2Words] = {};
    int32_t touchedMaps[kEngineMapCount][kMapCells] = {};
    int32_t touchedEcnf[kBank1Words] = {};
    int32_t touchedEcnf2[kBank2Words] = {};
    int32_t touchedEtcMap[kMapCells] = {};
    int32_t touchedGcnf[kBank1Words] = {};
    int32_t foreignVcnf[kBank1Words] = {};
    int32_t foreignVcnf2[kBank2Words] = {};
    int32_t foreignMaps[kEngineMapCount][kMapCells] = {};
    int32_t foreignEcnf[kBank1Words] = {};
    int32_t foreignEcnf2[kBank2Words] = {};
    int32_t foreignEtcMap[kMapCells] = {};
    int32_t foreignGcnf[kBank1Words] = {};
    int16_t snapVcnf[kBank1Words] = {};
    int16_t snapVcnf2[kBank2Words] = {};
    uint8_t snapMaps[kEngineMapCount][kMapCells] = {};
    int16_t snapEcnf[kBank1Words] = {};
    int16_t snapEcnf2[kBank2Words] = {};
    uint8_t snapEtcMap[kMapCells] = {};
    int16_t snapGcnf[kBank1Words] = {};
    struct SlotView {
        uint8_t* snapshot;
        int32_t* touched;
    };
    SlotView slotViews[kEngineSlots] = {};
    bool refreshNeeded = true;
};
