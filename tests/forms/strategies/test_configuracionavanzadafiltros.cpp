// The input filters form: the record's divisions, the cam filter's 0 stored as 255, the
// defaults button and the getter's fallbacks. What it shows and stores runs in the light
// world; what reaches the devices, against the simulated ones.
#include <QTest>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguracionavanzadafiltros.h"

namespace {

using TF = TFConfiguracionAvanzadaFiltros;

// The World parameter lets the same helpers run against the simulated devices (Filtros) or in the
// light world (FiltrosLogic). Tests store a filter row, open the form, then compare the boxes with
// the record from the getter or with the device's map cells. Members of the base need this-> or a
// using declaration, because it depends on the template parameter.
template <class World>
class FiltrosWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    TF* openForm() { return this->openShown("FiltrosEntradasAnalogicasAvanzado1", FConfiguracionAvanzadaFiltros); }
    // Read through the getter, so its fallbacks apply; the raw row is visible only through the map
    // cells.
    input_filter_config_t record()
    {
        input_filter_config_t r{};
        image().GetInputFilters(&r);
        return r;
    }
    // As an edit, or (`downloaded`) as a download brings it.
    void storeRow(const uint8_t (&bytes)[14], bool validCrc, bool downloaded = false)
    {
        // Bytes 0 to 13 are the filters, byte 14 stays 0, and byte 15 is the checksum over the 15
        // before it.
        uint8_t row[16] = {};
        std::copy(bytes, bytes + 14, row);
        // XOR with a nonzero constant changes the checksum whatever its value, so the row is
        // certain to be rejected.
        row[15] = uint8_t(crc8J1850(row, 15) ^ (validCrc ? 0 : 0x55));
        for (int c = 0; c < 16; ++c)
            if (downloaded)
                this->storeMapCell(5, 5, c, row[c]);
            else
                image().SetMapCell(5, 5, c, row[c]);
    }
};

using Filtros = FiltrosWorld<FormFixture>;
using FiltrosLogic = FiltrosWorld<LightFixture>;

TEST_F(Filtros, EachFilterStoresItsDividedValueAndReachesTheDevice)
{
    TF* f = openForm();
    // byte is the filter's offset in the record, which is also its column in the device's row.
    struct Case {
        ui::SpinEdit* spin;
        int typed, byte, stored, shownAfter;
    };
    // The divisors are 2, 5 or 1 and the remainder is dropped: 333 / 5 stores 66, and the box then
    // shows 66 * 5 = 330. Most typed values are chosen to leave a remainder.
    const Case cases[] = {
        {f->SE_tps, 7, 1, 3, 6},
        {f->SE_air, 333, 2, 66, 330},
        {f->SE_coolant, 1000, 3, 200, 1000},
        {f->SE_lambda, 31, 4, 15, 30},
        {f->SE_wastegate_pressure, 99, 5, 49, 98},
        {f->SE_exhaust_pressure, 200, 6, 100, 200},
        {f->SE_fuel_pressure, 12, 8, 6, 12},
        {f->SE_oil_pressure, 15, 9, 7, 14},
        {f->SE_traction_speed_sensor_1, 33, 10, 33, 33},
        {f->SE_additional_rpm_sensor, 64, 13, 64, 64},
    };
    for (const Case& c : cases) {
        c.spin->SetValue(c.typed);
        const input_filter_config_t r = record();
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&r)[c.byte], c.stored) << c.spin->objectName().toStdString();
        EXPECT_EQ(c.spin->Value(), c.shownAfter) << "shown as stored";
    }
    // This one is a list, and its item number is stored undivided in byte 0.
    f->SE_map->SetItemIndex(7);
    EXPECT_EQ(record().map, 7);
    ASSERT_TRUE(settle());
    uint8_t row[16];
    for (int c = 0; c < 16; ++c)
        row[c] = deviceMapCell(5, 5, c);
    EXPECT_EQ(row[1], 3);
    EXPECT_EQ(row[0], 7);
    // The device's checksum must match the edited bytes, otherwise the getter would fall back to
    // defaults on such a row.
    EXPECT_EQ(row[15], crc8J1850(row, 15));
    // The boxes were already corrected while typing; a fresh load must give the same numbers from
    // the record.
    f->LoadControls();
    for (const Case& c : cases)
        EXPECT_EQ(c.spin->Value(), c.shownAfter) << c.spin->objectName().toStdString();
    EXPECT_EQ(f->SE_map->currentText(), "14 ms");
    screenshot(*f, "configuracionavanzadafiltros");
}

TEST_F(Filtros, CamFilterStoresZeroAs255AndKeepsTheHighByte)
{
    // The filter is the low byte of the word, and 0x3A is a marker in the high byte that no edit
    // may disturb. A stored 255 is shown as 0.
    main->Config->SetVcnf2(51, int16_t(0x3A00 | 255));
    TF* f = openForm();
    EXPECT_EQ(f->SS_VCNF2_CMP_FILTER->Value(), 0);
    // Gives 0x3A28: the low byte is replaced, not combined with the 255 that was there.
    f->SS_VCNF2_CMP_FILTER->SetValue(40);
    EXPECT_EQ(uint16_t(imageVcnf2[51]), 0x3A00 | 40);
    f->SS_VCNF2_CMP_FILTER->SetValue(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf2(51)), 0x3A00 | 255);
}

TEST_F(FiltrosLogic, FallbacksOfTheRecord)
{
    const uint8_t bytes[14] = {3, 9, 40, 40, 9, 0, 0, 0, 20, 30, 4, 4, 4, 4};
    // With a bad checksum the row's own bytes are not used: byte 1 holds 9, which would show as
    // 18, yet the box shows 10. Likewise the 4 of the speed sensor comes out as 0.
    storeRow(bytes, false);
    TF* f = openForm();
    EXPECT_EQ(f->SE_map->currentText(), "10 ms");
    EXPECT_EQ(f->SE_tps->Value(), 10);
    EXPECT_EQ(f->SE_air->Value(), 500);
    EXPECT_EQ(f->SE_coolant->Value(), 500);
    EXPECT_EQ(f->SE_lambda->Value(), 30);
    EXPECT_EQ(f->SE_wastegate_pressure->Value(), 50);
    EXPECT_EQ(f->SE_exhaust_pressure->Value(), 50);
    EXPECT_EQ(f->SE_fuel_pressure->Value(), 40);
    EXPECT_EQ(f->SE_oil_pressure->Value(), 60);
    EXPECT_EQ(f->SE_traction_speed_sensor_1->Value(), 0) << "shown as the record holds it";

    // The same bytes with a good checksum are taken as they are, 9 * 2 = 18, except for the zero
    // pressure filter, which is still replaced: 25 * 2 = 50.
    storeRow(bytes, true);
    f->LoadControls();
    EXPECT_EQ(f->SE_wastegate_pressure->Value(), 50) << "a zero reads as 25";
    EXPECT_EQ(f->SE_tps->Value(), 18);
}

// A unit whose record holds 0 in the fuel and oil pressure and the pulse filters (as
// a fresh one does) is shown 0 there, not the boxes' lowest offered value, and opening
// writes nothing.
TEST_F(Filtros, ZeroFiltersShowAsTheRecordHoldsThem)
{
    const uint8_t bytes[14] = {5, 5, 100, 100, 15, 25, 25, 100, 0, 0, 0, 0, 0, 0};
    // Stored as a download, so the row itself counts as no edit and the pending check below speaks
    // for the form alone.
    storeRow(bytes, true, true);
    TF* f = openForm();
    // The form is given its connection and a few ticks before the check, so a write made by its
    // periodic update would be noticed as well.
    ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
    mainTicks(3);
    for (ui::SpinEdit* box : {f->SE_fuel_pressure, f->SE_oil_pressure, f->SE_traction_speed_sensor_1,
                              f->SE_traction_speed_sensor_2, f->SE_free_speed_sensor, f->SE_additional_rpm_sensor}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // Compares the text, since that is what the user sees in the box.
        EXPECT_EQ(box->text(), "0");
    }
    EXPECT_EQ(f->SE_wastegate_pressure->text(), "50");
    EXPECT_FALSE(anyPending()) << "opening wrote nothing";
    // Columns 8 to 13 belong to the six boxes checked above.
    for (int c = 8; c < 14; ++c)
        EXPECT_EQ(deviceMapCell(5, 5, c), 0) << c;
    // Typed from there, a filter takes its value.
    typeInto(f->SE_free_speed_sensor, "3");
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(5, 5, 12), 3);
    EXPECT_EQ(f->SE_free_speed_sensor->text(), "3");
    f->SBCancelar->Click();
    ASSERT_TRUE(settle());
}

// Each box shows what the defaults button stored, and the device gets it.
TEST_F(Filtros, TheDefaultsButtonShowsWhatItStores)
{
    const uint8_t bytes[14] = {3, 9, 40, 40, 9, 25, 25, 100, 20, 30, 4, 4, 4, 4};
    storeRow(bytes, true, true);
    TF* f = openForm();
    // Taken after the row is in place and before the defaults are stored, so discarding returns to
    // this row.
    f->Config->TakeSnapshot();
    QTest::mouseClick(f->SBResetMapa, Qt::LeftButton);
    struct Case {
        ui::SpinEdit* spin;
        int byte, stored, scale;
    };
    // Stored byte and display factor: 25 * 2 shows 50, 100 * 5 shows 500. Apart from the fuel
    // pressure, these bytes differ from the row stored above, so an ignored click would fail.
    const Case cases[] = {
        {f->SE_tps, 1, 25, 2},
        {f->SE_air, 2, 100, 5},
        {f->SE_coolant, 3, 100, 5},
        {f->SE_lambda, 4, 50, 2},
        {f->SE_fuel_pressure, 8, 20, 2},
    };
    ASSERT_TRUE(settle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spin->objectName().toStdString());
        EXPECT_EQ(deviceMapCell(5, 5, c.byte), c.stored);
        EXPECT_EQ(c.spin->Value(), c.stored * c.scale);
    }
    EXPECT_EQ(f->SE_map->currentText(), "20 ms");
    // "Descartar Cambios" takes the visit back.
    QTest::mouseClick(f->SBRestaurar, Qt::LeftButton);
    // Back to the row's byte 9 in both filters, shown as 9 * 2 = 18.
    EXPECT_EQ(f->SE_tps->Value(), 18);
    EXPECT_EQ(f->SE_lambda->Value(), 18);
    screenshot(*f, "configuracionavanzadafiltros_defaults");
}

} // namespace
