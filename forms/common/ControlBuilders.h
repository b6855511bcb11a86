#pragma once
// The controls a form places, each made the one way every form makes it: on its
// parent at (x, y) with its width and height, with its object name where it has one
// (an empty name leaves it unnamed).  What a control shows and what its events do stay
// the form's.

#include <QString>
#include <Qt>

class QWidget;
class TspSkinGEdit;

namespace ui {
class Button;
class CheckBox;
class ComboBox;
class FloatSpinEdit;
class GroupBox;
class Label;
class Panel;
class Slider;
class SpinEdit;
class TiThermometer;
} // namespace ui

namespace forms {

// A caption; `wrap` lets a long one take two lines.
ui::Label* label(QWidget* parent, const QString& text, int x, int y, int w, int h, bool wrap = false);
ui::Label* label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h,
                 bool wrap = false);

// How a read-only value display shows its value.
struct DisplayLook {
    bool fixed = true;  // fixed-point with `precision` and `digits`; else the general format
    int precision = 4;
    int digits = 2;
    Qt::Alignment align = Qt::AlignCenter;
    bool takesFocus = false;
    QString text = {};  // shown until the first value; empty: the display's own "E"
};
TspSkinGEdit* valueDisplay(QWidget* parent, const QString& name, int x, int y, int w, int h,
                           const DisplayLook& look = {});

ui::Slider* slider(QWidget* parent, const QString& name, int x, int y, int w, int h, int min, int max, int step,
                   Qt::Orientation orientation = Qt::Horizontal);
// Spin edits start at their minimum.
ui::SpinEdit* spinEdit(QWidget* parent, const QString& name, int x, int y, int w, int h, int min, int max, int step);
ui::FloatSpinEdit* floatSpinEdit(QWidget* parent, const QString& name, int x, int y, int w, int h, double min,
                                 double max, double step, int decimals);
ui::ComboBox* comboBox(QWidget* parent, const QString& name, int x, int y, int w, int h);
ui::CheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h);
ui::Button* button(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h);
ui::GroupBox* groupBox(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h);
ui::Panel* panel(QWidget* parent, const QString& name, int x, int y, int w, int h);
// A horizontal bar over [min, max] without tick labels.
ui::TiThermometer* thermometer(QWidget* parent, const QString& name, int x, int y, int w, int h, double min,
                               double max);

} // namespace forms
