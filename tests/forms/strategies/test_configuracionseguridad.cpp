// The safety protections form: what each section shows for the stored limits, what its
// handlers store, the output lists it offers. What it shows and stores runs in the light
// world; what reaches the devices, against the simulated ones.
#include <cstring>

#include <QTest>

#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "config/Outputchannels.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/Resources.h"
#include "forms/strategies/Uconfiguracionseguridad.h"
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"

namespace {

using TF = TFConfiguracionSeguridad;

// Shared by the tests that need the simulated devices and those that only look at the form and the
// image. The helpers that set up stored values write past the form, so a test calls LoadAll, or
// opens the form afterwards, to see them.
template <class World>
class SeguridadWorld : public BothWorlds<World> {
protected:
    TF* openForm() { return this->openShown("Seguridad1", FConfiguracionSeguridad); }
    // The stored exhaust-temperature record (slot 5 row 4) with a fresh check byte.
    void storeEgt(int16_t firstWord, int16_t limit)
    {
        // Bytes 0-1 hold the word with the cut and the output, bytes 2-3 the limit, and the rest
        // stays zero. The check byte covers the first 15 bytes, so it has to be computed after
        // both copies.
        uint8_t row[16] = {};
        std::memcpy(row, &firstWord, 2);
        std::memcpy(row + 2, &limit, 2);
        row[15] = crc8J1850(row, 15);
        for (int c = 0; c < 16; ++c)
            this->storeMapCell(5, 4, c, row[c]);
    }
    // Loads the form and tells whether the load changed the image.
    bool loadChangesImage(TF* f)
    {
        // Loading moves sliders and lists, and a position held at a slider's end could be stored
        // back over the original value. Comparing both banks before and after catches that;
        // anyPending also catches writes that are queued, including those outside the two banks.
        int16_t v1[kBank1Words], v2[kBank2Words];
        std::memcpy(v1, imageVcnf, sizeof v1);
        std::memcpy(v2, imageVcnf2, sizeof v2);
        f->LoadAll();
        return std::memcmp(v1, imageVcnf, sizeof v1) != 0 || std::memcmp(v2, imageVcnf2, sizeof v2) != 0 ||
               FormFixture::anyPending();
    }
    static QString text(TspSkinGEdit* d) { return d->Text(); }
};

using Seguridad = SeguridadWorld<FormFixture>;
using SeguridadLogic = SeguridadWorld<LightFixture>;

TEST_F(Seguridad, OpensFromItsMenuItemAndAnOilMoveReachesTheDevice)
{
    storeVcnf(27, seguridad::withRpmCut(0, 40));
    // The low byte is the pressure limit, 50, and the high byte the supervision speed in hundreds,
    // 20 for 2000 rpm. Moving the limit to 60 must leave the 20 in place.
    storeVcnf(28, int16_t(20 << 8 | 50));
    TF* f = openForm();
    EXPECT_EQ(f->SS_SAFETY_OIL_lowerLimit->Value(), 50);
    EXPECT_EQ(text(f->GE_SAFETY_OIL_rpmSupervision), "2000");
    f->SS_SAFETY_OIL_lowerLimit->SetValue(60);
    f->SS_SAFETY_OIL_rpmCut->SetValue(45);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(28), int16_t(20 << 8 | 60));
    EXPECT_EQ(deviceVcnf(27), seguridad::withRpmCut(0, 45));
    EXPECT_EQ(text(f->GE_SAFETY_OIL_rpmCut), "4500");
}

TEST_F(SeguridadLogic, MaximumSpeedAndCutTypeLoadWithoutRewritingTheWord)
{
    struct Case {
        int16_t stored;
        QString shown;
        int cut;
    };
    // The low two bits are the cut type and bit 15 means no limit. 3501 is 3500 with type 1, and
    // 0x8000 | 3 has a type that no list item stands for, hence -1. Speeds beyond the list show
    // its nearest end, 2000 or 14000, yet the word stays as stored.
    const Case cases[] = {
        {int16_t(0x8000 | 6500), loadResourceText(1039), 0},
        {3501, "3500", 1},
        {6550, "6600", 2},
        {0, "2000", 0},
        {1500, "2000", 0},
        {15000, "14000", 0},
        {int16_t(0x8000 | 3), loadResourceText(1039), -1},
    };
    TF* f = openForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        storeVcnf(25, c.stored);
        EXPECT_FALSE(loadChangesImage(f));
        EXPECT_EQ(f->SGRPMMaxima->Text(), c.shown);
        EXPECT_EQ(f->spSkinComboBox1->ItemIndex(), c.cut);
        EXPECT_EQ(imageVcnf[25], c.stored);
    }
    EXPECT_EQ(f->SGRPMMaxima->Count(), seguridad::kMaxRpmItems);
}

TEST_F(Seguridad, MaximumSpeedAndCutTypeWritesKeepTheOtherField)
{
    TF* f = openForm();
    // A multiple of 100 is also a multiple of 4, so the low two bits of a listed speed are free
    // for the cut type: 6000 | 2 is 6002, and choosing 2500 gives 2502.
    storeVcnf(25, 6000 | 2);
    f->LoadAll();
    f->SGRPMMaxima->SetItemIndex(f->SGRPMMaxima->findText("2500"));
    EXPECT_EQ(imageVcnf[25], 2502);
    // "No Limit" keeps the cut type beside bit 15.
    f->SGRPMMaxima->SetItemIndex(0);
    EXPECT_EQ(uint16_t(imageVcnf[25]), 0xFFFE);
    f->spSkinComboBox1->SetItemIndex(1);
    // 0xFFFE had the low bits at 2; only they change, to 1, while the speed bits and the flag
    // remain set.
    EXPECT_EQ(uint16_t(imageVcnf[25]), 0xFFFD);
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(25)), 0xFFFD);
    f->LoadAll();
    EXPECT_EQ(f->SGRPMMaxima->ItemIndex(), 0);
    EXPECT_EQ(f->spSkinComboBox1->ItemIndex(), 1);
}

TEST_F(Seguridad, BatteryVoltage)
{
    struct Case {
        int lo, hi, position;
        QString shown;
    };
    // The word holds the voltage twice, in tenths of a volt. Equal bytes are taken and held to the
    // slider's range: 194 shows 19.00 and 141 shows 14.20. Unequal bytes, as 150 and 151, or a
    // stored 0 show 17.00.
    const Case cases[] = {
        {0, 0, 170, "17.00"}, {150, 150, 150, "15.00"}, {150, 151, 170, "17.00"},
        {194, 194, 190, "19.00"}, {141, 141, 142, "14.20"},
    };
    TF* f = openForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        storeVcnf(43, int16_t(c.hi << 8 | c.lo));
        EXPECT_FALSE(loadChangesImage(f));
        EXPECT_EQ(f->SS_VBATMAX->Value(), c.position);
        EXPECT_EQ(text(f->GE_VBATMAX), c.shown);
    }
    // Every position the slider offers loads back as itself.
    EXPECT_EQ(f->SS_VBATMAX->MinValue(), 142);
    // A move writes the same number into both bytes. If only one changed, the next load would find
    // them unequal and show 17.00.
    f->SS_VBATMAX->SetValue(160);
    EXPECT_EQ(imageVcnf[43], int16_t(160 << 8 | 160));
    // The lowest position is the one most likely to be lost in a round trip, so it is stored,
    // loaded and compared.
    f->SS_VBATMAX->SetValue(142);
    f->LoadAll();
    EXPECT_EQ(f->SS_VBATMAX->Value(), 142);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(43), int16_t(142 << 8 | 142));
}

// One protection's controls.
struct Controls {
    // Pointers to members name the controls without a form at hand. The table below can be built
    // before the form opens, and one loop applies the same checks to four protections through
    // f->*.
    ui::Slider* TF::*limit;
    TspSkinGEdit* TF::*display;
    ui::Slider* TF::*cut;
    TspSkinGEdit* TF::*cutDisplay;
    ui::ComboBox* TF::*output;
};
// The text shows the stored number even where the slider can't reach it, so position is kept
// apart: an oil limit of 199 reads "199" with the slider at its end, 100.
struct Edge {
    int stored;
    QString shown;
    int position;
};

TEST_F(SeguridadLogic, EachProtectionOverTheEdgesOfItsLimit)
{
    struct Protection {
        const char* name;
        Controls c;
        // Stores a limit into the words or the record its protection uses, always beside a cut of
        // 35, so the expected cut is the same for the whole table.
        std::function<void(int)> store;
        std::vector<Edge> edges;
    };
    const int16_t word = seguridad::withRpmCut(0, 35);
    // The edges sit on both sides of a limit's valid range. Oil is supervised at 1 and 199 but not
    // at 0 or 200. Turbo is shown as (stored - 1000) / 1000, so 1200 reads 0.20, and 1000 and 9000
    // are off. Coolant is signed, so -5 is a valid limit though its slider stops at 0. Exhaust is
    // off at 95 and at 1000.
    const Protection protections[] = {
        {"oil",
         {&TF::SS_SAFETY_OIL_lowerLimit, &TF::GE_SAFETY_OIL_lowerLimit, &TF::SS_SAFETY_OIL_rpmCut,
          &TF::GE_SAFETY_OIL_rpmCut, &TF::CB_SAFETY_OIL_outputSignal},
         [this, word](int v) {
             storeVcnf(27, word);
             // The high byte, 35, is the oil supervision speed; it gives the "3500" checked for
             // oil alone at the end of the loop.
             storeVcnf(28, int16_t(35 << 8 | v));
         },
         {{0, "Sin Supervisar", 0}, {1, "1", 1}, {199, "199", 100}, {200, "Sin Supervisar", 100}}},
        {"turbo",
         {&TF::SS_SAFETY_TURBO_upperLimitAtMAP, &TF::GE_SAFETY_TURBO_upperLimitAtMAP, &TF::SS_SAFETY_TURBO_rpmCut,
          &TF::GE_SAFETY_TURBO_rpmCut, &TF::CB_SAFETY_TURBO_outputSignal},
         [this, word](int v) {
             storeVcnf(29, word);
             storeVcnf(30, int16_t(v));
         },
         {{0, "Sin Supervisar", 1000},
          {1000, "Sin Supervisar", 1000},
          {1200, "0.20", 1200},
          {8800, "7.80", 8800},
          {9000, "Sin Supervisar", 9000}}},
        {"coolant",
         {&TF::SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature,
          &TF::GE_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature, &TF::SS_SAFETY_TEMPERATURE_rpmCut,
          &TF::GE_SAFETY_TEMPERATURE_rpmCut, &TF::CB_SAFETY_TEMPERATURE_outputSignal},
         [this, word](int v) {
             storeVcnf(31, word);
             storeVcnf(32, int16_t(v));
         },
         {{0, "Sin Supervisar", 0}, {150, "150", 125}, {151, "Sin Supervisar", 125}, {-5, "-5", 0}}},
        {"exhaust",
         {&TF::SS_SAFETY_EGT_upperLimitAtEGT, &TF::GE_SAFETY_EGT_upperLimitAtEGT, &TF::SS_SAFETY_EGT_rpmCut,
          &TF::GE_SAFETY_EGT_rpmCut, &TF::CB_SAFETY_EGT_outputSignal},
         [this, word](int v) { storeEgt(word, int16_t(v)); },
         {{95, "Sin Supervisar", 95}, {100, "100", 100}, {950, "950", 900}, {1000, "Sin Supervisar", 900}}},
    };
    TF* f = openForm();
    for (const Protection& p : protections) {
        for (const Edge& e : p.edges) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(e.stored));
            p.store(e.stored);
            // Taken from the expected text, not from the form, so the table alone decides whether
            // the other controls should be open.
            const bool supervised = e.shown != "Sin Supervisar";
            EXPECT_FALSE(loadChangesImage(f));
            EXPECT_EQ(text(f->*p.c.display), e.shown);
            EXPECT_EQ((f->*p.c.limit)->Value(), e.position);
            EXPECT_EQ((f->*p.c.cut)->Enabled(), supervised);
            EXPECT_EQ((f->*p.c.cutDisplay)->isEnabled(), supervised);
            EXPECT_EQ((f->*p.c.output)->Enabled(), supervised);
            EXPECT_EQ(text(f->*p.c.cutDisplay), supervised ? "3500" : " ");
            // An unsupervised protection shows a cut of 0 and a blank text although 35 is still
            // stored; the image check above proves that this 0 isn't written back.
            EXPECT_EQ((f->*p.c.cut)->Value(), supervised ? 35 : 0);
            if (std::string(p.name) == "oil") {
                EXPECT_EQ(f->SS_SAFETY_OIL_rpmSupervision->Enabled(), supervised);
                EXPECT_EQ(text(f->GE_SAFETY_OIL_rpmSupervision), supervised ? "3500" : " ");
            }
        }
    }
}

TEST_F(SeguridadLogic, RpmCutTextsAndTheOilUnit)
{
    TF* f = openForm();
    // A limit of 50 keeps the oil protection on; otherwise the cut text would be blank for any
    // code. The high byte is 0, which is what shows as "Siempre" below.
    storeVcnf(28, 50);
    // A code counts hundreds of rpm. 10 to 98 read as a speed, 0 and 5 as "Apagar", and 99 and 100
    // as "No Aplicar".
    const std::pair<int, QString> cuts[] = {{0, "Apagar"},   {5, "Apagar"},      {10, "1000"},      {95, "9500"},
                                            {98, "9800"},    {99, "No Aplicar"}, {100, "No Aplicar"}};
    for (const auto& [code, shown] : cuts) {
        // 0x0780 sets bits 7-10, which lie outside the cut field, so a write that touched more
        // than the cut would show up.
        storeVcnf(27, seguridad::withRpmCut(int16_t(0x0780), code));
        f->LoadAll();
        EXPECT_EQ(text(f->GE_SAFETY_OIL_rpmCut), shown) << code;
    }
    EXPECT_EQ(text(f->GE_SAFETY_OIL_rpmSupervision), "Siempre");
    // The cut slider keeps bits 7-10 of the word.
    f->SS_SAFETY_OIL_rpmCut->SetValue(20);
    EXPECT_EQ(imageVcnf[27], seguridad::withRpmCut(int16_t(0x0780), 20));

    // Unit 5 has no label of its own and falls back to L_SU_NONE, as 0 does.
    const std::pair<int, ui::Label* TF::*> units[] = {
        {0, &TF::L_SU_NONE}, {1, &TF::L_SU_PSI}, {2, &TF::L_SU_BAR}, {5, &TF::L_SU_NONE}};
    for (const auto& [unit, label] : units) {
        pressure_sensor_config_t sensor{};
        // The sensor record is read whole and only its unit replaced, so its other fields go back
        // as they were.
        config->GetOilPressureSensor(&sensor);
        sensor.unit = uint16_t(unit);
        config->SetOilPressureSensor(&sensor);
        f->LoadAll();
        // isVisibleTo(f) asks whether the label would show if the form did, so the answer doesn't
        // hang on the state of the form's window.
        for (ui::Label* TF::*l : {&TF::L_SU_NONE, &TF::L_SU_PSI, &TF::L_SU_BAR})
            EXPECT_EQ((f->*l)->isVisibleTo(f), l == label) << unit;
    }
}

TEST_F(Seguridad, LambdaLimitThresholdsAndTheAfrLabel)
{
    TF* f = openForm();
    // Kept so that the end of the test can put the option back; the cases switch it on and off.
    const bool afrBefore = main->Options->GetUsaAFR();
    struct Case {
        int lambda;
        bool afr;
        QString shown;
        int position;
    };
    // The high byte of word 25 is lambda in hundredths. In AFR it is multiplied by 15 for the text
    // only: 1.58 reads 23.70 while the slider stays at 158. 159, 160 and 69 are outside the range,
    // and the slider then rests at its end, 160.
    const Case cases[] = {
        {158, false, "1.58", 158}, {158, true, "23.70", 158}, {100, true, "15.00", 100},
        {159, false, "Sin Supervisar", 160}, {160, true, "Sin Supervisar", 160}, {69, false, "Sin Supervisar", 160},
    };
    storeVcnf2(23, seguridad::withRpmCut(0, 50));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lambda);
        main->Options->SetUsaAFR(c.afr);
        // 30, 40 and 50 are valid speed, pressure and throttle thresholds, so only the lambda byte
        // can switch the section off here.
        storeVcnf2(24, int16_t(40 << 8 | 30));
        storeVcnf2(25, int16_t(c.lambda << 8 | 50));
        EXPECT_FALSE(loadChangesImage(f));
        const bool supervised = c.shown != "Sin Supervisar";
        EXPECT_EQ(text(f->GE_SAFETY_LAMBDA_limit_lambda), c.shown);
        EXPECT_EQ(f->SS_SAFETY_LAMBDA_limit_lambda->Value(), c.position);
        EXPECT_EQ(f->LL_SAFETY_LAMBDA_limit_AFR->isVisibleTo(f), c.afr);
        EXPECT_EQ(f->LL_SAFETY_LAMBDA_limit_lambda->isVisibleTo(f), !c.afr);
        for (ui::Slider* s : {f->SS_SAFETY_LAMBDA_upper_limit_rpm, f->SS_SAFETY_LAMBDA_upper_limit_map,
                              f->SS_SAFETY_LAMBDA_upper_limit_tps, f->SS_SAFETY_LAMBDA_rpmCut})
            EXPECT_EQ(s->Enabled(), supervised);
        EXPECT_EQ(f->CB_SAFETY_LAMBDA_outputSignal->Enabled(), supervised);
        EXPECT_EQ(text(f->GE_SAFETY_LAMBDA_upper_limit_rpm), supervised ? "3000" : " ");
        EXPECT_EQ(text(f->GE_SAFETY_LAMBDA_rpmCut), supervised ? "5000" : " ");
    }
    // The threshold checks expect the limit as "1.00", which needs lambda, not AFR.
    main->Options->SetUsaAFR(false);

    // Each threshold goes off on its own and leaves the protection on.
    struct Threshold {
        int rpm, map, tps;
        QString rpmShown, mapShown, tpsShown;
        int rpmAt, mapAt, tpsAt;
    };
    // Speed is valid from 20 to 98, in hundreds of rpm, the throttle from 10 to 98, and pressure
    // from 10 to 78, shown as (stored - 10) / 10: 78 reads 6.80. One step outside either end the
    // threshold reads "Sin Supervisar" and its slider goes to the far end: 100, 80 and 100.
    const Threshold thresholds[] = {
        {20, 10, 10, "2000", "0.00", "10", 20, 10, 10},
        {98, 78, 98, "9800", "6.80", "98", 98, 78, 98},
        {19, 9, 9, "Sin Supervisar", "Sin Supervisar", "Sin Supervisar", 100, 80, 100},
        {99, 79, 99, "Sin Supervisar", "Sin Supervisar", "Sin Supervisar", 100, 80, 100},
    };
    for (const Threshold& t : thresholds) {
        SCOPED_TRACE(t.map);
        // Word 24 packs pressure over speed and word 25 lambda over throttle. Lambda stays at 100,
        // a valid limit, so the output list must remain open whatever the thresholds do.
        storeVcnf2(24, int16_t(t.map << 8 | t.rpm));
        storeVcnf2(25, int16_t(100 << 8 | t.tps));
        EXPECT_FALSE(loadChangesImage(f));
        EXPECT_EQ(text(f->GE_SAFETY_LAMBDA_upper_limit_rpm), t.rpmShown);
        EXPECT_EQ(text(f->GE_SAFETY_LAMBDA_upper_limit_map), t.mapShown);
        EXPECT_EQ(text(f->GE_SAFETY_LAMBDA_upper_limit_tps), t.tpsShown);
        EXPECT_EQ(f->SS_SAFETY_LAMBDA_upper_limit_rpm->Value(), t.rpmAt);
        EXPECT_EQ(f->SS_SAFETY_LAMBDA_upper_limit_map->Value(), t.mapAt);
        EXPECT_EQ(f->SS_SAFETY_LAMBDA_upper_limit_tps->Value(), t.tpsAt);
        EXPECT_EQ(text(f->GE_SAFETY_LAMBDA_limit_lambda), "1.00");
        EXPECT_TRUE(f->CB_SAFETY_LAMBDA_outputSignal->Enabled());
    }
    // The checks above are EXPECTs, which don't leave the function on failure, so the option is
    // put back even when a case fails.
    main->Options->SetUsaAFR(afrBefore);
}

TEST_F(Seguridad, ThresholdMovesRewriteTheLambdaWordsAndReachTheDevice)
{
    // 0x0400 is a bit outside the cut field; it must still be there after the cut slider moves to
    // 70.
    storeVcnf2(23, seguridad::withRpmCut(int16_t(0x0400), 50));
    storeVcnf2(24, int16_t(40 << 8 | 30));
    storeVcnf2(25, int16_t(100 << 8 | 50));
    TF* f = openForm();
    // The moves share words: pressure 25 must keep the speed 30 beside it in word 24, and throttle
    // 60 and lambda 120 go one after the other into word 25, the second keeping the first.
    f->SS_SAFETY_LAMBDA_upper_limit_map->SetValue(25);
    f->SS_SAFETY_LAMBDA_upper_limit_tps->SetValue(60);
    f->SS_SAFETY_LAMBDA_limit_lambda->SetValue(120);
    f->SS_SAFETY_LAMBDA_rpmCut->SetValue(70);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(23), seguridad::withRpmCut(int16_t(0x0400), 70));
    EXPECT_EQ(deviceVcnf2(24), int16_t(25 << 8 | 30));
    EXPECT_EQ(deviceVcnf2(25), int16_t(120 << 8 | 60));
    EXPECT_EQ(text(f->GE_SAFETY_LAMBDA_upper_limit_map), "1.50");
}

TEST_F(Seguridad, ALimitMovedIntoItsRangeShowsTheKeptCutAndOutput)
{
    TF* f = openForm();
    // Cut 60 and output 1 are stored while the limit of 0 keeps the protection off, so the form
    // starts with the two controls closed and the cut not shown.
    storeVcnf(31, seguridad::withOutputNumber(seguridad::withRpmCut(0, 60), 1));
    storeVcnf(32, 0);
    f->LoadAll();
    ASSERT_FALSE(f->SS_SAFETY_TEMPERATURE_rpmCut->Enabled());
    // 105 turns the protection on. The form then has to show the stored cut and output; had it
    // stored what the closed controls held, word 31 would have lost both.
    f->SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature->SetValue(105);
    EXPECT_TRUE(f->SS_SAFETY_TEMPERATURE_rpmCut->Enabled());
    EXPECT_EQ(f->SS_SAFETY_TEMPERATURE_rpmCut->Value(), 60);
    EXPECT_EQ(text(f->GE_SAFETY_TEMPERATURE_rpmCut), "6000");
    // An output number isn't a list position: the list leaves channels out and starts with "Sin
    // Usar", so the number is translated through CoolantOutputs.
    EXPECT_EQ(f->CB_SAFETY_TEMPERATURE_outputSignal->ItemIndex(),
              seguridad::itemOfOutputNumber(f->CoolantOutputs, 1));
    EXPECT_EQ(imageVcnf[31], seguridad::withOutputNumber(seguridad::withRpmCut(0, 60), 1));
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(32), 105);
}

TEST_F(Seguridad, OutputListsOnModel40)
{
    // The model is stored before the form opens, because the output lists are built for it.
    storeVcnf(34, 40);
    // Supervised protections, no outputs chosen yet.
    storeVcnf(28, 50);
    // The turbo limit 2000, oil 50 and exhaust 500 are inside their ranges, so the three output
    // lists are open for choosing.
    storeVcnf(30, 2000);
    storeEgt(seguridad::withRpmCut(0, 20), 500);
    TF* f = openForm();
    ASSERT_FALSE(f->OilOutputs.empty());
    for (const TOutputSequence& c : f->OilOutputs) {
        EXPECT_NE(c.first, 24);
        EXPECT_NE(c.first, 25);
        EXPECT_TRUE(outputChannels[c.first].available);
    }
    ASSERT_EQ(f->CB_SAFETY_OIL_outputSignal->Count(), int(f->OilOutputs.size()) + 1);
    EXPECT_EQ(f->CB_SAFETY_OIL_outputSignal->Items().front(), "Sin Usar");

    // The last item stores its channel's number.
    const int last = f->CB_SAFETY_OIL_outputSignal->Count() - 1;
    // A copy, not a reference: the loads below may refill OilOutputs. The number stored is the
    // channel's index plus one, which leaves 0 free for no output.
    const TOutputSequence chosen = f->OilOutputs.back();
    f->CB_SAFETY_OIL_outputSignal->SetItemIndex(last);
    EXPECT_EQ(seguridad::outputNumber(imageVcnf[27]), chosen.first + 1);
    EXPECT_EQ(f->CB_SAFETY_OIL_outputSignal->Text(), QString::fromStdString(outputChannels[chosen.first].shortName));

    // The turbo protection may drive the same channel.
    const int turboItem = seguridad::itemOfOutputNumber(f->TurboOutputs, chosen.first + 1);
    ASSERT_GT(turboItem, 0);
    f->CB_SAFETY_TURBO_outputSignal->SetItemIndex(turboItem);
    f->LoadAll();
    EXPECT_EQ(seguridad::outputNumber(imageVcnf[27]), chosen.first + 1);
    EXPECT_EQ(seguridad::outputNumber(imageVcnf[29]), chosen.first + 1);
    EXPECT_EQ(f->CB_SAFETY_OIL_outputSignal->ItemIndex(), last);
    EXPECT_EQ(outputChannels[chosen.first].claimedBy, kOutputProtection);

    // The exhaust output reserves nothing: another kind is still offered it.
    const TOutputSequence egtChoice = f->EgtOutputs.front();
    // The two must differ: the oil channel is already claimed by the protections, and the check
    // for a free channel would fail on it.
    ASSERT_NE(egtChoice.first, chosen.first);
    // Item 0 is "Sin Usar", so item 1 is the front of EgtOutputs. The limit of 500 must come
    // through the write unchanged.
    f->CB_SAFETY_EGT_outputSignal->SetItemIndex(1);
    egt_safety_config_t egt{};
    f->Config->GetEgtSafety(&egt);
    EXPECT_EQ(int(egt.output), egtChoice.first + 1);
    EXPECT_EQ(egt.temperatureLimit, 500);
    f->LoadAll();
    EXPECT_EQ(outputChannels[egtChoice.first].claimedBy, kOutputFree);
    std::vector<TOutputSequence> nitro;
    buildOutputSequences(1, nitro, kOutputNitro, 0, 29);
    EXPECT_TRUE(std::any_of(nitro.begin(), nitro.end(),
                            [&](const TOutputSequence& c) { return c.first == egtChoice.first; }));
    // "Sin Usar" stores 0.
    f->CB_SAFETY_OIL_outputSignal->SetItemIndex(0);
    EXPECT_EQ(seguridad::outputNumber(imageVcnf[27]), 0);
    ASSERT_TRUE(settle());
    // Taking the oil output away must not touch the turbo's, though both used the same channel.
    EXPECT_EQ(seguridad::outputNumber(deviceVcnf(29)), chosen.first + 1);
    // Byte 1 is the high byte of the record's first word, and the output number sits in its top
    // five bits; the shift drops the three bits below it.
    EXPECT_EQ(deviceMapCell(5, 4, 1) >> 3, egtChoice.first + 1);
}

// As a person sets the general section and an output list: keys to the focused control,
// then what the engine unit holds; a refused key leaves image and control as they were.
TEST_F(Seguridad, TheGeneralSectionAndAnOutputListByKeys)
{
    storeVcnf(25, 6000 | 2);
    storeVcnf(43, 0);
    storeVcnf(27, 0);
    // Without a valid oil limit the output list would be disabled and would take no keys.
    storeVcnf(28, 50);
    TF* f = openForm();
    // Key presses need a focused control, and setFocus takes effect only in an active window.
    ASSERT_TRUE(activate(f));
    ASSERT_EQ(f->SGRPMMaxima->Text(), "6000");
    f->SGRPMMaxima->setFocus();
    // One item down is 100 rpm up; the cut type 2 stays in the low bits, giving 6102.
    QTest::keyClick(f->SGRPMMaxima, Qt::Key_Down);
    EXPECT_EQ(f->SGRPMMaxima->Text(), "6100");
    EXPECT_EQ(imageVcnf[25], 6100 | 2);
    QTest::keyClick(f->SGRPMMaxima, Qt::Key_Home);
    EXPECT_EQ(f->SGRPMMaxima->Text(), loadResourceText(1039));
    EXPECT_EQ(uint16_t(imageVcnf[25]), 0xFFFE) << "every speed bit and the flag, the cut type kept";

    // From the 17.0 V a stored 0 shows, one step of 0.2 V.
    ASSERT_EQ(f->SS_VBATMAX->Value(), 170);
    f->SS_VBATMAX->setFocus();
    // The slider moves two tenths a step, from 170 to 172, and the move writes both bytes, which
    // repairs the stored 0.
    QTest::keyClick(f->SS_VBATMAX, Qt::Key_Right);
    EXPECT_EQ(imageVcnf[43], int16_t(172 << 8 | 172));
    EXPECT_EQ(text(f->GE_VBATMAX), "17.20");

    ASSERT_TRUE(f->CB_SAFETY_OIL_outputSignal->Enabled());
    ASSERT_GT(f->CB_SAFETY_OIL_outputSignal->Count(), 1);
    const QString first = f->CB_SAFETY_OIL_outputSignal->Items()[1];
    f->CB_SAFETY_OIL_outputSignal->setFocus();
    QTest::keyClick(f->CB_SAFETY_OIL_outputSignal, Qt::Key_Down);
    EXPECT_EQ(f->CB_SAFETY_OIL_outputSignal->Text(), first) << "shown again after its protection's load";
    // Read from the image rather than from the list, then turned back into a channel by
    // subtracting one, so name and number are checked against each other.
    const int number = seguridad::outputNumber(imageVcnf[27]);
    ASSERT_GT(number, 0);
    EXPECT_EQ(QString::fromStdString(outputChannels[number - 1].shortName), first);
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(25)), 0xFFFE);
    EXPECT_EQ(deviceVcnf(43), int16_t(172 << 8 | 172));
    EXPECT_EQ(seguridad::outputNumber(deviceVcnf(27)), number);

    // From here edits are refused. The keys would otherwise move the speed off item 0, the voltage
    // to the next step and the output to "Sin Usar", so a write that slipped through would be seen
    // in the image.
    editAllowedStation0 = false;
    f->SGRPMMaxima->setFocus();
    QTest::keyClick(f->SGRPMMaxima, Qt::Key_Down);
    f->SS_VBATMAX->setFocus();
    QTest::keyClick(f->SS_VBATMAX, Qt::Key_Right);
    f->CB_SAFETY_OIL_outputSignal->setFocus();
    QTest::keyClick(f->CB_SAFETY_OIL_outputSignal, Qt::Key_Home);
    // Allowed again before the checks, since the flag is global and would otherwise reach later
    // tests.
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
    EXPECT_EQ(uint16_t(imageVcnf[25]), 0xFFFE);
    EXPECT_EQ(imageVcnf[43], int16_t(172 << 8 | 172));
    EXPECT_EQ(seguridad::outputNumber(imageVcnf[27]), number);
    EXPECT_EQ(f->SGRPMMaxima->ItemIndex(), 0);
    EXPECT_EQ(f->SS_VBATMAX->Value(), 172);
    EXPECT_EQ(f->CB_SAFETY_OIL_outputSignal->Text(), first);
    // An unchanged image isn't enough: nothing may be queued for the devices either.
    EXPECT_FALSE(anyPending());
}

TEST_F(SeguridadLogic, Screenshot)
{
    // Limits inside their ranges, so that the picture shows these sections open: oil 40, turbo
    // 2500 as 1.50, coolant 110 and lambda 1.00 with its three thresholds.
    storeVcnf(28, 35 << 8 | 40);
    storeVcnf(27, seguridad::withRpmCut(0, 30));
    storeVcnf(30, 2500);
    storeVcnf(32, 110);
    storeVcnf2(24, 40 << 8 | 30);
    storeVcnf2(25, 100 << 8 | 50);
    TF* f = openForm();
    f->LoadAll();
    screenshot(*f, "configuracion_seguridad");
}

} // namespace
