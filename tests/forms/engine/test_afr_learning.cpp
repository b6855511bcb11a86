// The closed-loop learning form: its settings record, the learned table coloured by
// progress, and the two resets behind their questions. What it shows and stores runs in
// the light world; what reaches the devices, against the simulated ones.

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "config/Crc.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracionafrlearning.h"
#include "ui/Grid.h"

namespace {

using Learning = TFConfiguracionAFRLearning;

// The learning record is one 16-byte map row: the tests use byte 0 for the flags, byte 2 for the
// update time and byte 15 for the checksum.
constexpr int kSlot = 7, kRow = 7;

// Shared by the simulated-device tests and the light ones. The using declaration makes image()
// callable without this->, which a member of a dependent base would otherwise need.
template <class World>
class AfrLearningFormWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    Learning* openLearning() { return this->template openFromMenu<Learning>(nullptr, "FConfiguracionAFRLearning", 60); }
    // Reads the image and not the form's boxes, so a test can see right after an edit what that
    // edit stored.
    afr_learning_config_t record()
    {
        afr_learning_config_t r{};
        image().GetAfrLearning(&r);
        return r;
    }
    // The flags are compared as a whole byte, so a bit changed by mistake fails the test along
    // with a missing one.
    static uint8_t flagsOf(const afr_learning_config_t& r) { return reinterpret_cast<const uint8_t*>(&r)[0]; }
    // Starts from the record as it reads now and replaces just the flags and the iterations, so
    // the other fields go back as they were read.
    void storeRecord(uint8_t flags, uint8_t iterations = 25)
    {
        afr_learning_config_t r = record();
        reinterpret_cast<uint8_t*>(&r)[0] = flags;
        r.iterations = iterations;
        image().SetAfrLearning(&r);
    }
    // One term other than 0 is enough to make the learning box editable, so P alone stands for the
    // PID being on.
    void setPid(bool on)
    {
        this->storeVcnf(53, on ? 200 : 0);
        this->storeVcnf(54, 0);
        this->storeVcnf(55, 0);
    }
    // The mode decides the unit in which the learned values are shown. The rest of the injection
    // advance record is read first and written back unchanged.
    void setCalibrationMode(int mode)
    {
        injection_advance_config_t a{};
        image().GetInjectionAdvance(&a);
        a.injectionMode = uint8_t(mode);
        image().SetInjectionAdvance(&a);
    }
    // Calls the grid's format handler directly, so the colour can be checked without painting. Row
    // and col count map cells from 0, and the + 1 steps over the header row and column: map row 3,
    // column 4 is grid column 5, row 4.
    ui::CellFormat formatOf(Learning* f, int row, int col)
    {
        ui::CellFormat fmt{};
        f->SGMapeo->OnCellFormat(f->SGMapeo, col + 1, row + 1, fmt);
        return fmt;
    }
};

using AfrLearningForm = AfrLearningFormWorld<FormFixture>;
using AfrLearningLogic = AfrLearningFormWorld<LightFixture>;

TEST_F(AfrLearningForm, TheCheckBoxSetsTheLearningBitsAndTheRail1Map)
{
    setPid(true);
    storeRecord(0x00);
    Learning* f = openLearning();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->CB_afr_learning_enabled->Enabled());
    // With bit 2 clear the box can be ticked, but the settings behind it stay locked.
    EXPECT_FALSE(f->SE_afr_correction_update_time->Enabled());

    f->CB_afr_learning_enabled->SetChecked(true);
    // Ticking sets bits 0, 2 and 3 (1 + 4 + 8 = 0x0D). Unticking clears bits 2 and 3 only, which
    // leaves 0x01.
    EXPECT_EQ(flagsOf(record()), 0x0D);
    EXPECT_TRUE(f->SE_afr_correction_update_time->Enabled());
    f->CB_afr_learning_enabled->SetChecked(false);
    EXPECT_EQ(flagsOf(record()), 0x01) << "bit 0 stays";
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(kSlot, kRow, 0), 0x01);
    f->SBAceptar->Click();

    // Without a PID term the box is off, but the edits still follow bit 2.
    setPid(false);
    // Bit 2 alone, without a PID term, separates the two conditions: the PID rules the box itself,
    // bit 2 its tick and the edits.
    storeRecord(0x04);
    f = openLearning();
    EXPECT_FALSE(f->CB_afr_learning_enabled->Enabled());
    EXPECT_TRUE(f->CB_afr_learning_enabled->Checked());
    EXPECT_TRUE(f->SE_afr_learning_iterations_per_cell->Enabled());
    f->SBAceptar->Click();
}

TEST_F(AfrLearningForm, ABadChecksumShowsTheDefaultsAndATypedTimeTruncates)
{
    storeRecord(0x04);
    // XOR with a constant other than 0 changes the byte whatever it held, so the checksum is sure
    // to mismatch.
    storeMapCell(kSlot, kRow, 15, uint8_t(main->Config->GetMapCell(kSlot, kRow, 15) ^ 0x5A));
    Learning* f = openLearning();
    EXPECT_EQ(f->SE_afr_correction_update_time->Value(), 120);
    EXPECT_DOUBLE_EQ(f->SE_afr_correction_allowed_percentage->Value(), 1.0);
    EXPECT_EQ(f->SE_afr_learning_percentage_limit->Value(), 25);
    EXPECT_EQ(f->SE_afr_learning_iterations_per_cell->Value(), 25);
    EXPECT_FALSE(f->CB_afr_learning_enabled->Checked()) << "learning off with the defaults";
    f->SBAceptar->Click();

    storeRecord(0x04);
    f = openLearning();
    // The time is stored in tens by integer division: 125 becomes 12, and opening the form again
    // shows 120.
    f->SE_afr_correction_update_time->SetValue(125);
    EXPECT_EQ(record().updateTime, 12);
    f->SE_afr_learning_percentage_limit->SetValue(13);
    // The limit is stored in halves, so 13 becomes 26.
    EXPECT_EQ(record().learningLimit, 26);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(kSlot, kRow, 2), 12);
    // Rows lie one after another, 16 bytes each, so row 7 starts at byte 112 of the slot. The
    // checksum covers the first 15 bytes and sits in the sixteenth.
    const uint8_t* row = &imageMaps[slotStorageIndex(kSlot)][kRow * 16];
    EXPECT_EQ(deviceMapCell(kSlot, kRow, 15), crc8J1850(row, 15)) << "the record closes with its checksum";
    f->SBAceptar->Click();
    f = openLearning();
    EXPECT_EQ(f->SE_afr_correction_update_time->Value(), 120);
    f->SBAceptar->Click();
}

TEST_F(AfrLearningLogic, ProgressColoursAndLearnedValuesInEachCalibrationMode)
{
    // Slot 1 holds the counts of the cells and slot 10 their learned values as signed bytes. With
    // 25 iterations per cell, the counts 12, 25 and 2 cover a partly learned, a finished and a
    // barely started cell.
    storeRecord(0x04, 25);
    storeMapCell(1, 3, 4, 12);
    storeMapCell(1, 3, 5, 25);
    storeMapCell(1, 3, 6, 2);
    storeMapCell(10, 3, 4, uint8_t(-3));
    struct Case {
        int mode;
        const char* shown;
    };
    // The same stored -3 is shown in steps of 0.05, 0.1 and 0.5 for modes 1, 2 and 0.
    for (const Case& c : {Case{1, "-0.15"}, Case{2, "-0.3"}, Case{0, "-1.5"}}) {
        setCalibrationMode(c.mode);
        Learning* f = openLearning();
        f->TC_Main->SetTabIndex(1);
        EXPECT_TRUE(f->SGMapeo->isVisible());
        EXPECT_TRUE(f->L_MAP_TPS->isVisible());
        EXPECT_FALSE(f->P_AFRLEARNING->isVisible());
        EXPECT_EQ(f->SGMapeo->Cell(5, 4).trimmed(), c.shown) << "mode " << c.mode;
        if (c.mode == 0)
            screenshot(*f, "afr_learning_map");
        f->TC_Main->SetTabIndex(0);
        EXPECT_FALSE(f->SGMapeo->isVisible());
        EXPECT_TRUE(f->P_AFRLEARNING->isVisible());
        f->SBAceptar->Click();
    }
    Learning* f = openLearning();
    // The colour step is the count in whole tenths of the iterations: 12 * 10 / 25 gives 4. A full
    // 25 of 25 uses step 9, and 2 * 10 / 25 gives 0, which stays white. Colours keep red in the
    // lowest byte, hence the swapped order in the message.
    EXPECT_EQ(formatOf(f, 3, 4).BackgroundColor, 0x95FF68u) << "count 12 of 25: #68FF95";
    EXPECT_EQ(formatOf(f, 3, 5).BackgroundColor, Learning::ProgressColour(9));
    EXPECT_EQ(formatOf(f, 3, 6).BackgroundColor, 0xFFFFFFu) << "below a tenth stays white";
    screenshot(*f, "afr_learning");
    f->SBAceptar->Click();

    // Iterations per cell below 10 colour as 10, never dividing by 0.
    storeRecord(0x04, 0);
    f = openLearning();
    // A stored 0 counts as 10 iterations, so a count of 2 is step 2 and no longer white.
    EXPECT_EQ(formatOf(f, 3, 6).BackgroundColor, Learning::ProgressColour(2));
    f->SBAceptar->Click();
}

TEST_F(AfrLearningForm, ResetsAskFirstAndClearWhatTheySay)
{
    // Bit 3 is set and bit 0 clear, so the copy that the full reset makes from bit 3 into bit 0
    // shows up as 0x09.
    storeRecord(0x08);
    storeMapCell(1, 0, 0, 7);
    storeMapCell(10, 0, 0, 5);
    const uint8_t progressDefault = defaultMaps[slotStorageIndex(1)][0];
    const uint8_t learnedDefault = defaultMaps[slotStorageIndex(10)][0];
    Learning* f = openLearning();

    // Answer 7 declines and 6 goes ahead. Both resets are declined first, and counts, learned
    // values and flags must all be untouched.
    dialogs->answer(7);
    f->SB_RESET_1->Click();
    dialogs->answer(7);
    f->SB_RESET_2->Click();
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].caption, "Eliminar todo el aprendizaje");
    EXPECT_EQ(main->Config->GetMapCell(1, 0, 0), 7);
    EXPECT_EQ(main->Config->GetMapCell(10, 0, 0), 5);
    EXPECT_EQ(flagsOf(record()), 0x08);

    dialogs->answer(6);
    f->SB_RESET_2->Click();
    EXPECT_EQ(main->Config->GetMapCell(1, 0, 0), progressDefault);
    EXPECT_EQ(main->Config->GetMapCell(10, 0, 0), 5) << "the learned adjustment stays";

    // The previous reset has already cleared this count, so it is stored again to show that the
    // full reset clears it too.
    storeMapCell(1, 0, 0, 7);
    dialogs->answer(6);
    f->SB_RESET_1->Click();
    EXPECT_EQ(flagsOf(record()), 0x09) << "bit 0 takes bit 3";
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(1, 0, 0), progressDefault);
    EXPECT_EQ(deviceMapCell(10, 0, 0), learnedDefault);
    EXPECT_EQ(dialogs->unscripted, 0);

    f->SBAceptar->Click();
}

// The total limit is the byte / 2 in integer division, whichever way the box is loaded,
// and an Enter on the unchanged text writes nothing.
TEST_F(AfrLearningLogic, TheTotalLimitShowsOneValueForOneStoredValue)
{
    setPid(true);
    storeRecord(0x04);
    afr_learning_config_t r = record();
    // An odd byte is needed here: 25 shows as 12, and writing 12 back would store 24. The
    // unchanged 25 further down thus proves that Enter wrote nothing.
    r.learningLimit = 25;
    config->SetAfrLearning(&r);
    Learning* f = openLearning();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->SE_afr_learning_percentage_limit->Value(), 12);
    // Loading through the bindings is a second path into the same box and must round the same way
    // as the form's own load.
    for (const forms::Binding& b : f->Bindings())
        f->LoadBinding(b);
    EXPECT_EQ(f->SE_afr_learning_percentage_limit->Value(), 12);
    // Keyboard focus works only in an active window, so the form is activated before the Enter is
    // sent.
    ASSERT_TRUE(activate(f));
    f->SE_afr_learning_percentage_limit->setFocus();
    QTest::keyClick(f->SE_afr_learning_percentage_limit, Qt::Key_Return);
    EXPECT_EQ(f->SE_afr_learning_percentage_limit->Value(), 12);
    EXPECT_EQ(record().learningLimit, 25) << "an unchanged box stores nothing";
    f->SBAceptar->Click();
}

} // namespace
