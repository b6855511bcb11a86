#pragma once
// Five live values of the engine unit against time, one per strip chart, each with its
// latest value beside it.  It reads the link's buffers of station 0's live values every
// tick while running; it edits nothing, sends nothing and keeps no samples beyond what
// the charts show.

#include <cstdint>

#include <QString>

#include "livewords/LiveWords.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/StripChart.h"
#include "ui/Timer.h"

class FormLink;
class TspSkinGEdit;

// One channel a chart can show: the value of one of the engine unit's live words.
struct TOscChannelData {
    livewords::Id Live;  // Id::Count: no channel
    QString Name;
    double AxisMin;
    double AxisMax;
    double AxisStep;
    uint32_t Color;
};

constexpr int kOscChannels = 30;
constexpr int kOscPlots = 5;
extern TOscChannelData oscChannels[kOscChannels];

class TFOscilloscope : public ui::Form {
    Q_OBJECT
public:
    TFOscilloscope();
    ~TFOscilloscope() override;

    // ---- handlers
    void FormCreate();
    void FormActivate(QObject* sender);
    void FormClose(QObject* sender, ui::CloseAction& action);
    void Timer1Timer(QObject* sender);
    void CBGraficoChange(int plot);
    void SBPlotResetClick(QObject* sender);
    void SBPausaClick(QObject* sender);
    void SBPlayClick(QObject* sender);
    void spDynamicSkinForm1ChangeSkinData(QObject* sender);

    // ---- operations (plots are numbered 0..4 here)
    double ChannelValue(int row) const;
    void SamplePlot(int plot);
    void SampleAll();
    void RestartPlot(int plot);
    void SetupPlot(int row, int plot);
    void InitChannels();
    void BlankValues();

    // ---- fields
    FormLink* Comm = nullptr;
    bool LiveShown = false;
    bool Running = false;
    int PlotChannel[kOscPlots] = {};
    double PlotTime[kOscPlots] = {};

    // ---- controls
    ui::TiPlot* Plot[kOscPlots];
    ui::ComboBox* CBGrafico[kOscPlots];
    TspSkinGEdit* GEPlot[kOscPlots];
    ui::Button *SBPlotReset, *SBPausa, *SBPlay;
    ui::Timer Timer1{50, false};
};

// FOscilloscope: forms/common/Forms.h.
