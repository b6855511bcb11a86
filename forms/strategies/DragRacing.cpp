/*
 * Keeps an ignition-advance control in step with its mode, moves bit fields in and out of
 * configuration words, and maps output lists to stored numbers; the rest builds and fills
 * controls. Advance is held in half-degree steps, and advanceRange decides for each advance
 * control whether the mode gives it a range or leaves it disabled. Packed data goes from named
 * 16-bit fields through readWords into one 64-bit value, where field and withField work, and back
 * through rewriteWords.
 */
#include "forms/strategies/DragRacing.h"

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/ControlBuilders.h"
#include "platform/Gvar.h"
#include "ui/Controls.h"

#include <QLayout>

namespace drag {

// Limits are in half degrees, so -80 to 100 means -40 to 50 degrees. For any other mode the result
// is false and `range` is left untouched, so callers must test the result first.
bool advanceRange(int mode, AdvanceRange& range)
{
    switch (mode) {
    case kAdvanceFix: range = {-80, 100}; return true;
    case kAdvanceCompensate: range = {-80, 0}; return true;
    case kAdvanceLimit: range = {0, 100}; return true;
    default: return false;
    }
}

// `value` is in half degrees: -30 shows as -15. Without a range the slider still takes the value,
// but keeps the limits of the mode before.
void applyAdvanceMode(ui::Slider* slider, TspSkinGEdit* display, int mode, int value)
{
    AdvanceRange r;
    if (!advanceRange(mode, r)) {
        slider->SetValue(value);
        slider->SetEnabled(false);
        showBlank(display);
        return;
    }
    slider->setRange(r.min, r.max);
    slider->SetValue(value);
    slider->SetEnabled(true);
    showDouble(display, value * 0.5);
}

// Unlike the slider version this takes whole degrees, so the limits are halved here. Without a
// range `degrees` is ignored and the editor is emptied.
void applyAdvanceMode(ui::FloatSpinEdit* edit, int mode, double degrees)
{
    AdvanceRange r;
    if (!advanceRange(mode, r)) {
        edit->SetEnabled(false);
        edit->clear();
        return;
    }
    edit->setRange(r.min * 0.5, r.max * 0.5);
    edit->SetEnabled(true);
    edit->SetValue(degrees);
}

// The binding must hold a slider, or std::get throws. A mode without a range bypasses LoadBinding,
// putting the raw field value on the slider and blanking the display.
void loadAdvance(forms::ConfigForm& form, const forms::Binding& b, int mode)
{
    ui::Slider* slider = std::get<ui::Slider*>(b.control);
    AdvanceRange r;
    const bool ranged = advanceRange(mode, r);
    if (ranged) {
        slider->setRange(r.min, r.max);
        form.LoadBinding(b);
    } else {
        slider->SetValue(b.field.Get(*form.Config));
        showBlank(b.display);
    }
    slider->SetEnabled(ranged);
}

// The load condition asks `on` first, so the mode is read only while the function is on. The
// condition keeps its own copy of `mode` but refers to `form`, which must outlive the binding.
forms::Binding* bindAdvance(forms::ConfigForm& form, ui::Slider* slider, TspSkinGEdit* display,
                            const fields::NamedField& field, const fields::NamedField& mode,
                            std::function<bool()> on, std::function<void()> load)
{
    return &form.Bind(slider, field)
                .Show(display, false)
                .After(std::move(load))
                .OnRefused(forms::RefusedEdit::ReloadForm)
                .LoadedWhen([&form, mode, on = std::move(on)] {
                    AdvanceRange r;
                    return on() && advanceRange(mode.Get(*form.Config), r);
                });
}

// Bits above the twelfth are dropped, then bit 11 is the sign: 0x7FF gives 2047, 0x800 gives -2048
// and 0xFFF gives -1.
int signed12(unsigned v)
{
    v &= 0xFFF;
    return v & 0x800 ? int(v) - 0x1000 : int(v);
}

// Word 0 lands in the lowest 16 bits, and `count` may be at most 4. The cast to uint16_t stops a
// negative word from spreading its sign over the words above it.
uint64_t packWords(const int16_t* words, int count)
{
    uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= uint64_t(uint16_t(words[i])) << (16 * i);
    return bits;
}

void unpackWords(uint64_t bits, int16_t* words, int count)
{
    for (int i = 0; i < count; ++i)
        words[i] = int16_t(uint16_t(bits >> (16 * i)));
}

unsigned field(uint64_t bits, int shift, int width) { return unsigned((bits >> shift) & ((uint64_t(1) << width) - 1)); }

// A value too wide for the field is cut, so neighbouring bits survive: 0x123 put into 8 bits at
// shift 4 of 0xFFFF gives 0xF23F.
uint64_t withField(uint64_t bits, int shift, int width, unsigned value)
{
    const uint64_t mask = ((uint64_t(1) << width) - 1) << shift;
    return (bits & ~mask) | ((uint64_t(value) << shift) & mask);
}

// The local array limits `words` to four fields; the first becomes the lowest word.
uint64_t readWords(const Configuration& c, std::span<const fields::NamedField> words)
{
    int16_t w[4] = {};
    const int count = int(words.size());
    for (int i = 0; i < count; ++i)
        w[i] = int16_t(words[size_t(i)].Get(c));
    return packWords(w, count);
}

// Bits that `change` leaves alone are written back as read. Each word is set, even an unchanged
// one.
void rewriteWords(Configuration& c, std::span<const fields::NamedField> words,
                  const std::function<void(uint64_t&)>& change)
{
    uint64_t bits = readWords(c, words);
    change(bits);
    int16_t w[4] = {};
    const int count = int(words.size());
    unpackWords(bits, w, count);
    for (int i = 0; i < count; ++i)
        words[size_t(i)].Set(c, w[i]);
}

void fillOutputCombo(ui::ComboBox* combo, const std::vector<TOutputSequence>& candidates)
{
    combo->Clear();
    combo->AddItem(QStringLiteral("Sin Usar"));
    for (const TOutputSequence& s : candidates)
        combo->AddItem(QString::fromStdString(s.text));
}

// Stored numbers are the output index plus one, with 0 for unused, so an item outside the list,
// including "Sin Usar", gives 0.
int outputNumberOfItem(const std::vector<TOutputSequence>& candidates, int item)
{
    if (item < 1 || item > int(candidates.size()))
        return 0;
    return candidates[size_t(item - 1)].first + 1;
}

// A number that is not among the candidates selects item 0, "Sin Usar"; nothing is stored here.
int itemOfOutputNumber(const std::vector<TOutputSequence>& candidates, int number)
{
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].first == number - 1)
            return int(i) + 1;
    return 0;
}

ui::Slider* slider(QWidget* parent, const QString& name, int x, int y, int w, int h, int min, int max, int step,
                   int position, bool vertical)
{
    ui::Slider* s = forms::slider(parent, name, x, y, w, h, min, max, step, vertical ? Qt::Vertical : Qt::Horizontal);
    s->SetValue(position);
    return s;
}

TspSkinGEdit* display(QWidget* parent, const QString& name, int x, int y, int w, int precision, int digits)
{
    return forms::valueDisplay(parent, name, x, y, w, 22,
                               {.precision = precision, .digits = digits > 0 ? digits : 10, .takesFocus = true});
}

void buildRows(QWidget* group, const RowColumn& c, std::initializer_list<SliderRow> rows)
{
    for (const SliderRow& r : rows) {
        // The caption is 36 high and the controls 22, so the offset of 7 centres them on it.
        ui::Label* caption = forms::label(group, QString::fromUtf8(r.caption), c.labelX, r.y, c.labelW, 36, true);
        *r.slider =
            slider(group, QString("SS_") + r.name, c.sliderX, r.y + 7, c.sliderW, 22, r.min, r.max, r.step, r.position);
        *r.display = display(group, QString("GE_") + r.name, c.displayX, r.y + 7, c.displayW, r.precision, r.digits);
        (*r.slider)->SetCompanions({caption, *r.display});
    }
}

void compactRadioGroup(ui::RadioGroup* group, int sideMargin, int spacing)
{
    if (QLayout* l = group->layout()) {
        l->setContentsMargins(sideMargin, 2, sideMargin, 2);
        l->setSpacing(spacing);
    }
}

ui::RadioGroup* advanceModeGroup(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                                 int h)
{
    auto* g = new ui::RadioGroup(parent, caption);
    g->setObjectName(name);
    g->SetColumns(4);
    g->SetItems({"Fijar", "Compensar", "Limitar", "Ninguno"});
    compactRadioGroup(g);
    g->SetBounds(x, y, w, h);
    return g;
}

void showBlank(TspSkinGEdit* d) { d->SetVariable(L" "); }
void showInt(TspSkinGEdit* d, int v) { d->SetVariable(TGVar(v)); }
void showDouble(TspSkinGEdit* d, double v) { d->SetVariable(TGVar(v)); }

// A stored 0 counts as not set: the midpoint is shown, 150 for 100 to 200, while the field stays
// 0.
void loadGradualLimit(forms::ConfigForm& form, const forms::Binding& b, int low, int high)
{
    ui::Slider* s = std::get<ui::Slider*>(b.control);
    s->SetMinValue(low);
    s->SetMaxValue(high);
    s->SetIncrement(5);
    const int stored = b.field.Get(*form.Config);
    if (stored == 0) {
        s->SetValue((low + high) / 2);
        showInt(b.display, (low + high) / 2);
    } else {
        // Loading can change the configuration here: a value outside the limits is stored as the
        // nearer one before the binding reads it.
        if (stored < low || stored > high)
            b.field.Set(*form.Config, stored < low ? low : high);
        form.LoadBinding(b);
    }
    s->SetEnabled(true);
}

} // namespace drag
