// The basic engine set-up form: what it shows, offers and stores in the light world; what
// it sends and what the main window adds, against the simulated engine unit.

#include <gtest/gtest.h>

#include <utility>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "../../common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "config/Image.h"
#include "config/Outputchannels.h"
#include "forms/engine/Uconfiguracion.h"

namespace {

// Word 11 for a toothed wheel: the tooth count in the low bits and the missing teeth from bit 12,
// so 60 - 2 is 0x203C and 12 - 1 is 0x100C.
constexpr unsigned kWheel60m2 = 60 | (2 << 12);
constexpr unsigned kWheel12m1 = 12 | (1 << 12);
// Word 11 for a distributor: no tooth count, the cylinders from bit 7 and the edge in bit 15. Four
// cylinders give 0x0200 with the negative edge and 0x8200 with the positive one.
unsigned distributor(int cyl, int edge) { return unsigned(cyl) << 7 | unsigned(edge) << 15; }

// What the tests of both worlds start from: a plain engine in the image, its words read
// back as the form left them.
template <class World>
class ConfiguracionWorld : public World {
protected:
    // A plain engine on the device: no outputs chosen, so no claim is cleared.
    void engine(int cyl, unsigned w11, int coils, unsigned w9 = 0)
    {
        this->storeVcnf(6, int16_t(cyl));
        this->storeVcnf(11, int16_t(w11));
        this->storeVcnf(10, int16_t(coils));
        // Bits 8-11 hold coil driver 1. The low byte holds the first coil output plus one, so 0
        // there means that no run is chosen.
        this->storeVcnf(20, 0x0100);
        // The low nibble is the primary injector count and the high nibble the secondary one: 0x24
        // means four primary and two secondary.
        this->storeVcnf(9, int16_t(w9));
        this->storeVcnf(19, 0);
        this->storeVcnf(44, 0);
    }
    // The cast stops sign extension: 0xF805 is negative as int16_t and would otherwise come back
    // as 0xFFFFF805, failing each comparison with a 16-bit pattern.
    unsigned vcnf(int i) const { return uint16_t(imageVcnf[i]); }
    static bool enabled(ui::Control* c) { return c->Enabled(); }
    // The index is the injector count itself, so boxes must hold nine valid pointers, for 0 to 8.
    // The result is in rising order and can be compared directly with a list of divisors.
    std::vector<int> enabledCounts(ui::CheckBox* const* boxes)
    {
        std::vector<int> out;
        for (int n = 0; n <= 8; ++n)
            if (boxes[n]->Enabled())
                out.push_back(n);
        return out;
    }
};

// Runs against the simulated engine unit. The firmware version is saved after the base SetUp and
// put back before the base TearDown, because a test may change it on the main window and the next
// one must not inherit that.
class Configuracion : public ConfiguracionWorld<FormFixture> {
protected:
    void TearDown() override
    {
        main->StationInfo[0].FirmwareVersion = firmware_;
        FormFixture::TearDown();
    }
    void SetUp() override
    {
        FormFixture::SetUp();
        firmware_ = main->StationInfo[0].FirmwareVersion;
    }

    // Opens the form from its menu button, as the user does.
    TFConfiguracion* show()
    {
        // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a form
        // that is missing or of another type is reported by EXPECT and the caller then receives a
        // null pointer.
        main->Named<ui::MenuButton>("MBBasicConfiguration")->Click();
        auto* f = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
        EXPECT_TRUE(f && f->isVisible());
        return f;
    }

    int firmware_ = 0;
};

// Opens the form directly instead of through the main window's menu button, and checks the words
// in the image rather than on a device.
class ConfiguracionLogic : public ConfiguracionWorld<LightFixture> {
protected:
    TFConfiguracion* show()
    {
        auto* f = open<TFConfiguracion>();
        EXPECT_TRUE(f->isVisible());
        return f;
    }
};

// ---- engine basics

struct CylinderCase {
    int coils, cylinders, expectCoils;
};

TEST_F(Configuracion, CylinderChangeKeepsTheIgnitionKindAndWritesTheDefaultOrder)
{
    // Each row starts from four cylinders. Four coils mean one per cylinder and grow to six; two
    // mean wasted spark and become 6 / 2 = 3. With five cylinders half is not a whole number, so
    // both kinds end with five coils.
    const CylinderCase cases[] = {
        {4, 6, 6}, // coil per cylinder stays so
        {2, 6, 3}, // wasted spark stays so
        {0, 6, 0}, // no ignition
        {1, 6, 1}, // one distributor
        {4, 5, 5}, {2, 5, 5}, // odd counts take a coil each
    };
    // Indexed by cylinder count, giving words 12 and 13. Each nibble holds a cylinder and the
    // lowest is the first to fire: 9265 is 0x2431, read as 1-3-4-2. From the fifth position on the
    // order continues in word 13, so six cylinders use 0x6351 and 0x42 for 1-5-3-6-2-4.
    const uint16_t orders[9][2] = {{}, {1, 0}, {33, 0}, {561, 0}, {9265, 0}, {21537, 3}, {25425, 66}, {}, {}};
    for (const CylinderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coils << " coils, to " << c.cylinders << " cylinders");
        engine(4, kWheel60m2, c.coils);
        // A leftover value in word 14 lets the test see that the cylinder change clears it.
        storeVcnf(14, 7);
        TFConfiguracion* f = show();
        // Item 0 stands for one cylinder, hence the minus one.
        f->CB_VCNF_ENGINE_CYLINDERS->SetItemIndex(c.cylinders - 1);
        EXPECT_EQ(vcnf(6), unsigned(c.cylinders));
        EXPECT_EQ(vcnf(10), unsigned(c.expectCoils));
        EXPECT_EQ(vcnf(12), orders[c.cylinders][0]);
        EXPECT_EQ(vcnf(13), orders[c.cylinders][1]);
        EXPECT_EQ(vcnf(14), 0u);
        EXPECT_EQ(f->CB_VCNF_FIRING_ORDER[0]->Count(), c.cylinders);
        EXPECT_TRUE(dialogs->shown.empty()) << "no question for the cylinder count";
        f->SBCancelar->Click();
    }
}

TEST_F(Configuracion, CylinderChangeReachesTheDeviceAndCancelRestoresAllFive)
{
    engine(4, kWheel60m2, 4);
    storeVcnf(12, 9265);
    storeVcnf(13, 0);
    storeVcnf(14, 0);
    TFConfiguracion* f = show();
    f->Config->TakeSnapshot(); // what a download of these values leaves
    f->CB_VCNF_ENGINE_CYLINDERS->SetItemIndex(5);
    ASSERT_TRUE(settle());
    // A single cylinder choice rewrites the count, the coils and the three words from 12 to 14, so
    // Cancel has to bring back each of them and not just the count the user touched.
    const int words[] = {6, 10, 12, 13, 14};
    const int16_t edited[] = {6, 6, 25425, 66, 0};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(deviceVcnf(words[k]), edited[k]) << "word " << words[k];

    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    // Cancel sends its restored values to the device as writes too, so they need their own wait
    // before being read back.
    ASSERT_TRUE(settle());
    const int16_t stored[] = {4, 4, 9265, 0, 0};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(deviceVcnf(words[k]), stored[k]) << "word " << words[k];
}

TEST_F(ConfiguracionLogic, StoredValuesWithoutAnItemShowNothingAndWriteNothing)
{
    // Nine cylinders has no entry in the list. The form falls back to showing 4, yet the stored 9
    // must survive, since merely opening the form is not an edit.
    engine(9, kWheel60m2, 0);
    storeVcnf(23, 7);
    storeVcnf(44, 5);
    TFConfiguracion* f = show();
    EXPECT_EQ(f->CB_VCNF_ENGINE_CYLINDERS->Text(), "4") << "a count outside 1-8 shows 4";
    EXPECT_EQ(f->SG_VCNF_MAP_RANGE_RPM->ItemIndex(), -1);
    EXPECT_EQ(vcnf(6), 9u);
    EXPECT_EQ(vcnf(23), 7u);
    f->SBCancelar->Click();

    engine(2, kWheel60m2, 0);
    // Must follow engine(), which zeroes word 44. Angle 5 matches no item, and the list is visible
    // here because the engine is a twin.
    storeVcnf(44, 5);
    storeVcnf(12, 0x0031); // position 1 holds cylinder 1, position 2 holds 3 of a twin
    f = show();
    EXPECT_TRUE(f->CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->isVisible());
    EXPECT_EQ(f->CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->ItemIndex(), -1);
    EXPECT_EQ(f->CB_VCNF_FIRING_ORDER[0]->ItemIndex(), 0);
    EXPECT_EQ(f->CB_VCNF_FIRING_ORDER[1]->ItemIndex(), -1);
    EXPECT_EQ(vcnf(44), 5u);
    EXPECT_EQ(vcnf(12), 0x0031u);
}

// The coil-driver list rests on no item while no coil is driven: the form's load, the
// bindings' load and a refused edit that reloads the form all show the same.
TEST_F(ConfiguracionLogic, CoilDriverShowsTheSameWhicheverLoadRan)
{
    // With coils driven, the stored driver maps to an item: 1 to item 0, 2 to item 1 and 0 to item
    // 2. Without coils the list is disabled and rests on -1, whatever driver is stored.
    struct Case {
        const char* name;
        int coils;
        int driverWord;
        int expectItem;
        bool expectEnabled;
    } const cases[] = {
        {"no coils, driver 1 stored", 0, 0x0100, -1, false},
        {"no coils, driver 3 stored", 0, 0x0300, -1, false},
        {"four coils, driver 2", 4, 0x0200, 1, true},
        {"two coils, driver 0", 2, 0x0000, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine(4, kWheel60m2, c.coils);
        // Stored after engine(), which would otherwise put driver 1 back into word 20.
        storeVcnf(20, int16_t(c.driverWord));
        TFConfiguracion* f = show();
        ui::ComboBox* driver = f->CB_IGNITION_ACTIVATION_MODE;
        auto expectShown = [&](const char* view) {
            EXPECT_EQ(driver->ItemIndex(), c.expectItem) << view;
            EXPECT_EQ(driver->Enabled(), c.expectEnabled) << view;
        };
        expectShown("the form's load");
        f->LoadBindings();
        expectShown("the bindings' load");
        // Pressing Down would move the list on from four cylinders. Word 6 still holding 4
        // afterwards shows that the edit was refused, and the reload that follows must not disturb
        // the driver list.
        ASSERT_TRUE(keyWhileRefused(f, f->CB_VCNF_ENGINE_CYLINDERS, Qt::Key_Down));
        expectShown("a refused edit");
        EXPECT_EQ(vcnf(6), 4u) << "nothing written";
        EXPECT_EQ(vcnf(20), unsigned(c.driverWord)) << "nothing written";
        f->SBCancelar->Click();
    }
}

// One choice in the load list. The item chosen and the type stored can differ, so the expected
// words are spelled out: three words of four nibbles each, twelve in total.
struct LoadTypeCase {
    const char* name;
    unsigned w26;
    int choose;
    int answer; // 0: no question expected
    int shownBefore;
    unsigned expect26, expect35, expect76;
};

TEST_F(ConfiguracionLogic, LoadTypeKeepsAllTwelveNibblesEqual)
{
    // In the first row only the lowest nibble of word 26 is set and the list shows item 1, so that
    // nibble decides what is shown. Choosing the same item asks nothing but still spreads the 1
    // over the other nibbles. Item 3 stores 9, not 3.
    const LoadTypeCase cases[] = {
        {"the stored type re-chosen", 0x0001, 1, 0, 1, 0x1111, 0x1111, 0x1111},
        {"stored type 3 shows the 1 K turbo and writes 2", 0x3333, 2, ui::mrYes, 2, 0x2222, 0x2222, 0x2222},
        {"the 2 K turbo stores 9", 0x1111, 3, ui::mrYes, 1, 0x9999, 0x9999, 0x9999},
        {"No writes nothing", 0x1111, 4, ui::mrNo, 1, 0x1111, 0x0001, 0x0000},
    };
    for (const LoadTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        storeVcnf(26, int16_t(c.w26));
        storeVcnf(35, 1);
        storeVcnf(76, 0);
        TFConfiguracion* f = show();
        EXPECT_EQ(f->SG_VCNF_MAP_RANGE_LOAD->ItemIndex(), c.shownBefore);
        // Forgets whatever opening the form may have shown, so the count below belongs to the
        // choice alone.
        dialogs->shown.clear();
        // The question is asked and answered inside SetItemIndex, so the reply has to be queued
        // before the call.
        if (c.answer)
            dialogs->answer(c.answer);
        f->SG_VCNF_MAP_RANGE_LOAD->SetItemIndex(c.choose);
        EXPECT_EQ(dialogs->shown.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(dialogs->shown[0].caption, "Modificar el rango de carga para el Mapeo");
        }
        EXPECT_EQ(vcnf(26), c.expect26);
        EXPECT_EQ(vcnf(35), c.expect35);
        EXPECT_EQ(vcnf(76), c.expect76);
        if (c.answer == ui::mrNo) {
            EXPECT_EQ(f->SG_VCNF_MAP_RANGE_LOAD->ItemIndex(), c.shownBefore) << "the stored type shown again";
        }
        f->SBCancelar->Click();
    }
}

TEST_F(Configuracion, FiringOrderListsFollowTheCylinderCount)
{
    engine(3, kWheel60m2, 0);
    storeVcnf(12, 561);
    TFConfiguracion* f = show();
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(f->CB_VCNF_FIRING_ORDER[k]->isVisible(), k < 3);
        EXPECT_EQ(f->L_VCNF_FIRING_ORDER[k]->isVisible(), k < 3);
        // The hidden lists are filled as well, with the same three cylinders as the visible ones.
        EXPECT_EQ(f->CB_VCNF_FIRING_ORDER[k]->Items(), QStringList({"1", "2", "3"}));
    }
    EXPECT_FALSE(f->CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE->isVisible());
    EXPECT_EQ(f->CB_VCNF_FIRING_ORDER[1]->Text(), "3");
    // Position 2 is the second nibble, so 0x0231 becomes 0x0221 and the other positions keep their
    // cylinders.
    f->CB_VCNF_FIRING_ORDER[1]->SetItemIndex(1); // cylinder 2 second; no check for repeats
    EXPECT_EQ(vcnf(12), 0x0221u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(12), 0x0221);
}

TEST_F(Configuracion, RpmRangeAsksAndNoShowsTheStoredRangeAgain)
{
    storeVcnf(23, 2);
    TFConfiguracion* f = show();
    dialogs->answer(ui::mrNo);
    f->SG_VCNF_MAP_RANGE_RPM->SetItemIndex(4);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].caption, "Modificar el rango de RPM para el Mapeo");
    EXPECT_EQ(dialogs->shown[0].type, ui::mtWarning);
    EXPECT_EQ(vcnf(23), 2u);
    // The list has to return to the stored item. That also lets the same choice below count as a
    // new change and raise the question again.
    EXPECT_EQ(f->SG_VCNF_MAP_RANGE_RPM->ItemIndex(), 2);

    dialogs->answer(ui::mrYes);
    f->SG_VCNF_MAP_RANGE_RPM->SetItemIndex(4);
    EXPECT_EQ(vcnf(23), 4u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(23), 4);
}

// ---- trigger

TEST_F(ConfiguracionLogic, ToothedWheelAfterADistributorKeepsItsEdgeAsTheCamHalf)
{
    for (int edge : {0, 1}) {
        SCOPED_TRACE(edge ? "positive distributor edge" : "negative distributor edge");
        engine(4, distributor(4, edge), 1);
        TFConfiguracion* f = show();
        EXPECT_EQ(f->CB_RPMRefernce->Text(), "Distribuidor");
        EXPECT_EQ(f->RG_CKPEdge->ItemIndex(), edge);
        f->CB_RPMRefernce->SetItemIndex(1);
        // The cylinder count in bits 7-11 gives way to a 1, which the phase list shows as a
        // present signal, while bit 15 stays put and changes meaning from distributor edge to cam
        // half. With the positive edge 0x8200 becomes 0xA0BC.
        EXPECT_EQ(vcnf(11), kWheel60m2 | 1u << 7 | unsigned(edge) << 15);
        EXPECT_EQ(f->CB_CMP->Text(), edge ? "Si: 360-720" : "Si: 0-360");
        EXPECT_TRUE(f->SS_VCNF_CKP_SENSOR_TEETH_POSITION->Enabled());
        f->SBCancelar->Click();
    }
}

TEST_F(Configuracion, EdgeClickedStoresTheDistributorsBitOrTheWheels)
{
    struct Case {
        const char* trigger;
        unsigned word11; // as stored, edge negative
        unsigned positive;
    };
    // A distributor keeps its edge in bit 15. A wheel needs that bit for the cam half, so its edge
    // lives in bit 14: 0x203C becomes 0x603C.
    const Case cases[] = {{"distributor", distributor(4, 0), 1u << 15}, {"60 - 2 wheel", kWheel60m2, 1u << 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        engine(4, c.word11, 1);
        TFConfiguracion* f = show();
        f->RG_CKPEdge->button(1)->click();
        EXPECT_EQ(vcnf(11), c.word11 | c.positive);
        ASSERT_TRUE(settle());
        EXPECT_EQ(uint16_t(deviceVcnf(11)), c.word11 | c.positive);
        // Going back to the negative edge must clear that one bit and leave the rest of the word
        // as it was.
        f->RG_CKPEdge->button(0)->click();
        EXPECT_EQ(vcnf(11), c.word11);
        f->SBCancelar->Click();
    }
}

TEST_F(Configuracion, DistributorClearsTheCoilsAndAlwaysHasItsPhaseSignal)
{
    engine(4, kWheel60m2 | 1u << 7, 4);
    TFConfiguracion* f = show();
    f->CB_RPMRefernce->SetItemIndex(0);
    EXPECT_EQ(vcnf(10), 0u);
    // The word is rebuilt, not patched: tooth count, missing teeth and phase field go, and the
    // four cylinders take their place from bit 7, giving 0x0200.
    EXPECT_EQ(vcnf(11), distributor(4, 0));
    EXPECT_EQ(f->CB_CMP->Items(), QStringList({"No", "Si"}));
    EXPECT_EQ(f->CB_CMP->ItemIndex(), 1);
    EXPECT_FALSE(f->RB_CkpIsOnCMP->Enabled());
    EXPECT_EQ(f->GE_VCNF_CKP_SENSOR_TEETH_POSITION->Text(), " ");

    // Choosing No is undone at once. The word is compared as well as the list, so a revert that
    // changed the stored trigger would be caught.
    f->CB_CMP->SetItemIndex(0);
    EXPECT_EQ(f->CB_CMP->ItemIndex(), 1) << "turned back to Si";
    EXPECT_EQ(vcnf(11), distributor(4, 0));
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(10), 0);
    EXPECT_EQ(uint16_t(deviceVcnf(11)), distributor(4, 0));
}

TEST_F(ConfiguracionLogic, WheelOnTheCamshaftEmptiesThePhaseList)
{
    engine(4, kWheel60m2 | 1u << 7, 0);
    TFConfiguracion* f = show();
    f->RB_CkpIsOnCMP->SetChecked(true);
    // Bits 7-11 hold the phase field, and 31, its highest value, marks the wheel as mounted on the
    // camshaft. Unticking the box sets the field to 0, shown as No, and does not bring back the 1
    // stored before.
    EXPECT_EQ((vcnf(11) >> 7) & 31, 31u);
    EXPECT_EQ(f->CB_CMP->Count(), 0);
    EXPECT_FALSE(f->CB_CMP->Enabled());
    f->RB_CkpIsOnCMP->SetChecked(false);
    EXPECT_EQ((vcnf(11) >> 7) & 31, 0u);
    EXPECT_EQ(f->CB_CMP->Text(), "No");
    // Item 2 is the second cam half: it stores 1 in the phase field and sets bit 15, whereas the
    // first half leaves bit 15 clear.
    f->CB_CMP->SetItemIndex(2);
    EXPECT_EQ(vcnf(11), kWheel60m2 | 1u << 7 | 1u << 15);
}

TEST_F(Configuracion, UnknownTriggerWordBecomesADistributorForTheCylinders)
{
    // A wheel of 61 teeth with none missing matches no entry. Unlike an unlisted cylinder count,
    // this word is replaced as soon as the form opens: six cylinders give 6 << 7, which is 0x0300.
    engine(6, 61 | 0x4000, 0);
    TFConfiguracion* f = show();
    EXPECT_EQ(f->CB_RPMRefernce->Text(), "Distribuidor");
    EXPECT_EQ(vcnf(11), distributor(6, 0));
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(11)), distributor(6, 0));
}

TEST_F(Configuracion, ToothPositionAndValidationTurnsShareWord69)
{
    engine(4, kWheel60m2, 0);
    storeVcnf(69, int16_t(0xF805)); // code 0 in bits 8-10 shows "3"; bits 11-15 set
    TFConfiguracion* f = show();
    EXPECT_EQ(f->CB_Validacion->ItemIndex(), 3);
    // The position is a signed byte in bits 0-7: -30 is 0xE2, so 0xF805 becomes 0xF8E2 with the
    // upper byte untouched.
    f->SS_VCNF_CKP_SENSOR_TEETH_POSITION->SetValue(-30);
    EXPECT_EQ(vcnf(69), 0xF8E2u);
    EXPECT_EQ(f->GE_VCNF_CKP_SENSOR_TEETH_POSITION->Text(), "-30");
    f->CB_Validacion->SetItemIndex(1);
    EXPECT_EQ(vcnf(69), 0x02E2u) << "code 2, bits 11-15 cleared";
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(69)), 0x02E2);
    // Reading back has to extend the sign of the low byte, otherwise 0xE2 would be shown as 226
    // instead of -30.
    f->LoadControls();
    EXPECT_EQ(f->SS_VCNF_CKP_SENSOR_TEETH_POSITION->Value(), -30);

    // Codes 1 to 4 select the item one below the code. Codes 0 and 7 show item 3, while 5 and 6
    // select nothing. In these rows loading leaves the stored code as it is.
    const std::pair<int, int> codes[] = {{1, 0}, {4, 3}, {5, -1}, {6, -1}, {7, 3}};
    for (auto [code, item] : codes) {
        storeVcnf(69, int16_t(code << 8));
        f->LoadControls();
        EXPECT_EQ(f->CB_Validacion->ItemIndex(), item) << "code " << code;
        EXPECT_EQ(vcnf(69), unsigned(code << 8));
    }
}

// ---- ignition

struct ModeCase {
    const char* name;
    int cyl;
    unsigned w11;
    int angle, model;
    bool none, dis, seq, dist, distX2;
};

TEST_F(ConfiguracionLogic, IgnitionModesOfferedByEngineWheelAndModel)
{
    // Neighbouring rows differ in few inputs, so a failure points at one rule. On a 12 - 1 wheel
    // the distributor appears once the phase field equals the six cylinders. A twin gets DIS at
    // 360 degrees but not at 180 or 270. In the model 69 rows the modes left are those needing a
    // single coil: the distributor for four cylinders, DIS for the twin.
    const ModeCase cases[] = {
        {"60-2, four cylinders", 4, kWheel60m2, 0, 48, true, true, true, true, false},
        {"60-2, six cylinders", 6, kWheel60m2, 0, 48, true, true, true, true, true},
        {"12-1, six cylinders", 6, kWheel12m1, 0, 48, true, true, true, false, false},
        {"12-1, six cylinders, field 6", 6, kWheel12m1 | 6u << 7, 0, 48, true, true, true, true, false},
        {"twin at 360", 2, kWheel60m2, 0, 48, true, true, true, false, false},
        {"twin at 180", 2, kWheel60m2, 1, 48, true, false, true, false, false},
        {"twin at 270", 2, kWheel60m2, 2, 48, true, false, true, false, false},
        {"model 69, four cylinders", 4, kWheel60m2, 0, 69, true, false, false, true, false},
        {"model 69, twin at 360", 2, kWheel60m2, 0, 69, true, true, false, false, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine(c.cyl, c.w11, 0);
        // The angle is stored after engine(), which resets word 44 to 0 and would turn each twin
        // row into the 360 case.
        storeVcnf(44, int16_t(c.angle));
        storeVcnf(34, int16_t(c.model));
        TFConfiguracion* f = show();
        EXPECT_EQ(f->CB_IGNITIONMODE_NONE->Enabled(), c.none);
        EXPECT_EQ(f->CB_IGNITIONMODE_DIS->Enabled(), c.dis);
        EXPECT_EQ(f->CB_IGNITIONMODE_SEQ->Enabled(), c.seq);
        EXPECT_EQ(f->CB_IGNITIONMODE_DIST->Enabled(), c.dist);
        EXPECT_EQ(f->CB_IGNITIONMODE_DIST_X2->Enabled(), c.distX2);
        EXPECT_TRUE(f->CB_IGNITIONMODE_NONE->Checked());
        EXPECT_FALSE(f->CB_IGNITION_SEQUENCES->Enabled());
        f->SBCancelar->Click();
    }
}

TEST_F(Configuracion, TwinAt360WritesOneCoilAfterTheQuestion)
{
    engine(2, kWheel60m2, 0);
    TFConfiguracion* f = show();
    dialogs->answer(ui::mrYes);
    f->CB_IGNITIONMODE_DIS->SetChecked(true);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].caption, "Modificar la cantidad de bobinas a controlar");
    // Wasted spark halves the count, 2 / 2 = 1. The same number means a distributor on larger
    // engines, so the checks further down confirm that the DIS box is the one ticked.
    EXPECT_EQ(vcnf(10), 1u);
    EXPECT_TRUE(f->CB_IGNITION_SEQUENCES->Enabled());
    EXPECT_EQ(f->CB_IGNITION_SEQUENCES->Text(), "Sin Seleccionar");
    EXPECT_EQ(f->CB_IGNITION_ACTIVATION_MODE->ItemIndex(), 0) << "driver 1 is item 0";

    // Unticking the active mode is not a choice of no ignition: it asks nothing and the box ticks
    // itself again.
    f->CB_IGNITIONMODE_DIS->SetChecked(false); // the stored mode clicked again
    EXPECT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(f->CB_IGNITIONMODE_DIS->Checked());

    // Item 2 stands for driver 0, so bits 8-11 become empty.
    f->CB_IGNITION_ACTIVATION_MODE->SetItemIndex(2);
    EXPECT_EQ(vcnf(20) & 0x0F00, 0u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(10), 1);
}

TEST_F(Configuracion, CoilRunOutputsLeaveTheInjectorRunsAndAShortRunIsCleared)
{
    engine(8, kWheel60m2, 4, 4);
    TFConfiguracion* f = show();
    ASSERT_FALSE(f->IgnitionSequences.empty());
    // A predefined run of four: it cannot carry eight coils.
    size_t pick = 0;
    // Looks for the first run whose first value is 64 or more and falls back to the first run
    // offered when there is none.
    while (pick < f->IgnitionSequences.size() && f->IgnitionSequences[pick].first < 64)
        ++pick;
    if (pick == f->IgnitionSequences.size())
        pick = 0;
    // Held as a copy, so the outputs remain available for the comparison below even if choosing
    // the run refills the list it came from.
    const TOutputSequence coils = f->IgnitionSequences[pick];
    // Item 0 is the entry for nothing selected, so run i sits at item i + 1. The word also stores
    // the first output plus one, which keeps 0 free to mean none.
    f->CB_IGNITION_SEQUENCES->SetItemIndex(int(pick) + 1);
    EXPECT_EQ(vcnf(20) & 0xFF, unsigned(coils.first + 1));
    EXPECT_EQ(f->CB_IGNITION_SEQUENCES->ItemIndex(), int(pick) + 1);
    for (const TOutputSequence& run : f->InjectionSequences)
        for (int k = 0; k < run.count; ++k)
            for (int c = 0; c < coils.count; ++c)
                EXPECT_NE(run.outputs[k], coils.outputs[c]) << run.text << " offered to the injectors";

    dialogs->answer(ui::mrYes);
    // Eight cylinders with a coil each need eight outputs. The chosen run cannot supply them, so
    // the coil count, the run and the driver are all cleared, leaving words 10 and 20 at zero.
    f->CB_IGNITIONMODE_SEQ->SetChecked(true); // eight coils on a run of four
    EXPECT_EQ(vcnf(10), 0u);
    EXPECT_EQ(vcnf(20), 0u);
    EXPECT_EQ(f->CB_IGNITION_SEQUENCES->Text(), "Sin Seleccionar");
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(10), 0);
    EXPECT_EQ(deviceVcnf(20), 0);
}

// ---- injection

// Six coils need GC5 and GC6, which the secondary rail held: the rail is cleared, the
// user is told so before the form shows it, and Cancel brings everything back.
TEST_F(Configuracion, ACylinderChangeThatClearsTheSecondaryRailSaysSoAndCancelRestoresIt)
{
    engine(4, kWheel60m2, 4, 0x44);
    TFConfiguracion* f = show();
    // Selects a run by its text, allowing for the leading entry that selects nothing. It returns
    // false when the run is not on offer, so a run withheld because its outputs are taken stops
    // the test at that line.
    auto pick = [](ui::ComboBox* box, const std::vector<TOutputSequence>& runs, const std::string& text) {
        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i].text == text) {
                box->SetItemIndex(int(i) + 1);
                return true;
            }
        return false;
    };
    // The order of the three choices matters: coils first, then the primary rail, then the
    // secondary one on GC5 and GC6. Those are the two outputs that the growth from four to six
    // coils will claim.
    ASSERT_TRUE(pick(f->CB_IGNITION_SEQUENCES, f->IgnitionSequences, "GC1, GC2, GC3, GC4"));
    ASSERT_TRUE(pick(f->CB_INJECTION_SEQUENCES, f->InjectionSequences, "GB1, GB2, GB3, GB4"));
    ASSERT_TRUE(pick(f->CB_INJECTION_SEQUENCES_2, f->InjectionSequences2, "GB5, GB6, GC5, GC6"));
    ASSERT_TRUE(settle());
    // The reference values are read from the device after settling, so the final comparison covers
    // what the choices above really stored, including the output words 19 and 20.
    const int words[] = {6, 9, 10, 19, 20};
    int16_t stored[5];
    for (int k = 0; k < 5; ++k)
        stored[k] = deviceVcnf(words[k]);
    ASSERT_EQ(uint16_t(stored[1]), 0x44u);
    f->Config->TakeSnapshot(); // what a download of these values leaves
    ASSERT_TRUE(dialogs->shown.empty());

    f->CB_VCNF_ENGINE_CYLINDERS->SetItemIndex(5);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text.toStdString(),
              "El cambio de la cantidad de cilindros dejó sin salidas a estas funciones, que se desactivaron:\n\n"
              " - Inyectores de la Rampa Secundaria\n\nRevise sus salidas antes de Aceptar; Cancelar recupera los "
              "ajustes anteriores.");
    EXPECT_EQ(dialogs->shown[0].type, ui::mtWarning);
    EXPECT_TRUE(f->RB_VCNF_INJECTOR2_QTY[0]->Checked()) << "the form shows the rail off";
    // The secondary nibble is cleared and the primary 4 is kept, so 0x44 becomes 0x04.
    EXPECT_EQ(vcnf(9), 0x04u);
    EXPECT_EQ(vcnf(10), 6u);

    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(settle());
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(deviceVcnf(words[k]), stored[k]) << "word " << words[k];
    EXPECT_EQ(dialogs->unscripted, 0);
}

TEST_F(ConfiguracionLogic, InjectorCountsOfferedAreDivisorsOfTheCylinders)
{
    // Zero is offered too, as the way to switch a rail off. The stored primary count is 1, which
    // divides each of these cylinder counts and so stays a valid choice throughout.
    const std::pair<int, std::vector<int>> cases[] = {
        {6, {0, 1, 2, 3, 6}},
        {8, {0, 1, 2, 4, 8}},
        {5, {0, 1, 5}},
    };
    for (const auto& [cyl, offered] : cases) {
        SCOPED_TRACE(cyl);
        engine(cyl, kWheel60m2, 0, 1);
        TFConfiguracion* f = show();
        EXPECT_EQ(enabledCounts(f->RB_VCNF_INJECTOR_QTY), offered);
        EXPECT_EQ(enabledCounts(f->RB_VCNF_INJECTOR2_QTY), offered);
        f->SBCancelar->Click();
    }
}

struct EstimateCase {
    unsigned w9;
    int flow1, density1, flow2, density2;
    const char* shown;
};

TEST_F(ConfiguracionLogic, PowerEstimateFromFlowCountAndFuel)
{
    // Power is injectors times flow over a divisor set by the density. Four at 440 make 1760:
    // density 680 divides by 5 and gives 352, while 789 divides by 8 and gives 220. Two at 1000
    // with density 792 divide by 16 and add 125, hence 477.
    const EstimateCase cases[] = {
        {0x04, 440, 680, 0, 680, "352"},
        {0x04, 440, 789, 0, 680, "220"},
        {0x24, 440, 680, 1000, 792, "477"}, // the secondary rail adds 125
        {0x20, 440, 680, 1000, 792, " "},   // no primary rail: nothing, secondary off
    };
    for (const EstimateCase& c : cases) {
        SCOPED_TRACE(c.shown);
        engine(4, kWheel60m2, 0, c.w9);
        storeVcnf(7, int16_t(c.flow1));
        storeVcnf(8, int16_t(c.density1));
        storeVcnf(15, int16_t(c.flow2));
        storeVcnf(16, int16_t(c.density2));
        TFConfiguracion* f = show();
        EXPECT_EQ(f->GE_HPMAX->Text(), c.shown);
        // The secondary density can be edited when both nibbles are non-zero, so a secondary rail
        // without a primary one stays disabled.
        EXPECT_EQ(f->CB_VCNF_FUEL_DENSITY_2->Enabled(), (c.w9 & 0x0F) && (c.w9 & 0xF0));
        EXPECT_EQ(vcnf(9), c.w9) << "a disabled secondary rail keeps its count";
        f->SBCancelar->Click();
    }
}

TEST_F(Configuracion, FlowAndFuelEditsReachTheDeviceAndUnknownDensityBecomesPetrol)
{
    engine(4, kWheel60m2, 0, 4);
    storeVcnf(7, 440);
    storeVcnf(8, 700);
    TFConfiguracion* f = show();
    // 700 matches no listed density, and opening the form is enough to replace it with 680 in the
    // image.
    EXPECT_EQ(vcnf(8), 680u);
    EXPECT_EQ(f->CB_VCNF_FUEL_DENSITY->ItemIndex(), 0);
    f->SE_VCNF_INJECTOR_FLOW_1->SetValue(500);
    // Four injectors at 500 make 2000, and 2000 / 5 = 400. Density 792 then divides by 16, giving
    // 125.
    EXPECT_EQ(f->GE_HPMAX->Text(), "400");
    f->CB_VCNF_FUEL_DENSITY->SetItemIndex(2);
    EXPECT_EQ(f->GE_HPMAX->Text(), "125");
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(7), 500);
    EXPECT_EQ(deviceVcnf(8), 792);
}

TEST_F(ConfiguracionLogic, ClosedLoopBoxFillsUnsetTermsOnly)
{
    struct Case {
        int16_t start;
        int16_t expect[5];
    };
    const Case cases[] = {{0, {500, 15, 150, 300, 1}}, {7, {7, 7, 7, 7, 7}}};
    for (const Case& c : cases) {
        engine(4, kWheel60m2, 0, 4);
        // Word 58 is the switch and starts off, while words 53 to 57 are the terms it needs. A
        // term of 0 counts as unset and receives its default; a 7 is taken as the user's own and
        // kept.
        for (int w = 53; w <= 58; ++w)
            storeVcnf(w, w == 58 ? 0 : c.start);
        TFConfiguracion* f = show();
        f->RBEnableAFR->SetChecked(true);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(int16_t(vcnf(53 + k)), c.expect[k]) << "word " << 53 + k;
        EXPECT_EQ(vcnf(58), 1u);
        // Switching off clears word 58 alone, so the terms are still there the next time the loop
        // is enabled.
        f->RBEnableAFR->SetChecked(false);
        EXPECT_EQ(vcnf(58), 0u);
        EXPECT_EQ(int16_t(vcnf(53)), c.expect[0]);
        f->SBCancelar->Click();
    }
}

// ---- questions

TEST_F(ConfiguracionLogic, AnsweringNoWritesNothingAndShowsTheStoredValue)
{
    engine(4, kWheel60m2, 2, 0x24);
    storeVcnf(23, 1);
    storeVcnf(26, 0x1111);
    TFConfiguracion* f = show();
    const unsigned before[] = {vcnf(9), vcnf(10), vcnf(23), vcnf(26)};
    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<bool()> showsStored;
    };
    // Each step pairs an edit answered with No and a check that the control shows the stored value
    // again. For the boxes the check covers both sides: the stored one is ticked and the attempted
    // one is not.
    const Step steps[] = {
        {"coils", [&] { f->CB_IGNITIONMODE_SEQ->SetChecked(true); },
         [&] { return f->CB_IGNITIONMODE_DIS->Checked() && !f->CB_IGNITIONMODE_SEQ->Checked(); }},
        {"primary injectors", [&] { f->RB_VCNF_INJECTOR_QTY[2]->SetChecked(true); },
         [&] { return f->RB_VCNF_INJECTOR_QTY[4]->Checked() && !f->RB_VCNF_INJECTOR_QTY[2]->Checked(); }},
        {"secondary injectors", [&] { f->RB_VCNF_INJECTOR2_QTY[4]->SetChecked(true); },
         [&] { return f->RB_VCNF_INJECTOR2_QTY[2]->Checked() && !f->RB_VCNF_INJECTOR2_QTY[4]->Checked(); }},
        {"RPM range", [&] { f->SG_VCNF_MAP_RANGE_RPM->SetItemIndex(3); },
         [&] { return f->SG_VCNF_MAP_RANGE_RPM->ItemIndex() == 1; }},
        {"load type", [&] { f->SG_VCNF_MAP_RANGE_LOAD->SetItemIndex(5); },
         [&] { return f->SG_VCNF_MAP_RANGE_LOAD->ItemIndex() == 1; }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        dialogs->shown.clear();
        dialogs->answer(ui::mrNo);
        s.act();
        EXPECT_EQ(dialogs->shown.size(), 1u);
        EXPECT_TRUE(s.showsStored());
        // The four words are compared after each step, so an edit that leaked into another
        // setting's word is caught as well.
        const unsigned now[] = {vcnf(9), vcnf(10), vcnf(23), vcnf(26)};
        EXPECT_TRUE(std::equal(std::begin(now), std::end(now), std::begin(before)));
    }
    EXPECT_FALSE(f->Config->HasChangedValues());
}

// ---- the device's own limits

TEST_F(Configuracion, MissingModulesAndOldFirmwareAgainstTheDevice)
{
    engine(4, kWheel60m2, 4, 4);
    TFConfiguracion* f = show();
    // The version is written as hex digits, so 0x846 reads as 8.46, recent enough for the lock
    // bits to count.
    main->StationInfo[0].FirmwareVersion = 0x846;
    setLive2(0, 117, 0x7000);
    ASSERT_TRUE(runUntil([this] { return (uint16_t(main->EcuLockWord) & 0x7000) == 0x7000; }));
    // The form was opened before the lock bits arrived, so it has to be loaded again to show the
    // modules as missing.
    f->LoadControls();
    EXPECT_EQ(f->GB_Ignicion->Caption(), QString::fromUtf8("Este equipo no cuenta con el módulo de Encendido"));
    EXPECT_EQ(f->GB_Inyeccion->Caption(), QString::fromUtf8("Este equipo no cuenta con el módulo de Inyección"));
    EXPECT_EQ(f->RBEnableAFR->Caption(), "Lazo cerrado no disponible en este equipo");
    for (ui::CheckBox* b : {f->CB_IGNITIONMODE_NONE, f->CB_IGNITIONMODE_DIS, f->CB_IGNITIONMODE_SEQ,
                            f->CB_IGNITIONMODE_DIST, f->CB_IGNITIONMODE_DIST_X2})
        EXPECT_FALSE(b->Enabled());
    EXPECT_FALSE(f->CB_IGNITION_SEQUENCES->Enabled());
    EXPECT_TRUE(enabledCounts(f->RB_VCNF_INJECTOR_QTY).empty());
    EXPECT_TRUE(enabledCounts(f->RB_VCNF_INJECTOR2_QTY).empty());
    EXPECT_TRUE(f->CB_Validacion->Enabled());
    EXPECT_EQ(vcnf(9), 4u) << "stored values stay";
    EXPECT_EQ(vcnf(10), 4u);

    // Below 8.01 the lock bits mean nothing, below 7.00 word 69 is the tooth position alone.
    main->StationInfo[0].FirmwareVersion = 0x690;
    storeVcnf(69, 0x0305);
    f->LoadControls();
    EXPECT_EQ(f->GB_Ignicion->Caption(), QString::fromUtf8("Ignición"));
    EXPECT_EQ(f->GB_Inyeccion->Caption(), QString::fromUtf8("Inyección"));
    EXPECT_EQ(f->RBEnableAFR->Caption(), "Habilitar el control de lazo cerrado");
    EXPECT_FALSE(f->CB_Validacion->Enabled());
    EXPECT_EQ(f->CB_Validacion->ItemIndex(), -1);
    // With the whole word as position, -2 is stored as 0xFFFE. On newer firmware it would change
    // the low byte alone.
    f->SS_VCNF_CKP_SENSOR_TEETH_POSITION->SetValue(-2);
    EXPECT_EQ(int16_t(vcnf(69)), -2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(69), -2);
    setLive2(0, 117, 0);
}

TEST_F(ConfiguracionLogic, NothingReloadsBeforeTheDownload)
{
    storeVcnf(5, 1600);
    TFConfiguracion* f = show();
    EXPECT_EQ(f->SS_VCNF_ENGINE_DISPLACEMENT->Value(), 1600);
    // The flag says that the station's values have been downloaded. The test moves through ticks,
    // a deactivation and an activation with it off, then changes the image, so a reload at any of
    // those points would show up as 2000 too early.
    stationImageValid0 = false;
    f->Timer1Timer(f);
    deactivate(); // behind another window, where the form would reload on the flag
    f->Timer1Timer(f);
    f->Activate();
    storeVcnf(5, 2000);
    f->Timer1Timer(f);
    f->Timer1Timer(f);
    EXPECT_EQ(f->SS_VCNF_ENGINE_DISPLACEMENT->Value(), 1600) << "no reload while the download is missing";
    stationImageValid0 = true;
    f->Timer1Timer(f);
    EXPECT_EQ(f->SS_VCNF_ENGINE_DISPLACEMENT->Value(), 2000) << "one reload once it is there";
}

TEST_F(Configuracion, WarningsFollowEngineSpeedAndUnsavedEdits)
{
    setLive(0, 8, 0);
    TFConfiguracion* f = show();
    f->Timer1Timer(f);
    EXPECT_FALSE(f->L_CambiosEnContacto->isVisible());
    setLive(0, 8, 900);
    // The live word arrives after a delay and the label changes on a timer tick, so the condition
    // itself runs the tick on each try.
    ASSERT_TRUE(runUntil([&] {
        f->Timer1Timer(f);
        return f->L_CambiosEnContacto->isVisible();
    }));
    f->SS_VCNF_ENGINE_DISPLACEMENT->SetValue(f->SS_VCNF_ENGINE_DISPLACEMENT->Value() + 50);
    f->Timer1Timer(f);
    EXPECT_TRUE(f->L_CiclarContacto->isVisible());
    setLive(0, 8, 0);
    screenshot(*f, "configuracion_warnings");
}

// ---- keys, language, picture

TEST_F(Configuracion, EnterKeepsEscRevertsAndTheMainWindowsKeysPass)
{
    int key = ui::VK_F4;
    main->FormKeyDown(main, key, 0);
    auto* f = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
    ASSERT_TRUE(f && f->isVisible()) << "F4 opens the form";
    const int start = f->SS_VCNF_ENGINE_DISPLACEMENT->Value();
    f->SS_VCNF_ENGINE_DISPLACEMENT->SetValue(start + 50);
    // The key goes to a list inside the form rather than to the form itself, which shows that Esc
    // works wherever the focus is placed, here on a child control.
    QTest::keyClick(f->CB_VCNF_FUEL_DENSITY, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(int(int16_t(vcnf(5))), start);

    f = show();
    f->SS_VCNF_ENGINE_DISPLACEMENT->SetValue(start + 100);
    QTest::keyClick(f->SS_VCNF_ENGINE_DISPLACEMENT, Qt::Key_Return);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(int(int16_t(vcnf(5))), start + 100);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(5), start + 100);

    f = show();
    for (int k : {ui::VK_F9, ui::VK_F10}) {
        key = k;
        // The handler reports a key as taken by setting it to 0, which is why it is passed as a
        // variable that can be read afterwards.
        f->OnKeyDown(f, key, 0);
        EXPECT_EQ(key, 0) << "the main window took key " << k;
    }
    f->SBAceptar->Click();
}

TEST_F(Configuracion, LanguageSwitchRefillsTheListsAndTheNextLoadSelects)
{
    engine(4, kWheel60m2, 0, 4);
    TFConfiguracion* f = show();
    ASSERT_TRUE(bool(main->FillChoiceLists));
    // Refilling replaces the items under a loaded form. That must not pass for an edit, and the
    // selection is checked again only after LoadControls has picked it from the stored words.
    main->FillChoiceLists();
    EXPECT_EQ(f->CB_RPMRefernce->Count(), 12);
    EXPECT_EQ(f->CB_VCNF_FUEL_DENSITY->Count(), 3);
    EXPECT_EQ(f->SG_VCNF_MAP_RANGE_LOAD->Count(), 8);
    EXPECT_FALSE(f->Config->HasChangedValues()) << "a refill writes nothing";
    f->LoadControls();
    EXPECT_EQ(f->CB_RPMRefernce->Text(), "60 - 2");
}

TEST_F(Configuracion, Screenshot)
{
    engine(4, kWheel60m2, 2, 0x24);
    storeVcnf(7, 440);
    storeVcnf(8, 680);
    storeVcnf(15, 1000);
    storeVcnf(16, 792);
    TFConfiguracion* f = show();
    // What the picture shows is the set-up on the device, and showing it changed nothing.
    const std::pair<QString, QString> shown[] = {
        {f->CB_VCNF_ENGINE_CYLINDERS->Text(), "4"},
        {f->CB_RPMRefernce->Text(), "60 - 2"},
        {f->SE_VCNF_INJECTOR_FLOW_1->text(), "440"},
        {f->SE_VCNF_INJECTOR_FLOW_2->text(), "1000"},
        {f->CB_VCNF_FUEL_DENSITY->Text(), "Nafta (680 kg/m3)"},
        {f->CB_VCNF_FUEL_DENSITY_2->Text(), "Metanol (792 kg/m3)"},
        {f->GE_HPMAX->Text(), "477"},
    };
    for (const auto& [text, expected] : shown)
        EXPECT_EQ(text, expected);
    EXPECT_TRUE(f->CB_IGNITIONMODE_DIS->Checked());
    EXPECT_TRUE(f->RB_VCNF_INJECTOR_QTY[4]->Checked());
    EXPECT_TRUE(f->RB_VCNF_INJECTOR2_QTY[2]->Checked());
    EXPECT_FALSE(f->Config->HasChangedValues());
    const QImage shot(screenshot(*f, "configuracion"));
    // A null QImage has size 0 x 0, so a picture that could not be loaded fails here as well as
    // one that is cut short.
    EXPECT_EQ(shot.size(), f->size()) << "the whole form";
}

} // namespace
