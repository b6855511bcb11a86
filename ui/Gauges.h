#pragma once
// Gauges of the dashboard: an angular gauge with a pointer over an arc of ticks and
// coloured sections, and a thermometer bar (vertical or horizontal) whose indicator
// fills from the minimum up to the position.  Both keep their position inside
// PositionMin..PositionMax: a set outside is clamped, and narrowing the range moves
// the position into it.  They raise no events.

#include <cstdint>
#include <vector>

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/Control.h"

namespace ui {

// Colour and size of a gauge text; colours are TColor values.
struct GaugeFont {
    uint32_t Color = 0x000000;
    int Size = 8; // points
    bool Bold = false;
};

class GaugeBase : public QWidget, public Control {
    Q_OBJECT
public:
    explicit GaugeBase(QWidget* parent);
    QWidget* widget() override { return this; }

    double PositionMin() const { return min_; }
    double PositionMax() const { return max_; }
    double Position() const { return position_; }
    void SetPositionMin(double v);
    void SetPositionMax(double v);
    void SetPosition(double v);

    uint32_t BackGroundColor() const { return backGroundColor_; }
    void SetBackGroundColor(uint32_t c) { setColor(backGroundColor_, c); }
    uint32_t TickMajorColor() const { return tickMajorColor_; }
    void SetTickMajorColor(uint32_t c) { setColor(tickMajorColor_, c); }
    uint32_t TickMinorColor() const { return tickMinorColor_; }
    void SetTickMinorColor(uint32_t c) { setColor(tickMinorColor_, c); }
    const GaugeFont& TickLabelFont() const { return tickLabelFont_; }
    void SetTickLabelFontColor(uint32_t c) { setColor(tickLabelFont_.Color, c); }
    void SetTickLabelFontSize(int points);

    // Major ticks, both ends included (a count below 2 draws none).
    int TickMajorCount() const { return tickMajorCount_; }
    void SetTickMajorCount(int n);
    // Minor ticks between two major ones.
    int TickMinorCount() const { return tickMinorCount_; }
    void SetTickMinorCount(int n);
    // Decimals of the tick labels.
    int TickLabelPrecision() const { return tickLabelPrecision_; }
    void SetTickLabelPrecision(int n);
    bool ShowTickLabels() const { return showTickLabels_; }
    void SetShowTickLabels(bool on);

    // The value of major tick i (0 at the minimum).
    double MajorTickValue(int i) const;
    // Text of a value with the tick labels' decimals.
    QString TickLabelText(double value) const;
    // The labels of the major ticks: with the set decimals, or up to three more where
    // those would misname the scale (an end shown other than it is, a label a quarter
    // of a tick spacing or more away from its tick, two labels alike).
    QStringList TickLabels() const;

    // Where each major tick's label is drawn, in tick order: every label, or every
    // second, third ... so that none overlaps another and both ends stay labelled (an
    // empty rectangle for a label left out).
    std::vector<QRectF> TickLabelRects() const;

protected:
    // Where label i would stand, of the given width and height.
    virtual QRectF labelPlace(int i, double width, double height) const = 0;
    QFont tickFont() const;
    void setColor(uint32_t& field, uint32_t c);
    void setInt(int& field, int v);
    // Where the position lies in the range, 0..1 (0 for an empty range).
    double fraction(double value) const;

private:
    double min_ = 0.0, max_ = 100.0, position_ = 0.0;
    uint32_t backGroundColor_ = 0xFF00000Fu; // button face
    uint32_t tickMajorColor_ = 0x000000;
    uint32_t tickMinorColor_ = 0x000000;
    GaugeFont tickLabelFont_;
    int tickMajorCount_ = 11;
    int tickMinorCount_ = 4;
    int tickLabelPrecision_ = 0;
    bool showTickLabels_ = true;
};

class TiAngularGauge : public GaugeBase {
    Q_OBJECT
public:
    explicit TiAngularGauge(QWidget* parent);

    // The arc starts at ArcStartDegrees (counter-clockwise from three o'clock) and runs
    // clockwise over ArcRangeDegrees from the minimum to the maximum.
    double ArcRangeDegrees() const { return arcRange_; }
    double ArcStartDegrees() const { return arcStart_; }
    void SetArcRangeDegrees(double d);
    void SetArcStartDegrees(double d);
    // Angle of a value on the arc, degrees counter-clockwise from three o'clock.
    double AngleOf(double value) const;

    // Up to three sections of the arc: section 1 from the minimum to SectionEnd1,
    // section 2 to SectionEnd2, section 3 to the maximum.
    int SectionCount() const { return sectionCount_; }
    void SetSectionCount(int n);
    double SectionEnd1() const { return sectionEnd1_; }
    double SectionEnd2() const { return sectionEnd2_; }
    void SetSectionEnd1(double v);
    void SetSectionEnd2(double v);
    uint32_t SectionColor1() const { return sectionColor_[0]; }
    uint32_t SectionColor2() const { return sectionColor_[1]; }
    uint32_t SectionColor3() const { return sectionColor_[2]; }
    void SetSectionColor1(uint32_t c) { setColor(sectionColor_[0], c); }
    void SetSectionColor2(uint32_t c) { setColor(sectionColor_[1], c); }
    void SetSectionColor3(uint32_t c) { setColor(sectionColor_[2], c); }

    uint32_t PointerColor() const { return pointerColor_; }
    void SetPointerColor(uint32_t c) { setColor(pointerColor_, c); }
    uint32_t HubColor() const { return hubColor_; }
    void SetHubColor(uint32_t c) { setColor(hubColor_, c); }

    QString Label1Text() const { return label1_; }
    QString Label2Text() const { return label2_; }
    void SetLabel1Text(const QString& t);
    void SetLabel2Text(const QString& t);
    const GaugeFont& Label1Font() const { return label1Font_; }
    const GaugeFont& Label2Font() const { return label2Font_; }
    void SetLabel1FontColor(uint32_t c) { setColor(label1Font_.Color, c); }
    void SetLabel2FontColor(uint32_t c) { setColor(label2Font_.Color, c); }

protected:
    void paintEvent(QPaintEvent* event) override;
    QRectF labelPlace(int i, double width, double height) const override;

private:
    // The arc fitted into the widget: its centre, radius and section band.
    struct Arc {
        QPointF centre;
        double radius, band;
        QPointF at(double degrees, double r) const;
    };
    Arc arc() const;
    double arcRange_ = 270.0, arcStart_ = 225.0;
    int sectionCount_ = 0;
    double sectionEnd1_ = 50.0, sectionEnd2_ = 75.0;
    uint32_t sectionColor_[3] = {0x00FF00, 0x00FFFF, 0x0000FF};
    uint32_t pointerColor_ = 0x000000;
    uint32_t hubColor_ = 0x000000;
    QString label1_, label2_;
    GaugeFont label1Font_, label2Font_;
};

class TiThermometer : public GaugeBase {
    Q_OBJECT
public:
    explicit TiThermometer(QWidget* parent, Qt::Orientation orientation = Qt::Vertical);

    Qt::Orientation Orientation() const { return orientation_; }
    void SetOrientation(Qt::Orientation o);
    uint32_t IndicatorColor() const { return indicatorColor_; }
    void SetIndicatorColor(uint32_t c) { setColor(indicatorColor_, c); }
    uint32_t IndicatorBackGroundColor() const { return indicatorBackGroundColor_; }
    void SetIndicatorBackGroundColor(uint32_t c) { setColor(indicatorBackGroundColor_, c); }

    // The indicator's filled length in pixels for the current position and size.
    int FilledLength() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QRectF labelPlace(int i, double width, double height) const override;

private:
    QRect tubeRect() const;
    int tickOffset(int i) const; // of major tick i along the tube
    Qt::Orientation orientation_;
    uint32_t indicatorColor_ = 0x0000FF;
    uint32_t indicatorBackGroundColor_ = 0xFFFFFF;
};

} // namespace ui
