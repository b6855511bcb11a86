/*
 * Wraps Qt widgets as form controls whose events are plain function members such as OnClick and
 * OnChange. Each constructor calls attachControl, sets up its widget and connects Qt's signals to
 * those members, which are checked for being empty before they are called. Whether a change made
 * by code raises the event differs from control to control, so check that before calling a setter
 * from a handler. The spin edits add their own rules for typed numbers beyond the range, and
 * GroupBox and Panel limit how often frames are redrawn.
 */
#include "ui/Controls.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QChildEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Form.h"
#include "ui/Skin.h"

namespace ui {

namespace {

// The form a control sits on, or null.
Form* formOf(QWidget* w)
{
    // Looks at the top-level window each time, so a control moved to another form finds the new
    // one.
    return w ? qobject_cast<Form*>(w->window()) : nullptr;
}

// A line edit that masks with a chosen character instead of the platform's bullet.
class PasswordCharStyle : public QProxyStyle {
public:
    explicit PasswordCharStyle(QChar c) : c_(c) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        // Only this one hint is answered here; other hints go on to the underlying style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return c_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

private:
    QChar c_;
};

} // namespace

// ---- Button

Button::Button(QWidget* parent, const QString& caption, int modalResult)
    : QPushButton(caption, parent), ModalResult(modalResult)
{
    attachControl();
    // Inside a dialog Qt makes push buttons auto-default, and Enter would then press whichever has
    // the focus.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // The form receives the result before OnClick runs, so the handler finds it already handed
        // over.
        if (ModalResult != mrNone)
            if (Form* f = formOf(this))
                f->SetModalResult(ModalResult);
        if (OnClick)
            OnClick(this);
    });
}

// ---- Label

Label::Label(QWidget* parent, const QString& caption) : QLabel(caption, parent) { attachControl(); }

void Label::SetFontSize(int points)
{
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
}

void Label::SetFontColor(uint32_t tcolor)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, toQColor(tcolor));
    setPalette(p);
}

void Label::SetColor(uint32_t tcolor)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(tcolor));
    setPalette(p);
    // A label does not paint its Window colour by itself; without this the colour set above would
    // not show.
    setAutoFillBackground(true);
}

// ---- Edit

Edit::Edit(QWidget* parent, const QString& text) : QLineEdit(text, parent)
{
    attachControl();
    // textChanged fires for typing and for setText alike, so OnChange also runs when code changes
    // the text. The text given to the constructor is set before this connection and raises
    // nothing.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

// A null character returns to plain text. Otherwise the style supplies the character and the
// Password echo mode makes the edit use it; both are needed.
void Edit::SetPasswordChar(QChar c)
{
    passwordChar_ = c;
    if (c.isNull()) {
        setEchoMode(QLineEdit::Normal);
        return;
    }
    auto* style = new PasswordCharStyle(c);
    // setStyle does not take ownership, so the edit is made the parent and deletes the style with
    // itself.
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

// The pattern also accepts an empty text. It restrains typing only; setText from code is not
// checked against it.
void Edit::SetNumbersOnly(bool on)
{
    if (on)
        setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    else
        setValidator(nullptr);
}

// ---- CheckBox, RadioButton

CheckBox::CheckBox(QWidget* parent, const QString& caption) : QCheckBox(caption, parent)
{
    attachControl();
    // toggled also fires when code changes the check, so OnClick runs then too.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

RadioButton::RadioButton(QWidget* parent, const QString& caption) : QRadioButton(caption, parent)
{
    attachControl();
    // When one button of a group goes on, another goes off and signals as well; only the one going
    // on raises OnClick.
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on && OnClick)
            OnClick(this);
    });
}

// ---- RadioGroup

RadioGroup::RadioGroup(QWidget* parent, const QString& caption, const QStringList& items)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), layout_(new QGridLayout(this))
{
    attachControl();
    group_->setExclusive(true);
    // A click reaches SetItemIndex through here. The button going off is ignored, and so is an id
    // that is already the current index.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && id != itemIndex_)
            SetItemIndex(id);
    });
    SetItems(items);
}

// Deletes the buttons and makes new ones, none of them checked, so the caller has to reset or
// restore itemIndex_. Pointers obtained from button() are invalid afterwards.
void RadioGroup::rebuild()
{
    for (QRadioButton* b : buttons_) {
        group_->removeButton(b);
        delete b;
    }
    buttons_.clear();
    const int columns = std::max(1, columns_);
    // Rounded up, and items run down each column first. Five items in 2 columns give (5 + 1) / 2 =
    // 3 rows, so item 3 lands in row 0 of column 1.
    const int rows = (int(items_.size()) + columns - 1) / columns;
    for (int i = 0; i < items_.size(); ++i) {
        auto* b = new QRadioButton(items_[i], this);
        buttons_.push_back(b);
        // The id is the item's index, which is what idToggled reports.
        group_->addButton(b, i);
        layout_->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
}

// Clears the selection without raising OnClick.
void RadioGroup::SetItems(const QStringList& items)
{
    items_ = items;
    itemIndex_ = -1;
    rebuild();
}

void RadioGroup::SetItemText(int index, const QString& text)
{
    if (index < 0 || index >= items_.size())
        return;
    // The stored list is changed too, so the new text survives a later rebuild.
    items_[index] = text;
    buttons_[size_t(index)]->setText(text);
}

void RadioGroup::SetColumns(int n)
{
    if (n == columns_)
        return;
    columns_ = n;
    const int keep = itemIndex_;
    rebuild();
    itemIndex_ = -1;
    if (keep >= 0) {
        // The same item is being checked on a new button. With the group's signals blocked, this
        // does not pass for a new choice and OnClick stays quiet.
        const QSignalBlocker block(group_);
        buttons_[size_t(keep)]->setChecked(true);
        itemIndex_ = keep;
    }
}

// Selects by index and raises OnClick for any real change, whether it came from the user or from
// code. An index outside the list counts as -1, no selection: with 3 items, 3 clears the group.
void RadioGroup::SetItemIndex(int index)
{
    if (index < -1 || index >= int(buttons_.size()))
        index = -1;
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    {
        const QSignalBlocker block(group_);
        if (index < 0) {
            // An exclusive group will not let its checked button be unchecked, so exclusivity is
            // lifted while all are cleared.
            group_->setExclusive(false);
            for (QRadioButton* b : buttons_)
                b->setChecked(false);
            group_->setExclusive(true);
        } else {
            buttons_[size_t(index)]->setChecked(true);
        }
    }
    // Called after the blocker has gone out of scope, so a handler may change the selection again.
    if (OnClick)
        OnClick(this);
}

// Null for an index outside the list. The pointer lasts only until the next SetItems or change of
// columns.
QRadioButton* RadioGroup::button(int index) const
{
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

// ---- ComboBox

ComboBox::ComboBox(QWidget* parent, const QStringList& items) : QComboBox(parent)
{
    attachControl();
    addItems(items);
    // Filling an empty combo box makes Qt select the first item; this goes back to no selection.
    setCurrentIndex(-1);
    // activated fires for the user's choices only, including choosing the same item again. Changes
    // made by code are reported by SetItemIndex instead.
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

QStringList ComboBox::Items() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i)
        list << itemText(i);
    return list;
}

void ComboBox::SetItems(const QStringList& items)
{
    clear();
    addItems(items);
    setCurrentIndex(-1);
}

// An index outside the list clears the selection. OnChange runs even if the index was already
// current.
void ComboBox::SetItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
    if (OnChange)
        OnChange(this);
}

// ---- SpinEdit, FloatSpinEdit

namespace {
// An edit that code gives the focus selects its whole text, so what the user types next
// replaces the value shown; a click puts the caret where it lands, and Tab selects
// already.
void selectOnFocusFromCode(QAbstractSpinBox& box, const QFocusEvent& event)
{
    if (event.reason() == Qt::OtherFocusReason)
        box.selectAll();
}

// The text of a spin edit without its prefix, suffix and group separators.
template <class Box>
QString bareText(const Box& box, QString text)
{
    // The affixes come off first, then blanks, then separators: with the suffix " Hz" and a comma
    // as group separator, "1,234 Hz" becomes "1234".
    if (!box.prefix().isEmpty() && text.startsWith(box.prefix()))
        text.remove(0, box.prefix().size());
    if (!box.suffix().isEmpty() && text.endsWith(box.suffix()))
        text.chop(box.suffix().size());
    text = text.trimmed();
    text.remove(box.locale().groupSeparator());
    return text;
}

// A number the box's own validator refuses only for lying beyond the range.
template <class Box>
std::optional<double> beyondRange(const Box& box, const QString& text)
{
    // Returns the nearer limit for a number outside the range, and nothing for a number inside it
    // or a text that is no number. In a range of 0 to 100, "250" gives 100 and "50" gives nothing,
    // so a text refused for another reason stays refused.
    bool ok = false;
    const double v = box.locale().toDouble(bareText(box, text), &ok);
    if (!ok || (v >= double(box.minimum()) && v <= double(box.maximum())))
        return std::nullopt;
    return std::clamp(v, double(box.minimum()), double(box.maximum()));
}

// A sign alone may still become a number beyond the range.
template <class Box>
QValidator::State acceptBeyondRange(const Box& box, const QString& text, QValidator::State state)
{
    // Invalid would stop the keystroke; Intermediate lets it stand until the entry is finished and
    // fixup corrects it. In a range of 0 to 100 the last digit of "250" can thus be typed, and the
    // box then settles on 100.
    if (state != QValidator::Invalid)
        return state;
    const QString bare = bareText(box, text);
    if (bare == QLatin1String("-") || bare == QLatin1String("+") || beyondRange(box, text))
        return QValidator::Intermediate;
    return state;
}
} // namespace

SpinEdit::SpinEdit(QWidget* parent, int minValue, int maxValue, int value) : QSpinBox(parent)
{
    attachControl();
    // The range comes before the value, because Qt starts with 0 to 99 and would cut a value of
    // 500 down to 99. OnChange is connected last, so setting up raises nothing.
    setRange(minValue, maxValue);
    setValue(value);
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

// Only the text field becomes read-only; the arrows still step the value.
void SpinEdit::SetEditorEnabled(bool on) { lineEdit()->setReadOnly(!on); }

void SpinEdit::focusInEvent(QFocusEvent* event)
{
    QSpinBox::focusInEvent(event);
    selectOnFocusFromCode(*this, *event);
}

QValidator::State SpinEdit::validate(QString& text, int& pos) const
{
    return acceptBeyondRange(*this, text, QSpinBox::validate(text, pos));
}

void SpinEdit::fixup(QString& text) const
{
    // The value is already limited to the box's int range, so the cast cannot overflow. Prefix and
    // suffix are put back because the text handed in is the whole displayed one.
    if (const std::optional<double> v = beyondRange(*this, text))
        text = prefix() + textFromValue(int(*v)) + suffix();
    else
        QSpinBox::fixup(text);
}

// Arrow buttons, arrow keys and the wheel all arrive here. OnChange runs first, from within the
// base call, and then the click event. A step that changes nothing, as at a limit, raises neither.
void SpinEdit::stepBy(int steps)
{
    const int before = value();
    QSpinBox::stepBy(steps);
    if (value() == before)
        return;
    const NotifyEvent& e = steps > 0 ? OnUpClick : OnDownClick;
    if (e)
        e(this);
}

FloatSpinEdit::FloatSpinEdit(QWidget* parent, double minValue, double maxValue, double value, int decimals)
    : QDoubleSpinBox(parent)
{
    attachControl();
    // Decimals come first, since range and value are rounded to the number of places in force.
    // With Qt's default of 2, a limit of 0.125 would lose its last place.
    setDecimals(decimals);
    setRange(minValue, maxValue);
    setValue(value);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    // textEdited fires for the user's typing only, not when the box rewrites its own text, so
    // modified_ means that something was typed.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { modified_ = true; });
}

// Besides setting the value this forgets any typing, so leaving the box afterwards sends no Enter.
// Qt's own setValue leaves the mark alone.
void FloatSpinEdit::SetValue(double v)
{
    setValue(v);
    modified_ = false;
}

// Shows 0, or an empty field when 0 is outside the range. With a range of 5 to 10, SetValue(0)
// stores 5 and the text is then emptied, while value() stays 5.
void FloatSpinEdit::ClearValue()
{
    SetValue(0);
    if (minimum() > 0 || maximum() < 0)
        clear();
}

void FloatSpinEdit::SetEditorEnabled(bool on) { lineEdit()->setReadOnly(!on); }

void FloatSpinEdit::focusInEvent(QFocusEvent* event)
{
    QDoubleSpinBox::focusInEvent(event);
    selectOnFocusFromCode(*this, *event);
}

// With EnterOnExit set, leaving the box after typing acts like pressing Enter: OnKeyDown is called
// with VK_RETURN.
void FloatSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // Read before the base call, which may raise OnChange; a handler that calls SetValue there
    // would clear the mark.
    const bool typed = modified_;
    // The box interprets its text first (a number beyond the range is limited to it).
    QDoubleSpinBox::focusOutEvent(event);
    // A popup, such as the context menu, takes the focus only for a while, so the entry is not
    // finished yet.
    if (!EnterOnExit || !typed || !OnKeyDown || event->reason() == Qt::PopupFocusReason)
        return;
    // Hiding the box or closing its form also takes the focus away, and that must not confirm a
    // half-finished entry.
    if (const Form* f = formOf(this); !isVisible() || (f && (f->Closing() || !f->isVisible())))
        return;
    // The handler takes the key by reference and may set it to 0; here the result is not looked
    // at.
    int key = VK_RETURN;
    OnKeyDown(this, key, ShiftState{});
}

QValidator::State FloatSpinEdit::validate(QString& text, int& pos) const
{
    return acceptBeyondRange(*this, text, QDoubleSpinBox::validate(text, pos));
}

void FloatSpinEdit::fixup(QString& text) const
{
    if (const std::optional<double> v = beyondRange(*this, text))
        text = prefix() + textFromValue(*v) + suffix();
    else
        QDoubleSpinBox::fixup(text);
}

void FloatSpinEdit::stepBy(int steps)
{
    // A step replaces what was typed and reports itself through the click events, so leaving the
    // box later must not send Enter for it.
    modified_ = false;
    const double before = value();
    QDoubleSpinBox::stepBy(steps);
    if (value() == before)
        return;
    const NotifyEvent& e = steps > 0 ? OnUpClick : OnDownClick;
    if (e)
        e(this);
}

// ---- Slider

Slider::Slider(QWidget* parent, Qt::Orientation orientation, int minValue, int maxValue)
    : QSlider(orientation, parent)
{
    attachControl();
    setRange(minValue, maxValue);
    // OnChange follows each change of value, from code as well; OnChanged marks the end of a move
    // by the user.
    connect(this, &QSlider::valueChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

// The base class goes first so that the handler reads the final position. OnChanged runs even if
// the value ended where it began.
void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (OnChanged)
        OnChanged(this);
}

// A key held down repeats its presses and is let go once: the move ends there, as it
// does when the mouse lets go of the handle.
void Slider::keyReleaseEvent(QKeyEvent* event)
{
    QSlider::keyReleaseEvent(event);
    // Some platforms send a release with each repeat of a held key; those are not the end of the
    // move.
    if (event->isAutoRepeat())
        return;
    // These are the keys a slider moves with; letting go of another, such as Tab, reports nothing.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (OnChanged)
            OnChanged(this);
        break;
    default: break;
    }
}

void Slider::paintEvent(QPaintEvent* event)
{
    if (isEnabled()) {
        QSlider::paintEvent(event);
        return;
    }
    // Disabled: a thin flat channel and a hollow thumb with a dotted edge, in the skin's
    // greys; styles draw a disabled slider much as an enabled one, which reads as usable.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // A channel two pixels thick, centred on the groove in either orientation.
    const QRect channel = orientation() == Qt::Horizontal
                              ? QRect(groove.left(), groove.center().y() - 1, groove.width(), 2)
                              : QRect(groove.center().x() - 1, groove.top(), 2, groove.height());
    const QColor grey = palette().color(QPalette::Disabled, QPalette::WindowText);
    QPainter p(this);
    p.fillRect(channel, grey);
    p.setPen(QPen(grey, 1, Qt::DotLine));
    p.setBrush(palette().color(QPalette::Disabled, QPalette::Window));
    // drawRect with a one-pixel pen covers one pixel more than the width and height given, so both
    // are reduced to stay inside the handle.
    p.drawRect(handle.adjusted(0, 0, -1, -1));
}

// ---- UpDown

UpDown::UpDown(QWidget* parent, int minValue, int maxValue, Qt::Orientation orientation)
    : QFrame(parent), min_(minValue), max_(maxValue), position_(minValue)
{
    attachControl();
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(orientation == Qt::Vertical ? Qt::UpArrow : Qt::RightArrow);
    down_->setArrowType(orientation == Qt::Vertical ? Qt::DownArrow : Qt::LeftArrow);
    // A held button repeats its clicked signal, so each repeat takes one more step.
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    QBoxLayout* box = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                                  : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Up sits on top when vertical and on the right when horizontal, in line with the arrows.
    if (orientation == Qt::Vertical) {
        box->addWidget(up_);
        box->addWidget(down_);
    } else {
        box->addWidget(down_);
        box->addWidget(up_);
    }
    connect(up_, &QToolButton::clicked, this, &UpDown::ClickUp);
    connect(down_, &QToolButton::clicked, this, &UpDown::ClickDown);
}

// A position below the new minimum is moved up to it without raising OnChange: position 3 becomes
// 5 when the minimum becomes 5.
void UpDown::SetMin(int v)
{
    min_ = v;
    if (position_ < min_)
        position_ = min_;
}

void UpDown::SetMax(int v)
{
    max_ = v;
    if (position_ > max_)
        position_ = max_;
}

// Refuses a value outside the range instead of limiting it, and returns false with nothing
// changed. A value inside raises OnChange even if it equals the present position.
bool UpDown::SetPosition(int v)
{
    if (v < min_ || v > max_)
        return false;
    position_ = v;
    if (OnChange)
        OnChange(this);
    return true;
}

// Limits the step before SetPosition sees it, which would otherwise refuse it: from 95 with an
// increment of 10 and a maximum of 100, it goes to 100. The enabled check matters for calls made
// by code.
void UpDown::ClickUp()
{
    if (isEnabled())
        SetPosition(std::min(max_, position_ + increment_));
}

void UpDown::ClickDown()
{
    if (isEnabled())
        SetPosition(std::max(min_, position_ - increment_));
}

// ---- GroupBox, Panel

GroupBox::GroupBox(QWidget* parent, const QString& caption) : QGroupBox(caption, parent) { attachControl(); }

// True when the group itself is disabled, or when it holds at least one shown input and all of
// those are disabled. One enabled input makes it false, and so does a group with labels only.
bool GroupBox::CaptionShownOff() const
{
    if (!isEnabled())
        return true;
    int controls = 0;
    for (const QWidget* w : findChildren<QWidget*>()) {
        const bool input = qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
                           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractButton*>(w);
        // The inner parts of a compound control are not controls of their own.
        const QWidget* holder = w->parentWidget();
        // isHidden is true only for a control hidden on purpose. One whose window has not been
        // shown yet still counts, so the answer holds before the first show.
        if (!input || w->isHidden() || qobject_cast<const QAbstractSpinBox*>(holder) ||
            qobject_cast<const QComboBox*>(holder))
            continue;
        if (w->isEnabled())
            return false;
        ++controls;
    }
    return controls > 0;
}

void GroupBox::childEvent(QChildEvent* event)
{
    // A child announces itself while still under construction, so only its being a widget is asked
    // here. update() merely schedules a paint, and CaptionShownOff looks at the finished control
    // then.
    QGroupBox::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    if (event->added() || event->removed())
        update();
}

bool GroupBox::eventFilter(QObject* watched, QEvent* event)
{
    // A control switched on or off, shown or hidden, may change how the caption reads.
    const QEvent::Type t = event->type();
    if (t == QEvent::EnabledChange || t == QEvent::ShowToParent || t == QEvent::HideToParent)
        update();
    // The filter only watches; the child still receives the event.
    return QGroupBox::eventFilter(watched, event);
}

// Keeps the drawn frame and caption in a pixmap and draws them anew only when something that
// shapes them has changed; other repaints just copy the pixmap.
void GroupBox::paintEvent(QPaintEvent* event)
{
    QStyleOptionGroupBox o;
    initStyleOption(&o);
    // Only the style option is altered, so the frame and caption look disabled while the group
    // itself stays enabled.
    if (CaptionShownOff()) {
        o.state &= ~QStyle::State_Enabled;
        o.palette.setCurrentColorGroup(QPalette::Disabled);
        o.textColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    }
    const QStyleOptionGroupBox& d = drawnAs_;
    // Whatever affects the look has to be compared here, or an outdated picture stays on screen.
    // The size is covered by rect, and the colours by the palette's cache key.
    const bool same = !drawn_.isNull() && drawnStyle_ == style() && drawnFont_ == font() && o.rect == d.rect &&
                      o.state == d.state && o.direction == d.direction && o.palette.cacheKey() == d.palette.cacheKey() &&
                      o.text == d.text && o.textAlignment == d.textAlignment && o.textColor == d.textColor &&
                      o.lineWidth == d.lineWidth && o.midLineWidth == d.midLineWidth && o.features == d.features &&
                      o.subControls == d.subControls && o.activeSubControls == d.activeSubControls &&
                      drawn_.devicePixelRatio() == devicePixelRatioF();
    if (isCheckable()) {  // its check box follows the mouse: drawn as it comes
        QGroupBox::paintEvent(event);
        return;
    }
    if (!same) {
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels: a group of 200 by 100 at a ratio of 1.5 needs 300
        // by 150. Setting the ratio lets the drawing below use the widget's own coordinates.
        drawn_ = QPixmap(size() * ratio);
        drawn_.setDevicePixelRatio(ratio);
        // A new pixmap is uninitialised; transparent lets the background show around the frame and
        // caption.
        drawn_.fill(Qt::transparent);
        // As a painter on the widget starts: its font and text colour.
        QPainter p(&drawn_);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        style()->drawComplexControl(QStyle::CC_GroupBox, &o, &p, this);
        drawnAs_ = o;
        drawnFont_ = font();
        drawnStyle_ = style();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, drawn_);
}

Panel::Panel(QWidget* parent, const QString& caption) : QFrame(parent), label_(new QLabel(caption, this))
{
    attachControl();
    setFrameShape(QFrame::StyledPanel);
    label_->setAlignment(Qt::AlignCenter);
    // Clicks on the caption go through to the panel, so its mouse events work over its whole area.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->lower();
    // The caption fills the panel: shown without a text it would still be painted under
    // every control inside that repaints.
    label_->setHidden(caption.isEmpty());
}

QString Panel::Caption() const { return label_->text(); }

void Panel::SetCaption(const QString& c)
{
    if (label_->text() != c)
        label_->setText(c);
    // An emptied caption hides the label again, for the same reason as in the constructor.
    label_->setHidden(c.isEmpty());
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    label_->setGeometry(rect());
}

// The main window's dashboard is one panel: every live value repainted inside it would
// draw its whole frame again, clipped away, when the frame lies only around the contents.
void Panel::paintEvent(QPaintEvent* event)
{
    // The frame is the ring between frameRect and contentsRect, and painting is skipped unless the
    // repainted region touches it. With a frame 2 pixels wide, a value redrawn 50 pixels in skips
    // it. Anything later drawn inside the contents by this method would be skipped as well.
    if (!event->region().intersects(QRegion(frameRect()).subtracted(QRegion(contentsRect()))))
        return;
    QFrame::paintEvent(event);
}

// ---- TabControl

TabControl::TabControl(QWidget* parent, const QStringList& tabs)
    : QFrame(parent), bar_(new QTabBar(this)), client_(new QWidget(this))
{
    attachControl();
    SetTabs(tabs);
    connect(bar_, &QTabBar::currentChanged, this, [this] {
        // The page is switched before OnChange runs, so the handler finds the new one showing.
        // This also happens when SetTabIndex changes the tab.
        showCurrentPage();
        if (OnChange)
            OnChange(this);
    });
}

QStringList TabControl::Tabs() const
{
    QStringList list;
    for (int i = 0; i < bar_->count(); ++i)
        list << bar_->tabText(i);
    return list;
}

void TabControl::SetTabs(const QStringList& tabs)
{
    // Removing and adding tabs changes the current one along the way. The signals are blocked so
    // OnChange does not run for those steps, and the page is brought up to date once at the end.
    // The pages stay and are matched to the new tabs by index.
    const QSignalBlocker block(bar_);
    while (bar_->count())
        bar_->removeTab(0);
    for (const QString& t : tabs)
        bar_->addTab(t);
    showCurrentPage();
}

void TabControl::SetPage(int index, QWidget* page)
{
    if (index < 0)
        return;
    // Pages may come in any order and before their tabs exist; the gaps hold null until they are
    // filled.
    if (size_t(index) >= pages_.size())
        pages_.resize(size_t(index) + 1);
    pages_[size_t(index)] = page;
    showCurrentPage();
}

QWidget* TabControl::Page(int index) const
{
    return index >= 0 && size_t(index) < pages_.size() ? pages_[size_t(index)].data() : nullptr;
}

void TabControl::showCurrentPage()
{
    // This is -1 when there are no tabs, and then the pages are all hidden.
    const int current = bar_->currentIndex();
    // Hidden first, so two pages never show at once.
    for (size_t k = 0; k < pages_.size(); ++k)
        if (pages_[k] && int(k) != current)
            pages_[k]->setVisible(false);
    if (QWidget* page = Page(current))
        page->setVisible(true);
}

int TabControl::TabIndex() const { return bar_->currentIndex(); }

void TabControl::SetTabIndex(int index)
{
    // An index outside the tabs is ignored and the current tab stays.
    if (index >= 0 && index < bar_->count())
        bar_->setCurrentIndex(index);
}

void TabControl::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int h = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, width(), h);
    // The client area takes what the tab bar leaves, never less than zero: a control 20 high with
    // a bar of 30 gives it a height of 0.
    client_->setGeometry(0, h, width(), std::max(0, height() - h));
}

// ---- Image

Image::Image(QWidget* parent) : QLabel(parent) { attachControl(); }

bool Image::LoadFromFile(const QString& path)
{
    QPixmap pix;
    // The format is fixed, so a file with other contents fails whatever its name. A failure also
    // removes the picture shown before.
    if (!pix.load(path, "PNG")) {
        Clear();
        return false;
    }
    // Stretch and AutoSize are read only here, so changing them takes effect at the next load.
    setScaledContents(Stretch);
    setPixmap(pix);
    if (AutoSize)
        resize(pix.size());
    return true;
}

bool Image::Empty() const { return pixmap().isNull(); }

void Image::Clear() { setPixmap(QPixmap()); }

void Image::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The widget that took the press also gets the release, so dragging off the image before
    // letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

} // namespace ui
