// Every registered form opened on the demonstration, as the program's simulation starts
// it, and closed again.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "DemoFixture.h"
#include "ImageWatch.h"

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "config/Outputchannels.h"
#include "config/RecordTypes.h"
#include "config/SyncGroups.h"
#include "datalog/forms/Uoscilloscope.h"
#include "forms/engine/Uconfiguracion.h"
#include "ui/Controls.h"
#include "ui/Gauges.h"

namespace {

// Radio items squeezed below the width their text needs (they overlap their neighbour)
// or below the height of a line of text (its top and bottom are cut).
std::string squeezedRadioItems(const ui::Form& f)
{
    std::string squeezed;
    for (const QRadioButton* b : f.findChildren<QRadioButton*>())
        if (b->isVisible() && (b->width() < b->sizeHint().width() || b->height() < b->fontMetrics().height()))
            squeezed += "\"" + b->text().toStdString() + "\" in " + b->parentWidget()->objectName().toStdString() + "; ";
    return squeezed;
}

std::string named(const QWidget* w)
{
    QString name = w->objectName();
    if (auto* l = qobject_cast<const QLabel*>(w); l && name.isEmpty())
        name = "\"" + l->text() + "\"";
    if (name.isEmpty())
        name = w->metaObject()->className();
    return name.toStdString();
}

// Widgets that hold the form's controls; a control must lie within the part of its
// holder that is not frame or caption.
bool holdsControls(const QWidget* w)
{
    return dynamic_cast<const ui::Form*>(w) || qobject_cast<const QGroupBox*>(w) || dynamic_cast<const ui::Panel*>(w) ||
           (w->parentWidget() && dynamic_cast<const ui::TabControl*>(w->parentWidget()));
}

std::vector<QWidget*> shownControls(const ui::Form& f)
{
    std::vector<QWidget*> shown;
    for (QWidget* w : f.findChildren<QWidget*>()) {
        QWidget* holder = w->parentWidget();
        if (w->isWindow() || !holder || !holdsControls(holder) || !w->isVisibleTo(&f))
            continue;
        if (auto* p = dynamic_cast<const ui::Panel*>(holder); p && p->captionLabel() == w)
            continue; // the panel's caption fills the panel
        shown.push_back(w);
    }
    return shown;
}

// Controls that stand partly outside their holder (cut off by its edge or frame); one
// wholly outside is out of view (a part the window shows when widened).
std::string clippedControls(const ui::Form& f)
{
    std::string clipped;
    for (const QWidget* w : shownControls(f))
        if (const QRect inner = w->parentWidget()->contentsRect();
            inner.intersects(w->geometry()) && !inner.contains(w->geometry()))
            clipped += named(w) + " in " + named(w->parentWidget()) + "; ";
    return clipped;
}

// Where a label draws its text, in its holder's coordinates; `cut` when the text needs
// more room than the label has.
QRect textRect(const QLabel& l, bool& cut)
{
    const QRect room = l.contentsRect();
    const QFontMetrics fm(l.font());
    QRect r;
    if (l.wordWrap()) {
        r = fm.boundingRect(room, int(l.alignment()) | Qt::TextWordWrap, l.text());
    } else {
        const QSize size = fm.size(0, l.text());
        r = QStyle::alignedRect(l.layoutDirection(), l.alignment(), size, room);
    }
    cut = r.width() > room.width() || r.height() > room.height();
    return r.translated(l.pos());
}

// Label texts cut by their own width or drawn over a neighbour (another label's text or
// any other control, or closer to a control than a small gap).
constexpr int kCaptionGap = 2;
std::string overlappingLabels(const ui::Form& f)
{
    const std::vector<QWidget*> shown = shownControls(f);
    std::string found;
    for (const QWidget* w : shown) {
        auto* l = dynamic_cast<const ui::Label*>(w);
        if (!l || l->text().trimmed().isEmpty())
            continue;
        bool cut = false;
        const QRect text = textRect(*l, cut);
        if (cut)
            found += named(l) + " is cut; ";
        for (const QWidget* other : shown) {
            if (other == w || other->parentWidget() != w->parentWidget())
                continue;
            // A control a caption runs up to reads as part of it: keep a gap.
            QRect area = other->geometry().adjusted(-kCaptionGap, 0, kCaptionGap, 0);
            if (auto* ol = qobject_cast<const QLabel*>(other)) {
                if (ol->text().trimmed().isEmpty())
                    continue;
                bool ignored = false;
                area = textRect(*ol, ignored);
            }
            // (A pair of labels is told once.)
            if (text.intersects(area) && (!qobject_cast<const QLabel*>(other) || w < other))
                found += named(l) + " over " + named(other) + "; ";
        }
    }
    return found;
}

// Where a check box or radio button draws its text, in its holder's coordinates.
QRect buttonTextRect(const QAbstractButton& b)
{
    QStyleOptionButton option;
    option.initFrom(&b);
    option.text = b.text();
    const bool radio = qobject_cast<const QRadioButton*>(&b);
    const QRect contents =
        b.style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, &b);
    const int width = QFontMetrics(b.font()).horizontalAdvance(b.text().remove('&'));
    return QRect(contents.left(), contents.top(), std::min(width, contents.width()), contents.height())
        .translated(b.pos());
}

// Check box and radio button texts that run up to a control on their right: "Escala
// Logarítmica" beside a value box reads as that box's caption.
constexpr int kButtonTextGap = 8;
std::string crowdedButtonTexts(const ui::Form& f)
{
    const std::vector<QWidget*> shown = shownControls(f);
    std::string found;
    for (const QWidget* w : shown) {
        auto* b = qobject_cast<const QAbstractButton*>(w);
        if (!b || !(qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) ||
            b->text().trimmed().isEmpty())
            continue;
        const QRect text = buttonTextRect(*b);
        for (const QWidget* other : shown) {
            if (other == w || other->parentWidget() != w->parentWidget())
                continue;
            // A radio group lays out its own items side by side.
            if (qobject_cast<const QRadioButton*>(w) && qobject_cast<const QRadioButton*>(other))
                continue;
            const QRect g = other->geometry();
            const int gap = g.left() - text.right() - 1;
            if (g.top() < text.bottom() && g.bottom() > text.top() && g.left() > text.left() && gap < kButtonTextGap)
                found += named(w) + " " + std::to_string(gap) + " px from " + named(other) + "; ";
        }
    }
    return found;
}

// Charts whose axis labels run past their left or right edge: each outer column is one
// colour (face or border) from top to bottom unless a label crosses it.
std::string cutChartLabels(const ui::Form& f)
{
    std::string cut;
    for (TGGraficoXYBMP* chart : f.findChildren<TGGraficoXYBMP*>()) {
        if (!chart->isVisibleTo(&f) || chart->width() < 4)
            continue;
        const QImage image = chart->grab().toImage();
        for (int x : {0, image.width() - 1}) {
            const QRgb edge = image.pixel(x, image.height() / 2);
            bool crossed = false;
            for (int y = 4; y < image.height() - 4 && !crossed; ++y)
                crossed = image.pixel(x, y) != edge;
            if (crossed)
                cut += named(chart) + (x == 0 ? " on the left; " : " on the right; ");
        }
    }
    return cut;
}

// Charts whose frame holds a pixel of another colour: the outermost rows and columns,
// corners included, are the frame's one colour.
std::string strayFramePixels(const ui::Form& f)
{
    std::string found;
    for (TGGraficoXYBMP* chart : f.findChildren<TGGraficoXYBMP*>()) {
        if (!chart->isVisibleTo(&f) || chart->width() < 4 || chart->height() < 4)
            continue;
        const QImage image = chart->grab().toImage();
        const QRgb frame = image.pixel(image.width() / 2, image.height() - 1);
        int stray = 0;
        for (int x = 0; x < image.width(); ++x)
            stray += (image.pixel(x, 0) != frame) + (image.pixel(x, image.height() - 1) != frame);
        for (int y = 1; y + 1 < image.height(); ++y)
            stray += (image.pixel(0, y) != frame) + (image.pixel(image.width() - 1, y) != frame);
        if (stray)
            found += named(chart) + " " + std::to_string(stray) + " px; ";
    }
    return found;
}

// Captions holding a character that draws as a box (a control character).
std::string unprintableCaptions(const ui::Form& f)
{
    std::string found;
    for (const QWidget* w : f.findChildren<QWidget*>()) {
        QString text;
        if (auto* l = qobject_cast<const QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<const QGroupBox*>(w))
            text = g->title();
        for (QChar c : text)
            if ((c.unicode() < 0x20 && c != '\n') || c.unicode() == 0x7F) {
                found += named(w) + "; ";
                break;
            }
    }
    return found;
}

// Combo boxes whose longest item is wider than the text field they show it in.
std::string cutComboItems(const ui::Form& f)
{
    std::string cut;
    for (QComboBox* c : f.findChildren<QComboBox*>()) {
        if (!c->isVisibleTo(&f) || c->count() == 0)
            continue;
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = c->isEditable();
        const int room = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c).width();
        const QFontMetrics fm(c->font());
        for (int i = 0; i < c->count(); ++i)
            if (const int needs = fm.horizontalAdvance(c->itemText(i)); needs > room) {
                cut += named(c) + " \"" + c->itemText(i).toStdString() + "\" needs " + std::to_string(needs) +
                       " px of " + std::to_string(room) + "; ";
                break;
            }
    }
    return cut;
}

// The caption of an input control: the nearest label on its row to its left, else the
// label just above it; null when it has none.
const QLabel* captionOf(const QWidget& control)
{
    const QRect r = control.geometry();
    // The nearest label whose gap to the control `gapOf` measures, within `most`.
    auto nearest = [&](auto&& gapOf, int most) {
        const QLabel* best = nullptr;
        int bestGap = 0;
        for (const QLabel* l : control.parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!l->isVisibleTo(control.window()) || l->text().trimmed().isEmpty())
                continue;
            const std::optional<int> gap = gapOf(l->geometry());
            if (gap && *gap >= -2 && *gap < most && (!best || *gap < bestGap)) {
                best = l;
                bestGap = *gap;
            }
        }
        return best;
    };
    auto left = [&](const QRect& g) -> std::optional<int> {
        if (g.top() < r.bottom() && g.bottom() > r.top())
            return r.left() - g.right();
        return std::nullopt;
    };
    auto above = [&](const QRect& g) -> std::optional<int> {
        if (g.left() < r.right() && g.right() > r.left())
            return r.top() - g.bottom();
        return std::nullopt;
    };
    if (const QLabel* l = nearest(left, 40))
        return l;
    return nearest(above, 12);
}

// The value display on a slider's row just right of it.
const QWidget* displayOf(const QSlider& slider)
{
    const QRect r = slider.geometry();
    for (const TGEditBase* e : slider.parentWidget()->findChildren<TGEditBase*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect g = e->geometry();
        const int gap = g.left() - r.right();
        if (e->isVisibleTo(slider.window()) && gap >= -2 && gap < 20 && g.top() < r.bottom() && g.bottom() > r.top())
            return e;
    }
    return nullptr;
}

// Captions and value displays left enabled beside a disabled control, so a switched-off
// setting reads as on; a caption shared by several controls only when all are disabled.
std::string enabledCompanions(const ui::Form& f)
{
    std::map<const QLabel*, std::vector<const QWidget*>> captioned;
    std::string found;
    for (const QWidget* w : shownControls(f)) {
        const bool input = qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
                           qobject_cast<const QSlider*>(w);
        if (!input)
            continue;
        if (const QLabel* l = captionOf(*w))
            captioned[l].push_back(w);
        if (auto* s = qobject_cast<const QSlider*>(w); s && !s->isEnabled())
            if (const QWidget* d = displayOf(*s); d && d->isEnabled())
                found += named(d) + " beside " + named(w) + "; ";
    }
    for (const auto& [label, controls] : captioned) {
        const bool allOff = std::none_of(controls.begin(), controls.end(), [](const QWidget* c) { return c->isEnabled(); });
        if (allOff && label->isEnabled())
            found += named(label) + " beside " + named(controls.front()) + "; ";
    }
    // A group whose every control is off is off as a whole: its caption names them.
    for (const QGroupBox* g : f.findChildren<QGroupBox*>()) {
        const auto* own = dynamic_cast<const ui::GroupBox*>(g);
        const bool shownOff = own ? own->CaptionShownOff() : !g->isEnabled();
        if (!g->isVisibleTo(&f) || shownOff || g->title().trimmed().isEmpty())
            continue;
        int inputs = 0, on = 0;
        for (const QWidget* w : g->findChildren<QWidget*>()) {
            const bool input = qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
                               qobject_cast<const QSlider*>(w) || qobject_cast<const QAbstractButton*>(w);
            if (!input || !w->isVisibleTo(&f) || qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) ||
                qobject_cast<const QComboBox*>(w->parentWidget()))
                continue;
            ++inputs;
            on += w->isEnabled();
        }
        if (inputs > 0 && on == 0)
            found += named(g) + " caption beside its disabled controls; ";
    }
    return found;
}

class EveryForm : public DemoFixture {
protected:
    void TFMainShowAndSettle(const char* form)
    {
        TFMain::ShowFormNamed(form);
        run(700);
    }
    // Cancel where the form has one, else its OK, else the window's own close.
    static void closeAsTheUserDoes(ui::Form& f)
    {
        for (const char* name : {"SBCancelar", "SBAceptar"})
            if (auto* b = f.findChild<ui::Button*>(name); b && b->isVisible() && b->isEnabled()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        f.Close();
    }
};

// The program creates, and the walk below opens, only the forms in the creation order:
// a form that registers itself but is missing there would never be shown, and one whose
// registration is lost would silently stay null.
TEST_F(EveryForm, TheRegisteredFormsAreTheCreationOrder)
{
    std::set<QString> ordered(formCreationOrder().begin(), formCreationOrder().end());
    EXPECT_EQ(ordered.size(), formCreationOrder().size()) << "a form is listed twice";
    ordered.erase("FMain");
    // Created by nothing: two map editors never bound and an empty form nothing shows.
    for (const char* unbuilt : {"FMapeoVEAVE", "FMapeoVEAVE2", "FConfiguracionEncendidoArranque"})
        ordered.erase(unbuilt);
    const std::vector<QString> names = registeredFormNames();
    const std::set<QString> registered(names.begin(), names.end());
    std::string unordered, unregistered;
    for (const QString& name : registered)
        if (!ordered.count(name))
            unordered += name.toStdString() + " ";
    for (const QString& name : ordered)
        if (!registered.count(name))
            unregistered += name.toStdString() + " ";
    EXPECT_EQ(unordered, "") << "registered but not in the creation order";
    EXPECT_EQ(unregistered, "") << "in the creation order but never registered";
    for (const QString& name : registered)
        EXPECT_NE(formInstance(name), nullptr) << name.toStdString() << " was not created";
}

TEST_F(EveryForm, OpeningAndCancellingChangesNothingAndSendsNothing)
{
    // The main window's own sends after the connection are not the forms'.
    run(2500);
    // The image as a download leaves it (a test that reconnected downloaded it again).
    ASSERT_TRUE(settle());
    markImageSaved();
    int opened = 0;
    for (const QString& name : formCreationOrder()) {
        ui::Form* f = formInstance(name);
        if (name == "FMain" || !f)
            continue;
        SCOPED_TRACE(name.toStdString());
        ++opened;
        const ImageCopy before = ImageCopy::take();
        sim->clearTransferLog();
        for (int k = 0; k < kStationCount; ++k)
            sim->clearCommands(k);
        TFMain::ShowFormNamed(name);
        EXPECT_TRUE(f->isVisible());
        // Long enough for its timer to load it and show the devices' values.
        run(700);
        EXPECT_EQ(squeezedRadioItems(*f), "");
        EXPECT_EQ(clippedControls(*f), "");
        EXPECT_EQ(overlappingLabels(*f), "");
        EXPECT_EQ(cutChartLabels(*f), "");
        EXPECT_EQ(strayFramePixels(*f), "");
        EXPECT_EQ(crowdedButtonTexts(*f), "");
        EXPECT_EQ(unprintableCaptions(*f), "");
        EXPECT_EQ(enabledCompanions(*f), "");
        EXPECT_EQ(cutComboItems(*f), "");
        closeAsTheUserDoes(*f);
        mainTicks(3);
        EXPECT_FALSE(f->isVisible());
        EXPECT_TRUE(ImageCopy::take() == before) << "the image changed";
        EXPECT_FALSE(anyPending());
        EXPECT_FALSE(imageModified()) << "the configuration reads as unsaved";
        EXPECT_EQ(writesSent(*sim), "");
        ASSERT_TRUE(settle());
    }
    EXPECT_GE(opened, 60);
}

// Switched off, a setting reads as off across its row: the captions and value displays
// beside its disabled controls are disabled too; and every choice of a combo box fits
// in it.  On the forms that switch rows off, each in a state that does.
TEST_F(EveryForm, ASwitchedOffRowIsOffAcrossAndEveryChoiceFits)
{
    struct Case {
        const char* form;
        std::function<void()> store;
        // What the user does once it is shown, to reach the rows.
        std::function<void(ui::Form&)> reach = nullptr;
    };
    // The advanced injection form shows its Peak & Hold groups on a double click.  It
    // toggles on the form's height, which a loaded machine may report late after the
    // activation's resize: then the first click sets the short height, and a user
    // clicks once more.
    auto extend = [](ui::Form& f) {
        auto* g = f.findChild<QWidget*>("spSkinGroupBox2");
        ASSERT_NE(g, nullptr);
        for (int click = 0; click < 2 && !f.findChild<QWidget*>("RG_PEAK_AND_HOLD_1")->isVisibleTo(&f); ++click) {
            QTest::mouseDClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(g->width() / 2, 4));
            QTest::qWait(50);
        }
        ASSERT_TRUE(f.findChild<QWidget*>("RG_PEAK_AND_HOLD_1")->isVisibleTo(&f)) << "the Peak & Hold groups shown";
    };
    auto setVcnf2Bits = [this](int word, uint16_t mask, uint16_t bits) {
        const auto w = uint16_t(main->Config->GetVcnf2(word));
        main->Config->SetVcnf2(word, int16_t((w & ~mask) | bits));
    };
    const Case cases[] = {
        {"FConfiguracionControlesNitro",
         [&] {
             nitro_config_t r{};
             main->Config->SetNitroConfig(&r);
             setVcnf2Bits(26, 0xF, 0);
         }},
        {"FConfiguracionControlesPowerShiftNitro", [&] { setVcnf2Bits(61, 1, 0); }},
        {"FConfiguracionAFR", [] {}},
        // Peak & Hold off on both rails: its three settings are off, the check box on.
        {"FConfiguracionInyeccionAvanzada",
         [this] {
             for (int rail = 0; rail < 2; ++rail) {
                 fields::RailPeakTime[rail].Set(*main->Config, 0);
                 fields::RailPeakOffTime[rail].Set(*main->Config, 0);
                 fields::RailHoldDuty[rail].Set(*main->Config, 0);
             }
         },
         extend},
        // A secondary rail on outputs without Peak & Hold: nothing of its group is usable.
        {"FConfiguracionInyeccionAvanzada", [this] { fields::Rail2Outputs.Set(*main->Config, 8); }, extend},
        // No start condition: the transition from the starting rest position is off.
        {"FETCConfiguracionReposo", [this] { fields::EtcFlagStarter.Set(*main->Config, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        c.store();
        TFMainShowAndSettle(c.form);
        ui::Form* f = formInstance(c.form);
        ASSERT_NE(f, nullptr);
        if (c.reach)
            c.reach(*f);
        EXPECT_EQ(enabledCompanions(*f), "");
        EXPECT_EQ(cutComboItems(*f), "");
        closeAsTheUserDoes(*f);
        mainTicks(3);
    }
}

// The simple-mode editors on a throttle-position load axis, which shows their scale's
// check box below the load chart: every caption keeps clear of its neighbours.
TEST_F(EveryForm, TheSimpleModeEditorsKeepTheirCaptionsClear)
{
    const auto modes = uint16_t(main->Config->GetVcnf(3));
    main->Config->SetVcnf(3, int16_t(modes | (3u << 9) | (3u << 13)));
    main->Config->SetVcnf(26, int16_t(8 | (8 << 12)));
    for (const char* form : {"FMapeoCurva", "FMapeoCurvaVEDual"}) {
        SCOPED_TRACE(form);
        TFMainShowAndSettle(form);
        ui::Form* f = formInstance(form);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->isVisible());
        auto* scale = f->findChild<QCheckBox*>("RB_LOG");
        ASSERT_TRUE(scale && scale->isVisibleTo(f)) << "the scale's check box is shown";
        EXPECT_EQ(crowdedButtonTexts(*f), "");
        EXPECT_EQ(overlappingLabels(*f), "");
        EXPECT_EQ(clippedControls(*f), "");
        closeAsTheUserDoes(*f);
        mainTicks(3);
    }
}

// One live display per form that shows the devices' live values.
struct LiveRow {
    const char* form;
    const char* display; // object name, a regular expression
    int oscilloscopeChannel = -1;  // the channel the oscilloscope's first plot is set to
};
const LiveRow kLiveRows[] = {
    {"FDiagnosis", "GE12VPOSINY"},
    {"FConfiguracionEncendido", "GEAVANCE"},
    {"FConfiguracionSensorMAP", "GE_MAP"},
    {"FConfiguracionSensorTemperaturaA", "GE_TEMP"},
    {"FConfiguracionSensorTemperaturaG", "GE_TEMP"},
    {"FGBXDiagnosis", "GE_GVID_RPM_INPUT"},
    {"FRegistros", "GERegisterCap"},
    {"FRegistros2", "GERegisterCap"},
    {"FConfiguracionEncendidoTiempoDeCarga", "GE_VCID2_IGNITION_LOAD_TIME"},
    {"FConfiguracionSensoresDePresion", "GE_.*_SENSOR_VOLTAGE"},
    {"FConfiguracionTPS", "SG_VCID2_V_TPS"},
    {"FETCConfiguracion", "GE_EVID_TPS_POSITION"},
    {"FETCDiagnosis", "GE_EVID2_V_TPS_MOTOR_POWER"},
    {"FETCCalibracion", "GE_EVID2_V_PEDAL_1"},
    // The end stops the calibrated module reports with its configuration.
    {"FETCCalibracion", "GE_ECNF_VOLTAGE_FOR_TPS_A_CLOSED"},
    {"FETCCalibracion", "GE_ECNF_VOLTAGE_FOR_TPS_A_FULL_THROTTLE"},
    {"FETCCalibracion", "GE_ECNF_VOLTAGE_FOR_TPS_B_CLOSED"},
    {"FETCCalibracion", "GE_ECNF_VOLTAGE_FOR_TPS_B_FULL_THROTTLE"},
    {"FDiagnosis", "GE_Sensor8"},
    {"FConfiguracionVVT", "GE_PWM_1"},
    {"FConfiguracionVVT", "GE_PHASE_1"},
    {"FConfiguracionVVT", "GE_PWM_2"},
    {"FConfiguracionVVT", "GE_PHASE_2"},
    // The valve timing's cam advance and PWM of the four actuators.
    {"FOscilloscope", "GEPlot1", 20}, {"FOscilloscope", "GEPlot1", 21}, {"FOscilloscope", "GEPlot1", 22},
    {"FOscilloscope", "GEPlot1", 23}, {"FOscilloscope", "GEPlot1", 24}, {"FOscilloscope", "GEPlot1", 25},
    {"FOscilloscope", "GEPlot1", 26}, {"FOscilloscope", "GEPlot1", 27},
};

// What the display shows: a value display's number, a bar's position; NaN when the form
// has no such display.
double shownValue(const ui::Form& f, const QString& pattern)
{
    const QRegularExpression name("^" + pattern + "$");
    for (QWidget* w : f.findChildren<QWidget*>(name)) {
        if (auto* e = dynamic_cast<TGEditBase*>(w))
            return e->Text().trimmed().replace(',', '.').toDouble();
        if (auto* g = dynamic_cast<ui::GaugeBase*>(w))
            return g->Position();
    }
    return std::nan("");
}

TEST_F(EveryForm, EachLiveFormShowsTheIdlingDevices)
{
    for (const LiveRow& row : kLiveRows) {
        SCOPED_TRACE(row.form);
        ui::Form* f = formInstance(row.form);
        ASSERT_NE(f, nullptr);
        TFMain::ShowFormNamed(row.form);
        if (row.oscilloscopeChannel >= 0) {
            auto* o = dynamic_cast<TFOscilloscope*>(f);
            ASSERT_NE(o, nullptr);
            o->CBGrafico[0]->SetItemIndex(row.oscilloscopeChannel);
            QTest::mouseClick(o->SBPlay, Qt::LeftButton);
        }
        ASSERT_FALSE(std::isnan(shownValue(*f, row.display))) << row.display << " is not on the form";
        EXPECT_TRUE(runUntil([&] { return shownValue(*f, row.display) != 0; }, 3000))
            << row.display << " stays at 0"
            << (row.oscilloscopeChannel >= 0 ? " on channel " + std::to_string(row.oscilloscopeChannel) : "");
        closeAsTheUserDoes(*f);
        ASSERT_TRUE(settle());
    }
}

// The demonstration's ignition drives a coil per cylinder on outputs of their own.
TEST_F(EveryForm, TheDemonstrationsCoilsHaveTheirOutputs)
{
    QTest::mouseClick(main->Named<ui::MenuButton>("MBBasicConfiguration"), Qt::LeftButton);
    auto* f = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(runUntil([f] { return f->isVisible() && f->StationOnLine; }, 3000));
    run(300);
    EXPECT_TRUE(f->CB_IGNITIONMODE_SEQ->Checked());
    EXPECT_GT(f->CB_IGNITION_SEQUENCES->ItemIndex(), 0) << f->CB_IGNITION_SEQUENCES->currentText().toStdString();
    EXPECT_EQ(f->CB_IGNITION_SEQUENCES->currentText().split(", ").size(), imageVcnf[6]);
    int claimed = 0;
    for (const TOutputDescriptionAndAvailability& o : outputChannels)
        claimed += o.claimedBy == kOutputIgnitionCoils;
    EXPECT_EQ(claimed, imageVcnf[6]);
    closeAsTheUserDoes(*f);
}

TEST_F(EveryForm, TheSimulationOffersTheGearboxMenuAndItsForms)
{
    ASSERT_TRUE(main->Named<ui::MenuButton>("MB_GBOX")->isVisibleTo(main));
    // The controller has no sensor calibration form: its item offers nothing to click.
    EXPECT_FALSE(main->Named("MGBOX_CalibracionSensores")->Enabled());
    const std::pair<ui::MenuItem*, const char*> items[] = {
        {main->Named("MGBOX_ConfiguracionInicial"), "FGBXConfiguracion"},
        {main->Named("MGBOX_Diagnosis"), "FGBXDiagnosis"},
    };
    for (const auto& [item, form] : items) {
        SCOPED_TRACE(form);
        ui::Form* f = formInstance(form);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(item->Visible() && item->Enabled());
        clickMenu(item);
        EXPECT_TRUE(f->isVisible());
        closeAsTheUserDoes(*f);
        EXPECT_FALSE(f->isVisible());
    }
    // The diagnosis form finds the controller on line and shows its state.
    clickMenu("MGBOX_Diagnosis");
    ui::Form* d = formInstance("FGBXDiagnosis");
    auto* state = d->findChild<ui::Label*>("L_EVID_ETC_STATE");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(runUntil([&] { return state->Caption() == "Parking"; }, 3000)) << state->Caption().toStdString();
    closeAsTheUserDoes(*d);
}

} // namespace
