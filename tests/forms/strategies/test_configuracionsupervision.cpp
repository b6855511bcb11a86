// The supervisions form: choosing a variable, the limit and hysteresis sliders with their
// off ends, the four words of each supervision, the lamps for the reported states, and
// the lamp pictures of the program folder. What it shows and stores runs in the light
// world; what reaches the devices, against the simulated ones.
#include <memory>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "components/GEdit.h"
#include "config/Image.h"
#include "config/Supervision.h"
#include "forms/strategies/SupervisionShared.h"
#include "forms/strategies/Uconfiguracionsupervision.h"
#include "protocol/Protocol.h"
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "ui/Gauges.h"

namespace {

using TF = TFConfiguracionSupervision;
using supervisionform::kOff;

// Rows of supervisionVariables, which are also the item indexes of the variable list. Item 0 means
// not in use, so the real variables start at 1.
constexpr int kRowRpm = 1, kRowMap = 2, kRowTps = 3;

// Shared by two fixtures: SupervisionLogic runs on the light one, and Supervision on the one with
// simulated devices, for tests that need settle(), key focus or the device's words. store() puts a
// setting into the image behind the form's back and stored() reads it back, so a test compares
// what the form wrote with what it shows.
template <class World>
class SupervisionWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    TF* openForm() { return this->openShown("ConfigurarSupervisionesyAlarmas1", FConfiguracionSupervision); }
    // Limits are raw steps, not display units: for RPM a step is 25, so 120 means 3000. A form
    // that is already open does not have to show the new record until it reloads.
    void store(int k, int row, uint32_t lo, uint32_t hi, uint32_t hyst, uint32_t out = 0, uint32_t in = 0)
    {
        supervision_config_t s{};
        // The stored code is the live index plus one, which leaves 0 free for "not in use". Engine
        // speed is live word 8 and is stored as 9.
        s.varId = uint64_t(supervisionVariables[row].liveIndex + 1);
        s.loLimit = lo;
        s.hiLimit = hi;
        s.hysteresis = hyst;
        s.timeDebounceOut = out;
        s.timeDebounceIn = in;
        image().SetSupervision(k, &s);
    }
    supervision_config_t stored(int k)
    {
        supervision_config_t s{};
        image().GetSupervision(k, &s);
        return s;
    }
    static QString text(TspSkinGEdit* d) { return d->Text(); }
};

using Supervision = SupervisionWorld<FormFixture>;
using SupervisionLogic = SupervisionWorld<LightFixture>;

// Each case stores a setting for one variable, opens the form and picks another variable. The form
// must convert the limits to the new range at once, because the image is read before OK is
// clicked.
TEST_F(SupervisionLogic, ChoosingAVariableFitsTheStoredSettingToIt)
{
    struct Case {
        int fromRow;
        uint32_t lo, hi, hyst;
        int toRow;
        uint32_t wantLo, wantHi, wantHyst;
        QString hiShown, hystShown;
    };
    // A limit step is 25 raw units, so the top step is the row's maximum divided by 25: 400 for
    // RPM, 40 for TPS (1000 / 25) and 100 for MAP at 2500. An upper limit of 240 therefore becomes
    // 40 on TPS and shows 100.00. Hysteresis is held to a ceiling of its own, 50 for TPS and 500
    // for RPM, and an off hysteresis comes back on at that ceiling.
    const Case cases[] = {
        {kRowRpm, kOff, kOff, kOff, kRowTps, kOff, kOff, 50, "DES", "20.00"},
        {kRowRpm, 10, 240, 10, kRowTps, 10, 40, 10, "100.00", "5.00"},
        {kRowTps, kOff, kOff, kOff, kRowRpm, kOff, kOff, 500, "DES", "2000.00"},
        {kRowRpm, 10, 240, 600, kRowRpm, 10, 240, 500, "6000.00", "2000.00"},
        // 3000-6000 RPM: both limits into the new range, two steps apart, the upper at its end.
        {kRowRpm, 120, 240, 10, kRowTps, 38, 40, 10, "100.00", "5.00"},
        {kRowRpm, 120, 240, 10, kRowMap, 98, 100, 10, "2.50", "0.05"},
        // An off limit stays off; the other one still comes into the range.
        {kRowRpm, 120, kOff, 10, kRowTps, 40, kOff, 10, "DES", "5.00"},
        {kRowRpm, kOff, 240, 10, kRowMap, kOff, 100, 10, "2.50", "0.05"},
        // Limits closer than the sliders keep them: the upper one moves up.
        {kRowMap, 0, 1, 10, kRowRpm, 0, 2, 10, "50.00", "50.00"},
    };
    storeVcnf(0, 2500); // the MAP sensor's full scale: the MAP row ends at 100 steps
    for (const Case& c : cases) {
        store(0, c.fromRow, c.lo, c.hi, c.hyst);
        TF* f = openForm();
        TSupervisionSettingUI& s = f->settings[0];
        s.CB_varId->SetItemIndex(c.toRow);
        const supervision_config_t got = stored(0);
        EXPECT_EQ(got.varId, uint64_t(supervisionVariables[c.toRow].liveIndex + 1));
        EXPECT_EQ(got.loLimit, c.wantLo) << c.toRow;
        EXPECT_EQ(got.hiLimit, c.wantHi) << c.toRow;
        EXPECT_EQ(got.hysteresis, c.wantHyst) << c.toRow;
        EXPECT_EQ(text(s.GE_hiLimit), c.hiShown);
        EXPECT_EQ(text(s.GE_hysteresis), c.hystShown);
        // Closes the form so that the next case's openForm() loads the record stored for it.
        f->SBAceptarClick(nullptr);
    }
    // Not in use: every slider off at 0 of 0..1000, the displays empty.
    store(0, kRowRpm, 10, 240, 10, 5, 5);
    TF* f = openForm();
    TSupervisionSettingUI& s = f->settings[0];
    // Only the variable code is cleared. The limits and delays stay in the record although the
    // controls no longer show them.
    s.CB_varId->SetItemIndex(0);
    EXPECT_EQ(stored(0).varId, 0u);
    EXPECT_EQ(stored(0).loLimit, 10u);
    EXPECT_EQ(stored(0).timeDebounceOut, 5u);
    // The same after a load of each bound slider.
    for (bool eachBinding : {false, true}) {
        SCOPED_TRACE(eachBinding);
        // Loading binding by binding takes another path than choosing the item. It must not bring
        // the stored 10, 240 or 5 back onto the sliders of an unused supervision.
        if (eachBinding)
            for (const forms::Binding& b : f->Bindings())
                f->LoadBinding(b);
        for (ui::Slider* sl : {s.SS_hiLimit, s.SS_loLimit, s.SS_hysteresis, s.SS_timeDebounceOut, s.SS_timeDebounceIn}) {
            EXPECT_FALSE(sl->Enabled());
            EXPECT_EQ(sl->Value(), 0);
            EXPECT_EQ(sl->MaxValue(), 1000);
        }
    }
    EXPECT_EQ(text(s.GE_loLimit), "");
}

// The upper end of the MAP rows comes from configuration word 0, the sensor's full scale, while
// TPS keeps its fixed 1000. The gauge must end at the same place, in units a thousand times
// larger: 3750 gives 3.75.
TEST_F(SupervisionLogic, MapRowsFollowTheSensorFullScale)
{
    struct Case {
        int16_t vcnf0;
        int max;
        double gaugeMax;
    };
    // 0x8000 as int16_t is -32768, which is no usable full scale, so the maximum falls back to the
    // 3000 of the table.
    const Case cases[] = {{3750, 3750, 3.75}, {int16_t(0x8000), 3000, 3.0}};
    for (const Case& c : cases) {
        config->SetVcnf(0, c.vcnf0);
        EXPECT_EQ(supervisionRowMaximum(supervisionVariables[kRowMap], *config), c.max);
        EXPECT_EQ(supervisionRowMaximum(supervisionVariables[4], *config), c.max) << "MAP o TPS";
        EXPECT_EQ(supervisionRowMaximum(supervisionVariables[kRowTps], *config), 1000);
        // Starts on RPM so that picking MAP is a real change of variable, which is what sets the
        // slider ranges anew.
        store(1, kRowRpm, kOff, kOff, 0);
        TF* f = openForm();
        TSupervisionSettingUI& s = f->settings[1];
        s.CB_varId->SetItemIndex(kRowMap);
        EXPECT_EQ(s.SS_loLimit->MinValue(), 0);
        EXPECT_EQ(s.SS_loLimit->MaxValue(), c.max);
        EXPECT_EQ(s.SS_hiLimit->MaxValue(), c.max);
        EXPECT_DOUBLE_EQ(s.SG_Sensor->PositionMax(), c.gaugeMax);
        f->SBAceptarClick(nullptr);
    }
    // The maximum is worked out per call. Writing it into the table would leave 3750 behind as the
    // fallback for the next case.
    EXPECT_EQ(supervisionVariables[kRowMap].max, 3000) << "the shared table itself stays";
}

// Three rules of the sliders: the limit being moved wins and pushes the other one two steps away,
// the outer end of a limit slider means off, and hysteresis is off only at its upper end.
TEST_F(SupervisionLogic, LimitSlidersKeepTwoStepsAndTheirEndsSwitchOff)
{
    store(2, kRowRpm, 100, 110, 20, 1023, 1000);
    TF* f = openForm();
    TSupervisionSettingUI& s = f->settings[2];
    // 1023 is the largest value the ten-bit delay field holds, beyond the slider's end of 1000.
    // The display shows the stored value while the handle stops at the end.
    EXPECT_EQ(text(s.GE_timeDebounceOut), "102.30");
    EXPECT_EQ(s.SS_timeDebounceOut->Value(), 1000);
    EXPECT_EQ(text(s.GE_timeDebounceIn), "100.00");

    // 3000 / 25 = 120 lies above the upper limit of 110, so the upper one moves to 122, shown as
    // 122 * 25 = 3050.
    s.SS_loLimit->SetValue(3000);
    EXPECT_EQ(stored(2).loLimit, 120u);
    EXPECT_EQ(stored(2).hiLimit, 122u);
    EXPECT_EQ(text(s.GE_hiLimit), "3050.00");
    store(2, kRowRpm, 119, 200, 20);
    // The form is already open, so the record just stored reaches the sliders only through this
    // load.
    f->LoadControls();
    // The mirror case: the upper limit goes to 120, only one step above the lower at 119, so the
    // lower one is pushed down to 118.
    s.SS_hiLimit->SetValue(3000);
    EXPECT_EQ(stored(2).hiLimit, 120u);
    EXPECT_EQ(stored(2).loLimit, 118u);

    // The lower end stores kOff and not a limit of 0. A limit of 0 can still be in the record, as
    // a change of variable leaves it.
    s.SS_loLimit->SetValue(0);
    EXPECT_EQ(stored(2).loLimit, kOff);
    EXPECT_EQ(text(s.GE_loLimit), "DES");
    s.SS_hiLimit->SetValue(10000);
    EXPECT_EQ(stored(2).hiLimit, kOff);
    EXPECT_EQ(text(s.GE_hiLimit), "DES");
    EXPECT_EQ(s.SS_hiLimit->Value(), 10000);
    s.SS_hysteresis->SetValue(2000);
    EXPECT_EQ(stored(2).hysteresis, kOff);
    EXPECT_EQ(text(s.GE_hysteresis), "INF.");
    // Zero is a real hysteresis and stays a number, unlike the low limit's zero end.
    s.SS_hysteresis->SetValue(0);
    EXPECT_EQ(stored(2).hysteresis, 0u);
    EXPECT_EQ(text(s.GE_hysteresis), "0.00");
}

// A change of variable leaves both limits on at their sliders' ends; a key toward that
// end, or letting go of the handle there, switches the limit off as moving there does.
TEST_F(Supervision, AtItsEndALimitIsSwitchedOffByTheKeyOrTheMouse)
{
    enum Way { Key, LetGo };
    struct Case {
        bool high;
        Way way;
        Qt::Key key;
    };
    // Each key pushes toward the end where the handle already stands. Key_unknown only fills the
    // field for the mouse cases, which send no key.
    const Case cases[] = {
        {true, Key, Qt::Key_End},   {true, Key, Qt::Key_Right}, {true, Key, Qt::Key_PageUp},
        {true, LetGo, Qt::Key_unknown}, {false, Key, Qt::Key_Home}, {false, Key, Qt::Key_Left},
        {false, LetGo, Qt::Key_unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.high ? "high" : "low") << " limit, key " << c.key);
        // A low limit of 0 is switched on here. Going to TPS keeps it at 0 and brings 240 down to
        // 40, so both handles stand at their ends with their limits on.
        store(0, kRowRpm, 0, 240, 10);
        TF* f = openForm();
        ASSERT_TRUE(activate(f));
        TSupervisionSettingUI& s = f->settings[0];
        s.CB_varId->SetItemIndex(kRowTps);
        ASSERT_EQ(stored(0).hiLimit, 40u);
        ASSERT_EQ(text(s.GE_hiLimit).toStdString(), "100.00");
        ASSERT_EQ(stored(0).loLimit, 0u);
        ASSERT_EQ(text(s.GE_loLimit).toStdString(), "0.00");
        ui::Slider* sl = c.high ? s.SS_hiLimit : s.SS_loLimit;
        // With the handle already at the end, neither the key nor the mouse changes the slider's
        // value. Switching off therefore cannot depend on a value change and has to come from the
        // input itself.
        ASSERT_EQ(sl->Value(), c.high ? sl->MaxValue() : sl->MinValue());
        if (c.way == Key) {
            sl->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), sl);
            QTest::keyClick(QApplication::focusWidget(), c.key);
        } else {
            const QPoint at = sliderHandleCentre(sl);
            QTest::mousePress(sl, Qt::LeftButton, {}, at);
            // Released where it was pressed, so the handle is let go without having been dragged.
            QTest::mouseRelease(sl, Qt::LeftButton, {}, at);
        }
        EXPECT_EQ(c.high ? stored(0).hiLimit : stored(0).loLimit, kOff);
        EXPECT_EQ(text(c.high ? s.GE_hiLimit : s.GE_loLimit).toStdString(), "DES");
        EXPECT_EQ(c.high ? stored(0).loLimit : stored(0).hiLimit, c.high ? 0u : 40u) << "the other limit stays";
        ASSERT_TRUE(settle());
        // The upper limit fills bits 4 to 15 of the second word, hence the shift. kOff arrives as
        // 4095, all twelve bits set; in the low-limit cases the 40 must still be there.
        EXPECT_EQ(uint16_t(deviceVcnf2(29)) >> 4, c.high ? 4095 : 40);
        f->SBAceptarClick(nullptr);
    }
}

// A refused key on the variable list or a slider writes none of the four words, and the
// form shows again what the image holds.
TEST_F(Supervision, ARefusedKeyLeavesTheRecordAndTheControls)
{
    store(1, kRowRpm, 100, 200, 20);
    // Lets the stored record reach the device first, so that anything pending at the end could
    // only come from the refused keys.
    ASSERT_TRUE(settle());
    TF* f = openForm();
    ASSERT_TRUE(activate(f));
    TSupervisionSettingUI& s = f->settings[1];
    const int lo = s.SS_loLimit->Value(), hi = s.SS_hiLimit->Value(), hyst = s.SS_hysteresis->Value();
    ASSERT_EQ(lo, 2500);
    // From here until it is set back, edits for station 0 are refused. The checks in between the
    // keys are left out, so the flag is restored before any of them can end the test.
    editAllowedStation0 = false;
    s.CB_varId->setFocus();
    QTest::keyClick(s.CB_varId, Qt::Key_Down);
    for (ui::Slider* sl : {s.SS_loLimit, s.SS_hiLimit, s.SS_hysteresis}) {
        sl->setFocus();
        QTest::keyClick(sl, Qt::Key_PageUp);
    }
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
    const supervision_config_t got = stored(1);
    EXPECT_EQ(got.varId, uint64_t(supervisionVariables[kRowRpm].liveIndex + 1));
    EXPECT_EQ(got.loLimit, 100u);
    EXPECT_EQ(got.hiLimit, 200u);
    EXPECT_EQ(got.hysteresis, 20u);
    EXPECT_FALSE(anyPending());
    // The list and sliders had already taken the key by themselves, so matching the old values
    // shows that the form loaded them again.
    EXPECT_EQ(s.CB_varId->ItemIndex(), kRowRpm);
    EXPECT_EQ(s.SS_loLimit->Value(), lo);
    EXPECT_EQ(s.SS_hiLimit->Value(), hi);
    EXPECT_EQ(s.SS_hysteresis->Value(), hyst);
    EXPECT_EQ(text(s.GE_loLimit), "2500.00");

    // Allowed, the same key moves the low limit one step of 25 RPM.
    s.SS_loLimit->setFocus();
    // Proves that this key does reach the slider and write, so the unchanged record above was due
    // to the refusal.
    QTest::keyClick(s.SS_loLimit, Qt::Key_PageUp);
    EXPECT_EQ(stored(1).loLimit, 101u);
    EXPECT_EQ(stored(1).hiLimit, 200u);
    EXPECT_EQ(text(s.GE_loLimit), "2525.00");
}

TEST_F(Supervision, TheFourWordsReachTheDeviceAndCancelPutsThemBack)
{
    // Supervision 0 takes the first four of these twelve words. Keeping the rest as well shows
    // that Cancel leaves the words after it as they were.
    uint16_t before[12];
    for (int i = 0; i < 12; ++i)
        before[i] = uint16_t(imageVcnf2[28 + i]);
    TF* f = openForm();
    f->settings[0].CB_varId->SetItemIndex(kRowRpm);
    f->settings[0].SS_loLimit->SetValue(3000);
    f->settings[0].SS_timeDebounceOut->SetValue(1000);
    f->settings[0].SS_timeDebounceIn->SetValue(17);
    ASSERT_TRUE(settle());
    const supervision_config_t s = stored(0);
    using U = uint64_t;
    // The fields take 8, 12, 12, 12, 10 and 10 bits, 64 in all, with the lowest word first. Code 9
    // and low limit 120 make the first word 0x7809. Each field is widened before its shift,
    // because shifting a 32-bit value by 32 or more is undefined.
    const uint64_t bits = U(s.varId) | U(s.loLimit) << 8 | U(s.hiLimit) << 20 | U(s.hysteresis) << 32 |
                          U(s.timeDebounceOut) << 44 | U(s.timeDebounceIn) << 54;
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(uint16_t(deviceVcnf2(28 + w)), uint16_t(bits >> (16 * w))) << w;
    // Checked against plain numbers too, since image and device would also agree on a wrong value.
    EXPECT_EQ(s.varId, 9u);
    EXPECT_EQ(s.loLimit, 120u);
    EXPECT_EQ(s.timeDebounceOut, 1000u);
    EXPECT_EQ(s.timeDebounceIn, 17u);
    screenshot(*f, "configuracionsupervision");
    // The edits reached the device without OK, so Cancel has to write the old words back, and they
    // need another settle() to arrive.
    f->SBCancelarClick(nullptr);
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(settle());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(uint16_t(deviceVcnf2(28 + i)), before[i]) << 28 + i;
}

TEST_F(Supervision, LampsFollowTheReportedStates)
{
    store(0, kRowRpm, kOff, kOff, 0);
    store(1, kRowTps, kOff, kOff, 0);
    supervision_config_t unknown{};
    unknown.varId = 2; // no row carries live word 1
    main->Config->SetSupervision(2, &unknown);
    setLive(0, 8, 4321);
    setLive(0, 1, 77);
    TF* f = openForm();
    // A code without a row shows as not in use and keeps its sliders disabled, yet its lamp and
    // live value go on working.
    EXPECT_EQ(f->settings[2].CB_varId->ItemIndex(), 0);
    EXPECT_FALSE(f->settings[2].SS_hiLimit->Enabled());
    struct Case {
        int state;
        int lamp; // 0 green, 1 yellow, 2 red
    };
    // State 1 is green, 2 and 4 are yellow, and the others tried here, 0 included, are red.
    const Case cases[] = {{1, 0}, {2, 1}, {4, 1}, {3, 2}, {0, 2}, {7, 2}};
    for (const Case& c : cases) {
        // Sends the same state for supervision 0 in the low bits and for supervision 2 from bit 8
        // up; state 4 gives 0x0404.
        setLive2(0, kVar2Supervision, uint16_t(c.state | c.state << 8));
        ASSERT_TRUE(runUntil([&] { return main->Comm->GetSupervisionState(0) == c.state; }));
        // The host has the state by now, but the lamps change only when the form's own tick reads
        // it.
        mainTicks(2);
        const TSupervisionSettingUI& s = f->settings[0];
        EXPECT_EQ(s.IM_green->isVisible(), c.lamp == 0) << c.state;
        EXPECT_EQ(s.IM_yellow->isVisible(), c.lamp == 1) << c.state;
        EXPECT_EQ(s.IM_red->isVisible(), c.lamp == 2) << c.state;
        EXPECT_FALSE(s.IM_redOff->isVisible());
        EXPECT_TRUE(f->settings[2].IM_red->isVisible() == (c.lamp == 2)) << "the unknown code follows its state";
    }
    EXPECT_EQ(text(f->settings[0].GE_Sensor), "4321.0");
    EXPECT_EQ(text(f->settings[2].GE_Sensor), "77.0") << "an unknown code at scale 1";
    EXPECT_DOUBLE_EQ(f->settings[0].SG_Sensor->Position(), 4321);
    // Off line: the off lamp and an empty display.
    f->HideLiveValues();
    EXPECT_TRUE(f->settings[0].IM_redOff->isVisible());
    EXPECT_FALSE(f->settings[0].IM_green->isVisible());
    EXPECT_EQ(text(f->settings[0].GE_Sensor), "");
}

// While the host identifies a device the form keeps its last live value and counts as off line.
// When that ends, it must load the settings again without being told of a change.
TEST_F(Supervision, HandshakeFreezesTheFormAndOneReloadFollows)
{
    store(0, kRowRpm, kOff, kOff, 0);
    setLive(0, 8, 1000);
    TF* f = openForm();
    mainTicks(3);
    ASSERT_EQ(text(f->settings[0].GE_Sensor), "1000.0");
    main->Handshaking = 1;
    setLive(0, 8, 2000);
    store(0, kRowRpm, 100, kOff, 0);
    f->Timer1Timer(nullptr); // takes the refresh the store raised
    const QString lowShown = text(f->settings[0].GE_loLimit);
    setLive(0, 8, 3000);
    mainTicks(3);
    EXPECT_EQ(text(f->settings[0].GE_Sensor), "1000.0") << "no live value while handshaking";
    EXPECT_FALSE(f->StationOnLine);
    // A change the form did not see comes in with the reload after the handshake.
    imageVcnf2[28] = int16_t((uint16_t(imageVcnf2[28]) & 0xFF) | (120 << 8));
    // The word above was changed directly in the image array, with the variable code in its low
    // byte kept. Only the reload after the handshake can show 120 * 25 = 3000.
    main->Handshaking = 0;
    mainTicks(3);
    EXPECT_EQ(text(f->settings[0].GE_loLimit), "3000.00");
    EXPECT_EQ(text(f->settings[0].GE_Sensor), "3000.0");
    (void)lowShown;
}

// The pictures must be in place before the form is constructed, since the lamps are checked
// straight afterwards, before it is shown.
TEST_F(SupervisionLogic, LampPicturesComeFromTheProgramFolder)
{
    const QString folder = ProgramFolder + "custom";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(customPicturePath("ACV.png"), folder + QDir::separator() + "ACV.png");
    QImage png(8, 8, QImage::Format_ARGB32);
    png.fill(Qt::green);
    for (const char* name : {"ACV.png", "lampRed.png", "lampRedOff.png"}) // "ACA.png" missing
        ASSERT_TRUE(png.save(folder + "/" + name));
    // A second form beside the program's own, gone with the test.
    const auto form = std::make_unique<TFConfiguracionSupervision>();
    TFConfiguracionSupervision* f = form.get();
    EXPECT_FALSE(f->settings[0].IM_green->Empty());
    EXPECT_FALSE(f->settings[1].IM_redOff->Empty());
    EXPECT_TRUE(f->settings[2].IM_yellow->Empty());
    // All three supervisions lack the same yellow picture, yet the list holds one entry.
    EXPECT_EQ(f->missingPictures, QStringList{customPicturePath("ACA.png")}) << "each file once";
    dialogs->shown.clear();
    f->Show();
    // The missing file is reported through a dialog by the time of the first activation; the
    // second activation must not add another.
    f->FormActivate(nullptr);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    f->FormActivate(nullptr);
    EXPECT_EQ(dialogs->shown.size(), 1u) << "reported once";
    f->settings[0].CB_varId->SetItemIndex(kRowTps);
    EXPECT_EQ(stored(0).varId, 15u) << "the form stays usable";
    f->Timer1.SetEnabled(false);
    f->hide();
    // The folder lies in the program folder, so leaving it would give forms built later these
    // plain green lamps.
    QDir(folder).removeRecursively();
}

} // namespace
