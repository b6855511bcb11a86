#pragma once
// The frame every configuration and editor form is built on: its own edit context,
// loading under `Loading`, the edit guard, OK / Cancel / "Descartar Cambios" /
// "Valores por Defecto", the poll timer that follows the link and the image, key
// preview into the host (FormHost), and the skin's colours on its charts.
//
// The forms differ only in a few points of this machinery; each states them in its
// `FrameSettings`.  Most controls show and edit one field; a form declares those in a
// table (`Bind`, on the named fields of config/NamedFields.h) and the frame loads them
// and writes them back (two of them kept a gap apart included: KeepApart), so only the
// handlers whose rules go beyond that are written by hand.
//
// A form:
//   class TFExample : public forms::ConfigForm {
//   public:
//       TFExample() : ConfigForm("FExample", settings()) {
//           ... build the controls ...
//           Bind(SS_VCNF_X, fields::ExampleField).Show(GE_VCNF_X);
//           CreateButtons(...);
//           FormCreate();
//       }
//       void LoadControls() override { LoadBindings(); ... dependent states ... }
//   };

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "config/Configuration.h"
#include "config/Fields.h"
#include "config/Outputchannels.h"
#include "config/Rpmconfig.h"
#include "forms/common/Scale.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Timer.h"

class TGGraficoXYBMP;
class TspSkinGEdit;
class FormLink;

namespace forms {

// ---- the frame's settings

enum class FrameStation {
    Ecu,       // station 0
    Etc,       // station 2
    Gbx,       // station 3
    EcuAndEtc, // on line while either is; reloads when the first comes on line
};

enum class LiveGate {
    HandshakeClear, // not while the host identifies a device
    Downloaded,     // once the station's whole configuration has been downloaded
    None,           // whenever the station is on line
};

// What a refresh flag does while the form is the active window.
enum class RefreshWhileActive {
    Reload, // reload at once
    Drop,   // the flag is taken, the reload skipped
    Defer,  // the flag is kept until the form is no longer active
};

enum class ClosingStyle {
    Direct,      // OK and Cancel stop the timer and close; Cancel reverts first
    ModalResult, // OK and Cancel set the modal result and close; the close stops the timer
                 // and reverts on Cancel
};

enum class HideLive {
    Once,            // on the first off-line tick after live values were shown
    EveryOffLineTick // on every tick the station is off line
};

// What an activation does to `StationOnLine`.
enum class ActivationOnLine {
    Keep,  // the next on-line tick reloads only after a loss of the link
    Set,   // activation loads, so the first on-line tick does not load again
    Clear, // the first on-line tick after each activation reloads
};

struct FrameSettings {
    FrameStation station = FrameStation::Ecu;
    int timerMs = 50;
    LiveGate liveGate = LiveGate::HandshakeClear;
    RefreshWhileActive refreshWhileActive = RefreshWhileActive::Reload;
    ClosingStyle closing = ClosingStyle::Direct;
    HideLive hideLive = HideLive::Once;
    ActivationOnLine activation = ActivationOnLine::Keep;
    // "Valores por Defecto" returns while loading or when the edit guard refuses.
    bool guardedDefaults = false;
    // Enter is OK, Esc is Cancel, every other key goes to the host's handler.
    bool keyPreview = false;
    // Any close (the caption's included) stops the timer.
    bool closeStopsTimer = false;
    // Activation blanks the live values first; the first on-line tick shows them again.
    bool hideLiveOnActivation = false;
    // Cancel and "Descartar Cambios" return to what the form showed when it opened:
    // the map editors hand a map to each other in another layout, written through the
    // edit context of the editor that closes.
    bool snapshotOnOpen = false;
};

// ---- the binding table

// What a bound control's edit the device refuses does.
enum class RefusedEdit {
    PutBack,    // the control shows what the image holds again
    ReloadForm, // the whole form loads again
};

using BoundControl = std::variant<ui::SpinEdit*, ui::FloatSpinEdit*, ui::Slider*, ui::ComboBox*, ui::CheckBox*,
                                  ui::RadioButton*, ui::RadioGroup*>;

// One control and the field it shows.  The field says where it lives and how a stored
// count is shown (count x mul / div + offset) and limited; the binding may change those
// for its control.  Spin edits show display units, sliders work in stored counts, combo
// boxes and radio groups show an item per stored value, check boxes and radio buttons
// show whether the field holds `onValue`.
struct Binding {
    BoundControl control;
    fields::NamedField field;
    std::vector<int> choices; // item k stands for choices[k]; empty: item k is k
    int onValue = 1, offValue = 0;
    // A check box that switches a setting held by a value of its own (Switch).
    bool switches = false;
    int offCeiling = 0;
    TspSkinGEdit* display = nullptr; // shows the stored value in display units
    bool displayAsInt = true;
    // Runs after a write (dependent controls, derived captions).
    std::function<void()> after;
    bool reloadAfter = false;
    RefusedEdit refused = RefusedEdit::PutBack;
    // A slider's, spin edit's or chooser's position by a rule of the form's own (Through).
    int (*positionOf)(int count) = nullptr;
    int (*countOf)(int position) = nullptr;
    // Asked (Yes / No) before a change is written; empty: never.
    QString askText, askCaption;
    // Another binding whose field stays at least `apartGap` above this one's (below for a
    // negative gap); set by ConfigForm::KeepApart.
    const Binding* apart = nullptr;
    int apartGap = 0;
    // The control is enabled while this holds (empty: always left as the form sets it).
    std::function<bool()> enabledWhen;

    Binding& Scale(double m, double d = 1)
    {
        field.mul = m;
        field.div = d;
        return *this;
    }
    Binding& Offset(double o)
    {
        field.offset = o;
        return *this;
    }
    // Stored limits; spin edits and sliders also get them as their range.
    Binding& Limits(int minStored, int maxStored)
    {
        field = field.Range(minStored, maxStored);
        return *this;
    }
    Binding& Choices(std::vector<int> values)
    {
        choices = std::move(values);
        return *this;
    }
    // An output chooser: item 0 none (stored 0), item k the k-th run offered, stored as
    // its first output + 1.  The runs offered change with the claims, so a form gives
    // them again whenever it fills the list.
    Binding& Runs(const std::vector<TOutputSequence>& runs)
    {
        choices.assign(1, 0);
        for (const TOutputSequence& r : runs)
            choices.push_back(r.first + 1);
        return *this;
    }
    Binding& OnOff(int on, int off = 0)
    {
        onValue = on;
        offValue = off;
        return *this;
    }
    // A check box that switches its field on and off: it shows on while the field holds
    // more than `ceiling`; off writes `offValue`, on writes the field's default unless the
    // field already holds more than `ceiling`.
    Binding& Switch(int ceiling)
    {
        switches = true;
        offCeiling = ceiling;
        return *this;
    }
    // `asInt` false: a double with the display's own format.
    Binding& Show(TspSkinGEdit* d, bool asInt = true)
    {
        display = d;
        displayAsInt = asInt;
        return *this;
    }
    Binding& After(std::function<void()> f)
    {
        after = std::move(f);
        return *this;
    }
    Binding& ReloadAfter(bool on = true)
    {
        reloadAfter = on;
        return *this;
    }
    // A slider or whole-number spin edit whose position stands for a stored count by a
    // rule of its own (a slider that runs the other way, a position that means "off");
    // a chooser whose item does (many stored values shown as one item).
    Binding& Through(int (*position)(int count), int (*count)(int position))
    {
        positionOf = position;
        countOf = count;
        return *this;
    }
    // A change is written only when the user answers Yes; No puts the control back.
    Binding& Ask(const QString& text, const QString& caption)
    {
        askText = text;
        askCaption = caption;
        return *this;
    }
    Binding& OnRefused(RefusedEdit r)
    {
        refused = r;
        return *this;
    }
    // Enabling that follows another setting or the form's state: asked at every load of
    // the control and after every write through the table.
    Binding& EnabledWhen(std::function<bool()> f)
    {
        enabledWhen = std::move(f);
        return *this;
    }

    double toDisplay(int count) const { return field.Shown(count); }
    int toCount(double shown) const { return field.Count(shown); }
    int clampCount(int count) const { return field.Clamp(count); }

    // ---- a box's own range, rounding and rest
    // A spin edit's range in display units where the box takes more (or less) than the
    // stored limits allow; a write is still held to the limits.
    bool boxRange = false;
    double boxMin = 0, boxMax = 0;
    Binding& BoxRange(double lo, double hi)
    {
        boxRange = true;
        boxMin = lo;
        boxMax = hi;
        return *this;
    }
    // A whole-number spin edit shows the value truncated toward zero, not rounded.
    bool truncated = false;
    Binding& Truncated(bool on = true)
    {
        truncated = on;
        return *this;
    }
    // While its EnabledWhen says no, the control shows what a stored `count` would; the
    // field keeps its own value.
    bool rests = false;
    int restCount = 0;
    Binding& RestsAt(int count)
    {
        rests = true;
        restCount = count;
        return *this;
    }
    // What a whole-number spin edit shows for a stored count.
    int wholeShown(int count) const
    {
        const double shown = toDisplay(count);
        return truncated ? fields::toStoredCount(shown) : int(std::lround(shown));
    }

    // ---- a chooser's item for a stored value it does not offer
    // The item shown (without writing) for a stored value none of the choices stands
    // for; -1 shows none.  An output chooser shows "none", item 0, for a stored output
    // its runs do not offer.
    int unmatchedItem = -1;
    Binding& Unmatched(int item)
    {
        unmatchedItem = item;
        return *this;
    }

    // ---- a question asked only for some values
    // With Ask: asked only when this holds for the count about to be written (it may
    // change the form's state, e.g. ask once).
    std::function<bool(int count)> askWhen;
    Binding& AskWhen(std::function<bool(int count)> f)
    {
        askWhen = std::move(f);
        return *this;
    }

    // ---- a control its form blanks while its group is off
    // While this does not hold, loads leave the control (and its display) as the form
    // set it: a group that is off shows blanks, not what the image holds.
    std::function<bool()> loadedWhen;
    Binding& LoadedWhen(std::function<bool()> f)
    {
        loadedWhen = std::move(f);
        return *this;
    }

    // ---- a display that shows where the control stands
    // With Through: the display shows the slider's or box's position in the field's
    // units, not the stored count (a stored value the rule refuses shows the position
    // the control falls back to).
    bool showsPosition = false;
    Binding& ShowPosition(TspSkinGEdit* d, bool asInt = true)
    {
        Show(d, asInt);
        showsPosition = true;
        return *this;
    }

    // ---- a write that rewrites the field's record by a rule
    // A rule across the fields of one record (a function that brings its parameters'
    // defaults, a limit that moves the other): a write hands the control's position (a
    // slider's or box's value, a chooser's item, 1 or 0 for a check box) to the rule,
    // with the record the field lives in (a register field: its word, low byte first)
    // read once; the record is stored once.  Loads show the field as without it.
    std::function<void(uint8_t* bytes, int position)> rewrite;
    Binding& Rewrites(std::function<void(uint8_t* bytes, int position)> rule)
    {
        rewrite = std::move(rule);
        return *this;
    }

    // ---- a first choice that starts other settings
    // A write that takes the field from 0 to another value goes to this (with the count
    // about to be written), which stores the field together with the settings a first
    // choice starts; any other write stores the field alone.
    std::function<void(int count)> firstChoice;
    Binding& OnFirstChoice(std::function<void(int count)> f)
    {
        firstChoice = std::move(f);
        return *this;
    }

    // ---- a field of the record the form selects
    // One field of several alike records (a gear's of five), the one a selection of the
    // form's own picks: every load and write takes `fieldAt(selection())` first, whole,
    // its scale included (so Scale, Offset and Limits of the binding do not combine with it).
    std::function<int()> selection;
    fields::NamedField (*fieldAt)(int) = nullptr;
    Binding& Follows(std::function<int()> selected, fields::NamedField (*at)(int))
    {
        selection = std::move(selected);
        fieldAt = at;
        field = at(selection());
        return *this;
    }

    // ---- a value a rule of the form's own refuses
    // Given the count about to be written (before any question), returns the count to
    // store instead, or the same count; a refusing rule tells the user why itself.  What
    // it returns is written and shown like any edit.
    std::function<int(int count)> vetted;
    Binding& Vet(std::function<int(int count)> f)
    {
        vetted = std::move(f);
        return *this;
    }

    // ---- a pair kept apart that is switched off as one
    // The count that means "off" for both ends; set by ConfigForm::KeepApart.
    std::optional<int> apartOff;
};

// ---- the frame

class ConfigForm;

// The form counts as loading for the scope: what its code then sets on the controls
// writes nothing back.
class LoadingScope {
public:
    explicit LoadingScope(ConfigForm& form);
    ~LoadingScope();
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    ConfigForm& form_;
    bool was_;
};

class ConfigForm : public ui::Form {
    Q_OBJECT
public:
    ConfigForm(const QString& name, const FrameSettings& settings);
    ~ConfigForm() override;

    // The form's own edit context, kept for the whole run (never freed: it stays in the
    // process-wide list of edit contexts).
    Configuration* Config = nullptr;
    // What the controls now show comes from the image, not from the user.
    bool IsLoading() const { return Loading; }
    // The timer has seen the station on line (behind the live gate) and reloaded once.
    bool StationOnLine = false;
    ui::Timer Timer1;
    const FrameSettings Settings;

    ui::Button* SBAceptar = nullptr;
    ui::Button* SBCancelar = nullptr;
    ui::Button* SBRestaurar = nullptr;
    ui::Button* SBResetMapa = nullptr;

    // The twelve RPM-reference choices, this form's own copy.
    rpm_config_t RpmConfigs[kRpmConfigCount];

    // ---- roles a form fills
    // Fills every control from `Config`, under `Loading`.  The default loads the table.
    virtual void LoadControls();
    // Fixed content (choice lists, chart series' point arrays), once at creation.
    virtual void InitControls() {}
    // Live values of the station, on every tick it is on line behind the live gate.
    virtual void ShowLiveValues() {}
    // Live markers off when the station has left the link.
    virtual void HideLiveValues() {}
    // Transient edit state back to rest on every activation (curve selections, drags).
    virtual void ResetEditors() {}
    // The form's default values, written through the setters ("Valores por Defecto"),
    // after the default tables of DefaultMaps.
    virtual void WriteDefaults() {}
    // The skin applied its colours: the frame has recoloured the registered charts.
    virtual void SkinChanged() {}

    // ---- the frame's hooks
    // The frame binds the form's activation, close, key and timer events to these once;
    // a form overrides a hook (calling the frame's own where it adds to it) and never
    // binds those events itself, so a change to the frame reaches every form.
    // Activation: the modal result cleared, editors at rest, the controls reloaded and
    // the timer on.
    virtual void FormActivate(QObject* sender);
    virtual void FormClose(QObject* sender, ui::CloseAction& action);
    // With `keyPreview`: Enter is OK, Esc is Cancel, any other key goes to the host.
    virtual void FormKeyDown(QObject* sender, int& key, ui::ShiftState shift);
    // The tick: a pending refresh, then the station's poll (reload, live values).
    virtual void Timer1Timer(QObject* sender);
    // How often the form's own events reached the hooks above.
    struct HookRuns {
        int activations = 0;
        int ticks = 0;
        int refusals = 0; // edits the guard refused while the device or a read held them
    };
    const HookRuns& HooksRun() const { return hooksRun_; }
    // Live values shown by the poll and not hidden since.
    bool LiveValuesShown() const { return liveShown_[0] || liveShown_[1]; }

    // ---- the frame's handlers
    // Ends the derived constructor: InitControls, then the skin's colours.
    void FormCreate();
    void SBAceptarClick(QObject* sender);
    void SBCancelarClick(QObject* sender);
    void SBRestaurarClick(QObject* sender);
    void SBResetMapaClick(QObject* sender);
    void spDynamicSkinForm1ChangeSkinData(QObject* sender);

    // ---- services for the forms' own handlers
    // The one edit guard every handler that writes asks first, the shared editors
    // included: false while loading; false too when the device refuses edits or the
    // station's configuration is being read, and then the form's controls are put back
    // to what the image holds at once.
    bool EditAllowed();
    // A Yes/No warning through the host's message box; true for Yes.
    bool AskYesNo(const QString& text, const QString& caption);
    // The host's link (null without a host).
    static FormLink* Comm();
    // The link state of one station (0 without a host).
    static int LinkState(int station);

    // ---- the binding table
    // The one way a control that edits one field reaches it: loaded from the image under
    // `Loading`, written back through the edit guard.
    Binding& Bind(BoundControl control, const fields::NamedField& field);
    const std::deque<Binding>& Bindings() const { return bindings_; }
    // Two bound fields kept at least `gap` apart, `high` above `low`: a write of either
    // that comes closer moves the other to `gap` away in the same write (one record
    // write where both lie in one record), and its control shows it.  The other stops at
    // its control's range; a write the gap then cannot follow is refused (the control
    // shows the image again).  With `off`, the pair is switched as one: either written `off`
    // switches both off, and one switched on while the other is off brings the other on
    // at `off + gap`, then `gap` away as above.
    void KeepApart(Binding& low, Binding& high, int gap, std::optional<int> off = std::nullopt);
    // Loads every bound control from the image (under `Loading`).  A box the user is
    // typing in keeps its text; it shows the image once the typing ends.
    void LoadBindings();
    // Loads one binding's control (under `Loading`), the box being typed in aside.
    void LoadBinding(const Binding& b);
    // The bound control's value written back (edit guard first), then the control
    // loaded from what the image took.
    void WriteBinding(const Binding& b);
    // A value in display units its control cannot hold itself (a drag on a chart, finer
    // than the box's decimals) written as an edit of the bound control would be.
    void WriteShown(const Binding& b, double shown);

    // ---- whole maps back to their default tables
    // The map slots whose default tables "Valores por Defecto" writes, before the form's
    // own WriteDefaults; a map editor names the slots it edits (they may change with
    // each binding of its instance).
    std::vector<int> DefaultMaps;
    // What "Valores por Defecto" writes, without its guard and its reload (a form whose
    // own button reloads less than LoadControls).
    void WriteAllDefaults();

    // ---- buttons and skin
    enum ButtonSet : unsigned { btOk = 1, btCancel = 2, btRestore = 4, btDefaults = 8, btAll = 15 };
    // The frame's buttons in one row from (left, top), right to left in the order OK,
    // Cancel, "Descartar Cambios", "Valores por Defecto" as `which` asks.
    void CreateButtons(unsigned which, int left, int top, int width = 136, int height = 28, int gap = 8);
    // A chart (and its point selector) that takes the skin's colours.
    void AddSkinnedChart(TGGraficoXYBMP* chart, ui::UpDown* selector = nullptr);
    static void RecolourChart(TGGraficoXYBMP& chart);
    static void SizeSelector(ui::UpDown& selector);

private:
    // Set only by LoadingScope, so loads nest: an inner one never un-guards an outer one.
    friend class LoadingScope;
    bool Loading = false;
    // The guard; a refused edit of `b` does what its binding says, any other reloads the form.
    bool editAllowed(const Binding* b);
    // The count into the image, then the control and what follows the write.
    void store(const Binding& b, int count);
    void rewriteRecord(const Binding& b, int position);
    // What follows every write through the table: the control and its display, the other
    // of a pair kept apart when it moved, the binding's own follow-up.
    void written(const Binding& b, bool pairMoved);
    // What the other of `b`'s pair becomes when `b` takes `value`; none: it stays.
    // `refused`: the other would have to leave its control's range to keep the gap.
    std::optional<int> otherOfPair(const Binding& b, int value, bool& refused) const;
    // The lowest and highest count the control shows as itself; none: not limited.
    static std::optional<std::pair<int, int>> countRange(const Binding& b);
    void pollStation(int station, int slot, bool& reload, bool& live);
    bool gateOpen(int station) const;
    void wire(Binding& b);
    void showOnDisplay(const Binding& b, int count);
    void applyEnabled(const Binding& b);
    // The binding's field taken from the record selected now (Follows).
    static void follow(const Binding& b);
    static bool typing(const Binding& b);
    // The box has the focus and the user is typing in it: a load would rewrite the
    // text under the caret and cut the number being typed short.
    static bool typedInNow(const Binding& b);
    // Set while a load must show the image even in the box being typed in: an edit
    // put back, a typed number shown as stored once finished.
    bool loadEvenTyped_ = false;
    void loadEvenTyped(const Binding& b);
    // A closing form ends the typing in its boxes: `keep` stores what is typed, as Tab
    // would; otherwise the boxes show the image again.
    void endTyping(bool keep);

    std::deque<Binding> bindings_;
    HookRuns hooksRun_;
    struct SkinnedChart {
        TGGraficoXYBMP* chart;
        ui::UpDown* selector;
    };
    std::vector<SkinnedChart> charts_;
    bool onLine_[2] = {false, false}; // per station of the form (0 and 2 for EcuAndEtc)
    bool liveShown_[2] = {false, false}; // live values shown since the station was last off line
};

} // namespace forms
