/*
 * Edits three supervisions, each watching one live variable with a high limit, a low limit, a
 * hysteresis and two debounce times, and shows the watched value and its state lamp. The free
 * functions at the top hold the rules on a record; SetupControls attaches them to the bindings, so
 * a moved control rewrites the whole record under those rules. After a write the record is read
 * back into settings[k].setting and shown again, because one edit can change several fields. That
 * copy also decides whether a group is in use, so ReadSupervision must run before the Show
 * methods.
 */
#include "forms/strategies/Uconfiguracionsupervision.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <QFileInfo>
#include <QKeyEvent>

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/strategies/DragRacing.h"
#include "forms/strategies/SupervisionShared.h"
#include "ui/Dialogs.h"
#include "ui/Gauges.h"
#include "ui/Skin.h"

namespace supervisionform {

// Limits that are on brought into [lowest, highest] steps, two steps apart when both
// are on: the upper one rises when it can, else the lower one gives way (a range too
// narrow for the gap keeps the lower one at its end).
static void fitLimits(supervision_config_t& s, int lowest, int highest)
{
    // Which limits are on is noted before anything changes, and an off limit is neither clamped
    // nor written back.
    const bool loOn = s.loLimit != kOff, hiOn = s.hiLimit != kOff;
    int lo = int(s.loLimit), hi = int(s.hiLimit);
    if (loOn)
        lo = std::clamp(lo, lowest, std::max(lowest, highest));
    if (hiOn)
        hi = std::clamp(hi, lowest, std::max(lowest, highest));
    // With a range of 0 to 40 steps, limits 10 and 11 become 10 and 12. Limits 40 and 40 cannot
    // move up, so they become 38 and 40.
    if (loOn && hiOn && hi < lo + 2) {
        if (lo + 2 <= highest) {
            hi = lo + 2;
        } else {
            // In a range of 5 to 6 steps the gap does not fit: the high limit goes to 6 and the
            // low one stays at 5, not 4, which would lie outside the range.
            hi = std::max(highest, lowest);
            lo = std::max(hi - 2, lowest);
        }
    }
    if (loOn)
        s.loLimit = uint64_t(lo & 0xFFF);
    if (hiOn)
        s.hiLimit = uint64_t(hi & 0xFFF);
}

void applyVariableChoice(supervision_config_t& s, const supervision_variable_t& row, int maximum)
{
    // The stored code is the live index plus one, so an index of -1 gives 0, the code for not in
    // use. ShowLiveValue subtracts the one again.
    s.varId = uint64_t((row.liveIndex + 1) & 0xFF);
    // The limits are kept in steps of 25 raw units; an off limit stays off.
    const int lowest = (row.min + 24) / 25, highest = maximum / 25;
    if (row.liveIndex < 0) {
        // Not in use: the limits wait, as they were, for the next variable.
        if (s.hiLimit != kOff && int(s.hiLimit) * 25 > maximum)
            s.hiLimit = uint64_t(highest & 0xFFF);
    } else {
        fitLimits(s, lowest, highest);
    }
    // Hysteresis is kept in steps of 5 raw units, so maximum / 20 is a quarter of the maximum. For
    // 1000 raw that is 50 steps, or 250 raw units.
    if (maximum / 20 < int(s.hysteresis))
        s.hysteresis = uint64_t((maximum / 20) & 0xFFF);
    else if (int(s.hysteresis) < row.min / 20)
        s.hysteresis = uint64_t((row.min / 20) & 0xFFF);
}

// Takes a slider position in raw units; a position at or beyond either end turns the limit off.
// With a range of 0 to 1000, position 110 is stored as 4 steps, which then shows as 100.
void setLowLimit(supervision_config_t& s, int a, int min, int max)
{
    if (a > min && a < max) {
        s.loLimit = uint64_t((a / 25) & 0xFFF);
        // The limit being moved wins and pushes the other: with the low limit at 4 steps, a high
        // limit of 5 becomes 6.
        if (s.hiLimit != kOff && s.hiLimit < s.loLimit + 2)
            s.hiLimit = (s.loLimit + 2) & 0xFFF;
    } else {
        s.loLimit = kOff;
    }
}

// Mirror of setLowLimit: here the high limit wins and the low one is pushed down.
void setHighLimit(supervision_config_t& s, int a, int min, int max)
{
    if (a > min && a < max) {
        s.hiLimit = uint64_t((a / 25) & 0xFFF);
        // The test for at least 2 comes first because taking 2 from 0 or 1 would give a count
        // below zero. With the high limit at 4 steps, a low limit of 3 becomes 2.
        if (s.loLimit != kOff && s.hiLimit >= 2 && s.loLimit > s.hiLimit - 2)
            s.loLimit = s.hiLimit - 2;
    } else {
        s.hiLimit = kOff;
    }
}

void setHysteresis(supervision_config_t& s, int a, int max)
{
    // Only the right end means off, since a hysteresis of 0 is an ordinary value. Position 123 is
    // stored as 24 steps and then stands at 120.
    s.hysteresis = a < max ? uint64_t((a / 5) & 0xFFF) : kOff;
}

// Returns 0 for the green lamp, 1 for yellow and 2 for red, the numbers ShowLiveValue tests. State
// 0 and any state not named here give red.
int lampOfState(int state)
{
    if (state == 1)
        return 0;
    if (state == 2 || state == 4)
        return 1;
    return 2;
}

} // namespace supervisionform

namespace {

using namespace drag;
using namespace supervisionform;

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::ModalResult,
            .hideLive = forms::HideLive::Once,
            .hideLiveOnActivation = true};
}

void showText(TspSkinGEdit* d, const wchar_t* text) { d->SetVariable(text); }

// Returns -1 when there is no sender, which limitAtItsEnd rejects as a group index.
int helpContext(QObject* sender) { return sender ? sender->property("HelpContext").toInt() : -1; }

// An off limit stands at its slider's end (low: the left, high: the right), an infinite
// hysteresis at the right; the slider holds the rest within its range.
int lowLimitPosition(int v) { return v == int(kOff) ? INT_MIN : v * 25; }
int highLimitPosition(int v) { return v == int(kOff) ? INT_MAX : v * 25; }
// Undoes the division in setHysteresis, so the factor of 5 must be the same in both.
int hysteresisPosition(int v) { return v == int(kOff) ? INT_MAX : v * 5; }

// A rule of the supervision over its whole record.
template <typename Change>
std::function<void(uint8_t*, int)> onRecord(Change change)
{
    // The record is copied out, changed and copied back, so the byte buffer needs no particular
    // alignment and a rule can work on named fields.
    return [change](uint8_t* bytes, int position) {
        supervision_config_t s;
        std::memcpy(&s, bytes, sizeof s);
        change(s, position);
        std::memcpy(bytes, &s, sizeof s);
    };
}


} // namespace

TFConfiguracionSupervision::TFConfiguracionSupervision() : ConfigForm("FConfiguracionSupervision", frameSettings())
{
    SetCaption("Ajustes de Supervisión");
    SetClientSize(1045, 346);
    setFixedSize(1045, 346);
    // The groups are 340 wide and start 346 apart, at x = 6, 352 and 698, so the last one ends at
    // 1038 of the 1045 pixels.
    for (int k = 0; k < 3; ++k) {
        TSupervisionSettingUI& s = settings[k];
        const QString n = QString::number(k + 1);
        auto name = [&](const char* pattern) { return QString(pattern).arg(n); };
        s.GB_Supervision = new ui::GroupBox(this, "Supervisión " + n);
        s.GB_Supervision->setObjectName(name("GB_Supervision%1"));
        s.GB_Supervision->SetBounds(6 + k * 346, 4, 340, 298);
        QWidget* g = s.GB_Supervision;
        s.LL_varId = forms::label(g, "Entrada a Supervisar", 8, 20, 200, 20, true);
        s.CB_varId = new ui::ComboBox(g);
        s.CB_varId->setObjectName(name("CB_Supervision%1_varId"));
        s.CB_varId->SetBounds(8, 40, 324, 24);
        struct Row {
            ui::Label*& label;
            ui::Slider*& slider;
            TspSkinGEdit*& display;
            const char* caption;
            const char* field;
            int step;
        };
        // Each row holds references to the group's own pointers, so the loop below fills in the
        // members of settings[k] as it creates the controls.
        const Row rows[] = {
            {s.LL_hiLimit, s.SS_hiLimit, s.GE_hiLimit, "Limite Superior", "hiLimit", 25},
            {s.LL_loLimit, s.SS_loLimit, s.GE_loLimit, "Límite Inferior", "loLimit", 25},
            {s.LL_hysteresis, s.SS_hysteresis, s.GE_hysteresis, "Histeresis", "hysteresis", 1},
            {s.LL_timeDebounceOut, s.SS_timeDebounceOut, s.GE_timeDebounceOut, "Tiempo Activacion", "timeDebounceOut", 1},
            {s.LL_timeDebounceIn, s.SS_timeDebounceIn, s.GE_timeDebounceIn, "Tiempo Desactivación", "timeDebounceIn", 1},
        };
        // Five rows 30 pixels apart start at 72, 102, 132, 162 and 192, and the last ends at 220,
        // just above the gauge at 226.
        int y = 72;
        for (const Row& r : rows) {
            r.label = forms::label(g, r.caption, 8, y, 106, 28, true);
            const QByteArray sliderName = QString("SS_Supervision%1_%2").arg(n, r.field).toUtf8();
            const QByteArray displayName = QString("GE_Supervision%1_%2").arg(n, r.field).toUtf8();
            r.slider = slider(g, sliderName.constData(), 120, y + 2, 128, 22, 0, 16000, r.step, 0);
            r.display = display(g, displayName.constData(), 254, y + 2, 78, 6, 2);
            r.slider->SetCompanions({r.label, r.display});
            y += 30;
        }
        s.SG_Sensor = new ui::TiThermometer(g, Qt::Horizontal);
        s.SG_Sensor->setObjectName(name("SG_Sensor%1"));
        s.SG_Sensor->SetBounds(8, 226, 240, 62);
        // A provisional range: ApplyVariable replaces it with that of the chosen variable.
        s.SG_Sensor->SetPositionMax(k == 0 ? 2.5 : 1000);
        s.SG_Sensor->SetTickMajorCount(3);
        s.GE_Sensor = display(g, name("GE_Sensor%1").toUtf8().constData(), 254, 228, 78, 6, 1);
        // Pointers to the members, so that the loop can store each new image in the right one.
        ui::Image** lamps[4] = {&s.IM_green, &s.IM_red, &s.IM_redOff, &s.IM_yellow};
        const char* lampNames[4] = {"green", "red", "redOff", "yellow"};
        for (int i = 0; i < 4; ++i) {
            auto* im = new ui::Image(g);
            im->setObjectName(QString("IM_Supervision%1_%2").arg(n, lampNames[i]));
            im->AutoSize = false;
            im->Stretch = true;
            im->setScaledContents(true);
            // All four lamps lie on the same spot, so just one of them should be visible at a
            // time.
            im->SetBounds(277, 256, 32, 32);
            *lamps[i] = im;
        }
    }
    CreateButtons(btOk, 8, 310, 96, 28);
    CreateButtons(btCancel, 1045 - 8 - 96, 310, 96, 28);
    FormCreate();
    // Needs the controls of all three groups, since it walks through them to set properties and
    // bindings.
    SetupControls();
}

// Runs once, from the constructor. It prepares the colours, pictures and variable list first, then
// the handlers for the limit ends, and last the bindings with their rules.
void TFConfiguracionSupervision::SetupControls()
{
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (int k = 0; k < 3; ++k) {
        TSupervisionSettingUI& s = settings[k];
        s.setting = {};
        // A zeroed record would mean limits that are on at step 0, so both are marked off until
        // the real record is read.
        s.setting.loLimit = kOff;
        s.setting.hiLimit = kOff;
        forms::LoadingScope loading(*this);
        for (QWidget* w : std::initializer_list<QWidget*>{s.CB_varId, s.SS_loLimit, s.SS_hiLimit, s.SS_hysteresis,
                                                          s.SS_timeDebounceOut, s.SS_timeDebounceIn})
            w->setProperty("HelpContext", k);
        s.SG_Sensor->SetBackGroundColor(c.cBtnFace);
        s.SG_Sensor->SetIndicatorBackGroundColor(c.cBtnHighLight);
        s.SG_Sensor->SetTickLabelFontColor(c.cBtnText);
        s.SG_Sensor->SetTickMajorColor(c.cBtnText);
        s.SG_Sensor->SetTickMinorColor(c.cBtnText);
        s.SG_Sensor->SetIndicatorColor(0x808080);
        ui::Image* lamps[4] = {s.IM_green, s.IM_red, s.IM_redOff, s.IM_yellow};
        // The order of lamps must follow that of kLampPictures; index 2 is the unlit lamp, the one
        // shown while there is no live state.
        for (int i = 0; i < 4; ++i) {
            const QString path = customPicturePath(kLampPictures[i]);
            // The three groups load the same pictures, so a path is noted only if it is not yet in
            // the list. ResetEditors reports them later.
            if (!lamps[i]->LoadFromFile(path) && !missingPictures.contains(path))
                missingPictures << path;
            lamps[i]->SetVisible(i == 2);
        }
        s.CB_varId->Clear();
        // The items are added in table order, so an item's index is also its row in
        // supervisionVariables; the bindings and ApplyVariable depend on that.
        for (const supervision_variable_t& row : supervisionVariables)
            s.CB_varId->AddItem(QString::fromStdString(row.name + " " + row.unit));
        s.CB_varId->SetItemIndex(0);
    }
    for (TSupervisionSettingUI& s : settings) {
        // A limit can stand on at an end (a change of variable puts it there), where a
        // move gives the slider no change to report; the end still means off.
        for (ui::Slider* limit : {s.SS_loLimit, s.SS_hiLimit}) {
            // The filter catches keys pressed while the slider already stands at its end, where
            // OnChanged has nothing to report.
            limit->installEventFilter(this);
            limit->OnChanged = [this, limit](QObject* o) { limitAtItsEnd(helpContext(o), limit); };
        }
    }
    for (int k = 0; k < 3; ++k) {
        TSupervisionSettingUI& s = settings[k];
        // The record is read back because a rule may have moved the other limit as well. The
        // variable is the same, so the slider ranges can stay and ShowSetting is enough.
        auto written = [this, k] {
            ReadSupervision(k);
            ShowSetting(k);
        };
        // Code 0 and a code with no row both count as not in use, as in ShowSupervision. It looks
        // at the copy in settings[k], so that copy must be fresh.
        auto inUse = [this, k] { return supervisionVariableIndex(int(settings[k].setting.varId)) != 0; };
        // The variable chosen brings the limits into its row's range, two steps apart,
        // and the hysteresis to at most a quarter of its maximum.
        variable_[k] = &Bind(s.CB_varId, fields::supervisionVarId(k))
                            .Through(supervisionVariableIndex, nullptr)
                            .OnRefused(forms::RefusedEdit::ReloadForm)
                            .After([this, k] {
                                // A new variable brings new ranges, so this goes through
                                // ShowSupervision, which sets the sliders up again, and not just
                                // through ShowSetting.
                                ReadSupervision(k);
                                ShowSupervision(k);
                            });
        // The rule changes the variable, the limits and the hysteresis in one write, so the stored
        // record never holds a new variable with the old one's limits.
        Rewrites(*variable_[k], onRecord([this](supervision_config_t& c, int r) {
            if (r < 0 || r >= kSupervisionVariables)
                return;
            const supervision_variable_t& row = supervisionVariables[r];
            applyVariableChoice(c, row, supervisionRowMaximum(row, *Config));
        }));
        // Either end of a limit slider switches the limit off; a limit moved on pushes
        // the other, when on, two steps away.  The slider's range is the variable's.
        ui::Slider* lo = s.SS_loLimit;
        ui::Slider* hi = s.SS_hiLimit;
        ui::Slider* hysteresis = s.SS_hysteresis;
        limits_[k][0] = &Bind(lo, fields::supervisionLowLimit(k))
                             .Through(lowLimitPosition, nullptr)
                             .LoadedWhen(inUse)
                             .OnRefused(forms::RefusedEdit::ReloadForm)
                             .After(written);
        // The rule asks the slider for its range when the edit happens, because ApplyVariable
        // changes that range with each variable; a range captured here would go stale.
        Rewrites(*limits_[k][0], onRecord([lo](supervision_config_t& c, int a) { setLowLimit(c, a, lo->MinValue(), lo->MaxValue()); }));
        limits_[k][1] = &Bind(hi, fields::supervisionHighLimit(k))
                             .Through(highLimitPosition, nullptr)
                             .LoadedWhen(inUse)
                             .OnRefused(forms::RefusedEdit::ReloadForm)
                             .After(written);
        Rewrites(*limits_[k][1], onRecord([hi](supervision_config_t& c, int a) { setHighLimit(c, a, hi->MinValue(), hi->MaxValue()); }));
        // The right end is an infinite hysteresis.
        limits_[k][2] = &Bind(hysteresis, fields::supervisionHysteresis(k))
                             .Through(hysteresisPosition, nullptr)
                             .LoadedWhen(inUse)
                             .OnRefused(forms::RefusedEdit::ReloadForm)
                             .After(written);
        // Only the maximum is passed, since the left end is a real hysteresis of 0 and not an off
        // position.
        Rewrites(*limits_[k][2], onRecord([hysteresis](supervision_config_t& c, int a) { setHysteresis(c, a, hysteresis->MaxValue()); }));
        // Not in use, the sliders rest at 0 whatever is stored.
        times_[k][0] = &Bind(s.SS_timeDebounceOut, fields::supervisionDebounceOut(k))
                            .Limits(0, 1000)
                            .EnabledWhen(inUse)
                            .RestsAt(0)
                            .After(written);
        times_[k][1] = &Bind(s.SS_timeDebounceIn, fields::supervisionDebounceIn(k))
                            .Limits(0, 1000)
                            .EnabledWhen(inUse)
                            .RestsAt(0)
                            .After(written);
    }
}

void TFConfiguracionSupervision::ResetEditors()
{
    // Reported at the first showing rather than while every form is being created, so
    // start-up never stops on a modal box; each missing file once.
    if (!reported_) {
        // Set before the first box opens, so a call that arrives while a modal box is up does not
        // report the files again.
        reported_ = true;
        for (const QString& path : missingPictures)
            ui::dialogs().Message(QStringLiteral("No se puede cargar la imagen \"%1\".").arg(path),
                                  QStringLiteral("VELKORAN"), ui::mtError, ui::mbOK);
    }
}

// ---- loading

void TFConfiguracionSupervision::LoadSupervisions()
{
    // Each group is read before it is shown, because ShowSupervision works from the copy and not
    // from the configuration.
    for (int k = 0; k < 3; ++k) {
        ReadSupervision(k);
        ShowSupervision(k);
    }
}

// Refreshes the working copy of one record. Nothing on screen changes until one of the Show
// methods runs.
void TFConfiguracionSupervision::ReadSupervision(int k)
{
    if (k < 0 || k > 2)
        return;
    Config->GetSupervision(k, &settings[k].setting);
}

void TFConfiguracionSupervision::ShowSupervision(int k)
{
    if (k < 0 || k > 2)
        return;
    // Row 0 stands for not in use, and supervisionVariableIndex also gives 0 for a code it does
    // not know, so such a code is shown as not in use.
    const int code = int(settings[k].setting.varId);
    const int row = supervisionVariableIndex(code);
    if (code != 0 && row != 0)
        ApplyVariable(k, row);
    else
        ShowNotInUse(k);
}

void TFConfiguracionSupervision::EnableSlider(ui::Slider* slider, int minimum, int maximum)
{
    if (!slider->Enabled())
        slider->SetEnabled(true);
    slider->SetMinValue(minimum);
    slider->SetMaxValue(maximum);
}

// A slider that is already disabled is left alone, as it was put at 0 when it was disabled.
void TFConfiguracionSupervision::DisableSlider(ui::Slider* slider)
{
    if (!slider->Enabled())
        return;
    // The range is widened before the value is set, because the last variable's minimum may lie
    // above 0 and 0 would then be out of range.
    slider->SetMinValue(0);
    slider->SetMaxValue(1000);
    slider->SetValue(0);
    slider->SetEnabled(false);
}

// Ranges have to be set before ShowSetting loads the values: an off limit is loaded as INT_MIN or
// INT_MAX and lands on the slider's end only when that end is already the new variable's.
void TFConfiguracionSupervision::ApplyVariable(int k, int index)
{
    if (k < 0 || k > 2 || index < 0 || index >= kSupervisionVariables)
        return;
    TSupervisionSettingUI& s = settings[k];
    const supervision_variable_t& row = supervisionVariables[index];
    const int maximum = supervisionRowMaximum(row, *Config);
    forms::LoadingScope loading(*this);
    LoadBinding(*variable_[k]);
    EnableSlider(s.SS_hiLimit, row.min, maximum);
    EnableSlider(s.SS_loLimit, row.min, maximum);
    // The hysteresis slider takes row.step as its upper end and row.sliderStep as its increment;
    // its own range starts at 0 whatever the variable's minimum is.
    EnableSlider(s.SS_hysteresis, 0, row.step);
    s.SS_hysteresis->SetIncrement(row.sliderStep);
    s.SG_Sensor->SetPositionMin(double(uint32_t(row.min)) * row.scale);
    s.SG_Sensor->SetPositionMax(double(uint32_t(maximum)) * row.scale);
    s.SG_Sensor->SetTickMajorCount(row.divisions);
    s.SG_Sensor->SetTickLabelPrecision(row.decimals);
    ShowSetting(k);
}

// Shows the working copy of a group without touching the limit ranges, which ApplyVariable must
// have set. It also runs after each edit of a limit, hysteresis or time.
void TFConfiguracionSupervision::ShowSetting(int k)
{
    if (k < 0 || k > 2)
        return;
    TSupervisionSettingUI& s = settings[k];
    const supervision_variable_t& row = supervisionVariables[supervisionVariableIndex(int(s.setting.varId))];
    forms::LoadingScope loading(*this);
    // The sliders are loaded first because the displays below take their numbers from the slider
    // positions.
    for (const forms::Binding* b : limits_[k])
        LoadBinding(*b);
    // An off value shows its word; any other where its slider stands, in the row's units.
    auto show = [&](TspSkinGEdit* d, const ui::Slider* sl, uint64_t stored, const wchar_t* off) {
        // The stored value decides between word and number, since a slider at its end may also
        // hold a limit that is on. A limit of 40 steps stands at 1000 and, with a scale of 0.1,
        // reads 100.
        if (stored == kOff)
            showText(d, off);
        else
            showDouble(d, sl->Value() * row.scale);
    };
    show(s.GE_hiLimit, s.SS_hiLimit, s.setting.hiLimit, L"DES");
    show(s.GE_loLimit, s.SS_loLimit, s.setting.loLimit, L"DES");
    show(s.GE_hysteresis, s.SS_hysteresis, s.setting.hysteresis, L"INF.");
    loadTimes(k);
    // Times are stored in tenths, so 15 is shown as 1.5 and the slider's upper end of 1000 as 100.
    showDouble(s.GE_timeDebounceOut, int(s.setting.timeDebounceOut) * 0.1);
    showDouble(s.GE_timeDebounceIn, int(s.setting.timeDebounceIn) * 0.1);
}

// Used for groups in use and not in use alike: the bindings themselves enable the sliders or rest
// them at 0.
void TFConfiguracionSupervision::loadTimes(int k)
{
    for (const forms::Binding* b : times_[k])
        LoadBinding(*b);
}

// Blanks the displays and disables the sliders but writes nothing, so the stored limits remain for
// the next variable.
void TFConfiguracionSupervision::ShowNotInUse(int k)
{
    if (k < 0 || k > 2)
        return;
    TSupervisionSettingUI& s = settings[k];
    forms::LoadingScope loading(*this);
    LoadBinding(*variable_[k]);
    for (TspSkinGEdit* d : {s.GE_hiLimit, s.GE_loLimit, s.GE_hysteresis, s.GE_timeDebounceOut, s.GE_timeDebounceIn})
        showText(d, L"");
    // These three are disabled by hand because their bindings only say when to load, while the
    // time bindings also control whether the slider is enabled.
    for (ui::Slider* sl : {s.SS_hiLimit, s.SS_hysteresis, s.SS_loLimit})
        DisableSlider(sl);
    loadTimes(k);
}

// ---- edits

void TFConfiguracionSupervision::limitAtItsEnd(int k, ui::Slider* slider)
{
    if (k < 0 || k > 2)
        return;
    const int a = slider->Value();
    // Only an exact end counts; a position in between is an ordinary value and the binding handles
    // it.
    if (a != slider->MinValue() && a != slider->MaxValue())
        return;
    const bool high = slider == settings[k].SS_hiLimit;
    // If the limit is already off there is nothing to change, which also spares a write each time
    // a key is pressed at the end.
    if ((high ? settings[k].setting.hiLimit : settings[k].setting.loLimit) == kOff)
        return;
    // The write goes through the binding, so setLowLimit or setHighLimit sees the end position and
    // stores the limit as off.
    WriteBinding(*limits_[k][high ? 1 : 0]);
}

// Only acts when a key pushes further against the end where the slider already stands, for example
// Home at the minimum. The same key elsewhere moves the slider and is reported as a change.
bool TFConfiguracionSupervision::eventFilter(QObject* watched, QEvent* event)
{
    auto* slider = qobject_cast<ui::Slider*>(watched);
    if (slider && event->type() == QEvent::KeyPress && slider->isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool towardMax = key == Qt::Key_End || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_PageUp;
        const bool towardMin =
            key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Down || key == Qt::Key_PageDown;
        if ((towardMax && slider->Value() == slider->MaxValue()) || (towardMin && slider->Value() == slider->MinValue()))
            limitAtItsEnd(helpContext(slider), slider);
    }
    // The key is still passed on, so the slider's normal handling goes ahead.
    return ConfigForm::eventFilter(watched, event);
}

// ---- live values

void TFConfiguracionSupervision::ShowLiveValues()
{
    for (int k = 0; k < 3; ++k)
        ShowLiveValue(k);
}

void TFConfiguracionSupervision::ClearLiveValues()
{
    for (int k = 0; k < 3; ++k)
        ClearLiveValue(k);
}

// Takes the code from the working copy, so it follows the variable last read by ReadSupervision. A
// group not in use is cleared; without a link the last values stay.
void TFConfiguracionSupervision::ShowLiveValue(int k)
{
    if (k < 0 || k > 2)
        return;
    TSupervisionSettingUI& s = settings[k];
    const int code = int(s.setting.varId);
    if (code == 0) {
        ClearLiveValue(k);
        return;
    }
    const supervision_variable_t& row = supervisionVariableByCode(code);
    FormLink* comm = Comm();
    if (!comm)
        return;
    // The code is the watched word of the engine unit's first block, plus one.
    const livewords::Word* word = livewords::find(kStationEngine, livewords::Block::First, code - 1);
    // A code that matches no live word shows as 0 instead of stopping the update.
    const int v = word ? comm->liveRaw(word->id) : 0;
    const int state = comm->GetSupervisionState(k);
    // The gauge and the number use the same scaled value, in the units that ApplyVariable used for
    // the gauge's range.
    s.SG_Sensor->SetPosition(v * row.scale);
    showDouble(s.GE_Sensor, v * row.scale);
    const int lamp = lampOfState(state);
    s.IM_green->SetVisible(lamp == 0);
    s.IM_yellow->SetVisible(lamp == 1);
    s.IM_red->SetVisible(lamp == 2);
    // The unlit lamp is for a group without live values, so it goes out as soon as a state is
    // shown.
    s.IM_redOff->SetVisible(false);
}

// Puts the group back to its idle look, with the unlit lamp as the only visible one.
void TFConfiguracionSupervision::ClearLiveValue(int k)
{
    if (k < 0 || k > 2)
        return;
    TSupervisionSettingUI& s = settings[k];
    s.IM_red->SetVisible(false);
    s.IM_green->SetVisible(false);
    s.IM_yellow->SetVisible(false);
    s.IM_redOff->SetVisible(true);
    showText(s.GE_Sensor, L"");
    // Rests at the low end of the gauge and not at 0, because a variable's range need not start
    // there.
    s.SG_Sensor->SetPosition(s.SG_Sensor->PositionMin());
}

static const FormRegistration registration("FConfiguracionSupervision", &FConfiguracionSupervision,
                                           [] { return new TFConfiguracionSupervision; });
