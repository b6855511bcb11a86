#pragma once
// The datalog viewer: the recordings of its own container plotted against time, one
// box per channel, zoom and pan, a cursor that reads every channel at one sample, and
// the plot menu that splits or trims a recording.  The interface group downloads the
// interface's datalog ring into the container, erases the ring and sets its clock.
//
// Two windows exist (FRegistros, FRegistros2), each with its container; the channel
// and axis tables, the window widths and the list-busy flag are shared by both.

#include <cstdint>
#include <optional>

#include <QString>

#include "components/GSerie.h"
#include "datalog/Logger.h"
#include "protocol/Protocol.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/Graphics.h"
#include "ui/Menus.h"
#include "ui/PaintBox.h"
#include "ui/Timer.h"

class Configuration;
class QProgressBar;
class TGPlotXY;
class FormLink;
class TspSkinGEdit;

struct TOscChannelInfo {
    QString Name;
    int Axis;
    bool ShownByDefault;
    TColor Color;
    int Width;
};

struct TYAxisInformation {
    double Min;
    double Max;
    QString Unit;
    QString ScaleName;
    bool RightSide;
    bool Labelled;
    int Precision;
    int Digits;
};

constexpr int kDatalogChannels = 64;
constexpr int kDatalogAxes = 22;
constexpr int kZoomSteps = 12;

extern TOscChannelInfo channelInfo[kDatalogChannels];
extern TYAxisInformation axisInfo[kDatalogAxes];
extern const int zoomWidths[kZoomSteps];
extern bool RecordingListBusy;

class TFRegistros : public ui::Form {
    Q_OBJECT
public:
    explicit TFRegistros(const QString& name);
    ~TFRegistros() override;

    // Room for 256 records.  A member, because the link may still fill it after a
    // read that timed out.
    static constexpr int kRecordBufferBytes = 4096;
    static constexpr int kCursorChannel = 38;

    // ---- handlers
    void FormCreate();
    void FormActivate(QObject* sender);
    void FormClose(QObject* sender, ui::CloseAction& action);
    void spDynamicSkinForm1ChangeSkinData(QObject* sender);
    void CB_CURVE_0Click(QObject* sender);
    void CB_CAPTURASChange(QObject* sender);
    void SB_LOG_LOADClick(QObject* sender);
    void B_COMPLETEClick(QObject* sender);
    void SBDownloadClick(QObject* sender);
    void SBClearClick(QObject* sender);
    void SBSyncTimeClick(QObject* sender);
    void Timer1Timer(QObject* sender);
    void B_LEFTX10Click(QObject* sender);
    void B_LEFTClick(QObject* sender);
    void B_RIGHTClick(QObject* sender);
    void B_RIGHTX10Click(QObject* sender);
    void B_ZOUTClick(QObject* sender);
    void B_ZINClick(QObject* sender);
    void PlotMouseMove(TObject* sender, TShiftState shift, int X, int Y);
    void PlotMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int X, int Y);
    void PlotClick(TObject* sender);
    void PlotMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int X, int Y);
    void SE_TiempoEnMarcaUpButtonClick(QObject* sender);
    void SE_TiempoEnMarcaDownButtonClick(QObject* sender);
    void SE_TiempoEnMarcaEditKeyDown(QObject* sender, int& key, ui::ShiftState shift);
    void Dividir1Click(QObject* sender);
    void EliminarInformacinaIzquierda1Click(QObject* sender);
    void EliminarInformacinaDerecha1Click(QObject* sender);

    // ---- operations
    void SetupChannels();
    void UpdateAxisLabels();
    void FillRecordingList();
    void ShowRecording(int r);
    void ResetView();
    void FitRecording();
    void LockControls();
    void UnlockControls();
    void FillSampleData() {}
    void RefreshInterfaceInfo();
    void CentreView();
    void UpdateCursor();
    static QString ProtectionText(int flags);
    int SampleIndexAfter(double t) const;
    int ObtenerPuntoSegunCoordenadas(int serie, TPunto p) const;
    // The caption text of channel c's value y at the cursor.
    static QString ValueText(int c, double y);
    // The interface group works: firmware 1.32 or later and the interface open.
    bool InterfaceGate() const;
    double W() const { return zoomWidths[ZoomIndex]; }

    // ---- fields
    LoggerT Logger;
    Configuration* Config = nullptr;
    ui::CheckBox* Curves[kDatalogChannels] = {};
    bool AfrShown = false;
    int OilPressureUnit = 0;
    int FuelPressureUnit = 0;
    double ViewStart = 0.0;
    int ZoomIndex = 0;
    double RecordingEnd = 0.0;
    TPunto MousePoint;
    TPunto MenuPoint;
    bool MouseInPlot = false;
    int MouseSample = -1;
    int CursorIndex = 0;
    double CursorTime = -1.0;
    bool CursorBusy = false;
    bool TimerBusy = false;
    uint8_t RecordBuffer[kRecordBufferBytes] = {};

    // ---- controls
    ui::GroupBox* GB_VELKOCONNECT;
    TspSkinGEdit *GERegisterQueue, *GERegisterCap, *GETime;
    ui::Button *SBDownload, *SBClear, *SBSyncTime;
    ui::GroupBox* GBCurves;
    ui::CheckBox* CB_CURVE[kDatalogChannels];
    ui::GroupBox* spSkinGroupBox1;
    ui::Button* SB_LOG_LOAD;
    ui::Button* SBLoadRegisters;
    ui::Label* LCapturas;
    ui::ComboBox* CB_CAPTURAS;
    ui::Button *B_LEFTX10, *B_LEFT, *B_RIGHT, *B_RIGHTX10, *B_ZOUT, *B_ZIN, *B_COMPLETE;
    ui::FloatSpinEdit* SE_TiempoEnMarca;
    ui::Label* LTiempo;
    TGPlotXY* Plot;
    QProgressBar* PB_LECTURA;
    ui::PopupMenu* M_Plot;
    ui::MenuItem *EliminarInformacinaIzquierda1, *EliminarInformacinaDerecha1, *N1, *Dividir1;
    ui::OpenDialog DAbrirRegister;
    ui::SaveDialog DGuardarRegister;
    ui::Timer Timer1{50, false};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setView(double start, bool endFirst = false);
    void snapStart();
    void moveCursorBy(int step);
    void editRecording(bool (LoggerT::*edit)(int, double));
    // Records waiting in the interface's ring, by the status the link last read.
    int32_t recordsWaiting() const;
    static int32_t pendingRecords(const uint8_t* status);
    // The save dialog and, for an existing file, the question whether to replace it;
    // false when the user turned back.
    bool chooseDownloadFile(QString& file);
    // Saves the downloaded records, asking for another file after a failure until one
    // holds them or the user gives them up: the file they went to, empty when given up.
    QString saveDownload(QString file, int32_t received);
    FormLink* comm() const;

    // What the interface group last showed; the tick shows it again only when it changed.
    struct InterfaceShown {
        uint32_t time;
        uint8_t status[kRegisterStatusBytes];
    };
    std::optional<InterfaceShown> shownInterface_;
};
