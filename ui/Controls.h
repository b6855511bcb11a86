#pragma once
// The standard controls the forms are built on.  They offer the properties and events
// the forms use and behave as the forms expect:
// - change events fire also when code sets a value (forms guard their own reloads
//   with their loading scope, so nothing here suppresses an event on its own);
// - Slider and SpinEdit clamp a value first and report only real changes;
// - ComboBox reports every ItemIndex set, even to the same index; an index out of
//   range selects nothing;
// - UpDown refuses a position out of range and reports every accepted set;
// - CheckBox, RadioButton and RadioGroup report a change of their state with OnClick.

#include <initializer_list>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QPixmap>
#include <QStyleOptionGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>

#include "ui/Control.h"

class QButtonGroup;
class QGridLayout;
class QTabBar;
class QToolButton;

namespace ui {

class Button : public QPushButton, public Control {
    Q_OBJECT
public:
    explicit Button(QWidget* parent, const QString& caption = QString(), int modalResult = 0);
    QWidget* widget() override { return this; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    int ModalResult = 0; // given to the form when clicked
    NotifyEvent OnClick;
    // Clicks as the user would (nothing when disabled).
    void Click() { click(); }
};

class Label : public QLabel, public Control {
    Q_OBJECT
public:
    explicit Label(QWidget* parent, const QString& caption = QString());
    QWidget* widget() override { return this; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& c)
    {
        if (text() != c)
            setText(c);
    }
    void SetWordWrap(bool on) { setWordWrap(on); }
    void SetFontSize(int points);
    void SetFontColor(uint32_t tcolor);
    void SetColor(uint32_t tcolor); // background
};

class Edit : public QLineEdit, public Control {
    Q_OBJECT
public:
    explicit Edit(QWidget* parent, const QString& text = QString());
    QWidget* widget() override { return this; }

    QString Text() const { return text(); }
    void SetText(const QString& t) { setText(t); }
    void SetMaxLength(int n) { setMaxLength(n > 0 ? n : 32767); }
    // Shows every character as `c` (0: plain text).
    void SetPasswordChar(QChar c);
    void SetNumbersOnly(bool on);
    void SetReadOnly(bool on) { setReadOnly(on); }
    NotifyEvent OnChange;

private:
    QChar passwordChar_;
};

class CheckBox : public QCheckBox, public Control {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent, const QString& caption = QString());
    QWidget* widget() override { return this; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
    NotifyEvent OnClick;
};

class RadioButton : public QRadioButton, public Control {
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent, const QString& caption = QString());
    QWidget* widget() override { return this; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
    NotifyEvent OnClick;
};

class RadioGroup : public QGroupBox, public Control {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent, const QString& caption = QString(), const QStringList& items = {});
    QWidget* widget() override { return this; }

    QString Caption() const { return title(); }
    void SetCaption(const QString& c) { setTitle(c); }
    QStringList Items() const { return items_; }
    // Replaces the items; nothing is selected afterwards.
    void SetItems(const QStringList& items);
    void SetItemText(int index, const QString& text);
    int Columns() const { return columns_; }
    void SetColumns(int n);
    int ItemIndex() const { return itemIndex_; }
    // Out of range selects nothing.
    void SetItemIndex(int index);
    QRadioButton* button(int index) const;
    NotifyEvent OnClick;

private:
    void rebuild();
    QStringList items_;
    int columns_ = 1;
    int itemIndex_ = -1;
    QButtonGroup* group_;
    QGridLayout* layout_;
    std::vector<QRadioButton*> buttons_;
};

class ComboBox : public QComboBox, public Control {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent, const QStringList& items = {});
    QWidget* widget() override { return this; }

    QStringList Items() const;
    void SetItems(const QStringList& items);
    void AddItem(const QString& item) { addItem(item); }
    void Clear() { clear(); }
    int Count() const { return count(); }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }
    NotifyEvent OnChange;
};

class SpinEdit : public QSpinBox, public Control {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent, int minValue = 0, int maxValue = 100, int value = 0);
    QWidget* widget() override { return this; }

    int MinValue() const { return minimum(); }
    int MaxValue() const { return maximum(); }
    void SetMinValue(int v) { setMinimum(v); }
    void SetMaxValue(int v) { setMaximum(v); }
    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    int Increment() const { return singleStep(); }
    void SetIncrement(int v) { setSingleStep(v); }
    // Whether the user may type into the edit (the arrows work either way).
    void SetEditorEnabled(bool on);
    // The user typed into the text since the box last set it (from its value, an arrow
    // or a load): the value may be a number on its way to the one meant.
    bool Typing() const { return lineEdit()->isModified(); }
    NotifyEvent OnChange;
    NotifyEvent OnUpClick;   // after the value moved up
    NotifyEvent OnDownClick; // after the value moved down

    void stepBy(int steps) override;
    // A typed number beyond the range is taken, and limited to the range's end when
    // the text is applied (Enter, Tab, focus leaving); a digit is never refused for it.
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

class FloatSpinEdit : public QDoubleSpinBox, public Control {
    Q_OBJECT
public:
    explicit FloatSpinEdit(QWidget* parent, double minValue = 0, double maxValue = 100, double value = 0,
                           int decimals = 1);
    QWidget* widget() override { return this; }

    double MinValue() const { return minimum(); }
    double MaxValue() const { return maximum(); }
    void SetMinValue(double v) { setMinimum(v); }
    void SetMaxValue(double v) { setMaximum(v); }
    double Value() const { return value(); }
    void SetValue(double v);
    double Increment() const { return singleStep(); }
    void SetIncrement(double v) { setSingleStep(v); }
    int Decimals() const { return decimals(); }
    void SetDecimals(int n) { setDecimals(n); }
    void SetEditorEnabled(bool on);
    // As SpinEdit::Typing.
    bool Typing() const { return lineEdit()->isModified(); }
    // A box with nothing to show: 0, or no text where 0 lies outside the range (a 0
    // held at the range's end would read as a value), until the next SetValue.
    void ClearValue();
    // Leaving the box with a typed text reports Enter to OnKeyDown, as pressing it
    // would: for boxes whose Enter applies what they show.  Closing the window or
    // opening a popup does not count as leaving.
    bool EnterOnExit = false;
    NotifyEvent OnChange;
    NotifyEvent OnUpClick;
    NotifyEvent OnDownClick;

    void stepBy(int steps) override;
    // As SpinEdit: a typed number beyond the range is limited to it when applied.
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool modified_ = false; // the user changed the text since the value was last set
};

class Slider : public QSlider, public Control {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal, int minValue = 0,
                    int maxValue = 100);
    QWidget* widget() override { return this; }

    int MinValue() const { return minimum(); }
    int MaxValue() const { return maximum(); }
    void SetMinValue(int v) { setMinimum(v); }
    void SetMaxValue(int v) { setMaximum(v); }
    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    int Increment() const { return singleStep(); }
    void SetIncrement(int v)
    {
        setSingleStep(v);
        setPageStep(v);
    }
    NotifyEvent OnChange;  // the value really changed
    NotifyEvent OnChanged; // the user let go of the handle or of a moving key

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Two arrow buttons that step a position.
class UpDown : public QFrame, public Control {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent, int minValue = 0, int maxValue = 100, Qt::Orientation orientation = Qt::Vertical);
    QWidget* widget() override { return this; }

    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetMin(int v);
    void SetMax(int v);
    int Position() const { return position_; }
    // A position out of Min..Max is refused (returns false); every accepted set reports.
    bool SetPosition(int v);
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    NotifyEvent OnChange;

    void ClickUp();
    void ClickDown();

private:
    int min_, max_, position_, increment_ = 1;
    QToolButton* up_;
    QToolButton* down_;
};

// A group box keeps its drawn frame and title as a picture: the live displays inside one
// repaint many times a second, each time over the box beneath them.
class GroupBox : public QGroupBox, public Control {
    Q_OBJECT
public:
    explicit GroupBox(QWidget* parent, const QString& caption = QString());
    QWidget* widget() override { return this; }
    QString Caption() const { return title(); }
    void SetCaption(const QString& c) { setTitle(c); }
    // The caption is drawn as off while the group holds controls and none of them is
    // enabled: it names them, and black beside them it would read as on.
    bool CaptionShownOff() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPixmap drawn_;
    QStyleOptionGroupBox drawnAs_;  // what the picture shows
    QFont drawnFont_;
    const QStyle* drawnStyle_ = nullptr;
};

class Panel : public QFrame, public Control {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent, const QString& caption = QString());
    QWidget* widget() override { return this; }
    QString Caption() const;
    void SetCaption(const QString& c);
    QLabel* captionLabel() const { return label_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

class TabControl : public QFrame, public Control {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent, const QStringList& tabs = {});
    QWidget* widget() override { return this; }

    QStringList Tabs() const;
    void SetTabs(const QStringList& tabs);
    int TabIndex() const;
    void SetTabIndex(int index);
    // The area under the tabs where the pages' controls go.
    QWidget* ClientArea() const { return client_; }
    // The widget of tab `index`'s page: shown while its tab is current, hidden while
    // another is, before OnChange reports the change.
    void SetPage(int index, QWidget* page);
    QWidget* Page(int index) const;
    QTabBar* tabBar() const { return bar_; }
    NotifyEvent OnChange;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrentPage();

    QTabBar* bar_;
    QWidget* client_;
    std::vector<QPointer<QWidget>> pages_;
};

class Image : public QLabel, public Control {
    Q_OBJECT
public:
    explicit Image(QWidget* parent);
    QWidget* widget() override { return this; }

    // Loads a picture (PNG); false and an empty image when it cannot be read.
    bool LoadFromFile(const QString& path);
    bool Empty() const;
    void Clear();
    bool AutoSize = true;
    bool Stretch = false;
    NotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace ui
