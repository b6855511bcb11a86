// The cut-off form: on or off from words 59 and 77, switching on with its fixed values,
// one byte per spin edit; what it shows and refuses in the light world, what it sends
// against the simulated engine unit.

#include <memory>

#include <QTemporaryDir>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "config/Image.h"
#include "forms/engine/Uconfiguracioninyeccioncutoff.h"

namespace {

using Cutoff = TFConfiguracionInyeccionCutoff;

// Opens the form from the menu and waits until it is on line and past its first reloads, so an
// edit is not overwritten by them.
class CutoffForm : public FormFixture {
protected:
    Cutoff* openCutoff()
    {
        clickMenu("Cutoff1");
        auto* f = dynamic_cast<Cutoff*>(formInstance("FConfiguracionInyeccionCutoff"));
        if (f) {
            EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
            run(120);
        }
        return f;
    }
};

// For what the form shows or refuses by the image alone, with no device to settle.
class CutoffLogic : public LightFixture {};

TEST_F(CutoffLogic, OnWhileEitherWordHoldsAByte)
{
    struct Case {
        int16_t w59, w77;
        bool on;
        double map;
    };
    // Word 59 holds the upper speed in its high byte and the lower in its low byte, in hundreds of
    // rpm. Word 77 holds the TPS limit above the MAP limit, whose bar value is byte / 100 - 1: 0
    // is -1.00, and 120 would be 0.20 but shows as 0.00.
    const Case cases[] = {
        {0, 0, false, 0},
        {0, 2 << 8, true, -1.00}, // a TPS limit alone
        {0x3214, 0, true, -1.00},
        {0x3214, 120, true, 0.00}, // a MAP byte above 100 shows at the spin edit's top
    };
    const auto f = std::make_unique<Cutoff>();
    for (const Case& c : cases) {
        storeVcnf(59, c.w59);
        storeVcnf(77, c.w77);
        // Only the low byte, 0x37, is the reduction. The 0x0A above it belongs to something else
        // and must not appear in the box.
        storeVcnf(38, 0x0A37);
        f->Show();
        EXPECT_EQ(f->CB_ENABLE->Checked(), c.on) << c.w59 << "/" << c.w77;
        EXPECT_EQ(f->SE_injectionReduction->Enabled(), c.on);
        EXPECT_EQ(f->SE_mapLimit->Enabled(), c.on);
        // With the cut-off off, only the greying is checked here.
        if (c.on) {
            EXPECT_DOUBLE_EQ(f->SE_mapLimit->Value(), c.map);
            EXPECT_EQ(f->SE_injectionReduction->Value(), 0x37);
        }
        f->SBAceptar->Click();
    }
}

TEST_F(CutoffForm, SwitchingOnWritesItsStartValuesAndKeepsTheReduction)
{
    storeVcnf(59, 0);
    storeVcnf(77, 0);
    storeVcnf(38, int16_t(0x0A37));
    Cutoff* f = openCutoff();
    f->CB_ENABLE->SetChecked(true);
    EXPECT_EQ(f->SE_rpmLowerLimit->Value(), 2000);
    EXPECT_EQ(f->SE_rpmUpperLimit->Value(), 5000);
    EXPECT_DOUBLE_EQ(f->SE_mapLimit->Value(), -0.70);
    EXPECT_EQ(f->SE_tpsLimit->Value(), 2);
    EXPECT_EQ(f->SE_injectionReduction->Value(), 0x37);
    ASSERT_TRUE(settle());
    // 12820 is 50 * 256 + 20, for 5000 and 2000 rpm; 542 is 2 * 256 + 30, for a TPS limit of 2 and
    // -0.70 bar.
    EXPECT_EQ(deviceVcnf(59), 12820);
    EXPECT_EQ(deviceVcnf(77), 542);
    screenshot(*f, "cutoff");

    f->CB_ENABLE->SetChecked(false);
    EXPECT_FALSE(f->SE_rpmLowerLimit->Enabled());
    ASSERT_TRUE(settle());
    // Off is stored as zero in both words, since a byte left in either would count as on. The
    // reduction in word 38 plays no part in that and stays.
    EXPECT_EQ(deviceVcnf(59), 0);
    EXPECT_EQ(deviceVcnf(77), 0);
    EXPECT_EQ(deviceVcnf(38), 0x0A37);
    f->SBAceptar->Click();
}

TEST_F(CutoffForm, EachSpinEditWritesItsByteTruncated)
{
    storeVcnf(59, 12820);
    storeVcnf(77, 542);
    storeVcnf(38, int16_t(0x0A37));
    Cutoff* f = openCutoff();
    // The byte counts hundreds, so 2050 becomes 20 and the box goes back to 2000 at once, without
    // waiting for the device.
    f->SE_rpmLowerLimit->SetValue(2050);
    EXPECT_EQ(f->SE_rpmLowerLimit->Value(), 2000) << "shown as stored";
    f->SE_rpmUpperLimit->SetValue(7990);
    f->SE_tpsLimit->SetValue(37);
    f->SE_injectionReduction->SetValue(40);
    ASSERT_TRUE(settle());
    // 7990 is cut to 79, not rounded to 80, and the lower speed's 20 from the earlier edit
    // survives in the other byte.
    EXPECT_EQ(deviceVcnf(59), (79 << 8) | 20);
    EXPECT_EQ(deviceVcnf(38), 0x0A28) << "the high byte stays";

    struct MapCase {
        double bar;
        int stored;
    };
    // -0.07 is the delicate case: in binary, 1 - 0.07 falls just under 0.93, so plain truncation
    // after scaling would store 92 instead of 93.
    for (const MapCase& m : {MapCase{-1.00, 0}, MapCase{0.00, 100}, MapCase{-0.70, 30}, MapCase{-0.07, 93}}) {
        f->SE_mapLimit->SetValue(m.bar);
        EXPECT_EQ(main->Config->GetVcnf(77) & 0xFF, m.stored) << m.bar;
        // The cast to unsigned keeps the shift from extending a sign. Each MAP write must leave
        // the 37 in the high byte.
        EXPECT_EQ(uint16_t(main->Config->GetVcnf(77)) >> 8, 37) << m.bar;
    }
    f->SBAceptar->Click();
}

// Greyed out, the boxes show what the image holds: a file with the cut-off off, opened
// after one with it on, shows its own zeros.
TEST_F(CutoffForm, TheGreyedBoxesShowTheOpenedFile)
{
    QTemporaryDir dir;
    const QString withCutoff = dir.filePath("con cutoff.vkran"), without = dir.filePath("sin cutoff.vkran");
    main->Config->SetVcnf(59, int16_t(55 << 8 | 20));
    main->Config->SetVcnf(77, 542);
    main->Config->SetVcnf(38, 50);
    ASSERT_TRUE(main->SaveFileAs(withCutoff));
    // All three words are cleared before the second save, so the two files differ in every box the
    // test reads.
    for (int w : {59, 77, 38})
        main->Config->SetVcnf(w, 0);
    ASSERT_TRUE(main->SaveFileAs(without));
    Cutoff* f = openCutoff();
    ASSERT_NE(f, nullptr);
    struct Case {
        QString file;
        bool on;
        int lower, upper;
        double map;
        int tps, reduction;
    };
    // The file with the cut-off on comes first, so the zeros of the second can only appear if the
    // greyed boxes are loaded again.
    const Case cases[] = {{withCutoff, true, 2000, 5500, -0.70, 2, 50}, {without, false, 0, 0, -1.00, 0, 0}};
    main->show();
    // Works as a scope guard: the window is hidden and the file paths are cleared even when an
    // ASSERT leaves early. Being declared after `dir`, it runs before the temporary folder is
    // deleted.
    const std::unique_ptr<TFMain, void (*)(TFMain*)> hideAfter(main, [](TFMain* m) {
        m->hide();
        Configuration::SetSettingsFilePath("");
        m->SetFileName(QString());
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // File, Open on the main window, the cut-off form left open behind it.
        ASSERT_TRUE(activate(main));
        // The question about unsaved changes is answered only when the image is modified, so that
        // no unused answer is left for a later dialog. It and the file choice must be ready before
        // the menu click.
        if (isImageModified())
            dialogs->answer(ui::mrNo);
        dialogs->chooseFile(c.file);
        clickMenu("Abrir1");
        ASSERT_EQ(main->FileName, c.file);
        // The open form takes up the new file on its own, so the test waits for the switch before
        // it reads the boxes.
        ASSERT_TRUE(runUntil([&] { return f->CB_ENABLE->Checked() == c.on; }, 2000));
        EXPECT_EQ(f->SE_rpmLowerLimit->Value(), c.lower);
        EXPECT_EQ(f->SE_rpmUpperLimit->Value(), c.upper);
        EXPECT_DOUBLE_EQ(f->SE_mapLimit->Value(), c.map);
        EXPECT_EQ(f->SE_tpsLimit->Value(), c.tps);
        EXPECT_EQ(f->SE_injectionReduction->Value(), c.reduction);
        EXPECT_EQ(f->SE_injectionReduction->Enabled(), c.on);
    }
    screenshot(*f, "cutoff_off_after_a_file");
    f->SBAceptar->Click();
}

TEST_F(CutoffLogic, ARefusedEditReloadsAtOnce)
{
    storeVcnf(59, 12820);
    storeVcnf(77, 542);
    const auto f = show<Cutoff>();
    // With edits barred, the typed 60 must not stay in the box, and no tick is run before the
    // check: the reload has to be part of the refused edit. Permission is restored and the refusal
    // taken afterwards, so neither carries over.
    editAllowedStation0 = false;
    f->SE_tpsLimit->SetValue(60);
    EXPECT_EQ(f->SE_tpsLimit->Value(), 2) << "the image's value again";
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
    // The box alone could be right by a reload, so the TPS byte in the image is checked too.
    EXPECT_EQ(uint16_t(config->GetVcnf(77)) >> 8, 2);
    f->SBAceptar->Click();
}

} // namespace
