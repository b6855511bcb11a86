#include "forms/common/ConfigForm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Image.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "platform/Gvar.h"
#include "ui/Skin.h"

namespace forms {

LoadingScope::LoadingScope(ConfigForm& form) : form_(form), was_(form.Loading) { form.Loading = true; }

LoadingScope::~LoadingScope() { form_.Loading = was_; }

// ---- ConfigForm

ConfigForm::ConfigForm(const QString& name, const FrameSettings& settings)
    : ui::Form(name), Timer1(settings.timerMs, false), Settings(settings)
{
    Config = new Configuration;
    initRpmConfigs(RpmConfigs);
    KeyPreview = settings.keyPreview;
    OnActivate = [this](QObject* s) {
        ++hooksRun_.activations;
        FormActivate(s);
    };
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](QObject* s, int& key, ui::ShiftState shift) { FormKeyDown(s, key, shift); };
    OnSkinChanged = [this](QObject* s) { spDynamicSkinForm1ChangeSkinData(s); };
    Timer1.OnTimer = [this](QObject* s) {
        ++hooksRun_.ticks;
        Timer1Timer(s);
    };
    // A form that opens with nothing of its own pending starts from what the image holds
    // now, so its Cancel never puts back what another form confirmed while it was closed.
    OnShow = [this, always = settings.snapshotOnOpen](QObject*) {
        if (always || !Config->TouchedSinceSnapshot())
            Config->TakeSnapshot();
    };
}

namespace {

// The bound controls that report a change by their click handler, not their change handler.
template <class C>
constexpr bool reportsByClick =
    std::is_same_v<C, ui::CheckBox> || std::is_same_v<C, ui::RadioButton> || std::is_same_v<C, ui::RadioGroup>;

} // namespace

ConfigForm::~ConfigForm()
{
    // The window closes only in ~QWidget, after the bindings and the edit context are gone:
    // a value box holding the focus then loses it and must no longer reach them.
    for (const Binding& b : bindings_)
        std::visit(
            [this](auto* c) {
                using C = std::remove_pointer_t<decltype(c)>;
                if constexpr (reportsByClick<C>)
                    c->OnClick = nullptr;
                else
                    c->OnChange = nullptr;
                QObject::disconnect(c, nullptr, this, nullptr);
            },
            b.control);
    Timer1.SetEnabled(false);
    releaseRpmConfigs(RpmConfigs);
    delete Config; // it leaves the image's list of edit contexts
}

void ConfigForm::FormCreate()
{
    InitControls();
    spDynamicSkinForm1ChangeSkinData(this);
}

void ConfigForm::LoadControls() { LoadBindings(); }

void ConfigForm::FormActivate(QObject*)
{
    // A caption close must not repeat the last OK or Cancel of an earlier showing.
    if (!IsModal())
        SetModalResult(ui::mrNone);
    if (Settings.hideLiveOnActivation) {
        HideLiveValues();
        liveShown_[0] = liveShown_[1] = false;
    }
    ResetEditors();
    switch (Settings.activation) {
    case ActivationOnLine::Keep: break;
    case ActivationOnLine::Set:
        StationOnLine = true;
        onLine_[0] = onLine_[1] = true;
        break;
    case ActivationOnLine::Clear:
        StationOnLine = false;
        onLine_[0] = onLine_[1] = false;
        liveShown_[0] = liveShown_[1] = false;
        break;
    }
    LoadControls();
    Timer1.SetEnabled(true);
}

void ConfigForm::FormClose(QObject*, ui::CloseAction&)
{
    // Before the close confirms the changes; a Cancel drops what is typed.
    endTyping(ModalResult() != ui::mrCancel);
    if (Settings.closing == ClosingStyle::ModalResult) {
        Timer1.SetEnabled(false);
        if (ModalResult() == ui::mrCancel) {
            Config->RevertChanges();
            return;
        }
    } else if (Settings.closeStopsTimer) {
        Timer1.SetEnabled(false);
    }
    // Every close that keeps the changes confirms them: a later Cancel or "Descartar
    // Cambios" returns here, never behind an OK.  (A direct Cancel reverted before its
    // close, so its snapshot is what the image holds again.)
    Config->TakeSnapshot();
}

void ConfigForm::SBAceptarClick(QObject*)
{
    if (Settings.closing == ClosingStyle::ModalResult) {
        SetModalResult(ui::mrOk);
    } else {
        Timer1.SetEnabled(false);
    }
    Close();
}

void ConfigForm::SBCancelarClick(QObject*)
{
    if (Settings.closing == ClosingStyle::ModalResult) {
        SetModalResult(ui::mrCancel);
    } else {
        Timer1.SetEnabled(false);
        Config->RevertChanges();
    }
    Close();
}

void ConfigForm::SBRestaurarClick(QObject*)
{
    Config->RevertChanges();
    LoadControls();
}

void ConfigForm::SBResetMapaClick(QObject*)
{
    if (Settings.guardedDefaults && !EditAllowed())
        return;
    WriteAllDefaults();
    LoadControls();
}

void ConfigForm::WriteAllDefaults()
{
    for (int slot : DefaultMaps)
        Config->SetMapToDefaults(slot);
    WriteDefaults();
}

void ConfigForm::FormKeyDown(QObject* sender, int& key, ui::ShiftState shift)
{
    // Without the preview the form sees only keys sent to itself, as no handler would.
    if (!Settings.keyPreview)
        return;
    if (key == 13 || key == 10) {
        key = 0;
        SBAceptarClick(sender);
        return;
    }
    if (key == 27) {
        key = 0;
        SBCancelarClick(sender);
        return;
    }
    if (Host)
        Host->FormKeyDown(sender, key, shift);
}

void ConfigForm::Timer1Timer(QObject*)
{
    switch (Settings.refreshWhileActive) {
    case RefreshWhileActive::Reload:
        if (Config->TakeRefreshNeeded())
            LoadControls();
        break;
    case RefreshWhileActive::Drop:
        if (Config->TakeRefreshNeeded() && !IsActive())
            LoadControls();
        break;
    case RefreshWhileActive::Defer:
        if (!IsActive() && Config->TakeRefreshNeeded())
            LoadControls();
        break;
    }
    // One reload and one live update per tick, also when both stations of a form come
    // on line together.
    bool reload = false, live = false;
    switch (Settings.station) {
    case FrameStation::Ecu: pollStation(0, 0, reload, live); break;
    case FrameStation::Etc: pollStation(2, 0, reload, live); break;
    case FrameStation::Gbx: pollStation(3, 0, reload, live); break;
    case FrameStation::EcuAndEtc: {
        // One on-line flag for both: the first to come on line reloads, the second,
        // coming later, does not.
        bool stationCameOnLine = false;
        pollStation(0, 0, stationCameOnLine, live);
        pollStation(2, 1, stationCameOnLine, live);
        reload = !StationOnLine && (onLine_[0] || onLine_[1]);
        break;
    }
    }
    StationOnLine = onLine_[0] || (Settings.station == FrameStation::EcuAndEtc && onLine_[1]);
    if (reload)
        LoadControls();
    if (live)
        ShowLiveValues();
}

bool ConfigForm::gateOpen(int station) const
{
    switch (Settings.liveGate) {
    case LiveGate::HandshakeClear: return Host && Host->Handshaking == 0;
    case LiveGate::Downloaded:
        return station == 0 ? stationImageValid0 : station == 2 ? stationImageValid2 : stationImageValid3;
    case LiveGate::None: return true;
    }
    return false;
}

void ConfigForm::pollStation(int station, int slot, bool& reload, bool& live)
{
    const int state = LinkState(station);
    bool& onLine = onLine_[slot];
    bool& shown = liveShown_[slot];
    if (state < 2) {
        // Also values shown before the gate closed (a handshake, then the loss).
        if (onLine || shown || Settings.hideLive == HideLive::EveryOffLineTick)
            HideLiveValues();
        onLine = false;
        shown = false;
    } else if (state == 2) {
        if (!gateOpen(station)) {
            onLine = false;
            return;
        }
        if (!onLine) {
            onLine = true;
            reload = true;
        }
        live = true;
        shown = true;
    }
    // Boot-loader mode changes nothing.
}

bool ConfigForm::EditAllowed() { return editAllowed(nullptr); }

bool ConfigForm::editAllowed(const Binding* b)
{
    if (IsLoading())
        return false;
    if (!Config->EditRefused())
        return true;
    ++hooksRun_.refusals;
    // The control that asked would otherwise keep a value the image does not hold; some
    // forms skip refreshes while they are active, so waiting for one is not enough.  What
    // the reload sets writes nothing back.
    LoadingScope loading(*this);
    const bool was = std::exchange(loadEvenTyped_, true);
    if (b && b->refused == RefusedEdit::PutBack)
        LoadBinding(*b);
    else
        LoadControls();
    loadEvenTyped_ = was;
    return false;
}

bool ConfigForm::AskYesNo(const QString& text, const QString& caption)
{
    ui::MessageBox local;
    ui::MessageBox& box = Host ? Host->Message : local;
    return box.MessageDlg2(text, caption, ui::mtWarning, ui::mbYes | ui::mbNo, 0) == ui::mrYes;
}

FormLink* ConfigForm::Comm() { return Host ? Host->DeviceLink : nullptr; }

int ConfigForm::LinkState(int station)
{
    FormLink* comm = Comm();
    return comm ? comm->GetLinkState(station) : 0;
}

// ---- binding table

Binding& ConfigForm::Bind(BoundControl control, const fields::NamedField& field)
{
    Binding& b = bindings_.emplace_back();
    b.control = control;
    b.field = field;
    wire(b);
    return b;
}

void ConfigForm::KeepApart(Binding& low, Binding& high, int gap, std::optional<int> off)
{
    low.apart = &high;
    low.apartGap = gap;
    high.apart = &low;
    high.apartGap = -gap;
    low.apartOff = high.apartOff = off;
}

void ConfigForm::wire(Binding& b)
{
    const Binding* bp = &b;
    auto handler = [this, bp](QObject*) { WriteBinding(*bp); };
    std::visit(
        [&](auto* c) {
            using C = std::remove_pointer_t<decltype(c)>;
            if constexpr (reportsByClick<C>)
                c->OnClick = handler;
            else
                c->OnChange = handler;
            if constexpr (std::is_same_v<C, ui::SpinEdit> || std::is_same_v<C, ui::FloatSpinEdit>) {
                // A typed number is stored once the typing ends (Enter, Tab, the focus
                // leaving): the digits on the way are no value of their own.  A step (the
                // arrows, their keys, the wheel) is stored at once.
                c->setKeyboardTracking(false);
                // Then shown as stored.
                QObject::connect(c, &QAbstractSpinBox::editingFinished, this, [this, bp] { loadEvenTyped(*bp); });
            }
        },
        b.control);
}

void ConfigForm::LoadBindings()
{
    LoadingScope loading(*this);
    for (const Binding& b : bindings_)
        LoadBinding(b);
}

void ConfigForm::follow(const Binding& b)
{
    // Every binding is the frame's own (bindings_), handed out only as const.
    if (b.fieldAt)
        const_cast<Binding&>(b).field = b.fieldAt(b.selection());
}

void ConfigForm::LoadBinding(const Binding& b)
{
    // Also while the group is off: what the form then shows by the field is the selected one's.
    follow(b);
    if (b.loadedWhen && !b.loadedWhen())
        return;
    LoadingScope loading(*this);
    const fields::NamedField& f = b.field;
    const int stored = f.Get(*Config);
    if (!loadEvenTyped_ && typedInNow(b)) {
        showOnDisplay(b, stored);
        applyEnabled(b);
        return;
    }
    const int count = b.rests && b.enabledWhen && !b.enabledWhen() ? b.restCount : stored;
    std::visit(
        [&](auto* c) {
            using C = std::remove_pointer_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ui::SpinEdit>) {
                if (b.boxRange) {
                    c->SetMinValue(int(std::lround(b.boxMin)));
                    c->SetMaxValue(int(std::lround(b.boxMax)));
                } else if (f.limited) {
                    c->SetMinValue(int(std::lround(std::min(b.toDisplay(f.min), b.toDisplay(f.max)))));
                    c->SetMaxValue(int(std::lround(std::max(b.toDisplay(f.min), b.toDisplay(f.max)))));
                }
                c->SetValue(b.positionOf ? b.positionOf(count) : b.wholeShown(count));
            } else if constexpr (std::is_same_v<C, ui::FloatSpinEdit>) {
                if (b.boxRange) {
                    c->SetMinValue(b.boxMin);
                    c->SetMaxValue(b.boxMax);
                } else if (f.limited) {
                    c->SetMinValue(std::min(b.toDisplay(f.min), b.toDisplay(f.max)));
                    c->SetMaxValue(std::max(b.toDisplay(f.min), b.toDisplay(f.max)));
                }
                c->SetValue(b.toDisplay(count));
            } else if constexpr (std::is_same_v<C, ui::Slider>) {
                if (f.limited) {
                    c->SetMinValue(f.min);
                    c->SetMaxValue(f.max);
                }
                c->SetValue(b.positionOf ? b.positionOf(count) : count);
            } else if constexpr (std::is_same_v<C, ui::ComboBox> || std::is_same_v<C, ui::RadioGroup>) {
                int index = count;
                if (b.positionOf) {
                    index = b.positionOf(count);
                } else if (!b.choices.empty()) {
                    auto it = std::find(b.choices.begin(), b.choices.end(), count);
                    index = it == b.choices.end() ? b.unmatchedItem : int(it - b.choices.begin());
                }
                c->SetItemIndex(index);
            } else {
                c->SetChecked(b.switches ? count > b.offCeiling : count == b.onValue);
            }
        },
        b.control);
    showOnDisplay(b, stored);
    applyEnabled(b);
}

void ConfigForm::applyEnabled(const Binding& b)
{
    if (b.enabledWhen)
        std::visit([&](auto* c) { c->SetEnabled(b.enabledWhen()); }, b.control);
}

void ConfigForm::WriteBinding(const Binding& b)
{
    follow(b);
    if (!editAllowed(&b))
        return;
    if (b.rewrite) {
        int position = 0;
        bool none = false;
        std::visit(
            [&](auto* c) {
                using C = std::remove_pointer_t<decltype(c)>;
                if constexpr (std::is_same_v<C, ui::SpinEdit> || std::is_same_v<C, ui::Slider>)
                    position = c->Value();
                else if constexpr (std::is_same_v<C, ui::FloatSpinEdit>)
                    position = b.toCount(c->Value());
                else if constexpr (std::is_same_v<C, ui::ComboBox> || std::is_same_v<C, ui::RadioGroup>)
                    none = (position = c->ItemIndex()) < 0;
                else
                    position = c->Checked() ? 1 : 0;
            },
            b.control);
        if (!none)
            rewriteRecord(b, position);
        return;
    }
    int count = 0;
    bool skip = false;
    // Enter applies a box's text even when nobody changed it: a box that still shows
    // what the image holds writes nothing, or a value shown rounded would be stored so.
    const int stored = b.field.Get(*Config);
    std::visit(
        [&](auto* c) {
            using C = std::remove_pointer_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ui::SpinEdit>) {
                const int shown = b.positionOf ? b.positionOf(stored) : b.wholeShown(stored);
                skip = c->Value() == std::clamp(shown, c->MinValue(), c->MaxValue());
                count = b.countOf ? b.countOf(c->Value()) : b.toCount(double(c->Value()));
            } else if constexpr (std::is_same_v<C, ui::FloatSpinEdit>) {
                const double shown = std::clamp(b.toDisplay(stored), c->MinValue(), c->MaxValue());
                skip = c->textFromValue(c->Value()) == c->textFromValue(shown);
                count = b.toCount(double(c->Value()));
            } else if constexpr (std::is_same_v<C, ui::Slider>) {
                count = b.countOf ? b.countOf(c->Value()) : c->Value();
            } else if constexpr (std::is_same_v<C, ui::ComboBox> || std::is_same_v<C, ui::RadioGroup>) {
                const int index = c->ItemIndex();
                if (index < 0 || (!b.choices.empty() && index >= int(b.choices.size())))
                    skip = true;
                else if (b.countOf)
                    count = b.countOf(index);
                else
                    count = b.choices.empty() ? index : b.choices[size_t(index)];
            } else if (b.switches) {
                count = !c->Checked() ? b.offValue : stored > b.offCeiling ? stored : b.field.defaultValue;
            } else {
                count = c->Checked() ? b.onValue : b.offValue;
            }
        },
        b.control);
    if (!skip)
        store(b, count);
}

void ConfigForm::WriteShown(const Binding& b, double shown)
{
    follow(b);
    if (editAllowed(&b))
        store(b, b.toCount(shown));
}

void ConfigForm::store(const Binding& b, int count)
{
    if (b.vetted)
        count = b.vetted(b.clampCount(count));
    // The value is taken before asking: a reload while the question is open must not
    // change it.
    if (!b.askText.isEmpty() && b.clampCount(count) != b.field.Get(*Config) &&
        (!b.askWhen || b.askWhen(b.clampCount(count))) && !AskYesNo(b.askText, b.askCaption)) {
        LoadBinding(b);
        return;
    }
    const int value = b.clampCount(count);
    if (b.firstChoice && value != 0 && b.field.Get(*Config) == 0) {
        b.firstChoice(value);
        written(b, false);
        return;
    }
    // The other of a pair kept apart moves in the same write: a record that checks the
    // pair when it is read would read a pair written half by half as its defaults.
    if (b.apart)
        follow(*b.apart);
    bool apartRefused = false;
    const std::optional<int> other = b.apart ? otherOfPair(b, value, apartRefused) : std::nullopt;
    if (apartRefused) {
        // Nothing written: the control shows the image again, the typed text included.
        loadEvenTyped(b);
        return;
    }
    const bool moved = other.has_value();
    if (moved)
        fields::setTogether(*Config, {{b.field, value}, {b.apart->field, *other}});
    else
        b.field.Set(*Config, value);
    written(b, moved);
}

void ConfigForm::rewriteRecord(const Binding& b, int position)
{
    alignas(8) uint8_t bytes[fields::kMaxRecordBytes] = {};
    if (b.field.bank == fields::Bank::Record) {
        b.field.record.read(*Config, bytes);
        b.rewrite(bytes, position);
        b.field.record.write(*Config, bytes);
    } else {
        const fields::NamedField word = b.field.Bits(0, 16);
        const int w = word.Get(*Config);
        bytes[0] = uint8_t(w);
        bytes[1] = uint8_t(w >> 8);
        b.rewrite(bytes, position);
        word.Set(*Config, bytes[0] | bytes[1] << 8);
    }
    written(b, false);
}

void ConfigForm::written(const Binding& b, bool pairMoved)
{
    // What the image holds now, refused or not, shown as the next load would show it (a
    // field in coarser steps than its box stores the value rounded); a number still
    // being typed is left alone until it is finished.
    if (typing(b))
        showOnDisplay(b, b.field.Get(*Config));
    else
        LoadBinding(b);
    if (pairMoved)
        LoadBinding(*b.apart);
    if (b.after)
        b.after();
    for (const Binding& other : bindings_)
        applyEnabled(other);
    if (b.reloadAfter)
        LoadControls();
}

std::optional<std::pair<int, int>> ConfigForm::countRange(const Binding& b)
{
    // A position rule may give positions that stand for no count of their own (a slider's
    // lowest position meaning "off"): only the counts a position shows as themselves count.
    auto scan = [&b](int lo, int hi) -> std::optional<std::pair<int, int>> {
        if (!b.countOf || !b.positionOf)
            return std::pair{std::min(lo, hi), std::max(lo, hi)};
        std::optional<std::pair<int, int>> r;
        for (int p = lo; p <= hi; ++p) {
            const int c = b.countOf(p);
            if (b.positionOf(c) != p || (b.apartOff && c == *b.apartOff))
                continue;
            r = r ? std::pair{std::min(r->first, c), std::max(r->second, c)} : std::pair{c, c};
        }
        return r;
    };
    if (auto* const* s = std::get_if<ui::Slider*>(&b.control))
        return scan((*s)->MinValue(), (*s)->MaxValue());
    if (auto* const* e = std::get_if<ui::SpinEdit*>(&b.control)) {
        if (b.positionOf)
            return scan((*e)->MinValue(), (*e)->MaxValue());
        const int lo = b.toCount((*e)->MinValue()), hi = b.toCount((*e)->MaxValue());
        return std::pair{std::min(lo, hi), std::max(lo, hi)};
    }
    if (auto* const* e = std::get_if<ui::FloatSpinEdit*>(&b.control)) {
        const int lo = b.toCount((*e)->MinValue()), hi = b.toCount((*e)->MaxValue());
        return std::pair{std::min(lo, hi), std::max(lo, hi)};
    }
    return std::nullopt;
}

std::optional<int> ConfigForm::otherOfPair(const Binding& b, int value, bool& refused) const
{
    refused = false;
    const int now = b.apart->field.Get(*Config);
    int other = now;
    if (b.apartOff && value == *b.apartOff) {
        other = *b.apartOff;
    } else {
        if (b.apartOff && now == *b.apartOff)
            other = *b.apartOff + std::abs(b.apartGap);
        const int kept = value + b.apartGap;
        if (b.apartGap > 0 ? other < kept : other > kept)
            other = kept;
        // A pushed end its control cannot show would show one value beside another: it
        // stops at the control's end, and a pair that then comes too close is refused.
        if (other != now) {
            if (const auto range = countRange(*b.apart))
                other = std::clamp(other, range->first, range->second);
            if (b.apartGap > 0 ? other < kept : other > kept) {
                refused = true;
                return std::nullopt;
            }
        }
    }
    if (other == now)
        return std::nullopt;
    return other;
}

void ConfigForm::loadEvenTyped(const Binding& b)
{
    const bool was = std::exchange(loadEvenTyped_, true);
    LoadBinding(b);
    loadEvenTyped_ = was;
}

void ConfigForm::endTyping(bool keep)
{
    for (const Binding& b : bindings_) {
        if (!typing(b))
            continue;
        if (keep)
            std::visit(
                [](auto* c) {
                    if constexpr (std::is_base_of_v<QAbstractSpinBox, std::remove_pointer_t<decltype(c)>>)
                        c->interpretText();
                },
                b.control);
        loadEvenTyped(b);
    }
}

bool ConfigForm::typing(const Binding& b)
{
    if (auto* const* s = std::get_if<ui::SpinEdit*>(&b.control))
        return (*s)->Typing();
    if (auto* const* s = std::get_if<ui::FloatSpinEdit*>(&b.control))
        return (*s)->Typing();
    return false;
}

bool ConfigForm::typedInNow(const Binding& b)
{
    if (auto* const* s = std::get_if<ui::SpinEdit*>(&b.control))
        return (*s)->hasFocus() && (*s)->Typing();
    if (auto* const* s = std::get_if<ui::FloatSpinEdit*>(&b.control))
        return (*s)->hasFocus() && (*s)->Typing();
    return false;
}

void ConfigForm::showOnDisplay(const Binding& b, int count)
{
    if (!b.display)
        return;
    if (b.showsPosition) {
        if (auto* const* s = std::get_if<ui::Slider*>(&b.control))
            count = (*s)->Value();
        else if (auto* const* e = std::get_if<ui::SpinEdit*>(&b.control))
            count = (*e)->Value();
    }
    if (b.displayAsInt && b.field.mul == b.field.div && b.field.offset == 0)
        b.display->SetVariable(TGVar(count));
    else if (b.displayAsInt)
        b.display->SetVariable(TGVar(int(std::lround(b.toDisplay(count)))));
    else
        b.display->SetVariable(TGVar(b.toDisplay(count)));
}

// ---- buttons and skin

void ConfigForm::CreateButtons(unsigned which, int left, int top, int width, int height, int gap)
{
    int x = left;
    auto add = [&](ui::Button*& button, const char* name, const QString& caption, int modal,
                   void (ConfigForm::*handler)(QObject*)) {
        button = new ui::Button(this, caption, modal);
        button->setObjectName(name);
        button->SetBounds(x, top, width, height);
        button->OnClick = [this, handler](QObject* s) { (this->*handler)(s); };
        x += width + gap;
    };
    if (which & btOk)
        add(SBAceptar, "SBAceptar", "OK", ui::mrOk, &ConfigForm::SBAceptarClick);
    if (which & btCancel)
        add(SBCancelar, "SBCancelar", "Cancel", ui::mrCancel, &ConfigForm::SBCancelarClick);
    if (which & btRestore)
        add(SBRestaurar, "SBRestaurar", "Descartar Cambios", 0, &ConfigForm::SBRestaurarClick);
    if (which & btDefaults)
        add(SBResetMapa, "SBResetMapa", "Valores por Defecto", 0, &ConfigForm::SBResetMapaClick);
}

void ConfigForm::AddSkinnedChart(TGGraficoXYBMP* chart, ui::UpDown* selector)
{
    charts_.push_back({chart, selector});
    RecolourChart(*chart);
    if (selector)
        SizeSelector(*selector);
}

void ConfigForm::RecolourChart(TGGraficoXYBMP& chart)
{
    const ui::SkinColorSet& colors = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    chart.SetBorderEnabled(true);
    chart.SetBorderColor(colors.cBtnFace);
    chart.SetColor(colors.cBtnFace);
    chart.BrushFondoGrilla.SetColor(colors.cBtnFace);
    chart.EjeXFont.SetColor(colors.cBtnText);
    chart.EjeYFont.SetColor(colors.cBtnText);
    chart.TituloFont.SetColor(colors.cBtnText);
    chart.SetHabilitado(4, false);
}

void ConfigForm::SizeSelector(ui::UpDown& selector)
{
    selector.SetWidth(60);
    selector.SetHeight(32);
    selector.SetIncrement(1);
    selector.setFocusPolicy(Qt::NoFocus);
}

void ConfigForm::spDynamicSkinForm1ChangeSkinData(QObject*)
{
    for (const SkinnedChart& c : charts_) {
        RecolourChart(*c.chart);
        if (c.selector)
            SizeSelector(*c.selector);
    }
    SkinChanged();
}

} // namespace forms
