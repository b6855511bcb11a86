#pragma once
// The dashboard of the main window: gauges, bars and value displays of the engine
// unit's live values, the closed-loop and lambda-controller states, the exhaust set
// chosen in the preferences and the datalogger group.  The main window owns it and
// feeds it through DashboardSource, so it runs without a device or a link.

#include <cstdint>
#include <memory>

#include <QString>
#include <QWidget>

#include "config/Fields.h"
#include "config/RecordTypes.h"
#include "livewords/LiveWords.h"
#include "ui/Controls.h"
#include "ui/Gauges.h"
#include "ui/Skin.h"

class TGVumetro;
class TspSkinGEdit;
class TFMain;

// What the dashboard reads: the main window's state, station 0's live words through
// the link (by what they mean, liveValue and liveRaw), the configuration and two preferences.
class DashboardSource : public livewords::Source {
public:
    virtual ~DashboardSource() = default;

    virtual bool Handshaking() = 0;
    // The window's drawing lock; the dashboard only tries it.
    virtual bool TryLockCanvas() = 0;
    virtual void UnlockCanvas() = 0;
    virtual int EcuLockWord() = 0;
    // Station 0's system vars 38 (0) and 39 (1) as the connection machine copied them.
    virtual int EcuStatusWord(int i) = 0;
    virtual int EcuFirmwareVersion() = 0;
    virtual pressure_sensor_config_t FuelPressureCalibration() = 0;
    // VCNF words 17 and 18 as last laid out (kept by the main window).
    virtual int& DashWord17() = 0;
    virtual int& DashWord18() = 0;

    virtual uint16_t SystemVar(int index) = 0;
    virtual uint16_t SystemVar2(int index) = 0;
    uint16_t BlockWord(int station, livewords::Block block, int index) final
    {
        if (station != 0)
            return 0;
        return block == livewords::Block::First ? SystemVar(index) : SystemVar2(index);
    }
    virtual int MaxExhaustTemp() = 0;
    virtual void RegisterStatus(uint8_t* dest20) = 0;
    virtual int QxConnectVersion() = 0;
    virtual int EcuLinkState() = 0;

    // A setting of the engine unit, by name.
    virtual int Field(const fields::NamedField& field) = 0;
    virtual void WastegatePressureSensor(pressure_sensor_config_t* cfg) = 0;
    virtual void ExhaustPressureSensor(pressure_sensor_config_t* cfg) = 0;

    virtual bool UsaAFR() = 0;
    virtual int ExhaustChoice() = 0;
};

// The source of the running program: the main window, its link, configuration and
// preferences.
std::unique_ptr<DashboardSource> makeMainWindowDashboardSource(TFMain& window);

class TDashboard : public QWidget {
    Q_OBJECT
public:
    TDashboard(QWidget* parent, std::unique_ptr<DashboardSource> source);
    ~TDashboard() override;

    DashboardSource& Source() { return *source_; }

    // Every tick while station 0 is on line.
    void UpdateDashboard();
    void ClearDashboard();
    void UpdateDatalogGauge();
    void ShowExhaustGauge();
    void UpdateClosedLoopState();
    static QString ShowLambdaControllerStatus(int code);
    // The five status pictures from `folder` (with its trailing separator) + "custom/".
    void LoadCustomImages(const QString& programFolder);
    // The main window's creation steps for the dashboard: the exhaust-temperature
    // set shown, the wastegate set hidden; later, the lambda displays shown and empty.
    void ShowCreationExhaustSet();
    void ResetLambdaDisplays();
    // The ranges that follow the configuration: oil and fuel pressure scales and
    // labels, the RPM gauge by VCNF word 23, the MAP gauge by VCNF word 26.
    void ApplyConfigurationRanges(const pressure_sensor_config_t& oil, const pressure_sensor_config_t& fuel);
    // Colours and fonts that go with the skin.
    void ApplySkin(const ui::SkinColorSet& colors);

    // ---- controls, named as the window declares them
    ui::TiAngularGauge* AGRPM;
    TspSkinGEdit* GERPM2;
    ui::TiAngularGauge* SGAVANCE;
    TspSkinGEdit* GEAVANCE;
    ui::Label* LAvance;
    ui::TiThermometer *SGTMPRED2, *SGTMPGAS2, *SGEGT, *SGPRSEGT, *SGPRSWGATE, *SGPRSMAP, *SG_POSICION_TPS,
        *SG_OILPRESSURE, *SG_FUELPRESSURE, *SG_VBAT;
    TspSkinGEdit *GETMPRED2, *GETMPGAS2, *GEEGT, *GEPRSEGT, *GEPRSWGATE, *GEPRSMAP, *GE_POSICION_TPS,
        *GE_OILPRESSURE, *GE_FUELPRESSURE, *GE_VBAT, *GE_SHIFT;
    ui::Label *LTMPRED2, *LTMPGAS2, *LEGT, *LPRSEGT, *LPRSWGATE, *LPRSMAP, *L_POSICION_TPS, *L_OILPRESSURE,
        *L_FUELPRESSURE, *L_VBAT, *L_SHIFT;
    ui::GroupBox *GB_INJECTOR_GROUP_1, *GB_INJECTOR_GROUP_2;
    ui::TiThermometer *SG_VCID_ENGINE_APPLIED_INJECTION_TIME, *SG_VCID_INJECTION_TIME_PERCENTAGE,
        *SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2, *SG_VCID_INJECTION_TIME_PERCENTAGE_2;
    TspSkinGEdit *GE_VCID_ENGINE_APPLIED_INJECTION_TIME, *GE_VCID_INJECTION_TIME_PERCENTAGE,
        *GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2, *GE_VCID_INJECTION_TIME_PERCENTAGE_2;
    ui::GroupBox* GB_AFR;
    TGVumetro *SGLAMBDA1, *SGLAMBDA2, *SGTIN;
    TspSkinGEdit *GELAMBDA1, *GEELAMBDA1, *GELAMBDA2, *GEELAMBDA2, *GETIN;
    ui::Label *LLambda1, *LLambda2, *LTIN;
    ui::Image *imLC, *imLA, *imNoLA;
    ui::GroupBox* GB_DATALOGGER;
    ui::TiThermometer* SG_DATALOGGER;
    ui::Label* LDATALOGGER;
    ui::Button* BT_DATALOGGER_ON_OFF;
    ui::Image *imMAPRangeRed, *imMAPRangeRedOff;
    ui::TiThermometer* SGPROGRESS;
    ui::Image* IMLogoVelkoran;

private:
    void build();
    void probeLayout(int word, TspSkinGEdit* value, TGVumetro* bar, ui::Label* label, const QString& caption);
    void blankProbe(bool fitted, TspSkinGEdit* value, TGVumetro* bar, ui::Label* caption, TspSkinGEdit* error);
    void probeValue(livewords::Id probe, int status, TspSkinGEdit* value, TGVumetro* bar, TspSkinGEdit* statusDisplay);
    void showExhaustPressure(livewords::Id pressure, void (DashboardSource::*sensor)(pressure_sensor_config_t*), ui::Label* label,
                             const QString& prefix, ui::TiThermometer* gauge, TspSkinGEdit* display);

    std::unique_ptr<DashboardSource> source_;
};

// The bar position of a lambda value L (lambda x 1000) on the probe bar meters.
int lambdaBarPosition(int lambdaTimes1000);
// The bar position of the closed-loop correction (percent).
int correctionBarPosition(double percent);

// Builds the main window's dashboard into its Dashboard panel, fed by the window, and
// hands the connection machine and the upload display their dashboard steps.
TDashboard* attachDashboard(TFMain& window);
// The dashboard attachDashboard built (null before).
TDashboard* dashboardOf(TFMain& window);
