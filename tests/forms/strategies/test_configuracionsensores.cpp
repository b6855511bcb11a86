// The general inputs form: what each function shows of a stored word, what the sliders
// and the type list store, the live values, the model group and Cancel. What it shows and
// stores runs in the light world; what reaches the devices, against the simulated ones.
#include <cstring>

#include <QTest>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguracionsensores.h"
#include "ui/Graphics.h"

namespace {

using TF = TFConfiguracionSensores;
using sensores::makeWord;

template <class World>
class SensoresWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    TF* openForm() { return this->openShown("ConfigurarEntradasGenerales1", FConfiguracionSensores); }
    // Inputs 7 and 8 live in slot 12 row 12 with a check byte.
    void storeInput(int i, uint16_t word)
    {
        if (i < 6) {
            this->storeVcnf(61 + i, int16_t(word));
            return;
        }
        uint8_t row[16];
        for (int c = 0; c < 16; ++c)
            row[c] = image().GetMapCell(12, 12, c);
        row[2 * (i - 6)] = uint8_t(word);
        row[2 * (i - 6) + 1] = uint8_t(word >> 8);
        row[15] = crc8J1850(row, 15);
        for (int c = 0; c < 16; ++c)
            this->storeMapCell(12, 12, c, row[c]);
    }
    static QString text(TspSkinGEdit* d) { return d->Text(); }
    // One tick of the form's timer that shows live values once the link holds `w`.
    void showLive(TF* f, int input, int16_t w)
    {
        this->setLive(0, 18 + input, uint16_t(w));
        ASSERT_TRUE(this->runUntil([&] { return int16_t(this->main->Comm->GetSystemVar(18 + input)) == w; }));
        f->Timer1.Fire();
    }
    void SetUp() override
    {
        World::SetUp();
        platform = this->formHost().StationInfo[0].Platform;
    }
    void TearDown() override
    {
        this->formHost().StationInfo[0].Platform = platform;
        World::TearDown();
    }
    int platform = 0;
};

using Sensores = SensoresWorld<FormFixture>;
using SensoresLogic = SensoresWorld<LightFixture>;

TEST_F(Sensores, OpensFromItsMenuItemAndEditsReachTheDevice)
{
    storeInput(1, makeWord(9, 4, 18));
    storeInput(7, makeWord(2, 0, 0));
    TF* f = openForm();
    EXPECT_EQ(f->CB_Sensor_type[1]->Text(), "Sensor de RPM Adicional 1");
    EXPECT_EQ(text(f->GE_Sensor_minRange[1]), "1156"); // 18 x 64 + 4
    // Switched to analog the fields read as voltages, not held by the old range 0-100.
    f->CB_Sensor_type[1]->SetItemIndex(1);
    EXPECT_EQ(f->SS_Sensor_minRange[1]->Value(), 1000);
    EXPECT_EQ(f->SS_Sensor_maxRange[1]->Value(), 4750);
    EXPECT_EQ(text(f->GE_Sensor_minRange[1]), "1.00");
    EXPECT_EQ(text(f->GE_Sensor_maxRange[1]), "4.75");
    f->SS_Sensor_minRange[1]->SetValue(2000);
    f->CB_Sensor_type[7]->SetItemIndex(6);
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(62)), makeWord(1, 8, 18));
    EXPECT_EQ(deviceMapCell(12, 12, 2) | deviceMapCell(12, 12, 3) << 8, makeWord(6, 5, 20));
    uint8_t row[16];
    for (int c = 0; c < 16; ++c)
        row[c] = deviceMapCell(12, 12, c);
    EXPECT_EQ(row[15], crc8J1850(row, 15));
    f->Timer1.Fire();
    screenshot(*f, "configuracion_sensores");
}

TEST_F(SensoresLogic, TheParameterControlsStoreAndShowByFunction)
{
    enum Action { None, Function, Min, Max };
    struct Case {
        const char* what;
        uint16_t stored;
        Action action;
        int value;
        uint16_t word;
        int minPosition;
        QString minText;
        int maxPosition; // -1: the max controls are hidden
        QString maxText;
    };
    const Case cases[] = {
        {"analog defaults", makeWord(0, 0, 0), Function, 1, makeWord(1, 1, 18), 250, "0.25", 4750, "4.75"},
        {"power shift defaults", makeWord(0, 0, 0), Function, 6, makeWord(6, 5, 20), 500, "0.50", 2100, "2.10"},
        {"a speed count read as voltages", makeWord(4, 4, 18), Function, 1, makeWord(1, 4, 18), 1000, "1.00", 4750,
         "4.75"},
        {"analog min to the top carries max", makeWord(1, 1, 18), Min, 16000, makeWord(1, 63, 63), 15750, "15.75",
         16000, "16.00"},
        {"analog max to the bottom carries min", makeWord(1, 4, 18), Max, 250, makeWord(1, 0, 0), 0, "0.00", 250,
         "0.25"},
        {"speed count", makeWord(4, 0, 0), Min, 16000, makeWord(4, 3937 & 63, 3937 >> 6), 15748, "3937", -1, ""},
        {"power shift up at 5 V is off", makeWord(6, 5, 20), Max, 5000, makeWord(6, 5, 49), 500, "0.50", 5000,
         "DES"},
        {"power shift up at 4.9 V", makeWord(6, 5, 20), Max, 4900, makeWord(6, 5, 48), 500, "0.50", 4900, "4.90"},
        {"power shift down at 0 is off", makeWord(6, 5, 20), Min, 0, makeWord(6, 0, 20), 0, "DES", 2100, "2.10"},
        {"power shift min past max", makeWord(6, 5, 20), Min, 3000, makeWord(6, 30, 30), 3000, "3.00", 3100, "3.10"},
        {"Modo GNC holds 63", makeWord(11, 0, 0), Min, 64, makeWord(11, 63, 0), 63, "15.75", -1, ""},
        {"RPM count above the slider", makeWord(9, 150 & 63, 150 >> 6), None, 0, makeWord(9, 150 & 63, 150 >> 6),
         100, "150", -1, ""},
        {"advance outside the slider", makeWord(12, 50, 7), None, 0, makeWord(12, 50, 7), 40, "25.00", -1, ""},
    };
    TF* f = openForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeInput(2, c.stored);
        f->LoadInputs();
        switch (c.action) {
        case None: break;
        case Function: f->CB_Sensor_type[2]->SetItemIndex(c.value); break;
        case Min:
            ASSERT_NE(f->SS_Sensor_minRange[2]->Value(), c.value);
            f->SS_Sensor_minRange[2]->SetValue(c.value);
            break;
        case Max:
            ASSERT_NE(f->SS_Sensor_maxRange[2]->Value(), c.value);
            f->SS_Sensor_maxRange[2]->SetValue(c.value);
            break;
        }
        EXPECT_EQ(uint16_t(imageVcnf[63]), c.word);
        // What a reload of the stored word shows, not only what the edit left, also a
        // load of each slider alone.
        f->LoadInputs();
        for (bool eachBinding : {false, true}) {
            SCOPED_TRACE(eachBinding);
            if (eachBinding)
                for (const forms::Binding& b : f->Bindings())
                    f->LoadBinding(b);
            EXPECT_EQ(f->SS_Sensor_minRange[2]->Value(), c.minPosition);
            EXPECT_EQ(text(f->GE_Sensor_minRange[2]), c.minText);
            EXPECT_EQ(f->SS_Sensor_maxRange[2]->Visible(), c.maxPosition >= 0);
            if (c.maxPosition >= 0) {
                EXPECT_EQ(f->SS_Sensor_maxRange[2]->Value(), c.maxPosition);
                EXPECT_EQ(text(f->GE_Sensor_maxRange[2]), c.maxText);
            }
        }
        EXPECT_EQ(uint16_t(imageVcnf[63]), c.word);
    }
    // Functions without parameters hide both.
    storeInput(2, makeWord(13, 5, 5));
    f->LoadInputs();
    EXPECT_FALSE(f->SS_Sensor_minRange[2]->Visible());
    EXPECT_FALSE(f->LL_Sensor_minRange[2]->Visible());
    EXPECT_FALSE(f->GE_Sensor_maxRange[2]->isVisible());
}

TEST_F(Sensores, LiveValuesByFunction)
{
    struct Case {
        int code;
        int16_t w;
        double position;
        QString shown;
        uint32_t colour;
    };
    const Case cases[] = {
        {1, 1500, 1000, "1000", clGreen},  {1, -5, 0, "0", clGreen},       {4, 100, 300, "100", clBlue},
        {6, 250, 500, "2.50", clPurple},   {9, 2000, 1000, "2000", clBlack}, {12, 55, 55, "5.50", clYellow},
        {13, -57, 0, "-5.00", clMaroon},   {14, 1234, 23, "23.00", uint32_t(RGB(80, 32, 17))},
        {15, 1200, 1000, "1000.00", uint32_t(RGB(208, 80, 17))},
    };
    TF* f = openForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        storeInput(3, makeWord(c.code, 1, 18));
        f->LoadInputs();
        showLive(f, 3, c.w);
        EXPECT_TRUE(f->SG_Sensor[3]->Enabled());
        EXPECT_DOUBLE_EQ(f->SG_Sensor[3]->Position(), c.position);
        EXPECT_EQ(text(f->GE_Sensor[3]), c.shown);
        EXPECT_EQ(f->SG_Sensor[3]->IndicatorColor(), c.colour);
    }
    // Code 10 shows nothing while code 9 beside it shows its word.
    storeInput(3, makeWord(10, 1, 0));
    storeInput(4, makeWord(9, 1, 0));
    f->LoadInputs();
    showLive(f, 4, 321);
    EXPECT_FALSE(f->SG_Sensor[3]->Enabled());
    EXPECT_FALSE(f->GE_Sensor[3]->isEnabled());
    EXPECT_EQ(text(f->GE_Sensor[3]), "");
    EXPECT_EQ(f->SG_Sensor[3]->IndicatorColor(), uint32_t(clGray));
    EXPECT_EQ(text(f->GE_Sensor[4]), "321");
}

TEST_F(SensoresLogic, PhaseSignalHoldsInputOne)
{
    storeVcnf(11, int16_t(0x0100));
    storeInput(0, makeWord(1, 1, 18));
    TF* f = openForm();
    EXPECT_FALSE(f->CB_Sensor_type[0]->Enabled());
    EXPECT_EQ(f->CB_Sensor_type[0]->Text(), "Entrada Analógica");
    EXPECT_FALSE(f->SS_Sensor_minRange[0]->Visible());
    f->Timer1.Fire();
    EXPECT_EQ(f->SG_Sensor[0]->IndicatorColor(), uint32_t(RGB(186, 161, 0)));
    // Nothing was written for the copy's function.
    EXPECT_EQ(uint16_t(imageVcnf[61]), makeWord(1, 1, 18));
    storeVcnf(11, 0);
    f->LoadInputs();
    EXPECT_TRUE(f->CB_Sensor_type[0]->Enabled());
    EXPECT_TRUE(f->SS_Sensor_minRange[0]->Visible());
}

TEST_F(SensoresLogic, AUnitOfTheFullPinOutComingOnLineShowsAllEight)
{
    host.StationInfo[0].Platform = 0;
    storeVcnf(34, 50);
    TF* f = openForm();
    EXPECT_FALSE(f->online());
    EXPECT_FALSE(f->GB_Sensor[5]->Visible());
    EXPECT_FALSE(f->GB_Sensor[7]->Visible());
    EXPECT_EQ(f->GB_Sensor[4]->Caption(), "Configuración Entrada 5 (Conector GRIS Pin C6)");
    // The unit is identified as model 67 during a handshake; the first live tick after
    // it reloads.
    host.Handshaking = 1;
    f->Timer1.Fire();
    host.StationInfo[0].Platform = 67;
    host.Handshaking = 0;
    f->Timer1.Fire();
    EXPECT_TRUE(f->online());
    EXPECT_TRUE(f->GB_Sensor[5]->Visible());
    EXPECT_TRUE(f->GB_Sensor[7]->Visible());
    EXPECT_EQ(f->GB_Sensor[4]->Caption(), "Configuración Entrada 5 (Conector GRIS Pin A5)");
    // The configured model alone counts too, also off line.
    host.StationInfo[0].Platform = 0;
    host.Handshaking = 1;
    f->Timer1.Fire();
    storeVcnf(34, 41);
    f->LoadInputs();
    EXPECT_TRUE(f->GB_Sensor[7]->Visible());
}

TEST_F(Sensores, LoadingWritesNothingAndAFailingRecordTakesItsDefaultsOnTheFirstEdit)
{
    // A row whose check byte fails: input 7 reads as "Activo Bajo", input 8 as analog
    // with both fields 0.
    for (int c = 0; c < 16; ++c)
        storeMapCell(12, 12, c, 0);
    uint8_t zeros[15] = {};
    ASSERT_NE(crc8J1850(zeros, 15), 0);
    TF* f = openForm();
    f->Timer1.Fire();
    EXPECT_FALSE(anyPending());
    EXPECT_EQ(f->CB_Sensor_type[6]->ItemIndex(), 3);
    EXPECT_EQ(f->CB_Sensor_type[7]->ItemIndex(), 1);
    EXPECT_EQ(text(f->GE_Sensor_minRange[7]), "0.00");
    EXPECT_EQ(text(f->GE_Sensor_maxRange[7]), "0.25");
    f->SS_Sensor_maxRange[7]->SetValue(5000);
    ASSERT_TRUE(settle());
    uint8_t row[16];
    for (int c = 0; c < 16; ++c)
        row[c] = deviceMapCell(12, 12, c);
    EXPECT_EQ(row[0] | row[1] << 8, makeWord(3, 0, 0));
    EXPECT_EQ(row[2] | row[3] << 8, makeWord(1, 0, 19));
    EXPECT_EQ(row[15], crc8J1850(row, 15));
}

// As a person picks a function: keys to the focused type list.  The defaults come in the
// same write as the function, and a refused key leaves the word and the list as stored.
TEST_F(Sensores, AFunctionPickedByKeyBringsItsDefaults)
{
    storeInput(7, makeWord(0, 0, 0));
    storeInput(3, makeWord(2, 7, 9));
    storeVcnf(34, 67); // a model of the full pin-out: input 8 shown
    TF* f = openForm();
    ASSERT_TRUE(activate(f));
    ui::ComboBox* type = f->CB_Sensor_type[7];
    ASSERT_TRUE(type->isVisible());
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    EXPECT_EQ(f->Config->GetGeneralInput(7), makeWord(1, 1, 18));
    EXPECT_EQ(text(f->GE_Sensor_maxRange[7]), "4.75");
    // Other parameters stay as stored.
    f->CB_Sensor_type[3]->setFocus();
    QTest::keyClick(f->CB_Sensor_type[3], Qt::Key_Up);
    EXPECT_EQ(uint16_t(imageVcnf[64]), makeWord(1, 7, 9));
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(12, 12, 2) | deviceMapCell(12, 12, 3) << 8, makeWord(1, 1, 18));
    EXPECT_EQ(uint16_t(deviceVcnf(64)), makeWord(1, 7, 9));

    editAllowedStation0 = false;
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
    EXPECT_EQ(f->Config->GetGeneralInput(7), makeWord(1, 1, 18));
    EXPECT_EQ(type->ItemIndex(), 1);
    EXPECT_FALSE(anyPending());
}

TEST_F(SensoresLogic, ARefusedEditWritesNothing)
{
    storeInput(2, makeWord(1, 1, 18));
    TF* f = openForm();
    editAllowedStation0 = false;
    f->SS_Sensor_minRange[2]->SetValue(3000);
    f->CB_Sensor_type[2]->SetItemIndex(4);
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
    EXPECT_EQ(uint16_t(imageVcnf[63]), makeWord(1, 1, 18));
    EXPECT_FALSE(anyPending());
}

TEST_F(Sensores, CancelRestoresEveryTouchedWordAndOkKeepsThem)
{
    storeInput(0, makeWord(2, 0, 0));
    storeInput(5, makeWord(3, 0, 0));
    storeInput(6, makeWord(0, 0, 0));
    const uint16_t before7 = main->Config->GetGeneralInput(7);
    TF* f = openForm();
    // What was stored came as a download would bring it: the snapshot holds it.
    f->Config->TakeSnapshot();
    f->CB_Sensor_type[0]->SetItemIndex(1);
    f->CB_Sensor_type[5]->SetItemIndex(6);
    f->CB_Sensor_type[6]->SetItemIndex(9);
    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->Timer1.Enabled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(61)), makeWord(2, 0, 0));
    EXPECT_EQ(uint16_t(deviceVcnf(66)), makeWord(3, 0, 0));
    EXPECT_EQ(deviceMapCell(12, 12, 0) | deviceMapCell(12, 12, 1) << 8, 0);
    EXPECT_EQ(main->Config->GetGeneralInput(7), before7);

    // A later showing closed by its caption keeps what it changed: the last button
    // does not outlive its showing.
    f = openForm();
    f->CB_Sensor_type[0]->SetItemIndex(3);
    f->Close();
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(61)), makeWord(3, 0, 0));

    f = openForm();
    f->CB_Sensor_type[5]->SetItemIndex(2);
    f->SBAceptar->Click();
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(66)), makeWord(2, 0, 0));
}

} // namespace
