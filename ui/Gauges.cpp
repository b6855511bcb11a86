/*
 * Draws the dashboard gauges in two layers: a face with background, scale and texts, cached in a
 * pixmap, and the moving pointer or bar painted over it. Setters that change the look go through
 * faceChanged, which drops the pixmap and repaints the whole widget. SetPosition keeps the face
 * and calls positionMoved, where a gauge asks for a repaint of just the area between what is on
 * screen and the new state. For that, paintEvent records the position or length it painted. Tick
 * values, label texts and label places are worked out in GaugeBase, with labelPlace supplying the
 * geometry of the concrete gauge. Set the range before the position, since a position is clamped
 * to the range in force at that moment.
 */
#include "ui/Gauges.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/Skin.h"

namespace ui {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Starts from the widget's own font, so family and style follow it, and overrides size and weight.
// The size is floored at 1 because setPointSize needs a value above zero.
QFont gaugeFont(const QWidget* w, const GaugeFont& f)
{
    QFont font = w->font();
    font.setPointSize(std::max(1, f.Size));
    font.setBold(f.Bold);
    return font;
}

} // namespace

// ---- GaugeBase

GaugeBase::GaugeBase(QWidget* parent) : QWidget(parent)
{
    attachControl();
    // Qt then doesn't erase the background before a paint, so paintEvent has to cover all it is
    // asked for. It does so through drawFace, and paintFace must therefore begin by filling the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The new end is stored first, then the current position is passed through SetPosition again to be
// clamped to it. Moving 0..100 to 200..300 by the minimum first gives 200..100 for a moment, so
// the position becomes 200 and stays there once the maximum is 300.
void GaugeBase::SetPositionMin(double v)
{
    if (v == min_)
        return;
    min_ = v;
    SetPosition(position_);
    faceChanged();
}

void GaugeBase::SetPositionMax(double v)
{
    if (v == max_)
        return;
    max_ = v;
    SetPosition(position_);
    faceChanged();
}

void GaugeBase::SetPosition(double v)
{
    // NaN would pass through std::clamp unchanged and never compare equal to the stored position,
    // so it is turned into the minimum here.
    if (std::isnan(v))
        v = min_;
    // An inverted range (set halfway through a change of both ends) holds the minimum.
    const double clamped = max_ >= min_ ? std::clamp(v, min_, max_) : min_;
    // The comparison is with the clamped value: at 100 of 0..100, setting 150 changes nothing and
    // causes no repaint.
    if (clamped == position_)
        return;
    position_ = clamped;
    positionMoved();
}

// Takes the member itself by reference, so that one routine serves the colour setters, those of
// the derived gauges included. An unchanged colour keeps the cached face.
void GaugeBase::setColor(uint32_t& field, uint32_t c)
{
    if (field == c)
        return;
    field = c;
    faceChanged();
}

void GaugeBase::setInt(int& field, int v)
{
    if (field == v)
        return;
    field = v;
    faceChanged();
}

// A null pixmap is the sign that the face is out of date; drawFace rebuilds it at the next paint,
// so several setters in a row cost one rebuild. The update covers the whole widget, including
// anything positionMoved would have asked for.
void GaugeBase::faceChanged()
{
    face_ = QPixmap();
    update();
}

void GaugeBase::drawFace(QPainter& p)
{
    const qreal ratio = devicePixelRatioF();
    if (face_.isNull()) {
        // The pixmap is sized in device pixels and then told its ratio, so paintFace can go on
        // drawing in widget coordinates and stays sharp on a scaled screen. At ratio 2 a 100 by 80
        // widget gets a 200 by 160 pixmap.
        face_ = QPixmap(size() * ratio);
        face_.setDevicePixelRatio(ratio);
        QPainter fp(&face_);
        paintFace(fp);
    }
    p.drawPixmap(0, 0, face_);
}

void GaugeBase::resizeEvent(QResizeEvent* event)
{
    face_ = QPixmap();
    QWidget::resizeEvent(event);
}

void GaugeBase::changeEvent(QEvent* event)
{
    // The face's texts take the widget's font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        face_ = QPixmap();
    // QWidget's own handler schedules the repaint after a font or style change, so dropping the
    // face beforehand is enough.
    QWidget::changeEvent(event);
}

void GaugeBase::SetTickLabelFontSize(int points) { setInt(tickLabelFont_.Size, points); }
void GaugeBase::SetTickMajorCount(int n) { setInt(tickMajorCount_, std::max(0, n)); }
void GaugeBase::SetTickMinorCount(int n) { setInt(tickMinorCount_, std::max(0, n)); }
void GaugeBase::SetTickLabelPrecision(int n) { setInt(tickLabelPrecision_, std::clamp(n, 0, 6)); }

void GaugeBase::SetShowTickLabels(bool on)
{
    if (showTickLabels_ == on)
        return;
    showTickLabels_ = on;
    faceChanged();
}

// Spreads the ticks evenly with both ends included: 11 ticks over 0..100 put tick 3 at 30. A count
// below 2 has no spacing to divide by and gives the minimum.
double GaugeBase::MajorTickValue(int i) const
{
    if (tickMajorCount_ < 2)
        return min_;
    return min_ + (max_ - min_) * i / (tickMajorCount_ - 1);
}

namespace {

// Locale-free, and no "-0" for a value that rounds to zero.
QString labelText(double value, int decimals)
{
    QString t = QString::number(value, 'f', decimals);
    // Formatting -0.3 with no decimals gives "-0", whose magnitude reads back as zero, so the sign
    // goes; -0.6 gives "-1" and keeps it.
    if (t.startsWith('-') && QString::number(std::fabs(value), 'f', decimals).toDouble() == 0.0)
        t.remove(0, 1);
    return t;
}

} // namespace

QString GaugeBase::TickLabelText(double value) const { return labelText(value, tickLabelPrecision_); }

// Tries the set precision and adds a decimal until the labels name their ticks. For 0..1 with 5
// ticks and precision 0, the tick at 0.25 would read "0", off by 0.25 where less than 0.0625 is
// asked; one decimal leaves it off by 0.05 and is accepted.
QStringList GaugeBase::TickLabels() const
{
    const int n = tickMajorCount_;
    if (n < 2)
        return {};
    const double spacing = std::fabs(max_ - min_) / (n - 1);
    const int most = std::min(6, tickLabelPrecision_ + 3);
    for (int decimals = tickLabelPrecision_;; ++decimals) {
        QStringList labels;
        bool names = true;
        for (int i = 0; i < n; ++i) {
            const double v = MajorTickValue(i);
            const QString t = labelText(v, decimals);
            const double off = std::fabs(t.toDouble() - v);
            const bool end = i == 0 || i == n - 1;
            // The ends must read back as their exact value, up to rounding noise, while an inner
            // label may be off by less than a quarter of a spacing. An empty range has spacing 0,
            // so its inner labels fail this test at any precision.
            if (end ? off > 1e-9 * std::max(1.0, std::fabs(v)) : off >= 0.25 * spacing)
                names = false;
            if (!labels.isEmpty() && labels.back() == t)
                names = false;
            labels << t;
        }
        // The limit ends the loop even if no precision suits. It is never below the starting
        // precision, which the setter holds to 0..6.
        if (names || decimals >= most)
            return labels;
    }
}

QFont GaugeBase::tickFont() const { return gaugeFont(this, tickLabelFont_); }

// Measures every label first, then picks which to keep. The result has one entry per label, or
// none when labels are hidden, so callers can index it by tick after checking its size.
std::vector<QRectF> GaugeBase::TickLabelRects() const
{
    const QStringList labels = showTickLabels_ ? TickLabels() : QStringList();
    const QFontMetrics fm(tickFont(), this);
    const size_t n = size_t(labels.size());
    std::vector<QRectF> want(n), placed(n);
    for (size_t i = 0; i < n; ++i)
        want[i] = labelPlace(int(i), fm.horizontalAdvance(labels[int(i)]) + 2, fm.height());
    if (n == 0)
        return placed;
    // Every k-th label, k dividing the spacings so that both ends are labelled and the
    // labels stay evenly spread: the smallest k whose labels keep clear of each other,
    // with a little air so that two never read as one number.
    for (size_t k = 1; k < n; ++k) {
        // With 11 labels there are 10 spacings, so steps 1, 2, 5 and 10 are tried; a step of 3
        // would miss the last label.
        if ((n - 1) % k != 0)
            continue;
        bool clear = true;
        for (size_t i = k; i < n && clear; i += k)
            clear = !want[i].adjusted(-2, -1, 2, 1).intersects(want[i - k]);
        // The widest step, which leaves just the two ends, is accepted even when they collide, as
        // on a full circle where both stand at the same spot. The last label is then cleared
        // below.
        if (!clear && k < n - 1)
            continue;
        for (size_t i = 0; i < n; i += k)
            placed[i] = want[i];
        // Not even the ends keep clear: the first alone.
        if (!clear)
            placed[n - 1] = QRectF();
        return placed;
    }
    placed[0] = want[0];
    return placed;
}

double GaugeBase::fraction(double value) const
{
    const double span = max_ - min_;
    // Written as a negation so that a NaN span is caught along with an empty or inverted range,
    // before the division.
    if (!(span > 0.0))
        return 0.0;
    return std::clamp((value - min_) / span, 0.0, 1.0);
}

// ---- TiAngularGauge

TiAngularGauge::TiAngularGauge(QWidget* parent) : GaugeBase(parent) {}

void TiAngularGauge::SetArcRangeDegrees(double d)
{
    if (d == arcRange_)
        return;
    arcRange_ = d;
    faceChanged();
}

void TiAngularGauge::SetArcStartDegrees(double d)
{
    if (d == arcStart_)
        return;
    arcStart_ = d;
    faceChanged();
}

// Angles grow counter-clockwise while the scale runs clockwise, hence the subtraction. With start
// 225 and range 270, the middle of the scale is at 225 - 135 = 90 degrees, straight up. Values
// outside the range land on an end of the arc, because fraction clamps.
double TiAngularGauge::AngleOf(double value) const { return arcStart_ - fraction(value) * arcRange_; }

void TiAngularGauge::SetSectionCount(int n) { setInt(sectionCount_, std::clamp(n, 0, 3)); }

void TiAngularGauge::SetSectionEnd1(double v)
{
    if (v == sectionEnd1_)
        return;
    sectionEnd1_ = v;
    faceChanged();
}

void TiAngularGauge::SetSectionEnd2(double v)
{
    if (v == sectionEnd2_)
        return;
    sectionEnd2_ = v;
    faceChanged();
}

void TiAngularGauge::SetLabel1Text(const QString& t)
{
    if (t == label1_)
        return;
    label1_ = t;
    faceChanged();
}

void TiAngularGauge::SetLabel2Text(const QString& t)
{
    if (t == label2_)
        return;
    label2_ = t;
    faceChanged();
}

// Finds the box around hub and arc for radius 1, then scales and centres it in the widget. With
// start 225 and range 270 the box is 2 wide and about 1.71 high, so in 200 by 200 the width
// decides: radius 96, and the centre about 14 pixels below the middle. Painting, label places and
// pointerRect all use this result and so agree.
TiAngularGauge::Arc TiAngularGauge::arc() const
{
    // The arc and the hub, fitted into the widget: a partial arc uses the room that
    // a full circle would leave empty.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    auto extend = [&](double degrees) {
        const double a = degrees * kPi / 180.0;
        x0 = std::min(x0, std::cos(a));
        x1 = std::max(x1, std::cos(a));
        y0 = std::min(y0, -std::sin(a));
        y1 = std::max(y1, -std::sin(a));
    };
    const double sweep = std::clamp(ArcRangeDegrees(), 0.0, 360.0);
    extend(ArcStartDegrees());
    extend(ArcStartDegrees() - sweep);
    // Between its ends an arc reaches furthest where it crosses an axis, so each multiple of 90
    // degrees inside the sweep, within two turns either way, extends the box too.
    for (int k = -8; k <= 8; ++k) {
        const double axis = k * 90.0;
        if (axis <= ArcStartDegrees() && axis >= ArcStartDegrees() - sweep)
            extend(axis);
    }
    const double margin = 4.0;
    // The floor of 0.2 avoids dividing by zero for a flat box, such as a sweep of 0 starting at 0
    // degrees.
    const double spanX = std::max(x1 - x0, 0.2), spanY = std::max(y1 - y0, 0.2);
    const double r = std::max(4.0, std::min((width() - 2 * margin) / spanX, (height() - 2 * margin) / spanY));
    const QPointF c(margin - x0 * r + (width() - 2 * margin - spanX * r) / 2.0,
                    margin - y0 * r + (height() - 2 * margin - spanY * r) / 2.0);
    return {c, r, std::max(3.0, r * 0.06)};
}

QPointF TiAngularGauge::Arc::at(double degrees, double r) const
{
    const double a = degrees * kPi / 180.0;
    // The sine is subtracted because y grows downwards on the screen.
    return QPointF(centre.x() + r * std::cos(a), centre.y() - r * std::sin(a));
}

// Centres the label on the tick's own ray, inside the inner end of the major tick (2.5 bands in)
// by a further 0.8 of the text height.
QRectF TiAngularGauge::labelPlace(int i, double w, double h) const
{
    const Arc g = arc();
    const QPointF pos = g.at(AngleOf(MajorTickValue(i)), g.radius - g.band * 2.5 - h * 0.8);
    return QRectF(pos.x() - w / 2.0, pos.y() - h / 2.0, w, h);
}

void TiAngularGauge::paintFace(QPainter& p)
{
    p.fillRect(rect(), toQColor(BackGroundColor()));
    p.setRenderHint(QPainter::Antialiasing);

    const Arc g = arc();
    const QPointF c = g.centre;
    const double r = g.radius, band = g.band;
    auto at = [&](double degrees, double radius) { return g.at(degrees, radius); };

    // Sections: a band along the outer edge.
    const QRectF bandRect(c.x() - (r - band / 2), c.y() - (r - band / 2), 2 * (r - band / 2), 2 * (r - band / 2));
    double from = PositionMin();
    for (int s = 0; s < SectionCount(); ++s) {
        // The last section runs to the maximum whatever its own end says: with two sections,
        // SectionEnd2 is not used. Ends outside the range are clamped by AngleOf, and a section
        // left without extent is skipped.
        const double to = s == SectionCount() - 1 ? PositionMax() : (s == 0 ? SectionEnd1() : SectionEnd2());
        const double a0 = AngleOf(from), a1 = AngleOf(to);
        if (a0 != a1) {
            p.setPen(QPen(toQColor(s == 0 ? SectionColor1() : s == 1 ? SectionColor2() : SectionColor3()), band,
                          Qt::SolidLine, Qt::FlatCap));
            // drawArc counts in sixteenths of a degree, and a negative span runs clockwise: half
            // of a 270 degree arc is -2160.
            p.drawArc(bandRect, int(std::lround(a0 * 16)), int(std::lround((a1 - a0) * 16)));
        }
        from = to;
    }

    // Ticks and their labels.
    const int majors = TickMajorCount();
    p.setFont(tickFont());
    const QStringList labels = TickLabels();
    const std::vector<QRectF> places = TickLabelRects();
    for (int i = 0; majors >= 2 && i < majors; ++i) {
        const double v = MajorTickValue(i);
        const double a = AngleOf(v);
        p.setPen(QPen(toQColor(TickMajorColor()), 2));
        p.drawLine(at(a, r), at(a, r - band * 2.5));
        if (size_t(i) < places.size() && !places[size_t(i)].isEmpty()) {
            p.setPen(toQColor(TickLabelFont().Color));
            p.drawText(places[size_t(i)], Qt::AlignCenter, labels[i]);
        }
        if (i + 1 < majors && TickMinorCount() > 0) {
            p.setPen(QPen(toQColor(TickMinorColor()), 1));
            const double next = MajorTickValue(i + 1);
            for (int m = 1; m <= TickMinorCount(); ++m) {
                // Four minor ticks between 0 and 10 divide the gap into five parts and stand at 2,
                // 4, 6 and 8.
                const double mv = v + (next - v) * m / (TickMinorCount() + 1);
                const double ma = AngleOf(mv);
                p.drawLine(at(ma, r), at(ma, r - band * 1.5));
            }
        }
    }

    // Labels: the first under the hub, the second above it.
    if (!label1_.isEmpty()) {
        p.setFont(gaugeFont(this, label1Font_));
        p.setPen(toQColor(label1Font_.Color));
        p.drawText(QRectF(c.x() - r, c.y() + r * 0.25, 2 * r, r * 0.3), Qt::AlignCenter, label1_);
    }
    if (!label2_.isEmpty()) {
        p.setFont(gaugeFont(this, label2Font_));
        p.setPen(toQColor(label2Font_.Color));
        p.drawText(QRectF(c.x() - r, c.y() - r * 0.55, 2 * r, r * 0.3), Qt::AlignCenter, label2_);
    }

}

QRect TiAngularGauge::pointerRect(double value) const
{
    // The pointer from the hub to its tip, as wide as its pen, with a pixel to spare
    // for the anti-aliasing.
    const Arc g = arc();
    const QPointF c = g.centre, tip = g.at(AngleOf(value), g.radius - g.band * 2);
    // The padding has to cover both the pen and the hub as paintEvent draws them, so a change of
    // those sizes there must be repeated here. At radius 96 the hub's 6.72 is the largest, giving
    // 8.72.
    const double pad = std::max({2.0, g.radius * 0.03, std::max(3.0, g.radius * 0.07)}) + 2;
    return QRectF(QPointF(std::min(c.x(), tip.x()) - pad, std::min(c.y(), tip.y()) - pad),
                  QPointF(std::max(c.x(), tip.x()) + pad, std::max(c.y(), tip.y()) + pad))
        .toAlignedRect();
}

void TiAngularGauge::positionMoved()
{
    // Only where the pointer was and where it goes, as one rectangle: a region of two
    // costs more to paint and flush than the pixels it saves.
    update(pointerRect(paintedPosition_).united(pointerRect(Position())));
}

void TiAngularGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawFace(p);
    // Pointer and hub, over the face.
    p.setRenderHint(QPainter::Antialiasing);
    const Arc g = arc();
    const QPointF c = g.centre;
    const double r = g.radius;
    // Recorded at the paint, not at the set: if the position moves several times before the next
    // paint, the area to clear is still where the pointer stands on screen.
    paintedPosition_ = Position();
    p.setPen(QPen(toQColor(PointerColor()), std::max(2.0, r * 0.03), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, g.at(AngleOf(Position()), r - g.band * 2));
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(HubColor()));
    const double hub = std::max(3.0, r * 0.07);
    p.drawEllipse(c, hub, hub);
}

// ---- TiThermometer

TiThermometer::TiThermometer(QWidget* parent, Qt::Orientation orientation)
    : GaugeBase(parent), orientation_(orientation)
{
    SetTickMajorCount(5);
    SetTickMinorCount(1);
}

void TiThermometer::SetOrientation(Qt::Orientation o)
{
    if (o == orientation_)
        return;
    orientation_ = o;
    faceChanged();
}

// The single source of the tube's geometry for ticks, labels, fill and updates. A vertical gauge
// 60 wide gets a tube of 18, at x 4 with labels shown or centred at 21 without. The 6 pixels kept
// free above and below leave room for the end labels, which stand half outside the tube.
QRect TiThermometer::tubeRect() const
{
    // The tube takes the side away from the tick labels.
    if (orientation_ == Qt::Vertical) {
        const int w = std::clamp(width() / 3, 6, 18);
        const int left = ShowTickLabels() ? std::min(4, width() / 4) : (width() - w) / 2;
        return QRect(left, 6, w, std::max(1, height() - 12));
    }
    const int h = std::clamp(height() / 2, 6, 16);
    const int top = ShowTickLabels() && TickMajorCount() >= 2 ? 2 : (height() - h) / 2;
    return QRect(4, top, std::max(1, width() - 8), h);
}

int TiThermometer::tickOffset(int i) const
{
    const QRect t = tubeRect();
    // One less than the tube's length, because offsets run from its first pixel to its last. A
    // tube of 101 pixels with 5 ticks has them at 0, 25, 50, 75 and 100.
    const int length = orientation_ == Qt::Vertical ? t.height() - 1 : t.width() - 1;
    const int majors = TickMajorCount();
    return majors < 2 ? 0 : int(std::lround(double(i) / (majors - 1) * length));
}

QRectF TiThermometer::labelPlace(int i, double w, double h) const
{
    const QRect t = tubeRect();
    if (orientation_ == Qt::Vertical)
        return QRectF(t.right() + 9, t.bottom() - tickOffset(i) - int(h) / 2, w, h);
    // Centred under its tick, but pushed inwards at the ends so the text stays within the widget.
    // The inner max keeps the clamp's bounds in order when the label is wider than the widget.
    const int left = std::clamp(t.left() + tickOffset(i) - int(w) / 2, 0, std::max(0, width() - int(w)));
    return QRectF(left, t.bottom() + 7, w, h);
}

// Counts pixels, so unlike tickOffset it uses the full length: 0 is empty and 101 fills a tube of
// 101. At half the range it gives 51, which just covers the row of the middle tick.
int TiThermometer::FilledLength() const
{
    const QRect t = tubeRect();
    const int length = orientation_ == Qt::Vertical ? t.height() : t.width();
    return int(std::lround(fraction(Position()) * length));
}

void TiThermometer::positionMoved()
{
    // Only the part of the tube between the painted and the new end changes.
    const int filled = FilledLength();
    // A small move may round to the same pixel count, and then nothing needs painting.
    if (filled == paintedLength_)
        return;
    const QRect t = tubeRect();
    // A negative length means there is no painted state to compare with, so the whole tube is
    // repainted.
    if (paintedLength_ < 0) {
        update(t);
        return;
    }
    const int from = std::min(filled, paintedLength_), to = std::max(filled, paintedLength_);
    // A vertical tube fills from the bottom, and QRect's bottom() is the last row inside it, hence
    // the + 1. Going from 30 to 50 repaints the 20 rows that start 50 above the tube's lower edge.
    if (orientation_ == Qt::Vertical)
        update(QRect(t.left(), t.bottom() + 1 - to, t.width(), to - from));
    else
        update(QRect(t.left() + from, t.top(), to - from, t.height()));
}

void TiThermometer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawFace(p);
    const QRect t = tubeRect();
    const int filled = FilledLength();
    paintedLength_ = filled;
    if (filled <= 0)
        return;
    const QRect f = orientation_ == Qt::Vertical ? QRect(t.left(), t.bottom() + 1 - filled, t.width(), filled)
                                                 : QRect(t.left(), t.top(), filled, t.height());
    // The outline, in the face, stays over the indicator: only the inside is filled, which
    // costs far less than stroking the outline again.  A tube too thin to have an inside
    // is filled and outlined.
    const QRect inside = t.adjusted(1, 1, -1, -1);
    if (inside.width() > 0 && inside.height() > 0) {
        // The intersection keeps the fill off the outline, so a filled length of 1 lies wholly
        // under the outline and shows nothing.
        p.fillRect(f & inside, toQColor(IndicatorColor()));
        return;
    }
    p.fillRect(f, toQColor(IndicatorColor()));
    p.setPen(toQColor(TickMajorColor()));
    p.drawRect(t.adjusted(0, 0, -1, -1));
}

void TiThermometer::paintFace(QPainter& p)
{
    p.fillRect(rect(), toQColor(BackGroundColor()));
    const QRect t = tubeRect();
    p.fillRect(t, toQColor(IndicatorBackGroundColor()));
    p.setPen(toQColor(TickMajorColor()));
    // With a one pixel pen drawRect covers one pixel more than the rectangle's size, so it is
    // shrunk by one to keep the outline on the tube's own edge.
    p.drawRect(t.adjusted(0, 0, -1, -1));

    const int majors = TickMajorCount();
    if (majors < 2)
        return;
    p.setFont(tickFont());
    const bool vertical = orientation_ == Qt::Vertical;
    // Must stay the same length as in tickOffset, or the minor ticks would drift against the major
    // ones.
    const int length = vertical ? t.height() - 1 : t.width() - 1;
    auto offset = [&](double f) { return int(std::lround(f * length)); };
    const QStringList labels = TickLabels();
    const std::vector<QRectF> places = TickLabelRects();
    for (int i = 0; i < majors; ++i) {
        p.setPen(toQColor(TickMajorColor()));
        if (vertical) {
            const int y = t.bottom() - tickOffset(i);
            p.drawLine(t.right() + 2, y, t.right() + 7, y);
        } else {
            const int x = t.left() + tickOffset(i);
            p.drawLine(x, t.bottom() + 2, x, t.bottom() + 6);
        }
        if (size_t(i) < places.size() && !places[size_t(i)].isEmpty()) {
            p.setPen(toQColor(TickLabelFont().Color));
            p.drawText(places[size_t(i)], vertical ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter, labels[i]);
        }
        if (i + 1 < majors && TickMinorCount() > 0) {
            p.setPen(toQColor(TickMinorColor()));
            for (int m = 1; m <= TickMinorCount(); ++m) {
                // Position of the minor tick as a part of the whole scale: with 5 major ticks and
                // one minor between them, the one after tick 1 is at (1 + 0.5) / 4 = 0.375.
                const double mf = (i + double(m) / (TickMinorCount() + 1)) / (majors - 1);
                if (vertical) {
                    const int y = t.bottom() - offset(mf);
                    p.drawLine(t.right() + 2, y, t.right() + 4, y);
                } else {
                    const int x = t.left() + offset(mf);
                    p.drawLine(x, t.bottom() + 2, x, t.bottom() + 4);
                }
            }
        }
    }
}

} // namespace ui
