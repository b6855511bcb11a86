#pragma once
// What the drag-racing forms share: the advance adjustment (a 2-bit mode whose value
// range depends on it), signed 12-bit fields and settings packed across consecutive
// registers, and the small display helpers their slider pairs use.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include <QString>

#include "config/Fields.h"
#include "config/Outputchannels.h"

class Configuration;
class TspSkinGEdit;
namespace forms {
class ConfigForm;
struct Binding;
} // namespace forms
class QWidget;
namespace ui {
class Slider;
class FloatSpinEdit;
class ComboBox;
class Label;
class RadioGroup;
} // namespace ui

namespace drag {

enum AdvanceMode : int { kAdvanceFix = 0, kAdvanceCompensate = 1, kAdvanceLimit = 2, kAdvanceNone = 3 };

// The raw range (0.5 degree per count) an advance value may take in `mode`; false for
// "Ninguno", which has none.
struct AdvanceRange {
    int min = 0, max = 0;
};
bool advanceRange(int mode, AdvanceRange& range);

// A slider pair by the mode: in modes 0-2 the slider gets the range and then the raw
// value (range first, or the old range would clamp the value on its way in) and the
// display shows value x 0.5; in "Ninguno" the slider keeps its range and is disabled and
// the display, the slider's companion, greys out with it and shows a blank.
void applyAdvanceMode(ui::Slider* slider, TspSkinGEdit* display, int mode, int value);
// The same rule on a spin edit in degrees: "Ninguno" disables it with empty text.
void applyAdvanceMode(ui::FloatSpinEdit* edit, int mode, double degrees);
// The same rule on a bound slider whose binding shows its display (and is loaded only
// while its group is on and the mode has a range); the caller holds the loading guard.
void loadAdvance(forms::ConfigForm& form, const forms::Binding& b, int mode);
// Binds such a slider: each write runs `load` (a refused one reloads the form), and it
// is loaded while `on` holds and the advance mode in `mode` has a range.
forms::Binding* bindAdvance(forms::ConfigForm& form, ui::Slider* slider, TspSkinGEdit* display,
                            const fields::NamedField& field, const fields::NamedField& mode,
                            std::function<bool()> on, std::function<void()> load);

// Bits 0-11 of `v` sign-extended from bit 11.
int signed12(unsigned v);

// Consecutive registers read as one little-endian bit set (the first word lowest).
uint64_t packWords(const int16_t* words, int count);
void unpackWords(uint64_t bits, int16_t* words, int count);
unsigned field(uint64_t bits, int shift, int width);
uint64_t withField(uint64_t bits, int shift, int width, unsigned value);

// Whole words (at most four) read as one bit set.
uint64_t readWords(const Configuration& c, std::span<const fields::NamedField> words);
// Reads the words, lets `change` edit them as one bit set and writes them back in their
// order (the setter skips an unchanged word).
void rewriteWords(Configuration& c, std::span<const fields::NamedField> words,
                  const std::function<void(uint64_t&)>& change);

// An output list: "Sin Usar", then the candidates' texts.
void fillOutputCombo(ui::ComboBox* combo, const std::vector<TOutputSequence>& candidates);
// Item k (1..n) stands for candidate k - 1's first output plus one; any other item for 0.
int outputNumberOfItem(const std::vector<TOutputSequence>& candidates, int item);
// The item showing a stored 1-based output number; 0 when no candidate matches.
int itemOfOutputNumber(const std::vector<TOutputSequence>& candidates, int number);

void showBlank(TspSkinGEdit* d);
// The forms' slider pairs on the shared builders: a named slider with its range, step
// and resource position, and a centred fixed-point display (no digits: the display's
// own count).
ui::Slider* slider(QWidget* parent, const QString& name, int x, int y, int w, int h, int min, int max, int step,
                   int position, bool vertical = false);
TspSkinGEdit* display(QWidget* parent, const QString& name, int x, int y, int w, int precision = 6, int digits = 0);

// One row of a group: a caption, a slider "SS_" + name and its display "GE_" + name;
// caption and display are enabled and disabled with the slider.
struct SliderRow {
    const char* caption;
    const char* name;
    ui::Slider** slider;
    TspSkinGEdit** display;
    int y; // the caption's top; slider and display sit 7 below it
    int min, max, step, position;
    int precision = 6, digits = 0;
};
// Where a column of rows lies in its group: the captions (36 high), the sliders and the
// displays (22 high).
struct RowColumn {
    int labelX, labelW, sliderX, sliderW, displayX, displayW;
};
void buildRows(QWidget* group, const RowColumn& column, std::initializer_list<SliderRow> rows);
// Tighter margins, so a one-row group fits the height of a caption and a row.
void compactRadioGroup(ui::RadioGroup* group, int sideMargin = 8, int spacing = 2);
// The four advance modes in four columns.
ui::RadioGroup* advanceModeGroup(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                                 int h);
void showInt(TspSkinGEdit* d, int v);
// A bound gradual-limit slider between `low` and `high` RPM, step 5, enabled: a stored
// 0 (not set) shows the midpoint and writes nothing; a stored value outside is pulled
// in and written.  The caller holds the loading guard.
void loadGradualLimit(forms::ConfigForm& form, const forms::Binding& b, int low, int high);
void showDouble(TspSkinGEdit* d, double v);

} // namespace drag
