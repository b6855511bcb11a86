#include "forms/common/ConfigForm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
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
    for (const Binding& b : Bindings())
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
    refuseContradictions();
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

template <class B, class C>
B& ConfigForm::add(C* control, const fields::NamedField& field)
{
    auto owned = std::make_unique<B>(control, field);
    B& b = *owned;
    bindings_.push_back(std::move(owned));
    wire(b);
    return b;
}

SpinBinding& ConfigForm::Bind(ui::SpinEdit* c, const fields::NamedField& f) { return add<SpinBinding>(c, f); }
DecimalBinding& ConfigForm::Bind(ui::FloatSpinEdit* c, const fields::NamedField& f)
{
    return add<DecimalBinding>(c, f);
}
SliderBinding& ConfigForm::Bind(ui::Slider* c, const fields::NamedField& f) { return add<SliderBinding>(c, f); }
ComboBinding& ConfigForm::Bind(ui::ComboBox* c, const fields::NamedField& f) { return add<ComboBinding>(c, f); }
RadioGroupBinding& ConfigForm::Bind(ui::RadioGroup* c, const fields::NamedField& f)
{
    return add<RadioGroupBinding>(c, f);
}
CheckBinding& ConfigForm::Bind(ui::CheckBox* c, const fields::NamedField& f) { return add<CheckBinding>(c, f); }
RadioButtonBinding& ConfigForm::Bind(ui::RadioButton* c, const fields::NamedField& f)
{
    return add<RadioButtonBinding>(c, f);
}

// In place: a rule moved into the list as a variant makes the compiler see the other
// kinds' functions as maybe unset.
void ConfigForm::Vet(const Binding& b, std::function<int(int)> vet)
{
    rules_.emplace_back(std::in_place_type<VetRule>, VetRule{&b, std::move(vet)});
}

void ConfigForm::Ask(const Binding& b, const QString& text, const QString& caption, std::function<bool(int)> when)
{
    rules_.emplace_back(std::in_place_type<AskRule>, AskRule{&b, text, caption, std::move(when)});
}

void ConfigForm::OnFirstChoice(const Binding& b, std::function<void(int)> start)
{
    rules_.emplace_back(std::in_place_type<FirstChoiceRule>, FirstChoiceRule{&b, std::move(start)});
}

void ConfigForm::keepApart(const Binding& low, const Binding& high, int gap, std::optional<int> off)
{
    rules_.emplace_back(std::in_place_type<KeepApartRule>, KeepApartRule{&low, &high, gap, off});
}

void ConfigForm::Rewrites(const Binding& b, std::function<void(uint8_t*, int)> rewrite)
{
    rules_.emplace_back(std::in_place_type<RewriteRule>, RewriteRule{&b, std::move(rewrite)});
}

void ConfigForm::Follows(const Binding& b, std::function<int()> selected, fields::NamedField (*at)(int))
{
    rules_.emplace_back(std::in_place_type<FollowRule>, FollowRule{&b, std::move(selected), at});
}

namespace {

QString nameOf(const Binding& b)
{
    return std::visit([](auto* c) { return c->objectName(); }, b.control);
}

[[noreturn]] void refuse(const Binding& b, const char* why)
{
    throw std::logic_error(QString("%1: %2").arg(nameOf(b), why).toStdString());
}

bool sameScaleAndLimits(const fields::NamedField& a, const fields::NamedField& b)
{
    return a.mul == b.mul && a.div == b.div && a.offset == b.offset && a.limited == b.limited &&
           (!a.limited || (a.min == b.min && a.max == b.max));
}

} // namespace

std::optional<ConfigForm::PairEnd> ConfigForm::pairOf(const Binding& b) const
{
    for (const BindingRule& r : rules_)
        if (const auto* k = std::get_if<KeepApartRule>(&r)) {
            if (k->low == &b)
                return PairEnd{k->high, k->gap, k->off};
            if (k->high == &b)
                return PairEnd{k->low, -k->gap, k->off};
        }
    return std::nullopt;
}

void ConfigForm::refuseContradictions() const
{
    for (const auto& owned : bindings_) {
        const Binding& b = *owned;
        if (b.rest && !b.enabledWhen)
            refuse(b, "rests without a rule that says when it is off");
        int rules[std::variant_size_v<BindingRule>] = {};
        for (const BindingRule& r : rules_) {
            const bool of = std::visit(
                [&b](const auto& rule) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(rule)>, KeepApartRule>)
                        return rule.low == &b || rule.high == &b;
                    else
                        return rule.binding == &b;
                },
                r);
            if (of && ++rules[r.index()] > 1)
                refuse(b, "two rules of one kind");
        }
        auto has = [&rules](auto rule) { return rules[BindingRule(rule).index()] > 0; };
        if (has(RewriteRule{}) && (has(VetRule{}) || has(AskRule{}) || has(FirstChoiceRule{}) || has(KeepApartRule{})))
            refuse(b, "a rewrite stores its record by its rule alone");
        if (const FollowRule* f = ruleOf<FollowRule>(b); f && !sameScaleAndLimits(b.field, f->at(f->selected())))
            refuse(b, "a field that follows the selection takes its scale and limits from it");
    }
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
    for (const Binding& b : Bindings())
        LoadBinding(b);
}

void ConfigForm::follow(const Binding& b) const
{
    // Every binding is the frame's own (bindings_), handed out only as const.
    if (const FollowRule* f = ruleOf<FollowRule>(b))
        const_cast<Binding&>(b).field = f->at(f->selected());
}

void ConfigForm::LoadBinding(const Binding& b)
{
    // Also while the group is off: what the form then shows by the field is the selected one's.
    follow(b);
    if (b.loadedWhen && !b.loadedWhen())
        return;
    LoadingScope loading(*this);
    const int stored = b.field.Get(*Config);
    if (!loadEvenTyped_ && typedInNow(b)) {
        showOnDisplay(b, stored);
        applyEnabled(b);
        return;
    }
    b.show(b.rest && b.enabledWhen && !b.enabledWhen() ? *b.rest : stored);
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
    if (const RewriteRule* r = ruleOf<RewriteRule>(b)) {
        if (const std::optional<int> position = b.position())
            rewriteRecord(b, *r, *position);
        return;
    }
    if (const std::optional<int> count = b.taken(b.field.Get(*Config)))
        store(b, *count);
}

void ConfigForm::WriteShown(const Binding& b, double shown)
{
    follow(b);
    if (editAllowed(&b))
        store(b, b.toCount(shown));
}

void ConfigForm::store(const Binding& b, int count)
{
    // The rules in the order BindingRules.h gives them.
    if (const VetRule* v = ruleOf<VetRule>(b))
        count = v->vet(b.clampCount(count));
    const int value = b.clampCount(count);
    if (const AskRule* a = ruleOf<AskRule>(b); a && value != b.field.Get(*Config) && (!a->when || a->when(value)) &&
                                               !AskYesNo(a->text, a->caption)) {
        LoadBinding(b);
        return;
    }
    if (const FirstChoiceRule* f = ruleOf<FirstChoiceRule>(b); f && value != 0 && b.field.Get(*Config) == 0) {
        f->start(value);
        written(b, nullptr);
        return;
    }
    // The other of a pair kept apart moves in the same write: a record that checks the
    // pair when it is read would read a pair written half by half as its defaults.
    const std::optional<PairEnd> pair = pairOf(b);
    if (pair)
        follow(*pair->other);
    bool apartRefused = false;
    const std::optional<int> other = pair ? otherOfPair(*pair, value, apartRefused) : std::nullopt;
    if (apartRefused) {
        // Nothing written: the control shows the image again, the typed text included.
        loadEvenTyped(b);
        return;
    }
    if (other)
        fields::setTogether(*Config, {{b.field, value}, {pair->other->field, *other}});
    else
        b.field.Set(*Config, value);
    written(b, other ? pair->other : nullptr);
}

void ConfigForm::rewriteRecord(const Binding& b, const RewriteRule& rule, int position)
{
    alignas(8) uint8_t bytes[fields::kMaxRecordBytes] = {};
    if (b.field.bank == fields::Bank::Record) {
        b.field.record.read(*Config, bytes);
        rule.rewrite(bytes, position);
        b.field.record.write(*Config, bytes);
    } else {
        const fields::NamedField word = b.field.Bits(0, 16);
        const int w = word.Get(*Config);
        bytes[0] = uint8_t(w);
        bytes[1] = uint8_t(w >> 8);
        rule.rewrite(bytes, position);
        word.Set(*Config, bytes[0] | bytes[1] << 8);
    }
    written(b, nullptr);
}

void ConfigForm::written(const Binding& b, const Binding* pairMoved)
{
    // What the image holds now, refused or not, shown as the next load would show it (a
    // field in coarser steps than its box stores the value rounded); a number still
    // being typed is left alone until it is finished.
    if (typing(b))
        showOnDisplay(b, b.field.Get(*Config));
    else
        LoadBinding(b);
    if (pairMoved)
        LoadBinding(*pairMoved);
    if (b.after)
        b.after();
    for (const Binding& other : Bindings())
        applyEnabled(other);
    if (b.reloadAfter)
        LoadControls();
}

std::optional<int> ConfigForm::otherOfPair(const PairEnd& pair, int value, bool& refused) const
{
    refused = false;
    const int now = pair.other->field.Get(*Config);
    int other = now;
    if (pair.off && value == *pair.off) {
        other = *pair.off;
    } else {
        if (pair.off && now == *pair.off)
            other = *pair.off + std::abs(pair.gap);
        const int kept = value + pair.gap;
        if (pair.gap > 0 ? other < kept : other > kept)
            other = kept;
        // A pushed end its control cannot show would show one value beside another: it
        // stops at the control's end, and a pair that then comes too close is refused.
        if (other != now) {
            if (const auto range = pair.other->countRange(pair.off))
                other = std::clamp(other, range->first, range->second);
            if (pair.gap > 0 ? other < kept : other > kept) {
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
    for (const Binding& b : Bindings()) {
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
    count = b.displayed(count);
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
