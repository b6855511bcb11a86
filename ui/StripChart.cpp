/*
 * Draws one trace in a time window that moves along with the newest point. The channel, axis and
 * data view setters store a value and call the plot's changed(), which drops points that have left
 * the window and then either asks for a repaint or leaves it to the frame timer. paintEvent works
 * the whole picture out again from the stored values, with the plot area taken from the font and
 * the widget's size. The vertical scale does not follow the data.
 */
#include "ui/StripChart.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "platform/MainLoop.h"
#include "ui/Skin.h"

namespace ui {

void TiPlotChannel::AddXY(double x, double y)
{
    // Points must come in rising x: WindowEnd takes the last one as the newest, and trim drops
    // from the front.
    points_.push_back({x, y});
    owner_.changed();
}

void TiPlotChannel::SetTitleText(const QString& t)
{
    title_ = t;
    owner_.changed();
}

void TiPlotChannel::SetColor(uint32_t c)
{
    color_ = c;
    owner_.changed();
}

void TiPlotChannel::SetTraceLineWidth(int w)
{
    width_ = std::max(1, w);
    owner_.changed();
}

void TiPlotAxis::SetTitle(const QString& t)
{
    title_ = t;
    owner_.changed();
}

void TiPlotAxis::SetMin(double v)
{
    min_ = v;
    owner_.changed();
}

void TiPlotAxis::SetSpan(double v)
{
    // A span of zero or less is ignored, because painting divides by it.
    span_ = v > 0 ? v : span_;
    owner_.changed();
}

void TiPlotAxis::SetMinSpan(double min, double span)
{
    min_ = min;
    if (span > 0)
        span_ = span;
    owner_.changed();
}

void TiPlotAxis::SetDesiredIncrement(double v)
{
    // paintEvent divides by the x increment without a check of its own, so only positive values
    // get in.
    if (v > 0)
        increment_ = v;
    owner_.changed();
}

void TiPlotAxis::SetTitleFontColor(uint32_t c)
{
    titleColor_ = c;
    owner_.changed();
}

void TiPlotAxis::SetLabelsFontColor(uint32_t c)
{
    labelsColor_ = c;
    owner_.changed();
}

void TiPlotDataView::SetGridLineColor(uint32_t c)
{
    gridColor_ = c;
    owner_.changed();
}

TiPlot::TiPlot(QWidget* parent) : QWidget(parent)
{
    attachControl();
    // These calls reach changed(), which uses the channel and the frame timer. Both exist by now,
    // because member initialisers run before this body.
    xAxis_.SetMinSpan(0, 20);
    xAxis_.SetDesiredIncrement(5);
    frameTimer_.OnTimer = [this](QObject* s) { frame(s); };
}

TiPlot::~TiPlot() { frameTimer_.SetEnabled(false); }

void TiPlot::ClearAllData()
{
    channel_.points_.clear();
    changed();
}

void TiPlot::SetBackGroundColor(uint32_t c)
{
    background_ = c;
    changed();
}

double TiPlot::WindowEnd() const
{
    // With minimum 0 and span 20, a newest point at 12 gives the window 0 to 20, and one at 37
    // gives 17 to 37.
    const double span = xAxis_.Span();
    const double newest = channel_.points_.empty() ? 0.0 : channel_.points_.back().x;
    return std::max(xAxis_.Min() + span, newest);
}

double TiPlot::WindowStart() const { return WindowEnd() - xAxis_.Span(); }

void TiPlot::trim()
{
    // Keep the last point left of the window, so the trace reaches the left edge.
    const double start = WindowStart();
    auto& p = channel_.points_;
    // With a window from 17 and points at 15, 16 and 18, only 15 goes. Dropped points are gone for
    // good, so a wider span set later does not bring them back.
    while (p.size() >= 2 && p[1].x <= start)
        p.pop_front();
}

void TiPlot::changed()
{
    trim();
    const int64_t now = platform::mainLoop().nowMs();
    // Ten frames a second make the gap 100 ms. After a repaint at 0, a change at 30 starts the
    // timer, one at 60 finds it running, and frame() shows both at about 130.
    if (now - lastRepaintMs_ >= 1000 / kMaxFramesPerSecond) {
        lastRepaintMs_ = now;
        ++repaints_;
        update();
    } else if (!frameTimer_.Enabled()) {
        frameTimer_.SetEnabled(true);
    }
}

void TiPlot::frame(QObject*)
{
    frameTimer_.SetEnabled(false);
    lastRepaintMs_ = platform::mainLoop().nowMs();
    ++repaints_;
    update();
}

namespace {

QString number(double v, double increment)
{
    int decimals = 0;
    // Counts the decimals the increment needs, up to three: 0.25 becomes 2.5 and then 25, so its
    // labels get two.
    for (double step = increment; decimals < 3 && std::fabs(step - std::round(step)) > 1e-9; step *= 10)
        ++decimals;
    return QString::number(v, 'f', decimals);
}

} // namespace

QRect TiPlot::plotArea() const
{
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(QStringLiteral("-00000")) + fm.height() + 6;
    const int bottom = 2 * fm.height() + 4;
    const int top = fm.height() / 2 + 2;
    // The floor of 10 pixels keeps a tiny widget from giving a zero height to divide by.
    return QRect(left, top, std::max(10, width() - left - 8), std::max(10, height() - bottom - top - 4));
}

std::vector<double> TiPlot::YLabels() const
{
    const double y0 = yAxis_.Min(), ys = yAxis_.Span(), yi = yAxis_.DesiredIncrement(), yTop = y0 + ys;
    std::vector<double> ticks;
    for (int k = 0; k <= 200 && yi > 0; ++k) {
        // The first tick is the lowest multiple of the increment at or above the minimum: from 3
        // in steps of 5 it is 5. The small term keeps a quotient such as 3.0000000002 from
        // rounding up to 4, which would lose a tick.
        const double y = std::ceil(y0 / yi - 1e-9) * yi + k * yi;
        if (y > yTop + 1e-9)
            break;
        ticks.push_back(y);
    }
    std::vector<double> labels;
    // From 1 to 4 in steps of 10 there is no tick, so the top, 4, is the sole label.
    if (ticks.empty()) {
        labels.push_back(yTop);
        return labels;
    }
    // Labels a line of digits apart: every n-th tick when the ticks crowd.
    const QFontMetrics fm(font());
    const int line = fm.ascent() + 2;
    const double tickPixels = plotArea().height() * yi / ys;
    int every = std::max(1, int(std::ceil(line / tickPixels - 1e-9)));
    // Where the ticks end on the top, n divides their steps, so the labels step evenly
    // up to it rather than leave a shorter last step.
    const int steps = int(ticks.size()) - 1;
    const bool endsOnTop = std::fabs(ticks.back() - yTop) < 1e-9 * std::max(1.0, std::fabs(yTop));
    if (endsOnTop && steps > 0)
        while (steps % every != 0)
            ++every;
    const double least = line / (plotArea().height() / ys); // the value a line spans
    for (size_t k = 0; k < ticks.size(); k += size_t(every))
        // The top end is labelled below; a label just under it would run into it.
        if (yTop - ticks[k] >= least || std::fabs(ticks[k] - yTop) < 1e-9 * std::max(1.0, std::fabs(yTop)))
            labels.push_back(ticks[k]);
    // With ticks up to 100, a top of 105 and a line worth 14, the loop leaves out 100, and 105 is
    // added here.
    if (labels.empty() || std::fabs(labels.back() - yTop) > 1e-9 * std::max(1.0, std::fabs(yTop)))
        labels.push_back(yTop);
    return labels;
}

void TiPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const SkinData& skin = skinData();
    p.fillRect(rect(), toQColor(skin.Resolve(background_)));
    const QFontMetrics fm(font());
    const QRect area = plotArea();
    const int left = area.left();

    const double x0 = WindowStart(), xs = xAxis_.Span();
    const double y0 = yAxis_.Min(), ys = yAxis_.Span();
    auto px = [&](double x) { return area.left() + (x - x0) / xs * area.width(); };
    auto py = [&](double y) { return area.bottom() - (y - y0) / ys * area.height(); };

    // Grid and labels.
    p.setPen(QPen(toQColor(skin.Resolve(dataView_.GridLineColor())), 1, Qt::DotLine));
    const QColor labels = toQColor(skin.Resolve(yAxis_.LabelsFontColor()));
    const double yi = yAxis_.DesiredIncrement();
    const double yTop = y0 + ys;
    for (int k = 0; k <= 200 && yi > 0; ++k) {
        // This must stay the same formula as in YLabels, or labels would miss their grid lines.
        const double y = std::ceil(y0 / yi - 1e-9) * yi + k * yi;
        if (y > yTop + 1e-9)
            break;
        const int yy = int(std::lround(py(y)));
        p.setPen(QPen(toQColor(skin.Resolve(dataView_.GridLineColor())), 1, Qt::DotLine));
        p.drawLine(area.left(), yy, area.right(), yy);
    }
    p.setPen(labels);
    for (double y : YLabels()) {
        const int yy = int(std::lround(py(y)));
        p.drawText(QRect(fm.height(), yy - fm.height() / 2, left - fm.height() - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, number(y, yi));
    }
    const double xi = xAxis_.DesiredIncrement();
    const QColor xLabels = toQColor(skin.Resolve(xAxis_.LabelsFontColor()));
    for (int k = 0; k <= 200; ++k) {
        // Ticks are multiples of the increment, so they travel with the trace: a window from 17 to
        // 37 in steps of 5 shows 20, 25, 30 and 35.
        const double x = std::ceil(x0 / xi - 1e-9) * xi + k * xi;
        if (x > x0 + xs + 1e-9)
            break;
        const int xx = int(std::lround(px(x)));
        p.setPen(QPen(toQColor(skin.Resolve(dataView_.GridLineColor())), 1, Qt::DotLine));
        p.drawLine(xx, area.top(), xx, area.bottom());
        p.setPen(xLabels);
        p.drawText(QRect(xx - 30, area.bottom() + 2, 60, fm.height()), Qt::AlignCenter, number(x, xi));
    }
    p.setPen(toQColor(skin.Resolve(xAxis_.TitleFontColor())));
    p.drawText(QRect(area.left(), area.bottom() + 2 + fm.height(), area.width(), fm.height()), Qt::AlignCenter,
               xAxis_.Title());
    p.save();
    p.setPen(toQColor(skin.Resolve(yAxis_.TitleFontColor())));
    p.translate(2, area.center().y());
    p.rotate(-90);
    // After the turn the text runs up the widget, so the area's height serves as the width of the
    // box.
    p.drawText(QRect(-area.height() / 2, 0, area.height(), fm.height()), Qt::AlignCenter, yAxis_.Title().trimmed());
    p.restore();
    p.setPen(QPen(labels, 1));
    p.drawRect(area.adjusted(0, 0, -1, -1));

    // The trace.
    const auto& pts = channel_.points_;
    if (pts.empty())
        return;
    // Without the clip, the point kept before the window and values off the scale would draw over
    // the labels.
    p.setClipRect(area);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.moveTo(px(pts.front().x), py(pts.front().y));
    for (size_t i = 1; i < pts.size(); ++i)
        path.lineTo(px(pts[i].x), py(pts[i].y));
    p.setPen(QPen(toQColor(skin.Resolve(channel_.Color())), channel_.TraceLineWidth()));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

} // namespace ui
