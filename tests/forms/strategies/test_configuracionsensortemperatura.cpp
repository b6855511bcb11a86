// The temperature sensor table form, both instances, against the simulated engine
// unit: typed cells and what they store, defaults per instance, the locked unit, the
// failing check byte, live values and "Descartar Cambios".
#include <cstring>

#include <QLineEdit>
#include <QTest>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/KeyEdits.h"
#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguracionsensortemperatura.h"

namespace {

using TF = TFConfiguracionSensorTemperaturaA;
using Block = std::array<uint8_t, 32>;

// A table's points as {degrees, mV}.
using Points = std::array<std::array<int, 2>, 7>;
const Points kStored = {{{110, 100}, {90, 400}, {70, 900}, {50, 1500}, {20, 2500}, {-5, 3500}, {-30, 4700}}};
const Points kDefaults = {{{115, 50}, {100, 300}, {80, 700}, {58, 1200}, {25, 2200}, {0, 3200}, {-40, 4950}}};

Block blockOf(const Points& p, bool goodCrc = true)
{
    Block b{};
    for (size_t i = 0; i < 7; ++i) {
        const int16_t t = int16_t(p[i][0]);
        const uint16_t v = uint16_t(p[i][1]);
        std::memcpy(b.data() + 4 * i, &t, 2);
        std::memcpy(b.data() + 4 * i + 2, &v, 2);
    }
    b[31] = uint8_t(crc8J1850(b.data(), 31) ^ (goodCrc ? 0 : 0x77));
    return b;
}

class Temperatura : public FormFixture {
protected:
    // The additional-settings form's buttons open the instances by their globals.
    TF* openCoolant() { return openByGlobal("FConfiguracionSensorTemperaturaA", FConfiguracionSensorTemperaturaA); }
    TF* openAir() { return openByGlobal("FConfiguracionSensorTemperaturaG", FConfiguracionSensorTemperaturaG); }
    TF* openByGlobal(const QString& name, TF* instance)
    {
        TF* f = open<TF>(name);
        EXPECT_EQ(f, instance);
        EXPECT_TRUE(f && f->isVisible());
        EXPECT_FALSE(f->IsModal());
        return f;
    }
    // Coolant rows 0-1, air rows 2-3 of slot 7.
    void storeBlock(bool air, const Block& b)
    {
        for (int k = 0; k < 32; ++k)
            storeMapCell(7, (air ? 2 : 0) + k / 16, k % 16, b[size_t(k)]);
    }
    Block deviceBlock(bool air)
    {
        Block b{};
        for (int k = 0; k < 32; ++k)
            b[size_t(k)] = deviceMapCell(7, (air ? 2 : 0) + k / 16, k % 16);
        return b;
    }
    static Points shown(TF* f)
    {
        Points p{};
        for (int i = 0; i < 7; ++i) {
            temperature_table_t t{};
            f->ReadTable(t);
            p[size_t(i)] = {t.points[i].temperature, t.points[i].voltage};
        }
        return p;
    }
};

TEST_F(Temperatura, BothInstancesOpenOnTheirOwnTableAndAnEditReachesTheDevice)
{
    storeBlock(false, blockOf(kStored));
    storeBlock(true, blockOf(kDefaults));
    TF* coolant = openCoolant();
    TF* air = openAir();
    EXPECT_NE(coolant, air);
    EXPECT_EQ(coolant->Caption(), "Sensor Temperatura Refrigerante Motor");
    EXPECT_EQ(air->Caption(), "Sensor Temperatura de Admisión");
    EXPECT_EQ(coolant->SG_T_VS_V->Cell(0, 1), "0.100");
    EXPECT_EQ(coolant->SG_T_VS_V->Cell(1, 6), "-5");
    EXPECT_EQ(air->SG_T_VS_V->Cell(0, 7), "4.950");
    EXPECT_EQ(coolant->SG_T_VS_V->Cell(0, 0), "Tensión");
    EXPECT_EQ(coolant->SG_T_VS_V->Cell(1, 0), "Temperatura");
    EXPECT_DOUBLE_EQ(coolant->curvePoints[3].x, 1.5);
    EXPECT_DOUBLE_EQ(coolant->curvePoints[3].y, 50);

    // Typed through the grid's editor: the cell's text goes to the handler when the
    // edit ends.
    coolant->SG_T_VS_V->SelectCell(1, 2);
    coolant->SG_T_VS_V->OpenEditor("95");
    ASSERT_TRUE(coolant->SG_T_VS_V->EditorOpen());
    QTest::keyClick(coolant->SG_T_VS_V->findChild<QLineEdit*>(), Qt::Key_Return);
    ASSERT_TRUE(settle());
    Points expected = kStored;
    expected[1][0] = 95;
    EXPECT_EQ(deviceBlock(false), blockOf(expected));
    EXPECT_EQ(deviceBlock(true), blockOf(kDefaults));
    coolant->Timer1.Fire();
    screenshot(*coolant, "configuracion_sensor_temperatura_a");
    air->Timer1.Fire();
    screenshot(*air, "configuracion_sensor_temperatura_g");
    air->SBAceptar->Click();
}

// A number typed into a cell is stored clamped and in whole counts, and the cell shows
// at once what is stored, as the next opening would; the chart holds every value a cell
// accepts.
TEST_F(Temperatura, ATypedCellShowsWhatIsStoredAtOnceAndTheChartHoldsIt)
{
    struct Case {
        int col, row;
        QString typed;
        int point, degrees, mV; // the point after the edit
        const char* shown;      // the cell after the edit
    };
    const Case cases[] = {
        {0, 1, "7", 0, 110, 6000, "6.000"},    {0, 2, "-1", 1, 90, 0, "0.000"},
        {0, 3, "2.01", 2, 70, 2010, "2.010"},  {0, 4, "0.7777", 3, 50, 777, "0.777"},
        {1, 4, "-50", 3, -40, 777, "-40"},     {1, 5, "25.9", 4, 25, 2500, "25"},
        {1, 6, "-3.7", 5, -3, 3500, "-3"},     {1, 7, "300", 6, 250, 4700, "250"},
        {1, 7, "x1", 6, 250, 4700, "250"},
    };
    storeBlock(false, blockOf(kStored));
    TF* f = openCoolant();
    ASSERT_TRUE(activate(f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        keyedits::typeIntoCell(*f->SG_T_VS_V, c.col, c.row, c.typed);
        ASSERT_FALSE(f->SG_T_VS_V->EditorOpen());
        const Points p = shown(f);
        EXPECT_EQ(p[size_t(c.point)][0], c.degrees);
        EXPECT_EQ(p[size_t(c.point)][1], c.mV);
        EXPECT_EQ(f->SG_T_VS_V->Cell(c.col, c.row), c.shown);
    }
    EXPECT_TRUE(dialogs->shown.empty());
    // -40 and 250 degrees, the ends a cell accepts, inside the chart's axis.
    const TGSerie& s = *f->GC_T_VS_V->Serie00;
    EXPECT_LE(s.EjeYOrigen, -40);
    EXPECT_GE(s.EjeYFin, 250);
    EXPECT_LE(f->GC_T_VS_V->EjeYOrigen, -40);
    EXPECT_GE(f->GC_T_VS_V->EjeYFin, 250);
    EXPECT_DOUBLE_EQ(f->curvePoints[6].y, 250);
    screenshot(*f, "configuracion_sensor_temperatura_typed");
    ASSERT_TRUE(settle());
    const Block b = deviceBlock(false);
    EXPECT_EQ(b[31], crc8J1850(b.data(), 31));
    f->SBCancelar->Click();
    ASSERT_TRUE(settle());
}

// A voltage may be stored up to 6 V: a point typed there stays on the chart with its
// segment, not beyond its right end.
TEST_F(Temperatura, APointAtTheHighestStoredVoltageStaysOnTheChart)
{
    storeBlock(false, blockOf(kStored));
    TF* f = openCoolant();
    for (const char* typed : {"7", "5.5"}) {
        SCOPED_TRACE(typed);
        f->SG_T_VS_V->SelectCell(0, 7);
        f->SG_T_VS_V->OpenEditor(typed);
        ASSERT_TRUE(f->SG_T_VS_V->EditorOpen());
        QTest::keyClick(f->SG_T_VS_V->findChild<QLineEdit*>(), Qt::Key_Return);
        ASSERT_TRUE(settle());
        const double volts = f->curvePoints[6].x;
        EXPECT_GT(volts, 5.0);
        EXPECT_LE(volts, f->GC_T_VS_V->EjeXFin) << "the point lies past the chart's end";
        EXPECT_GE(volts, f->GC_T_VS_V->EjeXOrigen);
    }
    EXPECT_DOUBLE_EQ(f->curvePoints[6].x, 5.5);
    screenshot(*f, "configuracion_sensor_temperatura_high_point");
    f->SBCancelar->Click();
    ASSERT_TRUE(settle());
}

TEST_F(Temperatura, DefaultsTouchOnlyTheirInstanceAndAFailingTableShowsThem)
{
    storeBlock(false, blockOf(kStored));
    storeBlock(true, blockOf(kStored, false));
    TF* air = openAir();
    // The getter's defaults, nothing written.
    EXPECT_EQ(shown(air), kDefaults);
    EXPECT_EQ(air->SG_T_VS_V->Cell(0, 1), "0.050");
    EXPECT_FALSE(anyPending());
    air->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceBlock(true), blockOf(kDefaults));
    EXPECT_EQ(deviceBlock(false), blockOf(kStored));
}

TEST_F(Temperatura, ALockedUnitChangesNothing)
{
    storeBlock(true, blockOf(kStored));
    TF* f = openAir();
    editAllowedStation0 = false;
    f->SG_T_VS_V->EditCell(1, 1, "12");
    f->SBResetMapa->Click();
    EXPECT_FALSE(anyPending());
    EXPECT_EQ(shown(f), kStored);
    // The main window's next tick asks every form to reload: the typed cell goes.
    mainTicks(2);
    f->Timer1.Fire();
    EXPECT_EQ(f->SG_T_VS_V->Cell(1, 1), "110");
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
}

TEST_F(Temperatura, LiveValuesFollowTheInstance)
{
    struct Case {
        bool air;
        int tempWord, voltWord;
    };
    const Case cases[] = {{false, 11, 14}, {true, 10, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.air);
        setLive(0, c.tempWord, uint16_t(-12));
        setLive2(0, c.voltWord, 3456);
        setLive(0, c.air ? 11 : 10, 99);
        setLive2(0, c.air ? 14 : 13, 111);
        ASSERT_TRUE(runUntil([&] {
            return main->Comm->GetSystemVar(c.tempWord) == uint16_t(-12) && main->Comm->GetSystemVar2(c.voltWord) == 3456 &&
                   main->Comm->GetSystemVar(c.air ? 11 : 10) == 99;
        }));
        TF* f = c.air ? openAir() : openCoolant();
        f->Timer1.Fire();
        EXPECT_EQ(f->GE_TEMP->Text(), "-12.00");
        EXPECT_EQ(f->GE_VOLTAGE->Text(), "3.456");
        EXPECT_DOUBLE_EQ(f->SG_VOLTAGE->Position(), 3.456);
        EXPECT_DOUBLE_EQ(f->SG_TEMP->Position(), -12);
        f->SBAceptar->Click();
    }
}

TEST_F(Temperatura, DescartarCambiosAndCancelPutTheTableBack)
{
    storeBlock(false, blockOf(kStored));
    TF* f = openCoolant();
    // What was stored came as a download would bring it: the snapshot holds it.
    f->Config->TakeSnapshot();
    f->SG_T_VS_V->EditCell(1, 1, "60");
    f->SG_T_VS_V->EditCell(0, 2, "1.25");
    f->SBRestaurar->Click();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->Timer1.Enabled());
    EXPECT_EQ(shown(f), kStored);
    EXPECT_EQ(f->SG_T_VS_V->Cell(1, 1), "110");
    EXPECT_DOUBLE_EQ(f->curvePoints[1].x, 0.4);
    f->SG_T_VS_V->EditCell(1, 1, "60");
    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceBlock(false), blockOf(kStored));
}

} // namespace
