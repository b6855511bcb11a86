// The pressure sensors form against the simulated engine unit: units, the fixed
// percent calibration, what the spin edits store, the rows' check bytes and the live
// fuel pressure's scale.
#include <cstring>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguracionsensoresdepresion.h"

namespace {

using TF = TFConfiguracionSensoresDePresion;
using namespace presion;

// Where one sensor's six-byte record lies. Two records share a sixteen-byte row, one at byte 0 and
// one at byte 6; bytes 12 to 14 belong to neither, and byte 15 is the check byte over the fifteen
// before it.
struct Place {
    int slot, row, offset;
};
// Fuel and oil share slot 2 row 13, wastegate and exhaust slot 12 row 8.
const Place kPlace[SensorCount] = {{2, 13, 6}, {2, 13, 0}, {12, 8, 0}, {12, 8, 6}};

// The first word carries the range in tenths above a three-bit unit code: record(0, 1000, ...)
// gives 1000 << 3 | 0 = 0x1F40, shown as 100.0. A range above 8191 would lose its top bits in the
// 16-bit cast.
pressure_sensor_config_t record(int unit, int range, int16_t at0, int16_t atFs)
{
    pressure_sensor_config_t r{};
    setFirstWord(r, uint16_t(range << 3 | unit));
    r.voltageAtZero = at0;
    r.voltageAtFullScale = atFs;
    return r;
}

class Presion : public FormFixture {
protected:
    // Uses EXPECT, not ASSERT, because gtest's fatal assertions need a function that returns void.
    TF* openForm()
    {
        clickMenu("SensoresdePresin1");
        TF* f = FConfiguracionSensoresDePresion;
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible());
        return f;
    }
    // Writes the bytes as given, check byte included, so a test can also plant a row whose check
    // byte fails.
    void storeRow(int slot, int row, const uint8_t* bytes)
    {
        for (int c = 0; c < 16; ++c)
            storeMapCell(slot, row, c, bytes[c]);
    }
    // Reads the row, replaces one record and renews the check byte. The neighbour's record and
    // bytes 12 to 14 keep their values; with a stale check byte the form would show defaults
    // instead of the record.
    void storeSensor(int sensor, const pressure_sensor_config_t& r)
    {
        const Place p = kPlace[sensor];
        uint8_t row[16];
        for (int c = 0; c < 16; ++c)
            row[c] = main->Config->GetMapCell(p.slot, p.row, c);
        std::memcpy(row + p.offset, &r, 6);
        row[15] = crc8J1850(row, 15);
        storeRow(p.slot, p.row, row);
    }
    // Reads the simulated unit's side, so after an edit in the form settle() has to come first.
    std::array<uint8_t, 16> deviceRow(int slot, int row)
    {
        std::array<uint8_t, 16> b{};
        for (int c = 0; c < 16; ++c)
            b[size_t(c)] = deviceMapCell(slot, row, c);
        return b;
    }
    // Compares raw bytes, so the unit bits, the range and both voltages must all agree.
    static bool same(const pressure_sensor_config_t& a, const pressure_sensor_config_t& b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

TEST_F(Presion, OpensFromItsMenuItemAndEditsReachTheDevice)
{
    storeSensor(Oil, record(1, 1500, 500, 4500));
    storeSensor(Exhaust, record(2, 100, 250, 4750));
    TF* f = openForm();
    TF::Group& oil = f->Groups[Oil];
    EXPECT_EQ(oil.RG_unit->ItemIndex(), 1);
    EXPECT_TRUE(oil.L_SU_PSI->Visible());
    EXPECT_FALSE(oil.L_SU_BAR->Visible());
    EXPECT_DOUBLE_EQ(oil.SE_fullRange->Value(), 150.0);
    // The voltages in the millivolts their captions name.
    EXPECT_EQ(oil.L_mvAt0->Caption(), "Tensión de Offset [mV]");
    EXPECT_EQ(oil.SE_mvAt0->Value(), 500);
    EXPECT_EQ(oil.L_mvAtFS->Caption(), "Tensión a Fondo de Escala [mV]");
    EXPECT_EQ(oil.SE_mvAtFS->Value(), 4500);
    // 500.0 on the box is stored as 5000 tenths; the unit code 1 beside it in the same word must
    // survive.
    oil.SE_fullRange->SetValue(500.0);
    typeInto(oil.SE_mvAt0, "250");
    typeInto(oil.SE_mvAtFS, "2010");
    typeInto(f->Groups[Exhaust].SE_mvAtFS, "4250");
    ASSERT_TRUE(settle());
    pressure_sensor_config_t r{};
    std::array<uint8_t, 16> row = deviceRow(2, 13);
    // Oil is the record in the row's second half, bytes 6 to 11.
    std::memcpy(&r, row.data() + 6, 6);
    EXPECT_TRUE(same(r, record(1, 5000, 250, 2010)));
    EXPECT_EQ(row[15], crc8J1850(row.data(), 15));
    row = deviceRow(12, 8);
    std::memcpy(&r, row.data() + 6, 6);
    EXPECT_TRUE(same(r, record(2, 100, 250, 4250)));
    EXPECT_EQ(row[15], crc8J1850(row.data(), 15));
    f->Timer1.Fire();
    screenshot(*f, "configuracion_sensores_de_presion");
}

TEST_F(Presion, UnitsAndThePercentCalibration)
{
    TF* f = openForm();
    TF::Group& g = f->Groups[Wastegate];
    // Percent and the unassigned codes show the fixed calibration and leave the record.
    for (int unit : {0, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(unit);
        // Each field differs from the fixed calibration (150.0 against 100.0, 300 against 250,
        // 4000 against 4750), so a box that showed the stored value would be noticed.
        const pressure_sensor_config_t stored = record(unit, 1500, 300, 4000);
        storeSensor(Wastegate, stored);
        f->LoadSettings();
        EXPECT_EQ(g.RG_unit->ItemIndex(), 0);
        EXPECT_TRUE(g.L_SU_NONE->Visible());
        EXPECT_FALSE(g.L_SU_PSI->Visible());
        // The same whichever way a box is loaded.
        for (bool eachBox : {false, true}) {
            SCOPED_TRACE(eachBox ? "each box loaded" : "the form loaded");
            if (eachBox)
                for (const forms::Binding& b : f->Bindings())
                    f->LoadBinding(b);
            EXPECT_DOUBLE_EQ(g.SE_fullRange->Value(), 100.0);
            EXPECT_EQ(g.SE_mvAt0->Value(), 250);
            EXPECT_EQ(g.SE_mvAtFS->Value(), 4750);
            EXPECT_FALSE(g.SE_fullRange->Enabled());
            EXPECT_FALSE(g.SE_mvAt0->Enabled());
        }
        // The record still holds 1500, 300 and 4000 while the boxes show 100.0, 250 and 4750: the
        // fixed calibration is display alone until the unit is changed.
        EXPECT_TRUE(same(f->Read(Wastegate), stored));
        EXPECT_FALSE(anyPending());
    }
    // PSI to BAR keeps the number; percent replaces the whole calibration.
    storeSensor(Wastegate, record(1, 1500, 300, 4000));
    f->LoadSettings();
    g.RG_unit->SetItemIndex(2);
    EXPECT_TRUE(same(f->Read(Wastegate), record(2, 1500, 300, 4000)));
    EXPECT_TRUE(g.L_SU_BAR->Visible());
    EXPECT_DOUBLE_EQ(g.SE_fullRange->Value(), 150.0);
    g.RG_unit->SetItemIndex(0);
    pressure_sensor_config_t r = f->Read(Wastegate);
    EXPECT_EQ(firstWord(r), 0x1F40);
    EXPECT_EQ(r.voltageAtZero, 250);
    EXPECT_EQ(r.voltageAtFullScale, 4750);
    // Leaving percent does not bring the earlier calibration back: the 1000, 250 and 4750 just
    // written stay and only the unit code changes.
    g.RG_unit->SetItemIndex(1);
    EXPECT_TRUE(same(f->Read(Wastegate), record(1, 1000, 250, 4750)));
    // A range change never touches the unit bits; voltages are stored as entered, also
    // an offset above the full scale.
    g.SE_fullRange->SetValue(12.3);
    g.SE_mvAtFS->SetValue(1000);
    g.SE_mvAt0->SetValue(4000);
    EXPECT_TRUE(same(f->Read(Wastegate), record(1, 123, 4000, 1000)));
    ASSERT_TRUE(settle());
}

TEST_F(Presion, AFailingRowStoresItsOtherHalfAtItsDefaultsOnTheFirstChange)
{
    struct Case {
        int sensor, other;
        pressure_sensor_config_t otherDefault;
    };
    // One case for each shared row. The edited sensor's own defaults are the same in both, bar
    // with 10.0, while the neighbour's differ.
    const Case cases[] = {
        {Fuel, Oil, record(1, 1500, 250, 4750)},
        {Exhaust, Wastegate, record(2, 100, 250, 4750)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensor);
        const Place p = kPlace[c.sensor];
        // Neither record holds its defaults, and the marks in bytes 12 to 14 show whether the
        // rewrite keeps what lies outside the records.
        uint8_t row[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xA1, 0xB2, 0xC3, 0};
        // XOR with a nonzero value makes the check byte wrong whatever the CRC comes to.
        row[15] = uint8_t(crc8J1850(row, 15) ^ 0x5A);
        storeRow(p.slot, p.row, row);
        TF* f = openForm();
        // The getters' defaults, spin edits enabled.
        EXPECT_EQ(f->Groups[c.sensor].RG_unit->ItemIndex(), 2);
        EXPECT_DOUBLE_EQ(f->Groups[c.sensor].SE_fullRange->Value(), 10.0);
        EXPECT_TRUE(f->Groups[c.sensor].SE_fullRange->Enabled());
        EXPECT_FALSE(anyPending());
        f->Groups[c.sensor].SE_mvAt0->SetValue(500);
        ASSERT_TRUE(settle());
        std::array<uint8_t, 16> stored = deviceRow(p.slot, p.row);
        // The edited record has its defaults with the new offset voltage, the neighbour its own
        // defaults, and the old 1 to 12 are gone. The new check byte makes the whole row valid, so
        // the neighbour's half must be sound too.
        uint8_t expected[16] = {};
        const pressure_sensor_config_t mine = record(2, 100, 500, 4750);
        std::memcpy(expected + kPlace[c.sensor].offset, &mine, 6);
        std::memcpy(expected + kPlace[c.other].offset, &c.otherDefault, 6);
        expected[12] = 0xA1;
        expected[13] = 0xB2;
        expected[14] = 0xC3;
        expected[15] = crc8J1850(expected, 15);
        EXPECT_EQ(std::memcmp(stored.data(), expected, 16), 0);
        f->SBAceptar->Click();
    }
}

TEST_F(Presion, FuelPressureScaleFollowsFirmwareAndUnit)
{
    struct Case {
        int unit, firmware;
        QString shown;
    };
    // The raw word is 342 throughout. In bar from firmware 0x839 on it counts hundredths, 3.42
    // shown as 3.4; just below that version, or in PSI, it counts tenths, 34.2.
    const Case cases[] = {{2, 0x839, "3.4"}, {2, 0x900, "3.4"}, {2, 0x838, "34.2"}, {1, 0x839, "34.2"}};
    const int firmware = main->StationInfo[0].FirmwareVersion;
    TF* f = openForm();
    setLive(0, 22, 342);
    setLive(0, 15, uint16_t(-25));
    setLive2(0, 22, 4321);
    // The tick shows what the link already holds, so the values must have arrived before the
    // handler is called.
    ASSERT_TRUE(runUntil([&] { return main->Comm->GetStationSystemVar(0, 22) == 342; }));
    ASSERT_TRUE(runUntil([&] { return main->Comm->GetSystemVar2(22) == 4321; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString() + " " + std::to_string(c.firmware));
        storeSensor(Fuel, record(c.unit, 100, 250, 4750));
        main->StationInfo[0].FirmwareVersion = c.firmware;
        f->Timer1Timer(nullptr);
        EXPECT_EQ(f->Groups[Fuel].GE_PRESSURE->Text(), c.shown);
    }
    main->StationInfo[0].FirmwareVersion = firmware;
    EXPECT_EQ(f->Groups[Fuel].GE_SENSOR_VOLTAGE->Text(), "4.32");
    // Signed words.
    EXPECT_EQ(f->Groups[Oil].GE_PRESSURE->Text(), "-2.5");
    // During a handshake the displays keep their text; after it the first tick reloads.
    main->Handshaking = 1;
    f->Timer1Timer(nullptr);
    EXPECT_FALSE(f->StationOnLine);
    EXPECT_EQ(f->Groups[Fuel].GE_PRESSURE->Text(), "34.2");
    // Stored while off line, so the 7.7 expected below can come only from the reload after the
    // handshake.
    storeSensor(Oil, record(2, 77, 250, 4750));
    main->Handshaking = 0;
    f->Timer1Timer(nullptr);
    EXPECT_DOUBLE_EQ(f->Groups[Oil].SE_fullRange->Value(), 7.7);
    // No reload on the refresh flag while on line.
    storeSensor(Oil, record(2, 88, 250, 4750));
    f->Timer1Timer(nullptr);
    EXPECT_DOUBLE_EQ(f->Groups[Oil].SE_fullRange->Value(), 7.7);
}

TEST_F(Presion, CancelPutsBackTheRowsAndOkKeepsThem)
{
    storeSensor(Oil, record(1, 1500, 250, 4750));
    storeSensor(Wastegate, record(2, 100, 250, 4750));
    // Whole rows are kept, so Cancel must also restore the check byte and the neighbour's half.
    const auto oilRow = deviceRow(2, 13);
    const auto wgRow = deviceRow(12, 8);
    TF* f = openForm();
    // What was stored came as a download would bring it: the snapshot holds it.
    f->Config->TakeSnapshot();
    // Choosing percent also replaces the range, 150.0 by 100.0, so putting back the unit bits
    // alone would not pass.
    f->Groups[Oil].RG_unit->SetItemIndex(0);
    f->Groups[Wastegate].SE_fullRange->SetValue(44.0);
    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->Timer1.Enabled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceRow(2, 13), oilRow);
    EXPECT_EQ(deviceRow(12, 8), wgRow);

    f = openForm();
    f->Groups[Wastegate].SE_fullRange->SetValue(44.0);
    f->SBAceptar->Click();
    ASSERT_TRUE(settle());
    pressure_sensor_config_t r{};
    const auto row = deviceRow(12, 8);
    // Wastegate is the record at byte 0 of its row; 44.0 is stored as 440 tenths.
    std::memcpy(&r, row.data(), 6);
    EXPECT_TRUE(same(r, record(2, 440, 250, 4750)));
}

} // namespace
