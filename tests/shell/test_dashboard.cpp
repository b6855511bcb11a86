// The dashboard, fed by a scripted source: the live values and their scales, the
// states it shows, its blanking, the datalogger group, the skin and its pictures.
#include <gtest/gtest.h>

#include <cstring>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "components/GEdit.h"
#include "components/GVumetro.h"
#include "protocol/Protocol.h"
#include "shell/Dashboard.h"
#include "tests/common/TestOutput.h"
#include "ui/FloatFormat.h"

namespace {

// Creates the one QApplication that widgets need, or keeps the one another test already made,
// since Qt allows a single instance per process.
void needApp()
{
    if (QApplication::instance())
        return;
    // Static because QApplication refers to argc and argv for as long as it lives, which is until
    // the process ends.
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    // The platform plugin is chosen when the application is constructed, so the variable has to be
    // set before that. Offscreen lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

// Answers the dashboard's queries from plain public fields, so a test changes an input by
// assignment and the next update reads it. The defaults pass the gates the tests probe: no
// handshake, canvas free, a lock word that shows injection and advance, and interface firmware
// 0x132 with a live link.
struct FakeSource : DashboardSource {
    bool handshaking = false;
    bool lockHeld = false;
    int lockWord = 2;
    int statusWords[2] = {0, 0};
    int firmware = 0x839;
    pressure_sensor_config_t fuelCal{};
    // The probe types last laid out, handed to the dashboard by reference so that it can write
    // them back. 21 equals none of the types used in these tests, so the first comparison with the
    // configuration finds a change.
    int dash17 = 21, dash18 = 21;
    uint16_t vars[72] = {};
    uint16_t vars2[128] = {};
    int egt = 0;
    uint8_t registerStatus[kRegisterStatusBytes] = {};
    int interfaceVersion = 0x132;
    int linkState = 2;
    // Configuration words are signed here but Field passes them on as uint16_t, so -1 reaches the
    // field's In as 0xFFFF.
    int16_t vcnf[256] = {};
    pressure_sensor_config_t wastegate{}, exhaust{};
    bool afr = false;
    int exhaustChoice = 0;

    bool Handshaking() override { return handshaking; }
    // Only a test changes lockHeld. A successful try does not set it, so UnlockCanvas has nothing
    // to undo and repeated updates all get the canvas.
    bool TryLockCanvas() override { return !lockHeld; }
    void UnlockCanvas() override {}
    int EcuLockWord() override { return lockWord; }
    int EcuStatusWord(int i) override { return statusWords[i]; }
    int EcuFirmwareVersion() override { return firmware; }
    pressure_sensor_config_t FuelPressureCalibration() override { return fuelCal; }
    int& DashWord17() override { return dash17; }
    int& DashWord18() override { return dash18; }
    uint16_t SystemVar(int i) override { return vars[i]; }
    uint16_t SystemVar2(int i) override { return vars2[i]; }
    int MaxExhaustTemp() override { return egt; }
    // Copies the full kRegisterStatusBytes, so the caller's buffer must be at least that large.
    void RegisterStatus(uint8_t* d) override { std::memcpy(d, registerStatus, sizeof registerStatus); }
    int QxConnectVersion() override { return interfaceVersion; }
    int EcuLinkState() override { return linkState; }
    // Only the engine unit's first bank.
    int Field(const fields::NamedField& f) override { return f.In(uint16_t(vcnf[f.index])); }
    void WastegatePressureSensor(pressure_sensor_config_t* c) override { *c = wastegate; }
    void ExhaustPressureSensor(pressure_sensor_config_t* c) override { *c = exhaust; }
    bool UsaAFR() override { return afr; }
    int ExhaustChoice() override { return exhaustChoice; }

    // Places the datalogger's capacity and its write and read positions in the raw status block,
    // in the machine's own byte order. memcpy is used because a byte array promises no alignment
    // for 32-bit values.
    void ring(uint32_t capacity, int32_t write, int32_t read)
    {
        std::memcpy(registerStatus + kRegisterStatusCapacityOffset, &capacity, 4);
        std::memcpy(registerStatus + kRegisterStatusWriteOffset, &write, 4);
        std::memcpy(registerStatus + kRegisterStatusReadOffset, &read, 4);
    }
};

// Tests the widget's own hidden flag. The dashboard is never shown on screen here, so isVisible()
// would be false for its children whatever the code under test did.
bool shown(const QWidget* w) { return !w->isHidden(); }

// Builds a blanked dashboard on a FakeSource for each test. The dashboard owns the source and src
// only borrows it, so src is usable as long as that dashboard lives.
class Dashboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        needApp();
        // Fixes the decimal point and thousands separator, because the tests compare formatted
        // texts such as "14.70" that would otherwise depend on the settings in force.
        SetDefaultFormatSettings(TFormatSettings{'.', ','});
        auto s = std::make_unique<FakeSource>();
        // The raw pointer is taken before the unique_ptr is moved into the dashboard; afterwards s
        // is empty.
        src = s.get();
        src->vcnf[9] = 4;   // injectors per rail
        src->vcnf[10] = 4;  // ignition coils
        src->vcnf[17] = 1;  // probe 1 fitted
        src->vcnf[58] = 1;  // closed loop on
        dash = std::make_unique<TDashboard>(nullptr, std::move(s));
        // The main window's creation order.
        dash->ShowCreationExhaustSet();
        // Blanking here gives the tests their starting point: displays hold an empty text and bars
        // their rest position until the first tick. It also stores the fitted probe types in
        // dash17 and dash18.
        dash->ClearDashboard();
        dash->ResetLambdaDisplays();
    }

    // One full refresh. The datalogger group has its own update call, so a test that checks it
    // through UpdateDashboard alone would see old values.
    void tick()
    {
        dash->UpdateDashboard();
        dash->UpdateDatalogGauge();
    }

    FakeSource* src = nullptr;
    std::unique_ptr<TDashboard> dash;
};

// The expected positions fit three pieces. Up to 600 the bar stays at 1. From there to just under
// 1000 it gains 1.375 per step, cut to a whole number: 800 gives 1 + 275 = 276 and 999 gives 1 +
// 548 = 549. From 1000 it starts at 550 and gains 2.75 per step, so 1199 gives 550 + 547 = 1097.
// From 1200 on it is fixed at 1000.
TEST_F(Dashboard, LambdaBarPositionsFollowTheThreeSegments)
{
    const struct {
        int16_t l;
        int position;
    } cases[] = {
        {-5, 1},    {0, 1},      {600, 1},    {601, 2},     {800, 276},   {999, 549},
        {1000, 550}, {1100, 825}, {1199, 1097}, {1200, 1000}, {3000, 1000},
    };
    for (const auto& c : cases) {
        // The cast stores -5 as 65531. The expected position 1 therefore also proves that the
        // dashboard reads the word back as signed.
        src->vars[16] = uint16_t(c.l);
        src->vars[17] = uint16_t(c.l);
        // Fits the second probe, which the fixture leaves out, so that both bars are refreshed by
        // the same tick.
        src->vcnf[18] = 3;
        tick();
        EXPECT_EQ(dash->SGLAMBDA1->Position, c.position) << c.l;
        EXPECT_EQ(dash->SGLAMBDA2->Position, c.position) << c.l;
    }
}

// Lambda arrives in thousandths and is cut, not rounded: 987 becomes 0.98. As air-fuel ratio it is
// multiplied by 14.7 and rounded to one decimal, so 800 gives 11.76 and then 11.8. The text has
// two decimals in both modes.
TEST_F(Dashboard, ProbeDisplayShowsAirFuelRatioOrLambdaCutToHundredths)
{
    const struct {
        bool afr;
        int16_t l;
        double value;
        const char* text;
    } cases[] = {
        {true, 1000, 14.7, "14.70"}, {false, 987, 0.98, "0.98"}, {false, 1000, 1.0, "1.00"},
        {false, 1234, 1.23, "1.23"}, {true, 800, 11.8, "11.80"},
    };
    for (const auto& c : cases) {
        src->afr = c.afr;
        src->vars[16] = uint16_t(c.l);
        tick();
        // The stored value is compared as well as the text, since two-decimal formatting alone
        // would hide a value of 0.984 behind "0.98".
        EXPECT_NEAR(dash->GELAMBDA1->Variable.GetDouble(), c.value, 1e-9) << c.l;
        EXPECT_EQ(dash->GELAMBDA1->Text(), c.text) << c.l;
    }
}

TEST_F(Dashboard, ProbeControlsFollowTheProbeTypeOnlyWhenItChanges)
{
    // The fixture's blanking remembered type 1, so 0 counts as a change and the next tick hides
    // the whole probe group.
    src->vcnf[17] = 0;
    tick();
    EXPECT_FALSE(shown(dash->GELAMBDA1));
    EXPECT_FALSE(shown(dash->SGLAMBDA1));
    EXPECT_FALSE(shown(dash->LLambda1));
    // Shown by hand, it stays so while the type does not change.
    dash->GELAMBDA1->show();
    tick();
    EXPECT_TRUE(shown(dash->GELAMBDA1));
    // Going from 0 to 2 is a change again. The tick lays the group out afresh and writes 2 back
    // through the DashWord17 reference.
    src->vcnf[17] = 2;
    tick();
    EXPECT_TRUE(shown(dash->SGLAMBDA1));
    EXPECT_TRUE(shown(dash->LLambda1));
    EXPECT_EQ(dash->LLambda1->Caption(), "Lambda 1");
    EXPECT_EQ(src->dash17, 2);

    // A connection resets the remembered type, so the layout is applied again.
    src->vcnf[18] = 1;
    // Any remembered value other than the configured type 1 forces a new layout; 0 serves as well
    // as the 21 the source starts with.
    src->dash18 = 0;
    tick();
    EXPECT_TRUE(shown(dash->GELAMBDA2));
    EXPECT_EQ(dash->LLambda2->Caption(), "Lambda 2");
}

TEST_F(Dashboard, ControllerStatusTexts)
{
    // Indexed by the 4-bit status code. Code 0 and codes 12 to 15 have no text, yet only code 0
    // hides the display. The literals are UTF-8, so they go through fromUtf8 before they are
    // compared.
    const char* texts[16] = {"",
                             "Calentando",
                             "E07 Batería Baja",
                             "E02 Sensor Desconectado",
                             "E04 Calentador a Masa",
                             "E03 Calentador a VBAT",
                             "E05 Señal a Masa",
                             "E06 Señal a VBAT",
                             "E01 Error Interno",
                             "E09 Desconocido",
                             "Conf. Errónea",
                             "No Detectado",
                             "",
                             "",
                             "",
                             ""};
    src->vcnf[18] = 1;
    // The two probes run through the codes in opposite directions, so a mix-up of the nibbles
    // shows up. Code 3 builds the word 0xC3: probe 1 sees 3 and probe 2 sees 12.
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(TDashboard::ShowLambdaControllerStatus(code), QString::fromUtf8(texts[code])) << code;
        // Probe 1 reads bits 0-3 of the status word, probe 2 bits 4-7.
        src->vars[55] = uint16_t(code | ((15 - code) << 4));
        tick();
        EXPECT_EQ(shown(dash->GEELAMBDA1), code != 0) << code;
        // Probe 2 carries 15 - code, which is 0 only when code is 15, so that is the one pass in
        // which its display is hidden.
        EXPECT_EQ(shown(dash->GEELAMBDA2), code != 15) << code;
        if (code != 0) {
            EXPECT_EQ(dash->GEELAMBDA1->Text(), QString::fromUtf8(texts[code])) << code;
        }
    }
    // Nibble 12: shown, but empty.
    src->vars[55] = 12;
    tick();
    EXPECT_TRUE(shown(dash->GEELAMBDA1));
    EXPECT_EQ(dash->GEELAMBDA1->Text(), "");
    // No probe fitted: the status display goes, whatever the nibble says.
    src->vcnf[17] = 0;
    tick();
    EXPECT_FALSE(shown(dash->GEELAMBDA1));
}

// With lock word 0, injection values need a nonzero injector word and the advance a nonzero coil
// word, and only the low byte counts: 0x0300 and 0x0100 are treated as none. With any other lock
// word in the table both groups are shown even when the counts are 0.
TEST_F(Dashboard, InjectionAndAdvanceNeedTheirOutputsWhileUnlocked)
{
    src->vars[12] = 455;   // duty 1, x 0.1
    src->vars[1] = 12345;  // time 1, x 0.001
    src->vars[13] = 1000;
    // 40000 does not fit a signed 16-bit word, so the expected 40.0 also proves an unsigned read.
    // The display keeps the full value while the bar stops at 30.
    src->vars[7] = 40000;  // above the bar's 30 ms
    // The advance is signed and in tenths: -35 is shown as -3.50.
    src->vars[0] = uint16_t(int16_t(-35));
    const struct {
        int lockWord;
        int16_t injectors, coils;
        bool injection, ignition;
    } cases[] = {
        {0, 0, 4, false, true},  {0, 0x0300, 0x0100, false, false}, {0, 4, 0, true, false},
        {2, 0, 0, true, true},   {0x8001, 0, 0, true, true}, // a locked state shows everything
    };
    // The order of the cases matters. The first draws the advance and the second has to wipe it
    // again; the third draws the injection values anew. Starting each case from a blank dashboard
    // would prove less.
    for (const auto& c : cases) {
        src->lockWord = c.lockWord;
        src->vcnf[9] = c.injectors;
        src->vcnf[10] = c.coils;
        tick();
        const auto where = ::testing::Message() << "lock " << c.lockWord << " vcnf9 " << c.injectors;
        if (c.injection) {
            EXPECT_EQ(dash->GE_VCID_INJECTION_TIME_PERCENTAGE->Text(), "45.50") << where;
            EXPECT_DOUBLE_EQ(dash->SG_VCID_ENGINE_APPLIED_INJECTION_TIME->Position(), 12.345) << where;
            EXPECT_DOUBLE_EQ(dash->SG_VCID_INJECTION_TIME_PERCENTAGE_2->Position(), 100) << where;
            EXPECT_DOUBLE_EQ(dash->SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2->Position(), 30) << where;
            EXPECT_DOUBLE_EQ(dash->GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2->Variable.GetDouble(), 40.0) << where;
        } else {
            for (TspSkinGEdit* e : {dash->GE_VCID_INJECTION_TIME_PERCENTAGE, dash->GE_VCID_ENGINE_APPLIED_INJECTION_TIME,
                                    dash->GE_VCID_INJECTION_TIME_PERCENTAGE_2,
                                    dash->GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2})
                EXPECT_EQ(e->Text(), "") << where;
            EXPECT_DOUBLE_EQ(dash->SG_VCID_INJECTION_TIME_PERCENTAGE->Position(), 0) << where;
            EXPECT_DOUBLE_EQ(dash->SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2->Position(), 0) << where;
        }
        if (c.ignition) {
            EXPECT_DOUBLE_EQ(dash->SGAVANCE->Position(), -3.5) << where;
            EXPECT_EQ(dash->GEAVANCE->Text(), "-3.50") << where;
        } else {
            EXPECT_EQ(dash->GEAVANCE->Text(), "") << where;
            EXPECT_DOUBLE_EQ(dash->SGAVANCE->Position(), 0) << where;
        }
    }
}

// Word 8 is used from 400 up, otherwise word 36 takes its place: 399 shows 1234 and 400 shows 400.
// The case with -1 needs a signed read, because as 65535 it would pass the limit and 250 would
// never appear.
TEST_F(Dashboard, RpmFallsBackBelow400AndScalesToThousands)
{
    const struct {
        int16_t var8, var36;
        int shown;
    } cases[] = {{399, 1234, 1234}, {400, 1234, 400}, {6500, 0, 6500}, {-1, 250, 250}, {15000, 0, 15000}};
    for (const auto& c : cases) {
        src->vars[8] = uint16_t(c.var8);
        src->vars[36] = uint16_t(c.var36);
        tick();
        EXPECT_EQ(dash->GERPM2->Text(), QString::number(c.shown)) << c.var8;
        // The gauge counts in thousands and ends at 12 by default, so 15000 rests at 12 while the
        // display still reads 15000.
        EXPECT_DOUBLE_EQ(dash->AGRPM->Position(), std::min(c.shown * 0.001, 12.0)) << c.var8;
    }
}

TEST_F(Dashboard, LiveValuesReachTheirControls)
{
    // Negative temperatures go through the unsigned word and must come back signed. The display
    // shows -12, but the bar cannot go below its minimum of 0.
    src->vars[10] = uint16_t(int16_t(-12)); // intake air
    src->vars[11] = 91;                     // coolant
    // Shown relative to 1000 millibar: 2350 / 1000 - 1 = 1.35.
    src->vars[9] = 2350;                    // MAP, absolute in millibar
    src->vars[14] = 875;                    // TPS x 0.1
    src->vars[15] = 45;                     // oil x 0.1
    src->vars2[30] = 13870;                 // battery mV
    src->vars2[69] = 3;                     // gear
    src->egt = 845;
    // Hidden by hand so that the later check proves the tick itself brings the bar back.
    dash->SGPRSMAP->hide();
    tick();
    EXPECT_EQ(dash->GETMPGAS2->Text(), "-12");
    EXPECT_DOUBLE_EQ(dash->SGTMPGAS2->Position(), 0); // below the bar's 0..100
    EXPECT_EQ(dash->GETMPRED2->Text(), "91");
    EXPECT_DOUBLE_EQ(dash->SGTMPRED2->Position(), 91);
    EXPECT_TRUE(shown(dash->SGPRSMAP));
    EXPECT_TRUE(shown(dash->GEPRSMAP));
    EXPECT_NEAR(dash->SGPRSMAP->Position(), 1.35, 1e-9);
    EXPECT_EQ(dash->GEPRSMAP->Text(), "1.35");
    EXPECT_NEAR(dash->SG_POSICION_TPS->Position(), 87.5, 1e-9);
    EXPECT_EQ(dash->GE_OILPRESSURE->Text(), "4.50");
    EXPECT_EQ(dash->GE_VBAT->Text(), "13.87");
    EXPECT_EQ(dash->GE_SHIFT->Text(), "3");
    EXPECT_EQ(dash->GEEGT->Text(), "845");
    EXPECT_DOUBLE_EQ(dash->SGEGT->Position(), 845);
}

TEST_F(Dashboard, FuelPressureInHundredthsOnlyForBarSensorsFromFirmware839)
{
    const struct {
        int unit, firmware;
        double value;
    } cases[] = {{2, 0x838, 30.0}, {2, 0x839, 3.0}, {2, 0x900, 3.0}, {1, 0x839, 30.0}, {0, 0x839, 30.0}};
    // One raw value serves all cases: 300 is 30.0 in tenths and 3.0 in hundredths. Hundredths need
    // both unit 2 and firmware 0x839 or later, so each condition is also tried with the other one
    // unmet.
    src->vars[22] = 300;
    for (const auto& c : cases) {
        src->fuelCal.unit = uint16_t(c.unit);
        src->firmware = c.firmware;
        tick();
        EXPECT_NEAR(dash->GE_FUELPRESSURE->Variable.GetDouble(), c.value, 1e-9) << c.unit << " " << c.firmware;
        EXPECT_NEAR(dash->SG_FUELPRESSURE->Position(), c.value, 1e-9) << c.unit << " " << c.firmware;
    }
}

// The exhaust-pressure sets share the exhaust-temperature column and no other, however
// the dashboards before this one left the heap.
TEST_F(Dashboard, ExhaustPressureSetsAreBuiltOnceInTheExhaustColumn)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The new dashboard is built before the assignment destroys the old one, so the two
        // overlap for a moment. The old source goes with its dashboard, and src must not be used
        // in this test from here on.
        dash = std::make_unique<TDashboard>(nullptr, std::make_unique<FakeSource>());
        // The constructor alone has to create these controls, as ShowCreationExhaustSet is not
        // called here. Searching by object name finds duplicates that a check of the member
        // pointers would miss.
        for (const char* name : {"LPRSEGT", "SGPRSEGT", "GEPRSEGT", "LPRSWGATE", "SGPRSWGATE", "GEPRSWGATE"})
            EXPECT_EQ(dash->findChildren<QWidget*>(name).size(), 1u) << name;
        // The geometry is compared with the temperature controls rather than with fixed numbers,
        // so the column can move without a change to this test.
        EXPECT_EQ(dash->SGPRSEGT->geometry(), dash->SGEGT->geometry());
        EXPECT_EQ(dash->SGPRSWGATE->geometry(), dash->SGEGT->geometry());
        EXPECT_EQ(dash->GEPRSWGATE->geometry(), dash->GEEGT->geometry());
        EXPECT_EQ(dash->LPRSWGATE->geometry(), dash->LEGT->geometry());
    }
}

TEST_F(Dashboard, ExhaustChoiceShowsOneSet)
{
    // Choice 0 shows the temperature, 1 the exhaust pressure and 2 the wastegate pressure; an
    // unknown choice such as 7 hides all three. The last row returns to 2 because the check after
    // the loop needs the wastegate set on display.
    const struct {
        int choice;
        bool egt, egp, wgp;
    } cases[] = {{1, false, true, false}, {2, false, false, true}, {0, true, false, false}, {7, false, false, false},
                 {2, false, false, true}};
    for (const auto& c : cases) {
        src->exhaustChoice = c.choice;
        tick();
        // Bar, display and label of a set must agree, and their common state is what gets compared
        // with the table.
        const auto set = [](QWidget* a, QWidget* b, QWidget* l) {
            EXPECT_EQ(shown(a), shown(b));
            EXPECT_EQ(shown(a), shown(l));
            return shown(a);
        };
        EXPECT_EQ(set(dash->SGEGT, dash->GEEGT, dash->LEGT), c.egt) << c.choice;
        EXPECT_EQ(set(dash->SGPRSEGT, dash->GEPRSEGT, dash->LPRSEGT), c.egp) << c.choice;
        EXPECT_EQ(set(dash->SGPRSWGATE, dash->GEPRSWGATE, dash->LPRSWGATE), c.wgp) << c.choice;
    }
    // Nothing is changed while the chosen set's bar is visible.
    src->exhaustChoice = 2;
    // With the wastegate bar still visible, ShowExhaustGauge takes the set as already in place and
    // leaves the label hidden. The bar alone decides whether the layout is redone.
    dash->LPRSWGATE->hide();
    dash->ShowExhaustGauge();
    EXPECT_FALSE(shown(dash->LPRSWGATE));
}

// Each case inherits the scale left by the one before it. A range is in tenths, so 500 gives a
// maximum of 50, and the next row with range 1 must still find that 50. Reordering the rows
// changes what they expect.
TEST_F(Dashboard, ExhaustPressureUnitsAndScale)
{
    const struct {
        int choice, unit, range;
        int16_t raw;
        double value, max;
        const char* label;
    } cases[] = {
        {1, 2, 40, -5, 0.0, 4, "Presión Escape [BAR]"},
        {1, 2, 40, 2500, 2.5, 4, "Presión Escape [BAR]"},
        {1, 1, 500, 2500, 25.0, 50, "Presión Escape [PSI]"},
        {1, 0, 1, 2500, 2.5, 50, "Presión Escape [%]"},   // a range of 1 leaves the maximum
        {1, 5, 1000, 2500, 2.5, 100, "Presión Escape [%]"},
        {2, 2, 60, 5500, 5.5, 6, "Wastegate [BAR]"}, // the new scale is in place before the value
        {2, 1, 0, 1500, 15.0, 6, "Wastegate [PSI]"}, // a range below 2 leaves the maximum
    };
    for (const auto& c : cases) {
        src->exhaustChoice = c.choice;
        pressure_sensor_config_t cfg{};
        cfg.unit = uint16_t(c.unit);
        cfg.range = uint16_t(c.range);
        (c.choice == 1 ? src->exhaust : src->wastegate) = cfg;
        // Raw pressure is in thousandths, except for unit 1, where it is in hundredths: 2500 reads
        // 2.5 in BAR and 25.0 in PSI. Negative input reads as 0.
        src->vars[c.choice == 1 ? 63 : 67] = uint16_t(c.raw);
        tick();
        ui::TiThermometer* g = c.choice == 1 ? dash->SGPRSEGT : dash->SGPRSWGATE;
        TspSkinGEdit* d = c.choice == 1 ? dash->GEPRSEGT : dash->GEPRSWGATE;
        ui::Label* l = c.choice == 1 ? dash->LPRSEGT : dash->LPRSWGATE;
        EXPECT_DOUBLE_EQ(g->PositionMax(), c.max) << c.label << " " << c.raw;
        EXPECT_NEAR(g->Position(), std::min(c.value, c.max), 1e-9) << c.label << " " << c.raw;
        // Only the bar is held to its scale. In the last row the display gives 15.0 while the bar
        // stops at 6.
        EXPECT_NEAR(d->Variable.GetDouble(), c.value, 1e-9) << c.label << " " << c.raw;
        EXPECT_EQ(l->Caption(), QString::fromUtf8(c.label));
    }
}

TEST_F(Dashboard, ClosedLoopPicturesAndCorrection)
{
    const struct {
        int16_t raw;
        int bar;
        const char* text;
    } cases[] = {{-600, 0, "-60.00"}, {-550, 0, "-55.00"}, {0, 550, "0.00"}, {10, 560, "1.00"},
                 {445, 995, "44.50"}, {500, 1000, "50.00"}};
    // Sets the state word for an active loop first; without it the correction would not be the
    // thing under test.
    src->vars2[2] = 0xFE00;
    // The bar position is raw + 550 held within 0 to 1000, so -600 gives 0, 445 gives 995 and 500
    // gives 1000 instead of 1050. The text is the same raw value in tenths and has no such limits.
    for (const auto& c : cases) {
        src->vars2[3] = uint16_t(c.raw);
        tick();
        EXPECT_EQ(dash->SGTIN->Position, c.bar) << c.raw;
        EXPECT_EQ(dash->GETIN->Text(), c.text) << c.raw;
    }
    // 0xFFFF gives the same picture as 0xFE00, so the low nine bits do not matter. 0xFC00 lacks
    // only bit 9 and already switches the picture. With configuration word 58 at 0 the state word
    // is ignored and the third picture appears.
    const struct {
        int16_t vcnf58;
        uint16_t state;
        bool lc, la, nola;
    } states[] = {{1, 0xFE00, true, false, false}, {1, 0xFFFF, true, false, false}, {1, 0xFC00, false, true, false},
                  {1, 0x01FF, false, true, false}, {0, 0xFE00, false, false, true}};
    for (const auto& s : states) {
        src->vcnf[58] = s.vcnf58;
        src->vars2[2] = s.state;
        tick();
        EXPECT_EQ(shown(dash->imLC), s.lc) << std::hex << s.state;
        EXPECT_EQ(shown(dash->imLA), s.la) << std::hex << s.state;
        EXPECT_EQ(shown(dash->imNoLA), s.nola) << std::hex << s.state;
    }
    // Relies on the last row having the loop switched off. The bar then rests at -1, which differs
    // from 0, a position that a real correction can reach.
    EXPECT_EQ(dash->GETIN->Text(), "");
    EXPECT_EQ(dash->SGTIN->Position, -1);
}

TEST_F(Dashboard, DatalogGaugeNeedsInterfaceFirmware132)
{
    // The fill level is write minus read, wrapped by the capacity, in whole percent: 100 - 900 +
    // 1000 = 200 of 1000 gives 20, and 999 of 1000 is cut to 99. A capacity of 0 disables the
    // group, as no percentage exists. Bit 15 of status word 1 means recording, but it counts only
    // while the group is enabled, as the row with link 0 shows.
    const struct {
        int version, link;
        uint32_t capacity;
        int32_t write, read;
        int status39;
        bool enabled;
        double used;
        bool recording;
    } cases[] = {
        {0x132, 2, 1000, 250, 0, 0, true, 25, false},
        {0x131, 2, 1000, 250, 0, 0, false, 0, false},
        {0x132, 2, 1000, 100, 900, 0x8000, true, 20, true}, // wrapped ring
        {0x132, 0, 1000, 250, 0, 0x8000, false, 0, false},
        {0x200, 1, 1000, 999, 0, 0, true, 99, false},
        {0x132, 2, 0, 250, 0, 0, false, 0, false},
        {0x132, 2, 3, 7, 0, 0, true, 100, false}, // nonsense positions stay on the scale
    };
    for (const auto& c : cases) {
        src->interfaceVersion = c.version;
        src->linkState = c.link;
        src->ring(c.capacity, c.write, c.read);
        src->statusWords[1] = c.status39;
        dash->UpdateDatalogGauge();
        const auto where = ::testing::Message() << std::hex << c.version << " link " << c.link << " cap " << c.capacity;
        EXPECT_EQ(dash->BT_DATALOGGER_ON_OFF->Enabled(), c.enabled) << where;
        EXPECT_DOUBLE_EQ(dash->SG_DATALOGGER->Position(), c.used) << where;
        EXPECT_EQ(shown(dash->imMAPRangeRed), c.recording) << where;
        EXPECT_EQ(shown(dash->imMAPRangeRedOff), !c.recording) << where;
    }
}

TEST_F(Dashboard, NothingChangesWhileHandshakingOrWhenTheCanvasIsHeld)
{
    src->vars[8] = 5000;
    // Tries the two obstacles one at a time, so that neither can hide the failure of the other.
    for (int which = 0; which < 2; ++which) {
        src->handshaking = which == 0;
        src->lockHeld = which == 1;
        dash->UpdateDashboard();
        EXPECT_EQ(dash->GERPM2->Text(), "");
        EXPECT_DOUBLE_EQ(dash->AGRPM->Position(), 0);
    }
    // The same input now gets through, which proves that the empty texts above came from the
    // obstacles and not from the value.
    src->handshaking = src->lockHeld = false;
    tick();
    src->lockHeld = true;
    // Blanking respects the canvas lock too: it returns without effect and the old 5000 stays.
    dash->ClearDashboard();
    EXPECT_EQ(dash->GERPM2->Text(), "5000");
}

TEST_F(Dashboard, BlankingEmptiesEveryValueAndKeepsProbeLayout)
{
    // Fills every word with a nonzero value, so that a control the blanking forgets keeps a
    // visible remnant.
    for (uint16_t& v : src->vars)
        v = 777;
    for (uint16_t& v : src->vars2)
        v = 777;
    // Must follow the fill, which would otherwise overwrite it. It makes the tick show the
    // active-loop picture that the blanking has to take away.
    src->vars2[2] = 0xFE00;
    src->ring(1000, 500, 0);
    // Through int16_t the word becomes negative and is sign-extended to int; bit 15 stays set, so
    // it still means recording.
    src->statusWords[1] = int16_t(0x8000);
    tick();
    // Guards the test's premise: unless the group was enabled before, finding it disabled
    // afterwards would prove nothing.
    ASSERT_TRUE(dash->BT_DATALOGGER_ON_OFF->Enabled());
    dash->ClearDashboard();

    for (TspSkinGEdit* e : {dash->GERPM2, dash->GETIN, dash->GETMPGAS2, dash->GETMPRED2, dash->GEEGT,
                            dash->GEPRSWGATE, dash->GEPRSEGT, dash->GEAVANCE, dash->GE_POSICION_TPS, dash->GEPRSMAP,
                            dash->GE_VCID_INJECTION_TIME_PERCENTAGE, dash->GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2,
                            dash->GELAMBDA1})
        EXPECT_EQ(e->Text(), "") << e->objectName().toStdString();
    // These four displays are blanked with a single space, not with an empty text, so the two
    // groups cannot share one comparison.
    for (TspSkinGEdit* e : {dash->GE_SHIFT, dash->GE_OILPRESSURE, dash->GE_FUELPRESSURE, dash->GE_VBAT})
        EXPECT_EQ(e->Text(), " ") << e->objectName().toStdString();
    // On the relative scale -1 corresponds to 0 millibar absolute, so the blank bar sits there
    // rather than at 0.
    EXPECT_DOUBLE_EQ(dash->SGPRSMAP->Position(), -1);
    EXPECT_DOUBLE_EQ(dash->SG_VBAT->Position(), 4); // the bar's minimum
    EXPECT_DOUBLE_EQ(dash->SG_DATALOGGER->Position(), 0);
    EXPECT_EQ(dash->SGTIN->Position, -1);
    EXPECT_EQ(dash->SGLAMBDA1->Position, -1);
    EXPECT_TRUE(shown(dash->imNoLA));
    EXPECT_FALSE(shown(dash->imLC));
    EXPECT_FALSE(shown(dash->imMAPRangeRed));
    EXPECT_TRUE(shown(dash->imMAPRangeRedOff));
    EXPECT_FALSE(dash->BT_DATALOGGER_ON_OFF->Enabled());

    // No probe 2: its displays stay hidden however often the dashboard is blanked.
    for (int i = 0; i < 3; ++i) {
        dash->ClearDashboard();
        EXPECT_FALSE(shown(dash->GELAMBDA2)) << i;
        EXPECT_FALSE(shown(dash->SGLAMBDA2)) << i;
    }
    // A negative type counts as no probe, just like 0.
    src->vcnf[18] = -1;
    dash->ClearDashboard();
    EXPECT_FALSE(shown(dash->GELAMBDA2));
    // Blanking applies a changed probe type by itself, with no tick in between, and remembers it
    // in dash18.
    src->vcnf[18] = 2;
    dash->ClearDashboard();
    EXPECT_TRUE(shown(dash->GELAMBDA2));
    EXPECT_FALSE(shown(dash->GEELAMBDA2));
    EXPECT_EQ(src->dash18, 2);

    src->vcnf[17] = 0;
    dash->ClearDashboard();
    EXPECT_FALSE(shown(dash->GELAMBDA1));
    EXPECT_FALSE(shown(dash->LLambda1));
    EXPECT_EQ(src->dash17, 0);
}

// Blanked, a fitted probe's value and bar show no reading whatever they showed, so a
// unit plugged in next never shows the last one's lambda during its download.
TEST_F(Dashboard, BlankingEmptiesEveryFittedProbe)
{
    // Fits the second probe so that both go through the same checks; the fixture alone provides
    // only the first.
    src->vcnf[18] = 2;
    src->vars[16] = 850;
    src->vars[17] = 850;
    src->vars[55] = 0x22; // both controllers report a status
    tick();
    // Without a visible reading of 0.85 to begin with, the checks after the blanking could pass on
    // a display that had never been filled.
    ASSERT_TRUE(shown(dash->GELAMBDA2));
    ASSERT_EQ(dash->GELAMBDA2->Text(), "0.85");
    dash->ClearDashboard();
    // A fitted probe keeps its value display and bar in place, only emptied, whereas the error
    // display is hidden altogether.
    for (auto [value, bar, error] : {std::tuple{dash->GELAMBDA1, dash->SGLAMBDA1, dash->GEELAMBDA1},
                                     std::tuple{dash->GELAMBDA2, dash->SGLAMBDA2, dash->GEELAMBDA2}}) {
        SCOPED_TRACE(value->objectName().toStdString());
        EXPECT_TRUE(shown(value));
        EXPECT_EQ(value->Text(), "");
        EXPECT_EQ(bar->Position, -1);
        EXPECT_FALSE(shown(error));
    }
}

TEST_F(Dashboard, RpmGaugeRangeFollowsVcnfWord23)
{
    // Words 0 to 5 select a scale, and any other value falls back to the row for 5. 0x100 is there
    // because its low byte is 0: a result of 12 instead of 4 shows that the whole word counts.
    // There is one major tick per thousand plus the one at zero, so a maximum of 8 has 9.
    const struct {
        int16_t word;
        double max;
        int ticks;
        double end1, end2;
    } cases[] = {{0, 4, 5, 2.4, 2.8},  {1, 5, 6, 3.5, 4.25},  {2, 6, 7, 4, 5},     {3, 8, 9, 5, 6.5},
                 {4, 10, 11, 7, 8.5},  {5, 12, 13, 8, 10},    {-1, 12, 13, 8, 10}, {0x100, 12, 13, 8, 10}};
    // Zeroed sensor settings, passed because ApplyConfigurationRanges also sets the oil and fuel
    // scales, which are of no interest here.
    pressure_sensor_config_t none{};
    for (const auto& c : cases) {
        src->vcnf[23] = c.word;
        dash->ApplyConfigurationRanges(none, none);
        EXPECT_DOUBLE_EQ(dash->AGRPM->PositionMax(), c.max) << c.word;
        EXPECT_EQ(dash->AGRPM->TickMajorCount(), c.ticks) << c.word;
        EXPECT_DOUBLE_EQ(dash->AGRPM->SectionEnd1(), c.end1) << c.word;
        EXPECT_DOUBLE_EQ(dash->AGRPM->SectionEnd2(), c.end2) << c.word;
    }
    // An RPM above the new maximum stays on the scale.
    src->vcnf[23] = 0;
    dash->ApplyConfigurationRanges(none, none);
    // The value comes after the shorter scale: 7000 would be position 7, but has to stop at 4.
    src->vars[8] = 7000;
    tick();
    EXPECT_DOUBLE_EQ(dash->AGRPM->Position(), 4);
}

TEST_F(Dashboard, MapGaugeFollowsTheLowNibbleOfVcnfWord26)
{
    // Only the low four bits select the scale, so 0x31 behaves like 1 and 0x74 like 4, and values
    // without a row of their own, such as 0x0F, get a maximum of 4. A maximum of 0 is a real
    // limit, since the pressure is relative to 1000 millibar and can be negative.
    const struct {
        int16_t word;
        double max;
        int decimals, ticks;
    } cases[] = {{1, 0, 1, 6}, {6, 0, 1, 6}, {7, 0, 1, 6}, {2, 1, 1, 5},    {3, 1, 1, 5},   {4, 3, 0, 5},
                 {9, 2, 1, 7}, {0, 4, 0, 6}, {5, 4, 0, 6}, {0x0F, 4, 0, 6}, {0x31, 0, 1, 6}, {0x74, 3, 0, 5}};
    pressure_sensor_config_t none{};
    for (const auto& c : cases) {
        src->vcnf[26] = c.word;
        dash->ApplyConfigurationRanges(none, none);
        EXPECT_DOUBLE_EQ(dash->SGPRSMAP->PositionMax(), c.max) << std::hex << c.word;
        EXPECT_EQ(dash->SGPRSMAP->TickLabelPrecision(), c.decimals) << std::hex << c.word;
        EXPECT_EQ(dash->SGPRSMAP->TickMajorCount(), c.ticks) << std::hex << c.word;
    }
}

TEST_F(Dashboard, PressureScalesAndLabelsFollowTheSensors)
{
    // The range is in tenths, so 55 gives a maximum of 5.5. Unit 1 is labelled PSI and unit 2 BAR;
    // 0 and the unknown 6 both fall back to percent.
    const struct {
        int unit, range;
        double max;
        const char *oil, *fuel;
    } cases[] = {{0, 1000, 100, "Presión Aceite [%]", "Presión Combustible [%]"},
                 {1, 1500, 150, "Presión Aceite [PSI]", "Presión Combustible [PSI]"},
                 {2, 100, 10, "Presión Aceite [BAR]", "Presión Combustible [BAR]"},
                 {6, 55, 5.5, "Presión Aceite [%]", "Presión Combustible [%]"}};
    for (const auto& c : cases) {
        pressure_sensor_config_t s{};
        s.unit = uint16_t(c.unit);
        s.range = uint16_t(c.range);
        dash->ApplyConfigurationRanges(s, s);
        EXPECT_DOUBLE_EQ(dash->SG_OILPRESSURE->PositionMax(), c.max);
        EXPECT_DOUBLE_EQ(dash->SG_FUELPRESSURE->PositionMax(), c.max);
        EXPECT_EQ(dash->L_OILPRESSURE->Caption(), QString::fromUtf8(c.oil));
        EXPECT_EQ(dash->L_FUELPRESSURE->Caption(), QString::fromUtf8(c.fuel));
    }
}

TEST_F(Dashboard, SkinSetsGaugeColoursAndDisplayFonts)
{
    // Each colour has its own value, so a control that takes its colour from the wrong member of
    // the set fails the comparison.
    const ui::SkinColorSet k{0x111111, 0x222222, 0x333333, 0x444444, 0xFFFFFF, 0};
    dash->ApplySkin(k);
    EXPECT_EQ(dash->AGRPM->BackGroundColor(), 0x111111u);
    EXPECT_EQ(dash->AGRPM->SectionColor1(), 0x111111u);
    EXPECT_EQ(dash->AGRPM->PointerColor(), 0x222222u);
    EXPECT_EQ(dash->SGAVANCE->BackGroundColor(), 0x111111u);
    // The two negative checks pin down exceptions: this bar's first section and the progress bar's
    // indicator background do not take the skin colours that their neighbours use.
    EXPECT_NE(dash->SGAVANCE->SectionColor1(), 0x111111u);
    EXPECT_EQ(dash->SG_DATALOGGER->IndicatorBackGroundColor(), 0x333333u);
    EXPECT_NE(dash->SGPROGRESS->IndicatorBackGroundColor(), 0x333333u);
    EXPECT_EQ(dash->SGTIN->Color(), 0x333333);
    EXPECT_EQ(dash->SGTIN->BorderColor, 0x444444);
    EXPECT_FALSE(dash->SGLAMBDA1->LedMuestraApagados);
    EXPECT_EQ(dash->SGLAMBDA2->LedCornerWidth, 0);
    const struct {
        TspSkinGEdit* e;
        int size;
    } fonts[] = {{dash->GERPM2, 22}, {dash->GEAVANCE, 22}, {dash->GETIN, 14}, {dash->GEPRSMAP, 12},
                 {dash->GE_VCID_INJECTION_TIME_PERCENTAGE_2, 11}, {dash->GE_SHIFT, 12}, {dash->GEELAMBDA1, 10},
                 {dash->GEELAMBDA2, 10}};
    for (const auto& f : fonts)
        EXPECT_EQ(f.e->font().pointSize(), f.size) << f.e->objectName().toStdString();
}

TEST_F(Dashboard, CustomPicturesLoadInOrderUntilOneIsMissing)
{
    QTemporaryDir dir;
    // QImage::save does not create folders, so the subfolder has to exist before the pictures are
    // written.
    ASSERT_TRUE(QDir(dir.path()).mkpath("custom"));
    QImage png(8, 8, QImage::Format_ARGB32);
    png.fill(Qt::red);
    for (const char* f : {"ACR.png", "imLC.png", "imLA.png", "imNoLA.png"}) // no ACROff.png
        ASSERT_TRUE(png.save(dir.filePath(QString("custom/") + f)));
    // Loading stops at the first gap. ACR.png is taken, ACROff.png is absent, and the three loop
    // pictures stay empty although their files exist.
    dash->LoadCustomImages(dir.path() + "/");
    EXPECT_FALSE(dash->imMAPRangeRed->Empty());
    EXPECT_TRUE(dash->imMAPRangeRedOff->Empty());
    EXPECT_TRUE(dash->imLC->Empty());
    EXPECT_TRUE(dash->imNoLA->Empty());

    ASSERT_TRUE(png.save(dir.filePath("custom/ACROff.png")));
    // Loading again on the same dashboard picks up the rest, so an incomplete first attempt does
    // not block a later one.
    dash->LoadCustomImages(dir.path() + "/");
    for (ui::Image* i : {dash->imMAPRangeRed, dash->imMAPRangeRedOff, dash->imLC, dash->imLA, dash->imNoLA})
        EXPECT_FALSE(i->Empty()) << i->objectName().toStdString();
}

} // namespace

namespace {

// A running engine drawn offscreen and kept next to the test executable, for a person
// to look at.
TEST_F(Dashboard, ScreenshotOfARunningEngine)
{
    // Fits the second probe so that the picture shows both lambda groups.
    src->vcnf[18] = 1;
    src->vcnf[23] = 3; // 8000 RPM scale
    src->vars[8] = 6200;
    src->vars[0] = 285;
    src->vars[1] = 9400;
    src->vars[7] = 9100;
    src->vars[12] = 640;
    src->vars[13] = 620;
    src->vars[9] = 1850;
    src->vars[10] = 38;
    src->vars[11] = 88;
    src->vars[14] = 730;
    src->vars[15] = 42;
    src->vars[16] = 880;
    src->vars[17] = 1130;
    src->vars[22] = 380;
    // Probe 1 has code 0 and shows no status; probe 2 has code 1 and shows "Calentando".
    src->vars[55] = 0x10;
    src->vars2[2] = 0xFE00;
    // Shown as -6.40, with the bar at 550 - 64 = 486.
    src->vars2[3] = uint16_t(int16_t(-64));
    src->vars2[30] = 13900;
    src->vars2[69] = 4;
    src->egt = 790;
    // 1500 of 4096 is 36.6 percent, shown as 36.
    src->ring(4096, 1500, 0);
    src->statusWords[1] = int16_t(0x8000);
    pressure_sensor_config_t oil{}, fuel{};
    oil.unit = 2;
    oil.range = 100;
    fuel.unit = 2;
    fuel.range = 60;
    // The unit is needed here as well as in the ranges: with the default firmware 0x839, unit 2
    // makes the raw 380 read 3.80, which fits the scale of 6 set from fuel.range.
    src->fuelCal = fuel;
    // Scales, skin and size are set before the tick, so that the values are placed on the final
    // scales and the picture is taken with the final layout.
    dash->ApplyConfigurationRanges(oil, fuel);
    dash->ApplySkin(ui::defaultSkinColors());
    dash->resize(1024, 600);
    tick();

    // grab() renders the widget without its being shown, which is enough for the offscreen
    // platform.
    const QImage shot = dash->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1024, 600));
    ASSERT_TRUE(testoutput::writeImage("dashboard.png", shot)) << testoutput::path("dashboard.png").toStdString();
    // The RPM gauge's face carries the skin's face colour; the lit part of the
    // coolant bar its indicator colour (sky blue).
    const QRect rpm = dash->AGRPM->geometry();
    // Two pixels in from the gauge's corner, where only the face is drawn; a pointer or tick there
    // would change the colour.
    EXPECT_EQ(QColor(shot.pixel(rpm.left() + 2, rpm.top() + 2)), QColor(0xE6, 0xE6, 0xE6));
    const QRect coolant = dash->SGTMPRED2->geometry();
    // Close to the foot of the bar, which a coolant value of 88 lights. A much lower value or
    // another bar margin would move this pixel out of the lit part.
    EXPECT_EQ(QColor(shot.pixel(coolant.left() + 8, coolant.bottom() - 12)), QColor(0xA6, 0xCA, 0xF0));
}

} // namespace
