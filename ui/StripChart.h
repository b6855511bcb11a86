#pragma once
// A strip chart in place of the gauge library's plot: one trace against time, a time
// window of fixed span that follows the newest point, a value axis with a minimum span
// and a desired tick increment, and the colours the skin sets.  It keeps only the
// points its window can show (and the one just before it, so the trace enters from the
// edge), so hours of samples cost no memory, and repaints at most ten times a second.

#include <cstdint>
#include <deque>
#include <vector>

#include <QString>
#include <QWidget>

#include "ui/Control.h"
#include "ui/Timer.h"

namespace ui {

class TiPlot;

class TiPlotChannel {
public:
    explicit TiPlotChannel(TiPlot& owner) : owner_(owner) {}
    void AddXY(double x, double y);
    void SetTitleText(const QString& t);
    void SetColor(uint32_t c);
    void SetTraceLineWidth(int w);
    QString TitleText() const { return title_; }
    uint32_t Color() const { return color_; }
    int TraceLineWidth() const { return width_; }
    int Count() const { return int(points_.size()); }
    double X(int i) const { return points_[size_t(i)].x; }
    double Y(int i) const { return points_[size_t(i)].y; }

private:
    friend class TiPlot;
    struct Point {
        double x, y;
    };
    TiPlot& owner_;
    std::deque<Point> points_;
    QString title_;
    uint32_t color_ = 0x0000FF;
    int width_ = 1;
};

class TiPlotAxis {
public:
    explicit TiPlotAxis(TiPlot& owner) : owner_(owner) {}
    void SetTitle(const QString& t);
    void SetMin(double v);
    void SetSpan(double v);
    // The axis shows at least min .. min + span.
    void SetMinSpan(double min, double span);
    void SetDesiredIncrement(double v);
    void SetTitleFontColor(uint32_t c);
    void SetLabelsFontColor(uint32_t c);
    QString Title() const { return title_; }
    double Min() const { return min_; }
    double Span() const { return span_; }
    double DesiredIncrement() const { return increment_; }
    uint32_t TitleFontColor() const { return titleColor_; }
    uint32_t LabelsFontColor() const { return labelsColor_; }

private:
    TiPlot& owner_;
    QString title_;
    double min_ = 0, span_ = 100, increment_ = 10;
    uint32_t titleColor_ = 0x000000, labelsColor_ = 0x000000;
};

class TiPlotDataView {
public:
    explicit TiPlotDataView(TiPlot& owner) : owner_(owner) {}
    void SetGridLineColor(uint32_t c);
    uint32_t GridLineColor() const { return gridColor_; }

private:
    TiPlot& owner_;
    uint32_t gridColor_ = 0x808080;
};

class TiPlot : public QWidget, public Control {
    Q_OBJECT
public:
    static constexpr int kMaxFramesPerSecond = 10;

    explicit TiPlot(QWidget* parent);
    ~TiPlot() override;
    QWidget* widget() override { return this; }

    void ClearAllData();
    // Only index 0 exists; any other index gives null.
    TiPlotChannel* GetChannel(int i) { return i == 0 ? &channel_ : nullptr; }
    TiPlotAxis* GetXAxis(int i) { return i == 0 ? &xAxis_ : nullptr; }
    TiPlotAxis* GetYAxis(int i) { return i == 0 ? &yAxis_ : nullptr; }
    TiPlotDataView* GetDataView(int i) { return i == 0 ? &dataView_ : nullptr; }
    void SetBackGroundColor(uint32_t c);
    uint32_t BackGroundColor() const { return background_; }

    // The time window shown: [end - span, end], end the newest point's time (or the
    // span itself while the newest point lies before it).
    double WindowStart() const;
    double WindowEnd() const;
    // Repaints asked of the widget so far.
    int RepaintCount() const { return repaints_; }
    // The values the vertical scale labels at the widget's present size, lowest first.
    std::vector<double> YLabels() const;

    // Something shown changed; repaints now or at the next frame.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the traces are drawn, inside the labels and titles.
    QRect plotArea() const;
    void trim();
    void frame(QObject*);

    TiPlotChannel channel_{*this};
    TiPlotAxis xAxis_{*this};
    TiPlotAxis yAxis_{*this};
    TiPlotDataView dataView_{*this};
    uint32_t background_ = 0xFFFFFF;
    Timer frameTimer_{1000 / kMaxFramesPerSecond, false};
    int64_t lastRepaintMs_ = -1000000;
    int repaints_ = 0;
};

} // namespace ui
