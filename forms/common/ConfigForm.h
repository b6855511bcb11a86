#pragma once
// The frame every configuration and editor form is built on: its own edit context,
// loading under `Loading`, the edit guard, OK / Cancel / "Descartar Cambios" /
// "Valores por Defecto", the poll timer that follows the link and the image, key
// preview into the host (FormHost), and the skin's colours on its charts.
//
// The forms differ only in a few points of this machinery; each states them in its
// `FrameSettings`.  Most controls show and edit one field; a form declares those in a
// table (`Bind`, on the named fields of config/NamedFields.h, typed by the kind of
// control: Binding.h) and the frame loads them and writes them back.  Rules across
// fields are named rules registered beside the table (BindingRules.h), so only the
// handlers whose rules go beyond those are written by hand.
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
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "config/Configuration.h"
#include "config/Fields.h"
#include "config/Outputchannels.h"
#include "config/Rpmconfig.h"
#include "forms/common/Binding.h"
#include "forms/common/BindingRules.h"
#include "forms/common/Scale.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Timer.h"

class TGGraficoXYBMP;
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

// A form's bindings in the order it declared them, read-only.
class BindingList {
    using Owned = std::deque<std::unique_ptr<Binding>>;

public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Binding;
        using difference_type = std::ptrdiff_t;
        using pointer = const Binding*;
        using reference = const Binding&;
        iterator() = default;
        explicit iterator(Owned::const_iterator it) : it_(it) {}
        const Binding& operator*() const { return **it_; }
        const Binding* operator->() const { return it_->get(); }
        iterator& operator++()
        {
            ++it_;
            return *this;
        }
        iterator operator++(int) { return iterator(it_++); }
        bool operator==(const iterator&) const = default;

    private:
        Owned::const_iterator it_;
    };
    explicit BindingList(const Owned& owned) : owned_(owned) {}
    iterator begin() const { return iterator(owned_.begin()); }
    iterator end() const { return iterator(owned_.end()); }
    size_t size() const { return owned_.size(); }

private:
    const Owned& owned_;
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
    // `Loading`, written back through the edit guard.  Each kind of control has its
    // binding type with the options that fit it.
    SpinBinding& Bind(ui::SpinEdit* control, const fields::NamedField& field);
    DecimalBinding& Bind(ui::FloatSpinEdit* control, const fields::NamedField& field);
    SliderBinding& Bind(ui::Slider* control, const fields::NamedField& field);
    ComboBinding& Bind(ui::ComboBox* control, const fields::NamedField& field);
    RadioGroupBinding& Bind(ui::RadioGroup* control, const fields::NamedField& field);
    CheckBinding& Bind(ui::CheckBox* control, const fields::NamedField& field);
    RadioButtonBinding& Bind(ui::RadioButton* control, const fields::NamedField& field);
    BindingList Bindings() const { return BindingList(bindings_); }

    // ---- rules across fields (BindingRules.h: what each does, and where it stands in a write)
    void Vet(const Binding& b, std::function<int(int count)> vet);
    void Ask(const Binding& b, const QString& text, const QString& caption,
             std::function<bool(int count)> when = nullptr);
    void OnFirstChoice(const Binding& b, std::function<void(int count)> start);
    template <class L, class H>
    void KeepApart(const NumberBinding<L>& low, const NumberBinding<H>& high, int gap,
                   std::optional<int> off = std::nullopt)
    {
        keepApart(low, high, gap, off);
    }
    void Rewrites(const Binding& b, std::function<void(uint8_t* bytes, int position)> rewrite);
    // The binding's field is taken from the record selected now.
    void Follows(const Binding& b, std::function<int()> selected, fields::NamedField (*at)(int record));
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
    void rewriteRecord(const Binding& b, const RewriteRule& rule, int position);
    // What follows every write through the table: the control and its display, the other
    // of a pair kept apart when it moved, the binding's own follow-up.
    void written(const Binding& b, const Binding* pairMoved);
    // `b`'s end of a pair kept apart: the other end, and the gap it keeps above `b`
    // (below for a negative gap).
    struct PairEnd {
        const Binding* other;
        int gap;
        std::optional<int> off;
    };
    std::optional<PairEnd> pairOf(const Binding& b) const;
    // What the other of `b`'s pair becomes when `b` takes `value`; none: it stays.
    // `refused`: the other would have to leave its control's range to keep the gap.
    std::optional<int> otherOfPair(const PairEnd& pair, int value, bool& refused) const;
    template <class R>
    const R* ruleOf(const Binding& b) const
    {
        for (const BindingRule& r : rules_)
            if (const R* rule = std::get_if<R>(&r); rule && rule->binding == &b)
                return rule;
        return nullptr;
    }
    void keepApart(const Binding& low, const Binding& high, int gap, std::optional<int> off);
    // Combinations of options and rules that cannot meet, refused when the form is built.
    void refuseContradictions() const;
    template <class B, class C>
    B& add(C* control, const fields::NamedField& field);
    void pollStation(int station, int slot, bool& reload, bool& live);
    bool gateOpen(int station) const;
    void wire(Binding& b);
    void showOnDisplay(const Binding& b, int count);
    void applyEnabled(const Binding& b);
    // The binding's field taken from the record selected now (Follows).
    void follow(const Binding& b) const;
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

    std::deque<std::unique_ptr<Binding>> bindings_;
    std::vector<BindingRule> rules_;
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
