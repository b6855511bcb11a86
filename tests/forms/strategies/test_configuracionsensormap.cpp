// The custom MAP sensor form against the simulated engine unit: the record's words
// on the spin edits, what a change stores, the failing check byte and the live MAP.
#include <cstring>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguracionsensormap.h"

namespace {

using TF = TFConfiguracionSensorMAP;

class SensorMap : public FormFixture {
protected:
    // The form is opened by the additional-settings form's button, by its global.
    TF* openForm()
    {
        TF* f = open<TF>("FConfiguracionSensorMAP");
        EXPECT_EQ(f, FConfiguracionSensorMAP);
        EXPECT_TRUE(f && f->isVisible());
        EXPECT_FALSE(f->IsModal());
        return f;
    }
    void storeRecord(const uint16_t (&words)[4], bool goodCrc = true)
    {
        uint8_t row[16] = {};
        std::memcpy(row, words, 8);
        row[15] = uint8_t(crc8J1850(row, 15) ^ (goodCrc ? 0 : 0x33));
        for (int c = 0; c < 16; ++c)
            storeMapCell(7, 10, c, row[c]);
    }
    std::array<uint8_t, 16> deviceRow()
    {
        std::array<uint8_t, 16> b{};
        for (int c = 0; c < 16; ++c)
            b[size_t(c)] = deviceMapCell(7, 10, c);
        return b;
    }
    std::array<uint16_t, 4> deviceWords()
    {
        const auto row = deviceRow();
        std::array<uint16_t, 4> w{};
        std::memcpy(w.data(), row.data(), 8);
        return w;
    }
};

TEST_F(SensorMap, OpensByItsGlobalAndAChangeRewritesTheRecordBesideTheImagesWords)
{
    storeRecord({500, 20000, 4000, 50000});
    TF* f = openForm();
    // In the millivolts and millibar their captions name.
    EXPECT_EQ(f->SE_initial_voltage->Value(), 500);
    EXPECT_EQ(f->SE_initial_value->Value(), 20000);
    EXPECT_EQ(f->SE_final_voltage->Value(), 4000);
    EXPECT_EQ(f->SE_final_value->Value(), 50000);
    typeInto(f->SE_final_voltage, "4250");
    ASSERT_TRUE(settle());
    const auto row = deviceRow();
    EXPECT_EQ(deviceWords(), (std::array<uint16_t, 4>{500, 20000, 4250, 50000}));
    for (int b = 8; b < 15; ++b)
        EXPECT_EQ(row[size_t(b)], 0) << b;
    EXPECT_EQ(row[15], crc8J1850(row.data(), 15));
    // The pressure stops at what its word holds.
    typeInto(f->SE_initial_voltage, "2010");
    f->SE_final_value->SetValue(500000);
    EXPECT_EQ(f->SE_final_value->Value(), 65535);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceWords(), (std::array<uint16_t, 4>{2010, 20000, 4250, 65535}));
    f->Timer1.Fire();
    screenshot(*f, "configuracion_sensor_map");
}

TEST_F(SensorMap, AFailingCheckByteShowsTheDefaultsAndTheFirstChangeStoresThem)
{
    storeRecord({1, 2, 3, 4}, false);
    TF* f = openForm();
    EXPECT_EQ(f->SE_initial_voltage->Value(), 0);
    EXPECT_EQ(f->SE_initial_value->Value(), 0);
    EXPECT_EQ(f->SE_final_voltage->Value(), 4500);
    EXPECT_EQ(f->SE_final_value->Value(), 3750);
    EXPECT_FALSE(anyPending());
    f->SE_initial_value->SetValue(200);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceWords(), (std::array<uint16_t, 4>{0, 200, 4500, 3750}));
    const auto row = deviceRow();
    EXPECT_EQ(row[15], crc8J1850(row.data(), 15));
}

TEST_F(SensorMap, LiveValuesAndReloadsWhileOpen)
{
    struct Case {
        uint16_t map, volts;
        QString mapText, voltText;
    };
    const Case cases[] = {{1013, 2500, "0.013", "2.500"}, {0, uint16_t(-120), "-1.000", "-0.120"}};
    storeRecord({500, 20000, 4000, 50000});
    TF* f = openForm();
    for (const Case& c : cases) {
        setLive(0, 9, c.map);
        setLive2(0, 12, c.volts);
        ASSERT_TRUE(runUntil([&] {
            return main->Comm->GetStationSystemVar(0, 9) == c.map && main->Comm->GetSystemVar2(12) == c.volts;
        }));
        f->Timer1.Fire();
        EXPECT_EQ(f->GE_MAP->Text(), c.mapText);
        EXPECT_EQ(f->GE_VOLTAGE->Text(), c.voltText);
    }
    // A change made elsewhere shows on the next tick and writes nothing back.
    storeRecord({100, 200, 300, 400});
    f->Timer1.Fire();
    EXPECT_EQ(f->SE_final_value->Value(), 400);
    EXPECT_FALSE(anyPending());
    // A refused edit writes nothing and the next refresh puts the image's value back.
    editAllowedStation0 = false;
    f->SE_final_value->SetValue(1000);
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
    EXPECT_FALSE(anyPending());
    f->Config->SetRefreshNeeded();
    f->Timer1.Fire();
    EXPECT_EQ(f->SE_final_value->Value(), 400);
}

TEST_F(SensorMap, CancelPutsTheRecordBackAndOkKeepsIt)
{
    storeRecord({500, 20000, 4000, 50000});
    const auto before = deviceRow();
    TF* f = openForm();
    // What was stored came as a download would bring it: the snapshot holds it.
    f->Config->TakeSnapshot();
    f->SE_initial_value->SetValue(30000);
    f->SE_final_voltage->SetValue(3000);
    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->Timer1.Enabled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceRow(), before);
    f = openForm();
    f->SE_initial_value->SetValue(30000);
    f->SBAceptar->Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceWords(), (std::array<uint16_t, 4>{500, 30000, 4000, 50000}));
}

} // namespace
