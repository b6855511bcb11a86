// The engine diagnosis window against the simulated engine unit: scaling of the live
// words, captions by model, keys, the cam-sensor selection and the clearing rules.
#include "tests/common/FormFixture.h"

#include "components/GEdit.h"
#include "config/Image.h"
#include "forms/diagnosis/Udiagnosis.h"

namespace {

// Puts raw words on the simulated unit and compares what the diagnosis window then shows, as text
// and as gauge position. A test writes a word on station 0, waits until the main window's link
// holds it, and then calls ShowLiveValues itself; without the wait the refresh could still read
// the previous word. The unit has two separate blocks of words, reached by setLive with
// GetSystemVar and by setLive2 with GetSystemVar2, so an index means nothing without its block.
// Platform and Handshaking belong to the main window, which is why the tests that change them put
// them back.
class Diagnosis : public FormFixture {
protected:
    // Activation clears the displays and sets online to false, so one timer pass is run by hand; a
    // test then starts with the form on line and its boxes filled, without waiting for the timer.
    TFDiagnosis* openDiagnosis()
    {
        auto* f = open<TFDiagnosis>("FDiagnosis");
        f->Activate();
        f->Timer1Timer(f);
        return f;
    }
    // Runs until the link holds the words just put on the device.
    bool seen(int index, uint16_t v, bool second = false)
    {
        // Polled, because the word travels over the link; `second` chooses the block that is read.
        return runUntil([&] {
            return (second ? main->Comm->GetSystemVar2(index) : main->Comm->GetSystemVar(index)) == v;
        });
    }
    static QString text(TspSkinGEdit* e) { return e->Text(); }
};

TEST_F(Diagnosis, LiveWordsAreScaledAsTheUnitMeansThem)
{
    auto* f = openDiagnosis();
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* what;
        // Chooses the block: index 70 is the crank counters in the second one and the time of
        // injector 8 in the first.
        bool second;
        int index;
        uint16_t word;
        std::function<void(TFDiagnosis*)> check;
    };
    // Words above 0x7FFF tell signed from unsigned: 40000 divided by 1000 shows "40.00" when
    // unsigned, but as a signed word it is -25536 and shows "-25.54".
    const Case cases[] = {
        {"coil angle at its top", false, 40, 7200,
         [](TFDiagnosis* f) {
             // Angles come in tenths of a degree: 7200 / 10 = 720.
             EXPECT_EQ(text(f->GE_VCID_ACOIL[0]), "720.00");
             EXPECT_DOUBLE_EQ(f->SG_VCID_ACOIL[0]->Position(), 720.0);
         }},
        {"release voltage unsigned, release time signed", true, 34, 40000,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GEVIG_FREE[0]), "40.00"); }},
        {"release time signed", true, 33, 40000,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GEVIG_ON[0]), "-25.54"); }},
        {"crank counters", true, 70, 993,
         [](TFDiagnosis* f) {
             // Two counters share the word: 993 = 31 * 32 + 1, so the sync count is in the low
             // five bits and the noise count above them.
             EXPECT_EQ(text(f->GE_CKP_ERROR_NOISE), "31");
             EXPECT_EQ(text(f->GE_CKP_ERROR_SYNC), "1");
         }},
        {"MAP voltage bytes", true, 99, 0xFA32,
         [](TFDiagnosis* f) {
             // One byte for each voltage, 50 counts to the volt: the low byte 0x32 = 50 gives 1.0
             // and the high byte 0xFA = 250 gives 5.0.
             EXPECT_EQ(text(f->GE_adc_VMAPMin_0_360), "1.0");
             EXPECT_EQ(text(f->GE_adc_VMAPMax_0_360), "5.0");
         }},
        {"cam engaged", false, 38, 0x8000, [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_CMPEngaged), "SI"); }},
        {"cam not engaged", false, 38, 0x7FFF, [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_CMPEngaged), "NO"); }},
        {"input 7 is never analog", false, 24, 0xFFFE,
         [](TFDiagnosis* f) {
             // The raw word is shown as a signed number, 0xFFFE = -2, with no conversion to volts.
             EXPECT_EQ(text(f->GE_Sensor[6]), "-2");
             EXPECT_DOUBLE_EQ(f->SG_Sensor[6]->Position(), 0); // clamped at the bar's minimum
         }},
        {"ECU temperature signed", true, 26, 0xFFF6, [](TFDiagnosis* f) { EXPECT_EQ(text(f->GETMPA), "-10"); }},
        {"supply 2 voltage", true, 28, 13800, [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE12VELECTRO), "13.80"); }},
        {"supply 2 current", true, 29, 2500, [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_I_12VELECTRO), "2.50"); }},
        {"supply 1 voltage", true, 30, 12100, [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE12VPOSINY), "12.10"); }},
        {"supply 1 current signed", true, 31, 0xFF38,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_I_12VPOSINY), "-0.20"); }},
        {"injector 1 time unsigned", false, 42, 40000,
         [](TFDiagnosis* f) {
             EXPECT_EQ(text(f->GETIN[0]), "40.00");
             EXPECT_DOUBLE_EQ(f->SGTIN[0]->Position(), 30); // held at the bar's maximum
         }},
        {"injector 6 time", false, 62, 12500,
         [](TFDiagnosis* f) {
             // The injector times lie four words apart from word 42, so injector 6 is at 42 + 5 *
             // 4 = 62.
             EXPECT_EQ(text(f->GETIN[5]), "12.50");
             EXPECT_DOUBLE_EQ(f->SGTIN[5]->Position(), 12.5);
         }},
        {"injector 7 time", false, 66, 33000,
         [](TFDiagnosis* f) {
             // 33000 is just past the signed range; read as signed it would show "-32.54".
             EXPECT_EQ(text(f->GETIN[6]), "33.00");
             EXPECT_DOUBLE_EQ(f->SGTIN[6]->Position(), 30);
         }},
        {"injector 8 time", false, 70, 7250,
         [](TFDiagnosis* f) {
             EXPECT_EQ(text(f->GETIN[7]), "7.25");
             EXPECT_DOUBLE_EQ(f->SGTIN[7]->Position(), 7.25);
         }},
        {"injector 8 angle unsigned", false, 69, 50000,
         [](TFDiagnosis* f) {
             // 50000 / 10 = 5000: the text keeps the full value while the gauge stops at 720.
             EXPECT_EQ(text(f->GEAIN[7]), "5000.00");
             EXPECT_DOUBLE_EQ(f->SGAIN[7]->Position(), 720);
         }},
        {"speed of cylinder 1", true, 91, 912,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_VCID2_RPM_CYLINDER[0]), "912"); }},
        {"speed of cylinder 4 signed", true, 94, 0xFF9C,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_VCID2_RPM_CYLINDER[3]), "-100"); }},
        {"accelerometer x signed", true, 96, 0xFC18,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_accelerometer_data_x), "-1.0"); }},
        {"accelerometer z", true, 98, 9810, [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_accelerometer_data_z), "9.8"); }},
        {"IAC position", true, 47, 120, [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_VCID2_IAC_POSITION), "120"); }},
        {"IAC regulating signed", true, 43, 0xFFF6,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_VCID2_IAC_POSITION_IDLE), "-10"); }},
        {"IAC starting", true, 35, 200,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_VCID2_IAC_POSITION_STARTING), "200"); }},
        {"IAC by temperature", true, 39, 75,
         [](TFDiagnosis* f) { EXPECT_EQ(text(f->GE_VCID2_IAC_POSITION_TEMPERATURE), "75"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.second)
            setLive2(0, c.index, c.word);
        else
            setLive(0, c.index, c.word);
        ASSERT_TRUE(seen(c.index, c.word, c.second));
        // Called directly, so the check does not depend on when the timer next fires.
        f->ShowLiveValues();
        c.check(f);
    }
    // Cylinders 5 to 8 are never written.
    for (int n = 4; n < 8; ++n)
        EXPECT_EQ(text(f->GE_VCID2_RPM_CYLINDER[n]), "");
    screenshot(*f, "diagnosis");
}

TEST_F(Diagnosis, GeneralInputsFollowTheirFunction)
{
    auto* f = openDiagnosis();
    // A bar that reaches below zero, so a gauge of -1 is told from -2.
    f->SG_Sensor[0]->SetPositionMin(-10);
    struct Case {
        int input; // 1..8
        int function;
        int wordIndex, voltsIndex;
        uint16_t word, volts;
        const char* shown;
        double gauge;
    };
    // With function 1 the box shows the volts word / 1000 and the gauge takes the signed word /
    // 10, cut toward zero: 2509 gives 250, and 0xFFF1 = -15 gives -1. With function 0 both take
    // the live word itself as a signed number, so 0xFFFF gives -1.
    const Case cases[] = {
        {1, 1, 18, 18, 0, 2509, "2.51", 250},
        {1, 1, 18, 18, 0, 0xFFF1, "-0.01", -1},
        {1, 0, 18, 18, 0xFFFF, 0, "-1", -1},
        // Input 8 takes its volts from word 55 of the second block, never from word 25.
        {8, 1, 25, 55, 77, 1234, "1.23", 0},
        {8, 0, 25, 55, 77, 1234, "77", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " function " << c.function << " word " << c.volts);
        const int n = c.input - 1;
        // The function occupies the low four bits; the other bits of the setting are kept.
        main->Config->SetGeneralInput(n, uint16_t((main->Config->GetGeneralInput(n) & ~0xF) | c.function));
        // Asked by live word index, not by input number: word 18 is input 1 and word 25 is input
        // 8.
        ASSERT_EQ(main->Config->LiveInputIsAnalog(c.wordIndex), c.function == 1);
        setLive(0, c.wordIndex, c.word);
        setLive2(0, c.voltsIndex, c.volts);
        if (c.input == 8)
            setLive2(0, 25, 4321); // what input 8 must never show
        ASSERT_TRUE(seen(c.wordIndex, c.word) && seen(c.voltsIndex, c.volts, true));
        f->ShowLiveValues();
        EXPECT_EQ(text(f->GE_Sensor[n]), c.shown);
        // The gauge is checked for input 1 only; the 0 in the rows of input 8 is a filler.
        if (c.input == 1) {
            EXPECT_DOUBLE_EQ(f->SG_Sensor[n]->Position(), c.gauge);
        }
    }
}

TEST_F(Diagnosis, CaptionsFollowTheModelCode)
{
    auto* f = openDiagnosis();
    const int32_t saved = main->StationInfo[0].Platform;
    struct Case {
        int code;
        const char *five, *six, *eight;
        bool rowsShown;
    };
    // Neighbouring rows differ in their code, so each one makes the form write its captions anew.
    const Case cases[] = {
        {48, "Sensor 5 (GA5)", "Sensor 6 (GA6)", "Sensor 8 (NC4)", true},
        {40, "Sensor 5 (GC6)", "Sensor 6 (nd)", "Sensor 8 (nd)", false},
        {67, "Sensor 5 (GA5)", "Sensor 6 (GA6)", "Sensor 8 (NC4)", true},
        {41, "Sensor 5 (GA5)", "Sensor 6 (GA6)", "Sensor 8 (NC4)", true},
        {0, "Sensor 5 (GC6)", "Sensor 6 (nd)", "Sensor 8 (nd)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        main->StationInfo[0].Platform = c.code;
        f->ShowLiveValues();
        EXPECT_EQ(f->LL_Sensor[4]->Caption(), c.five);
        EXPECT_EQ(f->LL_Sensor[5]->Caption(), c.six);
        EXPECT_EQ(f->LL_Sensor[7]->Caption(), c.eight);
        // The label of input 6 stays in every model; only its box is hidden. isVisibleTo asks
        // about the widget within the form, whether or not the form itself is on screen.
        EXPECT_TRUE(f->LL_Sensor[5]->isVisibleTo(f));
        EXPECT_EQ(f->GE_Sensor[5]->isVisibleTo(f), c.rowsShown);
        EXPECT_EQ(f->SG_Sensor[7]->isVisibleTo(f), c.rowsShown);
        // While the code stays, the captions are left alone.
        f->LL_Sensor[4]->SetCaption("x");
        f->ShowLiveValues();
        EXPECT_EQ(f->LL_Sensor[4]->Caption(), "x");
        // Put back by hand, since a refresh with the same code would leave the "x" there.
        f->LL_Sensor[4]->SetCaption(c.five);
    }
    main->StationInfo[0].Platform = saved;
    f->ShowLiveValues();
}

TEST_F(Diagnosis, KeysAndWidth)
{
    auto* f = openDiagnosis();
    // The handler takes the key by reference and sets it to 0 when it has consumed it; a key it
    // does not use, such as 65, comes back unchanged.
    int key = 13;
    f->FormKeyDown(f, key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(f->isVisible());
    key = 115; // F4 reaches the main window's handler, which consumes it
    f->FormKeyDown(f, key, 0);
    EXPECT_EQ(key, 0);
    key = 65;
    f->FormKeyDown(f, key, 0);
    EXPECT_EQ(key, 65);
    EXPECT_EQ(f->Width(), 870);
    f->spSkinPanel4DblClick(f);
    EXPECT_EQ(f->Width(), 1000);
    f->spSkinPanel4DblClick(f);
    EXPECT_EQ(f->Width(), 870);
    EXPECT_FALSE(f->spSkinPanel8->isVisibleTo(f));
    // Escape hides the form and stops its timer but does not delete it, so `f` can still be used
    // below.
    key = 27;
    f->FormKeyDown(f, key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->Timer1.Enabled());
    // F9 opens it again.
    key = 120;
    main->FormKeyDown(main, key, 0);
    EXPECT_TRUE(f->isVisible());
}

TEST_F(Diagnosis, CamSelectionReachesTheUnit)
{
    auto* f = openDiagnosis();
    // The lowest hex digit of word 110 is the sensor the unit reports, here 0, the same as the
    // item selected next.
    setLive2(0, 110, 0x0530);
    ASSERT_TRUE(seen(110, 0x0530, true));
    f->CB_cmp_id->SetItemIndex(0);
    run(100);
    sim->clearCommands(0);
    f->CB_cmp_id->SetItemIndex(2);
    // Byte 0 is the command code and byte 1 the selected item's index.
    const StationCommand ga3{168, 2, 0, 0, 0, 0, 0, 0};
    // While the unit reports another sensor, every refresh asks again and the
    // analysis keeps its text.
    f->GE_cmp_state->SetText("99");
    f->ShowLiveValues();
    // (The main window's keep-alive of the active host may come in between.)
    auto selects = [&] {
        std::vector<StationCommand> out;
        for (const StationCommand& c : sim->commands(0))
            if (c[0] != NFH_SET_ACTIVE_HOST)
                out.push_back(c);
        return out;
    };
    // Two commands are needed to show the repetition, as a single one could come from the
    // selection alone.
    ASSERT_TRUE(runUntil([&] { return selects().size() >= 2; }));
    for (const StationCommand& c : selects())
        EXPECT_EQ(c, ga3);
    EXPECT_EQ(f->GE_cmp_state->Text(), "99");
    // Once it reports the sensor, its analysis is shown.
    setLive2(0, 110, 0x0532);
    // Word 110 = 0x0532 reads as sensor 2, state 3 and 5 crests. Each byte of word 111 is an angle
    // in steps of four, low byte first: 0x10 = 16 gives 64 and 0x20 = 32 gives 128.
    setLive2(0, 111, 0x2010);
    ASSERT_TRUE(seen(110, 0x0532, true) && seen(111, 0x2010, true));
    f->ShowLiveValues();
    EXPECT_EQ(f->GE_cmp_state->Text(), "3");
    EXPECT_EQ(f->GE_cmp_crest_qty->Text(), "5");
    EXPECT_EQ(f->GE_cmp_angles[0]->Text(), "64");
    EXPECT_EQ(f->GE_cmp_angles[1]->Text(), "128");
    // Without a link nothing is sent or written.
    f->Timer1.SetEnabled(false);
    f->Comm = nullptr;
    run(100);
    sim->clearCommands(0);
    // A marker text: if the refresh wrote anything without a link, the 99 would be gone.
    f->GE_cmp_state->SetText("99");
    f->CB_cmp_id->SetItemIndex(1);
    f->ShowLiveValues();
    run(100);
    for (const StationCommand& c : sim->commands(0))
        EXPECT_NE(c[0], 168); // the main window's own commands may pass
    EXPECT_EQ(f->GE_cmp_state->Text(), "99");
    // Back to the unit's own sensor, so the next test starts with nothing to re-send.
    setLive2(0, 110, 0);
    ASSERT_TRUE(seen(110, 0, true));
    // The timer was stopped above, so this tick has to be made by hand.
    f->Timer1Timer(f);
    f->CB_cmp_id->SetItemIndex(0);
    run(100);
}

TEST_F(Diagnosis, DisplaysAreClearedOncePerTransition)
{
    auto* f = openDiagnosis();
    EXPECT_TRUE(f->online);
    EXPECT_NE(f->GETMPA->Text(), "");
    // A handshake clears once; later ticks change nothing.
    main->Handshaking = 1;
    f->Timer1Timer(f);
    EXPECT_EQ(f->GETMPA->Text(), "");
    EXPECT_FALSE(f->online);
    // The marker shows that the second tick in the handshake leaves the boxes alone; clearing
    // again would empty it.
    f->GETMPA->SetText("12345");
    f->Timer1Timer(f);
    EXPECT_EQ(f->GETMPA->Text(), "12345");
    main->Handshaking = 0;
    // The first tick after the handshake sets online again and refills the boxes, which overwrites
    // the marker.
    f->Timer1Timer(f);
    EXPECT_TRUE(f->online);
    EXPECT_NE(f->GETMPA->Text(), "12345");
    // Activation clears too.
    f->FormActivate(f);
    EXPECT_FALSE(f->online);
    EXPECT_EQ(f->GETMPA->Text(), "");
    EXPECT_DOUBLE_EQ(f->SG_VCID_ACOIL[0]->Position(), 0);
}

} // namespace
