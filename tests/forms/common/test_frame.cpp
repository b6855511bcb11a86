// The form frame: when a form reloads, when it shows live values, what OK, Cancel and
// the caption do, the edit guard, and the binding table's load and write-back.  Its logic
// runs in the light world; what must reach the simulated devices, in the whole window's.
#include <cstddef>

#include <QTest>
#include <QTimer>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Image.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/FormHost.h"
#include "forms/common/Uconfigkeyinput.h"
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"

namespace {

// Registers used only by these tests (nothing in the devices depends on them).
constexpr int kWord = 70;  // VCNF
constexpr int kWord2 = 50; // VCNF2
constexpr int kEtcWord = 40;
constexpr int kPressureWord = 71; // VCNF: counts of 10 mbar absolute
constexpr int kSignedWord = 72;   // VCNF: a signed byte in bits 4-11
constexpr int kCellWord = 52;     // VCNF2: a choice in bits 0-1
constexpr fields::RecordAccess kCrankingRecord =
    fields::recordAccess<cranking_config_t, &Configuration::GetCrankingConfig, &Configuration::SetCrankingConfig>();

class ProbeForm : public forms::ConfigForm {
public:
    explicit ProbeForm(const forms::FrameSettings& s, const QString& name = "FProbe") : ConfigForm(name, s)
    {
        SetClientSize(600, 260);
        SetCaption("Prueba");
        SE_BITS = new ui::SpinEdit(this, 0, 255);
        SE_BITS->SetBounds(10, 10, 90, 24);
        FS_SCALED = new ui::FloatSpinEdit(this, -100, 100, 0, 2);
        FS_SCALED->SetBounds(110, 10, 90, 24);
        SS_SLIDER = new ui::Slider(this);
        SS_SLIDER->SetBounds(10, 50, 200, 24);
        GE_SLIDER = new TspSkinGEdit(this);
        GE_SLIDER->setGeometry(220, 50, 70, 24);
        CB_CHOICE = new ui::ComboBox(this, {"50", "60", "80"});
        CB_CHOICE->SetBounds(10, 90, 90, 24);
        CK_BIT = new ui::CheckBox(this, "Bit 3");
        CK_BIT->SetBounds(110, 90, 90, 24);
        RG_CELL = new ui::RadioGroup(this, "Celda", {"0", "1", "2"});
        RG_CELL->SetBounds(300, 10, 120, 110);
        FS_PRESSURE = new ui::FloatSpinEdit(this, -1, 2, 0, 2);
        FS_PRESSURE->SetBounds(430, 10, 90, 24);
        SE_SIGNED = new ui::SpinEdit(this, -128, 127);
        SE_SIGNED->SetBounds(430, 50, 90, 24);

        Bind(SE_BITS, fields::vcnf(kWord, 4, 8));
        Bind(FS_SCALED, fields::vcnf2(kWord2)).Scale(1, 10).Limits(-500, 500);
        Bind(SS_SLIDER, fields::vcnf(kWord, 12, 4)).Limits(0, 10).Show(GE_SLIDER, false).Scale(1, 2);
        Bind(CB_CHOICE, fields::member(kCrankingRecord, 2, 1)).Choices({50, 60, 80});
        Bind(CK_BIT, fields::ecnf(kEtcWord, 3, 1));
        Bind(RG_CELL, fields::vcnf2(kCellWord, 0, 2));
        // Bar relative to the atmosphere over counts of 10 mbar absolute.
        Bind(FS_PRESSURE, fields::vcnf(kPressureWord).Offset(-1)).Scale(1, 100);
        Bind(SE_SIGNED, fields::vcnf(kSignedWord, 4, 8).Signed());
        CreateButtons(btAll, 10, 220);
        FormCreate();
    }

    void LoadControls() override
    {
        ++loads;
        ConfigForm::LoadControls();
    }
    void ShowLiveValues() override { ++lives; }
    void HideLiveValues() override { ++hides; }
    void ResetEditors() override { ++resets; }
    void WriteDefaults() override { Config->SetVcnf(kWord, 0); }

    ui::SpinEdit* SE_BITS;
    ui::FloatSpinEdit* FS_SCALED;
    ui::Slider* SS_SLIDER;
    TspSkinGEdit* GE_SLIDER;
    ui::ComboBox* CB_CHOICE;
    ui::CheckBox* CK_BIT;
    ui::RadioGroup* RG_CELL;
    ui::FloatSpinEdit* FS_PRESSURE;
    ui::SpinEdit* SE_SIGNED;
    int loads = 0, lives = 0, hides = 0, resets = 0;
};

} // namespace

// The program's start-up creates it under a global that no form of the program takes.
class TFConfiguracionEncendidoArranque : public ProbeForm {
public:
    TFConfiguracionEncendidoArranque() : ProbeForm(forms::FrameSettings{}, "FConfiguracionEncendidoArranque") {}
};

namespace {

const FormRegistration registration("FConfiguracionEncendidoArranque", &FConfiguracionEncendidoArranque,
                                    [] { return new TFConfiguracionEncendidoArranque; });

std::unique_ptr<ProbeForm> showProbe(const forms::FrameSettings& s)
{
    auto f = std::make_unique<ProbeForm>(s);
    f->Show(); // activates: one load
    return f;
}

// What must reach the devices, or comes from the main window itself.
class FrameOnDevices : public FormFixture {
protected:
    static std::unique_ptr<ProbeForm> make(const forms::FrameSettings& s) { return showProbe(s); }
};

class Frame : public LightFixture {
protected:
    static std::unique_ptr<ProbeForm> make(const forms::FrameSettings& s) { return showProbe(s); }
    // Flags every edit context, as a write of another form does.
    void flagRefresh() { notifyConfigurations(); }

    // An output chooser of two runs, GB3 (first output 10) and GB5 (12), "Sin Usar" first.
    static ui::ComboBox* outputChooser(ProbeForm& f)
    {
        auto* chooser = new ui::ComboBox(&f, {"Sin Usar", "GB3", "GB5"});
        chooser->SetBounds(110, 170, 90, 24);
        return chooser;
    }
    static std::vector<TOutputSequence> twoRuns()
    {
        TOutputSequence gb3{}, gb5{};
        gb3.first = 10;
        gb5.first = 12;
        return {gb3, gb5};
    }

    // One edit of a pair kept apart in the low and high byte of kWord: what both ends
    // then hold, in the image and on their controls.
    template <class Control>
    struct PairCase {
        int storedLo, storedHi;
        Control* control;
        int value;
        int lo, hi; // stored, and shown
    };
    template <class Control, size_t N>
    void expectPairEdits(ProbeForm& f, Control* low, Control* high, const PairCase<Control> (&cases)[N])
    {
        for (const PairCase<Control>& c : cases) {
            storeVcnf(kWord, int16_t(c.storedLo | c.storedHi << 8));
            f.LoadControls();
            c.control->SetValue(c.value);
            const auto w = uint16_t(f.Config->GetVcnf(kWord));
            EXPECT_EQ(w & 0xFF, c.lo) << c.storedLo << "/" << c.storedHi << " := " << c.value;
            EXPECT_EQ(w >> 8, c.hi) << c.storedLo << "/" << c.storedHi << " := " << c.value;
            EXPECT_EQ(low->Value(), c.lo);
            EXPECT_EQ(high->Value(), c.hi);
        }
    }
};

struct RefreshCase {
    forms::RefreshWhileActive policy;
    int loadsWhileActive;   // after a flagged tick with the form in front
    int loadsWhenInactive;  // after the next tick with another window in front
};

TEST_F(Frame, RefreshWhileActiveFollowsThePolicy)
{
    const RefreshCase cases[] = {
        {forms::RefreshWhileActive::Reload, 1, 0},
        {forms::RefreshWhileActive::Drop, 0, 0},
        {forms::RefreshWhileActive::Defer, 0, 1},
    };
    for (const RefreshCase& c : cases) {
        forms::FrameSettings s;
        s.refreshWhileActive = c.policy;
        auto f = make(s);
        f->Timer1.Fire(); // the new context starts flagged; on line: the first reload
        f->Timer1.Fire();
        ASSERT_TRUE(f->IsActive());
        int before = f->loads;
        flagRefresh();
        f->Timer1.Fire();
        EXPECT_EQ(f->loads - before, c.loadsWhileActive) << int(c.policy);
        deactivate();
        before = f->loads;
        f->Timer1.Fire();
        EXPECT_EQ(f->loads - before, c.loadsWhenInactive) << int(c.policy);
        // Inactive, every policy reloads on a new flag.
        before = f->loads;
        flagRefresh();
        f->Timer1.Fire();
        EXPECT_EQ(f->loads - before, 1) << int(c.policy);
    }
}

struct GateCase {
    forms::LiveGate gate;
    bool handshaking;
    bool downloaded;
    bool open;
};

TEST_F(Frame, LiveGateHoldsTheFirstReloadAndTheLiveValues)
{
    const GateCase cases[] = {
        {forms::LiveGate::HandshakeClear, true, true, false},
        {forms::LiveGate::HandshakeClear, false, false, true},
        {forms::LiveGate::Downloaded, true, false, false},
        {forms::LiveGate::Downloaded, true, true, true},
        {forms::LiveGate::None, true, false, true},
    };
    for (const GateCase& c : cases) {
        forms::FrameSettings s;
        s.liveGate = c.gate;
        auto f = make(s);
        f->Config->TakeRefreshNeeded();
        host.Handshaking = c.handshaking ? 1 : 0;
        stationImageValid0 = c.downloaded;
        const int before = f->loads;
        for (int i = 0; i < 3; ++i)
            f->Timer1.Fire();
        EXPECT_EQ(f->loads - before, c.open ? 1 : 0) << int(c.gate) << c.handshaking << c.downloaded;
        EXPECT_EQ(f->lives, c.open ? 3 : 0);
        EXPECT_EQ(f->StationOnLine, c.open);
        // The gate opens: exactly one reload, then live values on every tick.
        host.Handshaking = 0;
        stationImageValid0 = true;
        const int loads = f->loads, lives = f->lives;
        f->Timer1.Fire();
        f->Timer1.Fire();
        EXPECT_EQ(f->loads - loads, c.open ? 0 : 1);
        EXPECT_EQ(f->lives - lives, 2);
    }
}

TEST_F(Frame, TheStationFollowedDecidesWhenTheFormIsOnLine)
{
    const struct {
        forms::FrameStation station;
        bool onLine;
    } cases[] = {
        {forms::FrameStation::Ecu, true},
        {forms::FrameStation::Etc, true},
        {forms::FrameStation::Gbx, false}, // never plugged here
        {forms::FrameStation::EcuAndEtc, true},
    };
    for (const auto& c : cases) {
        forms::FrameSettings s;
        s.station = c.station;
        auto f = make(s);
        f->Config->TakeRefreshNeeded();
        f->Timer1.Fire();
        f->Timer1.Fire();
        EXPECT_EQ(f->StationOnLine, c.onLine) << int(c.station);
        EXPECT_EQ(f->loads, c.onLine ? 2 : 1) << "one reload, also when two stations come on line";
        EXPECT_EQ(f->lives, c.onLine ? 2 : 0);
    }
}

// A form of both the engine unit and the throttle module (the lock form) has one on-line
// flag for the two: the first to come on line reloads it, one coming while the other is
// on line does not; it is off line only when neither is on line.
TEST_F(Frame, TwoStationsComingOnLineOneAfterTheOtherReloadOnce)
{
    link.state[0] = link.state[2] = 1;
    forms::FrameSettings s;
    s.station = forms::FrameStation::EcuAndEtc;
    s.liveGate = forms::LiveGate::None;
    auto f = make(s);
    f->Timer1.SetEnabled(false);
    // The form's ticks by hand, each with the downloads' refresh flag taken first, so only
    // the stations' arrivals can reload it.
    auto ticks = [&] {
        for (int i = 0; i < 3; ++i) {
            f->Config->TakeRefreshNeeded();
            f->Timer1.Fire();
        }
    };
    ticks();
    EXPECT_FALSE(f->StationOnLine);
    const int before = f->loads;
    link.state[0] = 2;
    ticks();
    EXPECT_TRUE(f->StationOnLine);
    EXPECT_EQ(f->loads - before, 1) << "the first station on line";
    // Each of these leaves the form on line and reloads nothing.
    const struct {
        const char* step;
        int station, state;
    } steps[] = {
        {"throttle module on line", 2, 2},
        {"engine unit gone", 0, 1},
        {"engine unit back", 0, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        link.state[step.station] = step.state;
        ticks();
        EXPECT_TRUE(f->StationOnLine);
        EXPECT_EQ(f->loads - before, 1);
    }
}

TEST_F(FrameOnDevices, QuestionsAndSkinColoursComeFromTheMainWindow)
{
    auto f = make({});
    dialogs->answer(ui::mrYes);
    dialogs->answer(ui::mrNo);
    EXPECT_TRUE(f->AskYesNo("¿Seguro?", "Atención"));
    EXPECT_FALSE(f->AskYesNo("¿Seguro?", "Atención"));
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].caption, "Atención");
    EXPECT_EQ(dialogs->shown[0].type, ui::mtWarning);
    EXPECT_EQ(dialogs->shown[0].buttons, unsigned(ui::mbYes | ui::mbNo));

    auto* chart = new TGGraficoXYBMP(f.get());
    auto* selector = new ui::UpDown(f.get(), 0, 15);
    chart->SetHabilitado(4, true);
    f->AddSkinnedChart(chart, selector);
    const ui::SkinColorSet before = main->spSkinData1->SkinColors;
    ui::SkinColorSet colors = before;
    colors.cBtnFace = 0x00112233;
    colors.cBtnText = 0x00445566;
    main->spSkinData1->SetSkinColors(colors);
    EXPECT_EQ(chart->BrushFondoGrilla.Color(), 0x00112233u);
    EXPECT_EQ(chart->BorderColor, 0x00112233u);
    EXPECT_EQ(chart->EjeXFont.Color(), 0x00445566u);
    EXPECT_EQ(chart->TituloFont.Color(), 0x00445566u);
    EXPECT_FALSE(chart->TituloHabilitado);
    EXPECT_EQ(selector->Width(), 60);
    EXPECT_EQ(selector->Height(), 32);
    main->spSkinData1->SetSkinColors(before);
}

TEST_F(Frame, OffLineHidesOnceOrOnEveryTickAndBootModeChangesNothing)
{
    for (forms::HideLive hide : {forms::HideLive::Once, forms::HideLive::EveryOffLineTick}) {
        forms::FrameSettings s;
        s.station = forms::FrameStation::Gbx; // never on line here
        s.hideLive = hide;
        s.activation = forms::ActivationOnLine::Set;
        auto f = make(s);
        for (int i = 0; i < 3; ++i)
            f->Timer1.Fire();
        EXPECT_EQ(f->hides, hide == forms::HideLive::Once ? 1 : 3);
        EXPECT_FALSE(f->StationOnLine);
        EXPECT_EQ(f->lives, 0);
    }
}

TEST_F(Frame, ActivationResetsEditorsAndReloadsAndMayCountAsOnLine)
{
    for (auto a : {forms::ActivationOnLine::Keep, forms::ActivationOnLine::Set, forms::ActivationOnLine::Clear}) {
        forms::FrameSettings s;
        s.activation = a;
        auto f = make(s);
        EXPECT_EQ(f->resets, 1);
        EXPECT_EQ(f->loads, 1);
        EXPECT_TRUE(f->Timer1.Enabled());
        f->Config->TakeRefreshNeeded();
        f->Timer1.Fire(); // on line: Set has counted the activation's load already
        EXPECT_EQ(f->loads, a == forms::ActivationOnLine::Set ? 1 : 2);
        deactivate();
        f->Activate();
        EXPECT_EQ(f->resets, 2);
        const int loads = f->loads;
        f->Timer1.Fire();
        EXPECT_EQ(f->loads - loads, a == forms::ActivationOnLine::Clear ? 1 : 0);
    }
}

TEST_F(Frame, ALoadWritesNothing)
{
    storeVcnf(kWord, int16_t(0x7AB0));
    auto f = make({});
    f->LoadControls();
    EXPECT_EQ(f->SE_BITS->Value(), 0xAB);
    EXPECT_FALSE(f->Config->HasChangedValues());
    EXPECT_FALSE(anyPending());
    EXPECT_FALSE(f->IsLoading());
}

// At the program's end a form goes while a value box of its own holds the focus: the box
// loses it as the window closes, when the form's bindings and edit context are already
// gone, and must reach neither.
TEST_F(Frame, AFormEndingWithAValueBoxInFocusLeavesTheBoxAsTyped)
{
    storeVcnf(kWord, int16_t(0x7AB0));
    auto f = make({});
    QApplication::setActiveWindow(f.get());
    f->SE_BITS->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f->SE_BITS->hasFocus());
    ASSERT_EQ(f->SE_BITS->Value(), 0xAB);
    QTest::keyClick(f->SE_BITS, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f->SE_BITS, "12");
    ui::SpinEdit* box = f->SE_BITS;
    int finishedWith = -1;
    QObject::connect(box, &QAbstractSpinBox::editingFinished, [&] { finishedWith = box->value(); });
    f.reset();
    EXPECT_EQ(finishedWith, 12) << "the box was loaded again from a form that had gone";
}

TEST_F(FrameOnDevices, BindingTableLoadsAndWritesBackKeepingTheOtherBits)
{
    auto f = make({});
    storeVcnf(kWord, int16_t(0x300F));
    storeVcnf2(kWord2, -25);
    storeEcnf(kEtcWord, int16_t(0x00F1));
    storeVcnf2(kCellWord, int16_t(0x0F02));
    cranking_config_t crank{};
    main->Config->GetCrankingConfig(&crank);
    crank.cranking_time_limit = 60;
    main->Config->SetCrankingConfig(&crank);
    f->LoadControls();
    EXPECT_EQ(f->SE_BITS->Value(), 0);
    EXPECT_DOUBLE_EQ(f->FS_SCALED->Value(), -2.5);
    EXPECT_EQ(f->SS_SLIDER->Value(), 3);
    EXPECT_EQ(f->GE_SLIDER->Text(), "1.5");
    EXPECT_FALSE(f->CK_BIT->Checked());
    EXPECT_EQ(f->RG_CELL->ItemIndex(), 2);
    EXPECT_EQ(f->CB_CHOICE->ItemIndex(), 1);

    f->SE_BITS->SetValue(0x5A);
    EXPECT_EQ(uint16_t(f->Config->GetVcnf(kWord)), 0x35AF) << "bits 0-3 and 12-15 kept";
    f->SS_SLIDER->SetValue(9);
    EXPECT_EQ(uint16_t(f->Config->GetVcnf(kWord)), 0x95AF);
    EXPECT_EQ(f->GE_SLIDER->Text(), "4.5");
    f->FS_SCALED->SetValue(3.9);
    EXPECT_EQ(f->Config->GetVcnf2(kWord2), 39) << "3.9 x 10 is 39, not 38";
    f->FS_SCALED->SetValue(-2.75);
    EXPECT_EQ(f->Config->GetVcnf2(kWord2), -27) << "truncated toward zero";
    f->CK_BIT->SetChecked(true);
    EXPECT_EQ(f->Config->GetEcnf(kEtcWord), 0x00F9);
    f->RG_CELL->SetItemIndex(1);
    EXPECT_EQ(f->Config->GetVcnf2(kCellWord), 0x0F01) << "bits 2-15 kept";
    f->CB_CHOICE->SetItemIndex(2);
    f->Config->GetCrankingConfig(&crank);
    EXPECT_EQ(crank.cranking_time_limit, 80);

    // Limits: a stored value outside them is shown limited and not written back.
    storeVcnf2(kWord2, 900);
    f->LoadControls();
    EXPECT_DOUBLE_EQ(f->FS_SCALED->Value(), 50.0);
    EXPECT_EQ(f->Config->GetVcnf2(kWord2), 900);

    // Every write reaches the devices, the record with a valid check byte.
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(kWord)), 0x95AF);
    EXPECT_EQ(deviceEcnf(kEtcWord), 0x00F9);
    EXPECT_EQ(deviceVcnf2(kCellWord), 0x0F01);
    cranking_config_t onDevice{};
    f->Config->GetCrankingConfig(&onDevice);
    EXPECT_EQ(onDevice.cranking_time_limit, 80) << "a bad check byte would read as the defaults";
}

TEST_F(Frame, EnablingFollowsAnotherFieldAtEveryLoadAndAfterItsWrite)
{
    auto f = make({});
    auto* gated = new ui::SpinEdit(f.get(), 0, 255);
    gated->SetBounds(110, 130, 90, 24);
    const fields::NamedField bit3 = fields::ecnf(kEtcWord, 3, 1);
    f->Bind(gated, fields::vcnf2(kCellWord, 8, 8)).EnabledWhen([&f, bit3] { return bit3.Get(*f->Config) == 1; });
    storeEcnf(kEtcWord, 0x00F1);
    f->LoadControls();
    EXPECT_FALSE(gated->Enabled());
    QTest::mouseClick(f->CK_BIT, Qt::LeftButton, {}, QPoint(8, f->CK_BIT->height() / 2));
    ASSERT_EQ(f->Config->GetEcnf(kEtcWord), 0x00F9);
    EXPECT_TRUE(gated->Enabled()) << "the write of the field it follows enables it";
    f->LoadControls();
    EXPECT_TRUE(gated->Enabled());
    storeEcnf(kEtcWord, 0x00F1);
    f->LoadControls();
    EXPECT_FALSE(gated->Enabled()) << "a load from the image disables it again";
}

// A box that shows its field truncated, takes more than the field stores, and shows
// nothing of it while it is off: one value for one stored value, whichever load.
TEST_F(Frame, ABoxTruncatesKeepsItsOwnRangeAndRestsWhileOff)
{
    auto f = make({});
    auto* box = new ui::SpinEdit(f.get(), 0, 1000);
    box->SetBounds(110, 130, 90, 24);
    box->show();
    bool on = true;
    const forms::Binding& b = f->Bind(box, fields::vcnf2(kCellWord, 8, 8))
                                  .Scale(1, 2)
                                  .Limits(0, 200)
                                  .BoxRange(0, 1000)
                                  .Truncated()
                                  .EnabledWhen([&on] { return on; })
                                  .RestsAt(0);
    storeVcnf2(kCellWord, int16_t(73 << 8));
    f->LoadControls();
    EXPECT_EQ(box->Value(), 36) << "36.5 truncated, not rounded";
    EXPECT_EQ(box->MinValue(), 0);
    EXPECT_EQ(box->MaxValue(), 1000) << "the box's own range, not the limits' 0-100";
    f->LoadBinding(b);
    EXPECT_EQ(box->Value(), 36) << "the binding's own load shows the same";
    // A click into the box and Enter, its text as it stands.
    ASSERT_TRUE(activate(f.get()));
    QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(box->Value(), 36);
    EXPECT_EQ(f->Config->GetVcnf2(kCellWord), 73 << 8) << "an unchanged value is not written";
    typeInto(box, "1000");
    EXPECT_EQ(uint16_t(f->Config->GetVcnf2(kCellWord)), 200 << 8) << "held to the limits";
    EXPECT_EQ(box->Value(), 100);
    EXPECT_EQ(box->MaxValue(), 1000);
    on = false;
    f->LoadControls();
    EXPECT_EQ(box->Value(), 0);
    EXPECT_FALSE(box->Enabled());
    EXPECT_EQ(uint16_t(f->Config->GetVcnf2(kCellWord)), 200 << 8) << "the field keeps its value";
    on = true;
    f->LoadBinding(b);
    EXPECT_EQ(box->Value(), 100);
    EXPECT_TRUE(box->Enabled());
}

TEST_F(Frame, AControlOfAGroupThatIsOffKeepsWhatTheFormShowsAtEveryLoad)
{
    auto f = make({});
    auto* gated = new ui::SpinEdit(f.get(), 0, 255);
    gated->SetBounds(110, 130, 90, 24);
    const fields::NamedField bit3 = fields::ecnf(kEtcWord, 3, 1);
    forms::Binding& b =
        f->Bind(gated, fields::vcnf2(kCellWord, 8, 8)).LoadedWhen([&f, bit3] { return bit3.Get(*f->Config) == 1; });
    storeVcnf2(kCellWord, 0x2A00);
    storeEcnf(kEtcWord, 0x00F1);
    f->LoadControls();
    gated->clear();
    f->LoadBinding(b);
    EXPECT_EQ(gated->text(), "") << "off: the blank the form set stays";
    storeEcnf(kEtcWord, 0x00F9);
    f->LoadBinding(b);
    EXPECT_EQ(gated->Value(), 42) << "on: the stored value";
}

TEST_F(FrameOnDevices, AnOffsetAndASignedNarrowFieldReadAndWriteBack)
{
    auto f = make({});
    const struct {
        int16_t stored;
        double shown, typed;
        int16_t written;
    } pressure[] = {
        {0, -1.00, 0.00, 100},
        {100, 0.00, -1.00, 0},
        {250, 1.50, -0.35, 65},
    };
    for (const auto& c : pressure) {
        SCOPED_TRACE(c.stored);
        storeVcnf(kPressureWord, c.stored);
        f->LoadControls();
        EXPECT_DOUBLE_EQ(f->FS_PRESSURE->Value(), c.shown);
        f->FS_PRESSURE->SetValue(c.typed);
        EXPECT_EQ(f->Config->GetVcnf(kPressureWord), c.written);
    }
    // Bits 4-11 as a signed byte; the bits around it stay.
    const struct {
        uint16_t stored;
        int shown, typed;
        uint16_t written;
    } narrow[] = {
        {0xAF6A, -10, 5, 0xA05A},
        {0xA05A, 5, -10, 0xAF6A},
        {0x5805, -128, 127, 0x57F5},
    };
    for (const auto& c : narrow) {
        SCOPED_TRACE(c.stored);
        storeVcnf(kSignedWord, int16_t(c.stored));
        f->LoadControls();
        EXPECT_EQ(f->SE_SIGNED->Value(), c.shown);
        f->SE_SIGNED->SetValue(c.typed);
        EXPECT_EQ(uint16_t(f->Config->GetVcnf(kSignedWord)), c.written);
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(kPressureWord), 65);
    EXPECT_EQ(uint16_t(deviceVcnf(kSignedWord)), 0x57F5);
}

TEST_F(FrameOnDevices, CancelRestoresTheSnapshotAsPendingInBothClosingStyles)
{
    for (auto style : {forms::ClosingStyle::Direct, forms::ClosingStyle::ModalResult}) {
        const int16_t start = main->Config->GetVcnf(kWord);
        forms::FrameSettings s;
        s.closing = style;
        auto f = make(s);
        f->Config->TakeSnapshot();
        f->SE_BITS->SetValue((f->SE_BITS->Value() + 17) % 256);
        f->FS_SCALED->SetValue(f->FS_SCALED->Value() + 1.0);
        ASSERT_NE(main->Config->GetVcnf(kWord), start);
        ASSERT_TRUE(settle());
        f->SBCancelar->Click();
        EXPECT_FALSE(f->isVisible());
        EXPECT_FALSE(f->Timer1.Enabled());
        EXPECT_EQ(main->Config->GetVcnf(kWord), start);
        EXPECT_NE(pendingVcnf[kWord], 0) << "the restored value is sent again";
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceVcnf(kWord), start);
    }
}

TEST_F(Frame, OkKeepsAndDiscardRestoresWithTheFormOpen)
{
    auto f = make({});
    f->Config->TakeSnapshot();
    const int16_t start = f->Config->GetVcnf(kWord);
    f->SE_BITS->SetValue((f->SE_BITS->Value() + 3) % 256);
    const int16_t edited = f->Config->GetVcnf(kWord);
    f->SBRestaurar->Click();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->Timer1.Enabled());
    EXPECT_EQ(f->Config->GetVcnf(kWord), start);
    EXPECT_EQ(f->SE_BITS->Value(), (uint16_t(start) >> 4) & 0xFF);
    f->SE_BITS->SetValue((f->SE_BITS->Value() + 3) % 256);
    f->SBAceptar->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->Timer1.Enabled());
    EXPECT_EQ(f->Config->GetVcnf(kWord), edited);
}

TEST_F(Frame, DefaultsAreGuardedOnlyWhenAsked)
{
    for (bool guarded : {false, true}) {
        forms::FrameSettings s;
        s.guardedDefaults = guarded;
        auto f = make(s);
        storeVcnf(kWord, 5);
        {
            forms::LoadingScope loading(*f);
            f->SBResetMapa->Click();
        }
        EXPECT_EQ(f->Config->GetVcnf(kWord), guarded ? 5 : 0);
    }
}

TEST_F(FrameOnDevices, DefaultsReturnTheNamedMapsToTheirTablesBeforeTheFormsOwnDefaults)
{
    auto f = make(forms::FrameSettings{});
    f->DefaultMaps = {3, 6};
    storeMapCell(3, 0, 0, 7);
    storeMapCell(3, 0, 15, 7);
    storeMapCell(3, 9, 4, 7);
    storeMapCell(6, 0, 14, 7);
    storeMapCell(0, 1, 3, 7); // a slot not named
    storeVcnf(kWord, 5);
    const int loads = f->loads;
    f->SBResetMapa->Click();
    EXPECT_EQ(f->loads, loads + 1) << "then the form loads";
    ASSERT_TRUE(settle());
    // The slots' default tables: slot 3 row 0 from 50 to 90, slot 6 row 0 137 to 127, 0 elsewhere.
    EXPECT_EQ(deviceMapCell(3, 0, 0), 50);
    EXPECT_EQ(deviceMapCell(3, 0, 15), 90);
    EXPECT_EQ(deviceMapCell(3, 9, 4), 0);
    EXPECT_EQ(deviceMapCell(6, 0, 14), 132);
    EXPECT_EQ(deviceMapCell(0, 1, 3), 7);
    EXPECT_EQ(deviceVcnf(kWord), 0) << "the form's own defaults as well";

    // The form's own defaults come last: a value they write into a named slot stays.
    struct Over : ProbeForm {
        Over() : ProbeForm(forms::FrameSettings{}) { DefaultMaps = {3}; }
        void WriteDefaults() override { Config->SetMapCell(3, 0, 0, 99); }
    } over;
    over.Show();
    over.SBResetMapa->Click();
    EXPECT_EQ(over.Config->GetMapCell(3, 0, 0), 99);
    EXPECT_EQ(over.Config->GetMapCell(3, 0, 1), 52);
}

TEST_F(Frame, CaptionCloseKeepsTheChangesAfterAnEarlierCancel)
{
    forms::FrameSettings s;
    s.closing = forms::ClosingStyle::ModalResult;
    auto f = make(s);
    f->Config->TakeSnapshot();
    f->SE_BITS->SetValue((f->SE_BITS->Value() + 1) % 256);
    f->SBCancelar->Click();
    EXPECT_EQ(f->ModalResult(), ui::mrCancel);

    f->Show();
    EXPECT_EQ(f->ModalResult(), ui::mrNone) << "reset at each showing";
    f->SE_BITS->SetValue((f->SE_BITS->Value() + 1) % 256);
    const int16_t edited = f->Config->GetVcnf(kWord);
    EXPECT_TRUE(f->Close()); // the caption's close button
    EXPECT_FALSE(f->Timer1.Enabled());
    EXPECT_EQ(f->Config->GetVcnf(kWord), edited);
}

TEST_F(Frame, KeyPreviewEnterIsOkAndEscIsCancel)
{
    forms::FrameSettings s;
    s.closing = forms::ClosingStyle::ModalResult;
    s.keyPreview = true;
    s.timerMs = 200;
    auto f = make(s);
    EXPECT_EQ(f->Timer1.Interval(), 200);
    f->Config->TakeSnapshot();
    const int16_t start = f->Config->GetVcnf(kWord);
    f->SE_BITS->SetValue((f->SE_BITS->Value() + 1) % 256);
    int key = 27;
    f->OnKeyDown(f.get(), key, {});
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->Config->GetVcnf(kWord), start);

    f->Show();
    f->SE_BITS->SetValue((f->SE_BITS->Value() + 1) % 256);
    const int16_t edited = f->Config->GetVcnf(kWord);
    key = 13;
    f->OnKeyDown(f.get(), key, {});
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->Config->GetVcnf(kWord), edited);

    key = 'A'; // not the form's: passed on to the main window, which lets it go
    f->OnKeyDown(f.get(), key, {});
    EXPECT_EQ(key, 'A');
}

TEST_F(FrameOnDevices, ARefusedEditIsPutBackAtOnceAndStaysBackAfterTheMainWindowsTick)
{
    // A key request, should one come, is cancelled.
    TFConfigKeyInput* dlg = FConfigKeyInput;
    ASSERT_NE(dlg, nullptr);
    dlg->OnShow = [dlg](QObject*) { QTimer::singleShot(0, dlg, [dlg] { dlg->SBCancelar->Click(); }); };
    auto f = make({});
    const int shown = f->SE_BITS->Value();
    sim->lock(0, 1234, 0); // below 2: unlocking it later needs no new download
    ASSERT_TRUE(runUntil([] { return !editAllowedStation0; }, 5000));
    f->SE_BITS->SetValue((shown + 9) % 256);
    EXPECT_EQ(f->SE_BITS->Value(), shown) << "the image's value again, before any tick";
    EXPECT_EQ((uint16_t(f->Config->GetVcnf(kWord)) >> 4) & 0xFF, shown) << "nothing written";
    mainTicks(2);
    EXPECT_EQ(f->SE_BITS->Value(), shown);
    f->Timer1.SetEnabled(false);
    sim->unlock(0);
    EXPECT_TRUE(runUntil([] { return editAllowedStation0; }, 5000));
    dlg->OnShow = nullptr;
}

TEST_F(Frame, AFormReachesOnlyItsHostsLinkFlagAndKeyHandler)
{
    const struct {
        bool link;        // the host hands out a link
        bool handshaking; // the host's own flag; the world's stays clear
        bool live;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        formtest::RecordingHost own;
        own.DeviceLink = c.link ? &link : nullptr;
        own.Handshaking = c.handshaking ? 1 : 0;
        formtest::HostSwap swap(&own);
        forms::FrameSettings s;
        s.liveGate = forms::LiveGate::HandshakeClear;
        s.keyPreview = true;
        auto f = make(s);
        for (int i = 0; i < 3; ++i)
            f->Timer1.Fire();
        EXPECT_EQ(f->lives > 0, c.live) << c.link << c.handshaking;
        EXPECT_EQ(f->StationOnLine, c.live);
        int key = 'A';
        f->OnKeyDown(f.get(), key, {});
        EXPECT_EQ(own.keys, std::vector<int>{'A'});
    }
}

TEST_F(FrameOnDevices, OpensFromItsGlobalShowsTheDeviceAndAnEditReachesIt)
{
    storeVcnf(kWord, int16_t(0x0420));
    auto* f = open<TFConfiguracionEncendidoArranque>("FConfiguracionEncendidoArranque");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->SE_BITS->Value(), 0x42);
    f->SE_BITS->SetValue(0x43);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(kWord), 0x0430);
    screenshot(*f, "frame_probe");
    f->SBAceptar->Click();
}

} // namespace

namespace {

// A stored output that its chooser's runs do not offer (another function took it) shows
// "none" whichever way the chooser is loaded, and nothing is written for it.
TEST_F(Frame, AChooserShowsNoneForAStoredOutputItDoesNotOffer)
{
    auto f = make({});
    auto* chooser = outputChooser(*f);
    const forms::Binding& run = f->Bind(chooser, fields::vcnf(kWord, 0, 4)).Runs(twoRuns()).Unmatched(0);
    struct Case {
        int16_t stored;
        int item;
    };
    for (const Case& c : {Case{9, 0}, Case{13, 2}, Case{0, 0}, Case{11, 1}}) {
        storeVcnf(kWord, c.stored);
        f->LoadControls();
        EXPECT_EQ(chooser->ItemIndex(), c.item) << c.stored;
        f->LoadBinding(run);
        EXPECT_EQ(chooser->ItemIndex(), c.item) << c.stored << ", the binding alone";
        EXPECT_FALSE(anyPending()) << c.stored;
    }
}

// A chooser whose items each stand for a range of stored values (a rule of the form's
// own): any value of a range shows its item, and a choice writes the item's own value.
TEST_F(Frame, AChooserThroughARuleShowsOneItemForManyValuesAndWritesItsOwn)
{
    auto f = make({});
    auto* chooser = new ui::ComboBox(f.get(), {"Nada", "Poco", "Mucho"});
    chooser->SetBounds(110, 170, 90, 24);
    f->Bind(chooser, fields::vcnf(kWord, 0, 8))
        .Through([](int count) { return count >= 100 ? 2 : count > 0 ? 1 : 0; },
                 [](int item) { return item * 50; });
    for (auto [stored, item] : {std::pair{70, 1}, std::pair{0, 0}, std::pair{255, 2}, std::pair{1, 1}}) {
        storeVcnf(kWord, int16_t(stored));
        f->LoadControls();
        EXPECT_EQ(chooser->ItemIndex(), item) << stored;
        EXPECT_FALSE(anyPending()) << stored;
    }
    chooser->SetItemIndex(2);
    EXPECT_EQ(f->Config->GetVcnf(kWord) & 0xFF, 100);
    chooser->SetItemIndex(0);
    EXPECT_EQ(f->Config->GetVcnf(kWord) & 0xFF, 0);
}

// A first choice starts other settings: the write from none goes through the form's
// rule, which stores the choice and what it starts together; a change between choices,
// or back to none, stores the choice alone.
TEST_F(Frame, AFirstChoiceStoresWhatItStartsAndLaterChoicesOnlyThemselves)
{
    auto f = make({});
    auto* chooser = outputChooser(*f);
    const fields::NamedField output = fields::vcnf(kWord, 0, 4), started = fields::vcnf(kWord, 8, 8);
    int firsts = 0;
    f->OnFirstChoice(f->Bind(chooser, output).Runs(twoRuns()), [&](int count) {
        ++firsts;
        fields::setTogether(*f->Config, {{output, count}, {started, 0x5A}});
    });
    struct Step {
        uint16_t before; // what kWord holds before the choice
        int item;
        uint16_t after;
        bool first;
    };
    const Step steps[] = {
        {0x0000, 1, 0x5A0B, true},  // from none: 11 with what it starts
        {0x000B, 2, 0x000D, false}, // between choices: alone
        {0x330D, 0, 0x3300, false}, // back to none: alone
        {0x3300, 2, 0x5A0D, true},
    };
    for (const Step& k : steps) {
        const int before = firsts;
        f->Config->SetVcnf(kWord, int16_t(k.before));
        f->LoadControls();
        chooser->SetItemIndex(k.item);
        EXPECT_EQ(uint16_t(f->Config->GetVcnf(kWord)), k.after) << k.before << " to " << k.item;
        EXPECT_EQ(firsts - before, k.first ? 1 : 0) << k.before << " to " << k.item;
        EXPECT_EQ(chooser->ItemIndex(), k.item);
    }
}

// A question asked only for some values and only once: the values it spares are written
// at once, and after the one question every value is.
TEST_F(Frame, AQuestionAskedOnlyForSomeValuesAndOnce)
{
    auto f = make({});
    auto* chooser = new ui::ComboBox(f.get(), {"0", "1", "2", "3"});
    chooser->SetBounds(110, 170, 90, 24);
    bool armed = true;
    f->Ask(f->Bind(chooser, fields::vcnf(kWord, 0, 8)), "¿Seguro?", "Atención", [&armed](int count) {
        if (!armed || count < 2)
            return false;
        armed = false;
        return true;
    });
    storeVcnf(kWord, 0);
    f->LoadControls();
    chooser->SetItemIndex(1);
    EXPECT_TRUE(dialogs->shown.empty()) << "a value it spares";
    EXPECT_EQ(f->Config->GetVcnf(kWord) & 0xFF, 1);
    dialogs->answer(ui::mrNo);
    chooser->SetItemIndex(3);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(f->Config->GetVcnf(kWord) & 0xFF, 1) << "No writes nothing";
    EXPECT_EQ(chooser->ItemIndex(), 1) << "and shows the stored value again";
    chooser->SetItemIndex(2);
    EXPECT_EQ(dialogs->shown.size(), 1u) << "asked once";
    EXPECT_EQ(f->Config->GetVcnf(kWord) & 0xFF, 2);
}

// A vet, a question and a first choice on one chooser meet in that order: the question
// and the first choice see the count the vet gave, a No stops the write before the first
// choice, and a vet that gives the stored value asks nothing.
TEST_F(Frame, RulesOnOneBindingMeetInTheWriteOrder)
{
    auto f = make({});
    auto* chooser = new ui::ComboBox(f.get(), {"0", "1", "2", "3"});
    chooser->SetBounds(110, 170, 90, 24);
    const fields::NamedField field = fields::vcnf(kWord, 0, 8), started = fields::vcnf(kWord, 8, 8);
    int asked = -1, first = -1;
    auto& b = f->Bind(chooser, field);
    f->Vet(b, [](int count) { return count == 3 ? 2 : count; });
    f->Ask(b, "¿Seguro?", "Atención", [&asked](int count) {
        asked = count;
        return true;
    });
    f->OnFirstChoice(b, [&](int count) {
        first = count;
        fields::setTogether(*f->Config, {{field, count}, {started, 0x5A}});
    });
    const struct {
        int stored, chosen, answer, asked, first, written, started;
    } cases[] = {
        {0, 3, ui::mrYes, 2, 2, 2, 0x5A},
        {0, 1, ui::mrNo, 1, -1, 0, 0},
        {1, 3, ui::mrYes, 2, -1, 2, 0},
        {2, 3, 0, -1, -1, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.chosen);
        storeVcnf(kWord, int16_t(c.stored));
        f->LoadControls();
        asked = first = -1;
        dialogs->shown.clear();
        if (c.answer)
            dialogs->answer(c.answer);
        chooser->SetItemIndex(c.chosen);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(dialogs->shown.size(), c.asked < 0 ? 0u : 1u);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(f->Config->GetVcnf(kWord) & 0xFF, c.written);
        EXPECT_EQ(f->Config->GetVcnf(kWord) >> 8 & 0xFF, c.started);
        EXPECT_EQ(chooser->ItemIndex(), c.written);
    }
}

// A slider through a rule that refuses some stored values: its display shows where the
// slider stands (the rule's fallback, the end that holds a value beyond it), not the
// stored count, on a load and after a key moves it.
TEST_F(Frame, ADisplayShowsWhereItsSliderStands)
{
    auto f = make({});
    auto* slider = new ui::Slider(f.get());
    slider->SetBounds(10, 170, 200, 24);
    slider->SetMinValue(10);
    slider->SetMaxValue(45);
    auto* display = new TspSkinGEdit(f.get());
    display->setGeometry(220, 170, 70, 24);
    // Both bytes hold the value; unequal bytes fall back to 25.
    f->Bind(slider, fields::vcnf(kWord).Bits(0, 16))
        .Through([](int w) { return (w & 0xFF) == (w >> 8) ? w & 0xFF : 25; }, [](int p) { return p * 0x101; })
        .Scale(1, 10)
        .ShowPosition(display, false);
    struct Case {
        int stored, position;
        QString shown;
    };
    for (const Case& c : {Case{0x1515, 21, "2.1"}, Case{0x1516, 25, "2.5"}, Case{0x3737, 45, "4.5"}}) {
        storeVcnf(kWord, int16_t(c.stored));
        f->LoadControls();
        EXPECT_EQ(slider->Value(), c.position) << c.stored;
        EXPECT_EQ(display->Text(), c.shown) << c.stored;
        EXPECT_FALSE(anyPending()) << c.stored;
    }
    storeVcnf(kWord, 0x1516);
    f->LoadControls();
    ASSERT_TRUE(activate(f.get()));
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(f->Config->GetVcnf(kWord), 0x1A1A);
    EXPECT_EQ(display->Text(), "2.6");
}

// A choice whose rule reaches the other fields of its word or record: they change in
// the same write, and only as the rule says; the chooser shows its own field.
TEST_F(Frame, AChoiceRewritesItsRecordByTheFormsRule)
{
    auto f = make({});
    // The item into the low nibble of the first byte; an empty second byte gets 0x40.
    auto rule = [](uint8_t* bytes, int item) {
        bytes[0] = uint8_t((bytes[0] & 0xF0) | item);
        if (bytes[1] == 0)
            bytes[1] = 0x40;
    };
    struct Place {
        const char* name;
        fields::NamedField field;
        std::function<void(ProbeForm&, int, int)> store; // the two bytes
        std::function<int(ProbeForm&)> second;
    };
    const Place places[] = {
        {"register word", fields::vcnf(kWord, 0, 4),
         [](ProbeForm& p, int b0, int b1) { p.Config->SetVcnf(kWord, int16_t(b0 | b1 << 8)); },
         [](ProbeForm& p) { return uint16_t(p.Config->GetVcnf(kWord)) >> 8; }},
        {"record", fields::member(kCrankingRecord, 0, 1).Bits(0, 4),
         [](ProbeForm& p, int b0, int b1) {
             cranking_config_t r{};
             p.Config->GetCrankingConfig(&r);
             r.crank_output = uint8_t(b0);
             r.cranking_rpm_limit = uint8_t(b1);
             p.Config->SetCrankingConfig(&r);
         },
         [](ProbeForm& p) {
             cranking_config_t r{};
             p.Config->GetCrankingConfig(&r);
             return int(r.cranking_rpm_limit);
         }},
    };
    ASSERT_TRUE(activate(f.get()));
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        auto* chooser = new ui::ComboBox(f.get(), {"0", "1", "2", "3"});
        chooser->SetBounds(110, 170, 90, 24);
        chooser->show();
        forms::Binding& b = f->Bind(chooser, place.field);
        f->Rewrites(b, rule);
        place.store(*f, 0x30, 0);
        f->LoadBinding(b);
        EXPECT_EQ(chooser->ItemIndex(), 0);
        chooser->setFocus();
        QTest::keyClick(chooser, Qt::Key_Down);
        EXPECT_EQ(place.field.Get(*f->Config), 1);
        EXPECT_EQ(place.second(*f), 0x40) << "the rule's other field";
        place.store(*f, 0x30, 0x11);
        f->LoadBinding(b);
        QTest::keyClick(chooser, Qt::Key_End);
        EXPECT_EQ(place.field.Get(*f->Config), 3);
        EXPECT_EQ(place.second(*f), 0x11) << "left as stored";
        EXPECT_EQ(chooser->ItemIndex(), 3);
        chooser->hide();
    }
}

} // namespace

namespace {

// Two sliders on whichever of two alike records the form selects, kept a gap apart: a
// load shows the selected record, a write and the gap's push reach only that record, and
// each record's own scale reaches the display.
TEST_F(Frame, ABindingFollowsTheRecordTheFormSelects)
{
    auto f = make({});
    auto* low = new ui::Slider(f.get());
    low->SetBounds(10, 130, 200, 24);
    low->setRange(0, 63);
    auto* high = new ui::Slider(f.get());
    high->SetBounds(10, 160, 200, 24);
    high->setRange(0, 63);
    auto* shown = new TspSkinGEdit(f.get());
    shown->setGeometry(220, 130, 70, 24);
    // Record 0 in VCNF2 word kWord2, record 1 in the upper bits of kCellWord, shown doubled.
    using Field = fields::NamedField (*)(int);
    const Field lowAt = [](int k) {
        return k == 0 ? fields::vcnf2(kWord2, 0, 6) : fields::vcnf2(kCellWord, 4, 6).Scale(2);
    };
    const Field highAt = [](int k) { return k == 0 ? fields::vcnf2(kWord2, 6, 6) : fields::vcnf2(kCellWord, 10, 6); };
    int selected = 0;
    auto& a = f->Bind(low, lowAt(0)).Show(shown);
    f->Follows(a, [&selected] { return selected; }, lowAt);
    auto& b = f->Bind(high, highAt(0));
    f->Follows(b, [&selected] { return selected; }, highAt);
    f->KeepApart(a, b, 5);
    storeVcnf2(kWord2, int16_t(10 | 20 << 6));
    storeVcnf2(kCellWord, int16_t(30 << 4 | 40 << 10 | 2));
    f->LoadControls();
    EXPECT_EQ(low->Value(), 10);
    EXPECT_EQ(high->Value(), 20);
    EXPECT_EQ(shown->Text(), "10");

    selected = 1;
    f->LoadBinding(a);
    f->LoadBinding(b);
    EXPECT_EQ(low->Value(), 30);
    EXPECT_EQ(high->Value(), 40);
    EXPECT_EQ(shown->Text(), "60") << "the selected record's scale";
    low->SetValue(50);
    EXPECT_EQ(uint16_t(f->Config->GetVcnf2(kCellWord)), 50 << 4 | 55 << 10 | 2) << "pushed apart within the record";
    EXPECT_EQ(high->Value(), 55);
    EXPECT_EQ(f->Config->GetVcnf2(kWord2), 10 | 20 << 6) << "the other record untouched";

    selected = 0;
    high->SetValue(12);
    EXPECT_EQ(f->Config->GetVcnf2(kWord2), 7 | 12 << 6) << "a write takes the record selected now";
    EXPECT_EQ(low->Value(), 7);
    EXPECT_EQ(uint16_t(f->Config->GetVcnf2(kCellWord)), 50 << 4 | 55 << 10 | 2);
}

// A pair of bytes that reads as its default pair, 0 / 80, when the second is not at least
// 21 above the first, as a record that checks its pair does.
struct CheckedPair {
    uint8_t lo, hi;
};
void readCheckedPair(const Configuration& c, void* out)
{
    auto& p = *static_cast<CheckedPair*>(out);
    const auto w = uint16_t(c.GetVcnf(kWord));
    p = {uint8_t(w & 0xFF), uint8_t(w >> 8)};
    if (p.hi < p.lo + 21)
        p = {0, 80};
}
void writeCheckedPair(Configuration& c, const void* in)
{
    const auto& p = *static_cast<const CheckedPair*>(in);
    c.SetVcnf(kWord, int16_t(p.lo | p.hi << 8));
}
constexpr fields::RecordAccess kCheckedPair{&readCheckedPair, &writeCheckedPair, int(sizeof(CheckedPair))};

// The other of a pair moves in the write that comes too close, not after it: written
// half by half, the checked pair would read as its defaults and lose both values.
TEST_F(Frame, APairKeptApartMovesBothInOneWrite)
{
    auto f = make({});
    auto* low = new ui::SpinEdit(f.get(), 0, 50);
    low->SetBounds(110, 130, 90, 24);
    auto* high = new ui::SpinEdit(f.get(), 50, 100);
    high->SetBounds(210, 130, 90, 24);
    auto& lo = f->Bind(low, fields::member(kCheckedPair, offsetof(CheckedPair, lo), 1));
    auto& hi = f->Bind(high, fields::member(kCheckedPair, offsetof(CheckedPair, hi), 1));
    f->KeepApart(lo, hi, 21);
    const PairCase<ui::SpinEdit> cases[] = {
        {30, 55, low, 40, 40, 61},  // pushes the upper end
        {30, 55, high, 50, 29, 50}, // pulls the lower end
        {30, 55, high, 60, 30, 60}, // far enough: the other stays
        {30, 51, low, 20, 20, 51},
        {30, 51, low, 31, 31, 52},
    };
    expectPairEdits(*f, low, high, cases);
}

// A pair switched as one: either end off switches both off, and an end switched on
// beside an end that is off brings that one on as well, the gap apart.
TEST_F(Frame, APairSwitchedOffAsOneComesOnAsOne)
{
    auto f = make({});
    auto* low = new ui::Slider(f.get(), Qt::Horizontal, 0, 120);
    low->SetBounds(110, 130, 200, 24);
    auto* high = new ui::Slider(f.get(), Qt::Horizontal, 0, 120);
    high->SetBounds(110, 160, 200, 24);
    auto& lo = f->Bind(low, fields::vcnf(kWord, 0, 8));
    auto& hi = f->Bind(high, fields::vcnf(kWord, 8, 8));
    f->KeepApart(lo, hi, 4, 0);
    const PairCase<ui::Slider> cases[] = {
        {25, 32, low, 30, 30, 34},  // apart as without an off value
        {25, 32, high, 27, 23, 27},
        {25, 32, low, 0, 0, 0},     // either off: both off
        {25, 32, high, 0, 0, 0},
        {0, 0, low, 30, 30, 34},    // on beside an end that is off
        {0, 0, high, 30, 4, 30},
        {0, 0, high, 6, 2, 6},      // and still the gap apart
        {0, 40, low, 20, 20, 40},
    };
    expectPairEdits(*f, low, high, cases);
}

// A rule of the form's own may refuse a value and store another in its place; the
// chooser then shows what was stored.
TEST_F(Frame, ARefusedValueIsStoredAsTheRuleSaysAndShownSo)
{
    auto f = make({});
    auto* chooser = new ui::ComboBox(f.get(), {"Apagado", "Uno", "Dos"});
    chooser->SetBounds(110, 170, 90, 24);
    int refusals = 0;
    f->Vet(f->Bind(chooser, fields::vcnf(kWord, 0, 8)), [&refusals](int count) {
        if (count != 2)
            return count;
        ++refusals;
        return 0;
    });
    const struct {
        int stored, chosen, written, refusals;
    } cases[] = {{0, 1, 1, 0}, {1, 2, 0, 1}, {2, 2, 0, 1}, {1, 0, 0, 0}};
    for (const auto& c : cases) {
        storeVcnf(kWord, int16_t(c.stored));
        f->LoadControls();
        refusals = 0;
        chooser->SetItemIndex(c.chosen);
        EXPECT_EQ(f->Config->GetVcnf(kWord) & 0xFF, c.written) << c.stored << " -> " << c.chosen;
        EXPECT_EQ(chooser->ItemIndex(), c.written) << c.stored << " -> " << c.chosen;
        EXPECT_EQ(refusals, c.refusals) << c.stored << " -> " << c.chosen;
    }
}

// An option that would do nothing on its control is not offered by the control's binding.
template <class B>
concept TakesBoxRange = requires(B& b) { b.BoxRange(0, 1); };
template <class B>
concept TakesTruncated = requires(B& b) { b.Truncated(); };
template <class B>
concept TakesThrough = requires(B& b) { b.Through(nullptr, nullptr); };
template <class B>
concept TakesUnmatched = requires(B& b) { b.Unmatched(0); };
template <class B>
concept TakesSwitch = requires(B& b) { b.Switch(0); };
template <class B>
concept TakesScale = requires(B& b) { b.Scale(1); };
static_assert(TakesBoxRange<forms::SpinBinding> && TakesBoxRange<forms::DecimalBinding> &&
              !TakesBoxRange<forms::SliderBinding>);
static_assert(TakesTruncated<forms::SpinBinding> && !TakesTruncated<forms::SliderBinding> &&
              !TakesTruncated<forms::DecimalBinding>);
static_assert(TakesThrough<forms::SliderBinding> && TakesThrough<forms::ComboBinding> &&
              !TakesThrough<forms::DecimalBinding> && !TakesThrough<forms::CheckBinding>);
static_assert(TakesUnmatched<forms::ComboBinding> && !TakesUnmatched<forms::CheckBinding>);
static_assert(TakesSwitch<forms::CheckBinding> && !TakesSwitch<forms::ComboBinding> &&
              !TakesSwitch<forms::RadioButtonBinding>);
static_assert(TakesScale<forms::SliderBinding> && !TakesScale<forms::ComboBinding> &&
              !TakesScale<forms::CheckBinding>);

// A form whose table a case declares, built as every form is: its constructor ends
// with FormCreate.
class DeclaredForm : public forms::ConfigForm {
public:
    explicit DeclaredForm(const std::function<void(DeclaredForm&)>& declare) : ConfigForm("FDeclared", {})
    {
        low = new ui::SpinEdit(this, 0, 255);
        low->setObjectName("SE_LOW");
        high = new ui::SpinEdit(this, 0, 255);
        high->setObjectName("SE_HIGH");
        third = new ui::SpinEdit(this, 0, 255);
        third->setObjectName("SE_THIRD");
        chooser = new ui::ComboBox(this, {"0", "1", "2"});
        chooser->setObjectName("CB_CHOOSER");
        declare(*this);
        FormCreate();
    }
    ui::SpinEdit *low, *high, *third;
    ui::ComboBox* chooser;
};

fields::NamedField byteAt(int k) { return fields::vcnf(kWord, 8 * k, 8); }

// Rules that cannot meet on one binding are refused when the form is built, naming the
// control; rules that meet in the write's order are not.
TEST_F(Frame, ContradictoryRulesAreRefusedWhenTheFormIsBuilt)
{
    using F = DeclaredForm;
    const auto choice = [](F& f) -> forms::ComboBinding& { return f.Bind(f.chooser, byteAt(0)); };
    const auto never = [](int) { return false; };
    const auto same = [](int count) { return count; };
    const auto rewrite = [](uint8_t*, int) {};
    const auto start = [](int) {};
    const auto first = [] { return 0; };
    const struct {
        const char* name;
        std::function<void(F&)> declare;
        const char* refusedControl; // null: accepted
    } cases[] = {
        {"a rewrite with a question",
         [&](F& f) {
             auto& b = choice(f);
             f.Rewrites(b, rewrite);
             f.Ask(b, "¿Seguro?", "Atención");
         },
         "CB_CHOOSER"},
        {"a rewrite with a vet",
         [&](F& f) {
             auto& b = choice(f);
             f.Vet(b, same);
             f.Rewrites(b, rewrite);
         },
         "CB_CHOOSER"},
        {"a rewrite with a first choice",
         [&](F& f) {
             auto& b = choice(f);
             f.Rewrites(b, rewrite);
             f.OnFirstChoice(b, start);
         },
         "CB_CHOOSER"},
        {"a rewrite with a pair kept apart",
         [&](F& f) {
             auto& lo = f.Bind(f.low, byteAt(0));
             f.KeepApart(lo, f.Bind(f.high, byteAt(1)), 5);
             f.Rewrites(lo, rewrite);
         },
         "SE_LOW"},
        {"a follow with a scale of the binding's own",
         [&](F& f) { f.Follows(f.Bind(f.low, byteAt(0)).Scale(2), first, byteAt); }, "SE_LOW"},
        {"a follow with limits of the binding's own",
         [&](F& f) { f.Follows(f.Bind(f.low, byteAt(0)).Limits(0, 9), first, byteAt); }, "SE_LOW"},
        {"a rest without a rule for when the control is off", [&](F& f) { f.Bind(f.low, byteAt(0)).RestsAt(0); },
         "SE_LOW"},
        {"two questions",
         [&](F& f) {
             auto& b = choice(f);
             f.Ask(b, "¿Seguro?", "Atención");
             f.Ask(b, "¿Seguro?", "Atención", never);
         },
         "CB_CHOOSER"},
        {"one end in two pairs",
         [&](F& f) {
             auto& lo = f.Bind(f.low, byteAt(0));
             f.KeepApart(lo, f.Bind(f.high, byteAt(1)), 5);
             f.KeepApart(lo, f.Bind(f.third, byteAt(1)), 5);
         },
         "SE_LOW"},
        {"a vet, a question and a first choice",
         [&](F& f) {
             auto& b = choice(f);
             f.Vet(b, same);
             f.Ask(b, "¿Seguro?", "Atención", never);
             f.OnFirstChoice(b, start);
         },
         nullptr},
        {"a follow on both ends of a pair",
         [&](F& f) {
             auto& lo = f.Bind(f.low, byteAt(0));
             auto& hi = f.Bind(f.high, byteAt(1));
             f.Follows(lo, first, byteAt);
             f.Follows(hi, [] { return 1; }, byteAt);
             f.KeepApart(lo, hi, 5);
         },
         nullptr},
        {"a rest while the control is off",
         [&](F& f) { f.Bind(f.low, byteAt(0)).EnabledWhen([] { return false; }).RestsAt(0); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refused;
        try {
            F form(c.declare);
        } catch (const std::logic_error& e) {
            refused = e.what();
        }
        if (c.refusedControl)
            EXPECT_NE(refused.find(c.refusedControl), std::string::npos) << refused;
        else
            EXPECT_EQ(refused, "");
    }
}

} // namespace
