// Every form on the frame, each bound field stored at its ends, one past them where its
// bits reach, and a value its list does not offer: opening the form stores nothing (but a
// repair its load makes by a rule of its own, once); the form's load, the binding's own
// load and a key the units refuse show one thing on the control; and Enter on a bound
// box's unchanged text stores nothing.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "components/GEdit.h"
#include "config/Image.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/Forms.h"
#include "tests/e2e/forms/ImageWatch.h"
#include "tests/forms/common/KeyEdits.h"
#include "tests/forms/common/LightWorld.h"

namespace {

// Where a form's load writes by a rule of its own, "form.control" (or the form, on the
// program's defaults) with the rule: the first opening may store, the next stores nothing.
const char* const kOutputCleared = "an output the list does not offer is cleared by the load";
const char* const kClaimPass = "the output claim pass clears word 79 when its output byte is outside 1..30";
const char* const kPeakAndHold = "peak and hold off while the rail's output byte is 8 or more: both words written 0";
const std::map<std::string, const char*> kRepairedOnOpening = {
    {"FConfiguracion", "a trigger word no wheel matches is rewritten as a distributor"},
    {"FConfiguracionControlesNitro", "a record whose check fails is written back as read"},
    {"FConfiguracionControles.CB_LAUNCH_inputControl",
     "the traction corrections' block, its check failed, is written back with its defaults"},
    {"FConfiguracionSeguridad.CB_SAFETY_OIL_outputSignal", kOutputCleared},
    {"FConfiguracionSeguridad.CB_SAFETY_TURBO_outputSignal", kOutputCleared},
    {"FConfiguracionSeguridad.CB_SAFETY_TEMPERATURE_outputSignal", kOutputCleared},
    {"FConfiguracionSeguridad.CB_SAFETY_LAMBDA_outputSignal", kOutputCleared},
    {"FConfiguracionAdicional.CB_VCNF_TACHOMETER_LOW", kClaimPass},
    {"FConfiguracionAdicional.CB_VCNF_TACHOMETER_HIGH", kClaimPass},
    {"FConfiguracionAdicional.CB_FAN_1_outputSignal", kOutputCleared},
    {"FConfiguracionAdicional.CB_FAN_2_outputSignal", kOutputCleared},
    {"FConfiguracionAdicional.CB_crank_output", kOutputCleared},
    {"FConfiguracionInyeccionAvanzada.SE_VCNF2_RAIL_1_PEAK", kPeakAndHold},
    {"FConfiguracionInyeccionAvanzada.SE_VCNF2_RAIL_1_RELEASE", kPeakAndHold},
    {"FConfiguracionInyeccionAvanzada.SE_VCNF2_RAIL_1_PWM", kPeakAndHold},
    {"FConfiguracionCalentamientoDeGomas.CB_BURNOUT_outputMode", kOutputCleared},
    {"FConfiguracionBoostControl.CB_BOOSTCONTROL_output1", kOutputCleared},
    {"FConfiguracionVVT.CB_VVTCONTROL1_output", kOutputCleared},
    {"FConfiguracionVVT.CB_VVTCONTROL2_output", kOutputCleared},
    {"FETCConfiguracion.CB_RPMRefernce", "an RPM reference none of the twelve options matches is written 0"},
    {"FConfiguracionControlesNitro.CB_nitro_output", kOutputCleared},
    {"FConfiguracionSalidasBombaInyectoresBobinas.ui::ComboBox in FConfiguracionSalidasBombaInyectoresBobinas",
     "a channel whose output the model lacks or another function holds is reset to its defaults"},
};

QWidget* widgetOf(const forms::BoundControl& c)
{
    return std::visit([](auto* w) -> QWidget* { return w; }, c);
}

// What the control shows a person: its value or choice, its range, whether it is
// enabled, and the display beside it.
std::string shownBy(const forms::Binding& b)
{
    QWidget* w = widgetOf(b.control);
    QString s = keyedits::shown(w);
    if (auto* box = qobject_cast<QSpinBox*>(w))
        s += QString(" %1..%2").arg(box->minimum()).arg(box->maximum());
    else if (auto* box = qobject_cast<QDoubleSpinBox*>(w))
        s += QString(" %1..%2").arg(box->minimum()).arg(box->maximum());
    else if (auto* slider = qobject_cast<QSlider*>(w))
        s += QString(" %1..%2").arg(slider->minimum()).arg(slider->maximum());
    else if (auto* const* group = std::get_if<ui::RadioGroup*>(&b.control))
        s = QString("item %1").arg((*group)->ItemIndex());
    s += w->isEnabled() ? " enabled" : " disabled";
    if (b.display)
        s += " display \"" + b.display->Text() + "\"";
    return s.toStdString();
}

// The counts the field's bits hold.
std::pair<int, int> bitsRange(const fields::NamedField& f)
{
    if (f.isSigned)
        return {-(1 << (f.bits - 1)), (1 << (f.bits - 1)) - 1};
    return {0, f.bits >= 16 ? 0xFFFF : (1 << f.bits) - 1};
}

// The items a chooser offers.
int itemCount(const forms::BoundControl& c)
{
    if (auto* const* combo = std::get_if<ui::ComboBox*>(&c))
        return (*combo)->count();
    if (auto* const* group = std::get_if<ui::RadioGroup*>(&c))
        return int((*group)->Items().size());
    return 0;
}

// The field's ends, one past them where its bits reach, and for a chooser the first
// value past the ones its items stand for.
std::vector<int> storedCases(const forms::Binding& b)
{
    const auto [lo, hi] = bitsRange(b.field);
    const int first = b.field.limited ? b.field.min : lo;
    const int last = b.field.limited ? b.field.max : hi;
    std::set<int> counts = {first, last, first - 1, last + 1};
    const bool chooser = std::holds_alternative<ui::ComboBox*>(b.control) ||
                         std::holds_alternative<ui::RadioGroup*>(b.control);
    if (chooser) {
        if (const std::vector<int>* choices = b.choices(); choices && !choices->empty())
            counts.insert(*std::max_element(choices->begin(), choices->end()) + 1);
        else
            counts.insert(itemCount(b.control));
    }
    std::vector<int> out;
    for (int c : counts)
        if (c >= lo && c <= hi)
            out.push_back(c);
    return out;
}

std::vector<std::string> frameForms()
{
    std::vector<std::string> names;
    for (const QString& name : formCreationOrder())
        if (name != "FMain")
            names.push_back(name.toStdString());
    return names;
}

class BoundFieldEnds : public LightFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override
    {
        destroyRegisteredForms();
        LightFixture::TearDown();
    }

    // The count in the image as a download leaves it: saved, nothing waiting.
    void storeDownloaded(const fields::NamedField& field, int count)
    {
        const PendingCopy before = PendingCopy::take();
        field.Set(*config, count);
        before.put();
        markImageSaved();
        notifyConfigurations();
    }
    // The form activated again, as a person's click on it after another window, and its
    // first tick (some forms show a setting at the tick that follows the activation).
    void reopen(forms::ConfigForm& f)
    {
        if (!f.isVisible()) {
            f.Show();
            ASSERT_TRUE(activate(&f));
        } else {
            deactivate();
            f.Activate();
        }
        // Only the loads the test runs from here on.
        f.Timer1.SetEnabled(false);
        f.Timer1Timer(&f);
    }

    // Nothing stored since `watch`.
    void watch()
    {
        image = ImageCopy::take();
        pending = PendingCopy::take();
    }
    std::string storedSince() const
    {
        std::string s = ImageCopy::take().changedFrom(image);
        if (!(PendingCopy::take() == pending))
            s += "a write waits; ";
        return s;
    }

    ImageCopy image;
    PendingCopy pending;
};

TEST_P(BoundFieldEnds, EveryLoadShowsTheSameAndNothingIsStored)
{
    ui::Form* created = createRegisteredForm(QString::fromStdString(GetParam()));
    if (!created)
        GTEST_SKIP() << "no form of this program by that name";
    auto* f = dynamic_cast<forms::ConfigForm*>(created);
    if (!f)
        GTEST_SKIP() << "not a form on the frame";
    watch();
    reopen(*f);
    if (const std::string stored = storedSince(); !stored.empty()) {
        EXPECT_TRUE(kRepairedOnOpening.count(GetParam())) << "opened on the program's defaults, stored " << stored;
        watch();
        reopen(*f);
        EXPECT_EQ(storedSince(), "") << "opened again on the program's defaults";
    }
    int swept = 0, refused = 0, entered = 0;
    for (const forms::Binding& b : f->Bindings()) {
        QWidget* w = widgetOf(b.control);
        const std::string control = keyedits::nameOf(f, w);
        const int original = b.field.Get(*config);
        for (int count : storedCases(b)) {
            SCOPED_TRACE(control + " stored " + std::to_string(count));
            storeDownloaded(b.field, count);
            watch();
            reopen(*f);
            if (const std::string stored = storedSince(); !stored.empty()) {
                auto repair = kRepairedOnOpening.find(control);
                const bool known = repair != kRepairedOnOpening.end();
                EXPECT_TRUE(known) << "opening stored " << stored;
                // What the repair stored stays: opening again stores nothing more.
                watch();
                reopen(*f);
                EXPECT_EQ(storedSince(), "") << "opening again after " << (known ? repair->second : "that");
            }
            watch();
            const std::string opened = shownBy(b);
            f->LoadControls();
            EXPECT_EQ(shownBy(b), opened) << "the form's load";
            f->LoadBinding(b);
            EXPECT_EQ(shownBy(b), opened) << "the binding's load";
            if (keyedits::reachable(w)) {
                const int refusals = f->HooksRun().refusals;
                editAllowedStation0 = editAllowedStation2 = false;
                const bool took = keyedits::pressKey(w, keyedits::changingKey(w));
                editAllowedStation0 = editAllowedStation2 = true;
                (void)Configuration::TakeEditRefused();
                EXPECT_TRUE(took) << "took no focus";
                EXPECT_GT(f->HooksRun().refusals, refusals) << "the key did not reach the edit guard";
                EXPECT_EQ(shownBy(b), opened) << "a refused key";
                EXPECT_EQ(storedSince(), "") << "a refused key";
                ++refused;
            }
            if (auto* field = w->findChild<QLineEdit*>();
                field && !std::holds_alternative<ui::ComboBox*>(b.control) && w->isVisible() && w->isEnabled()) {
                QTest::mouseClick(field, Qt::LeftButton);
                QWidget* focused = QApplication::focusWidget();
                EXPECT_TRUE(focused == w || focused == field) << "took no focus";
                if (focused)
                    QTest::keyClick(focused, Qt::Key_Return);
                EXPECT_EQ(storedSince(), "") << "Enter";
                ++entered;
                // A form whose Enter is its OK closed.
                reopen(*f);
                EXPECT_EQ(shownBy(b), opened) << "Enter";
            }
            ++swept;
        }
        // The image as the form found it, for the next field.
        storeDownloaded(b.field, original);
    }
    RecordProperty("fields", int(f->Bindings().size()));
    RecordProperty("swept", swept);
    RecordProperty("refused", refused);
    RecordProperty("entered", entered);
}

INSTANTIATE_TEST_SUITE_P(Every, BoundFieldEnds, ::testing::ValuesIn(frameForms()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
