// The gearbox settings form over the gearbox controller's bank in the image: the two
// kinds of edit, the defaults written word by word, and what Cancel undoes. What it shows
// and stores runs in the light world; what reaches the devices, against the simulated
// ones.

#include <algorithm>
#include <cstring>

#include <QTest>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "forms/diagnosis/Ugbxconfiguracion.h"

namespace {

using Gbx = TFGBXConfiguracion;

// The bank and its pending marks are global arrays that outlive a test, so the fixture copies both
// before each test and puts them back after it; a test may fill them as it likes. The same class
// serves two worlds, and `light`, known at compile time, picks how the form is opened.
template <class World>
class GbxSettingsWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::light;

    void SetUp() override
    {
        // The world sets itself up first, so the copies hold the bank as this world starts with
        // it.
        World::SetUp();
        std::memcpy(savedBank_, imageGcnf, sizeof savedBank_);
        std::memcpy(savedPending_, pendingGcnf, sizeof savedPending_);
    }
    void TearDown() override
    {
        // Put back before the world is torn down, in the reverse order of SetUp.
        std::memcpy(imageGcnf, savedBank_, sizeof savedBank_);
        std::memcpy(pendingGcnf, savedPending_, sizeof savedPending_);
        World::TearDown();
    }
    Gbx* openGbx()
    {
        // The condition depends on the template argument, so the branch not taken isn't
        // instantiated: a world without menus needs no clickMenu, and one without open<Gbx>
        // compiles too.
        if constexpr (light) {
            return this->template open<Gbx>();
        } else {
            this->clickMenu("MGBOX_ConfiguracionInicial");
            auto* f = dynamic_cast<Gbx*>(formInstance("FGBXConfiguracion"));
            if (f)
                this->run(60);
            return f;
        }
    }
    // Reads either kind of edit as a double: the decimal box is tried first, and what isn't one is
    // taken for a whole-number box. The word must have an edit, since the result of the second
    // cast is used unchecked; word 34, for one, has none.
    static double shown(Gbx* f, int word)
    {
        ui::Control* c = f->EditOf(word);
        if (auto* d = dynamic_cast<ui::FloatSpinEdit*>(c))
            return d->Value();
        return dynamic_cast<ui::SpinEdit*>(c)->Value();
    }
    // Counts the words marked for sending, whatever the mark's value.
    static int pendingCount()
    {
        return int(std::count_if(pendingGcnf, pendingGcnf + kBank1Words, [](int32_t p) { return p != 0; }));
    }

private:
    int16_t savedBank_[kBank1Words]{};
    int32_t savedPending_[kBank1Words]{};
};

using GbxSettings = GbxSettingsWorld<FormFixture>;
using GbxSettingsLogic = GbxSettingsWorld<LightFixture>;

TEST_F(GbxSettingsLogic, WordsShowInTheirKindAndEditsTruncate)
{
    imageGcnf[8] = 1000;
    imageGcnf[7] = 100;
    imageGcnf[9] = -5;
    Gbx* f = openGbx();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Edits.size(), 37u);
    EXPECT_EQ(f->EditOf(34), nullptr);
    // Words 8 and 7 hold tenths: 1000 shows as 100.0 and 100 as 10.0.
    EXPECT_DOUBLE_EQ(shown(f, 8), 100.0);
    EXPECT_DOUBLE_EQ(shown(f, 7), 10.0);
    EXPECT_DOUBLE_EQ(shown(f, 9), 0.0);
    EXPECT_EQ(imageGcnf[9], -5) << "a word out of range stays until edited";

    auto* wkMin = dynamic_cast<ui::FloatSpinEdit*>(f->EditOf(17));
    // 12.57 is 125.7 tenths; the word takes 125, where rounding would give 126.
    wkMin->SetValue(12.57);
    EXPECT_EQ(imageGcnf[17], 125);
    EXPECT_DOUBLE_EQ(wkMin->Value(), 12.5) << "the box shows what the word holds, as the next load would";
    // Word 40 is of the whole-number kind, so 1500 is stored unscaled.
    dynamic_cast<ui::SpinEdit*>(f->EditOf(40))->SetValue(1500);
    EXPECT_EQ(imageGcnf[40], 1500);
    f->LoadControls();
    EXPECT_DOUBLE_EQ(wkMin->Value(), 12.5);
    screenshot(*f, "gbx_configuracion");
    f->SBAceptar->Click();
}

TEST_F(GbxSettingsLogic, DefaultsOverAnEmptyBankWriteOnlyWhatDiffers)
{
    std::fill(imageGcnf, imageGcnf + kBank1Words, int16_t(0));
    std::fill(pendingGcnf, pendingGcnf + kBank1Words, 0);
    Gbx* f = openGbx();
    // Over a zero word these two boxes show 400 and 4, so a box can differ from its word; the
    // check on the marks below proves that showing such a value doesn't store it.
    EXPECT_DOUBLE_EQ(shown(f, 3), 400.0);
    EXPECT_DOUBLE_EQ(shown(f, 14), 4.0);
    EXPECT_DOUBLE_EQ(shown(f, 8), 0.0);
    EXPECT_EQ(pendingCount(), 0) << "showing writes nothing";

    f->SBResetMapa->Click();
    // The bank is all zero, so of the 37 edits the 29 with a default other than 0 are marked; the
    // other 8 hold their default already.
    EXPECT_EQ(pendingCount(), 29);
    EXPECT_EQ(imageGcnf[34], 0);
    EXPECT_EQ(pendingGcnf[34], 0);
    for (const Gbx::Edit& e : f->Edits)
        EXPECT_EQ(imageGcnf[e.word], defaultGcnf[e.word]) << e.word;
    EXPECT_DOUBLE_EQ(shown(f, 8), 100.0);
    // The marks are cleared so that the count after the second press is that press's alone.
    std::fill(pendingGcnf, pendingGcnf + kBank1Words, 0);
    f->SBResetMapa->Click();
    EXPECT_EQ(pendingCount(), 0) << "a second press writes nothing";
    f->SBAceptar->Click();
}

// Cancel and "Descartar Cambios" put back what the form showed when it opened, as on
// every other form, and the controller gets it back.
TEST_F(GbxSettingsLogic, CancelAndDiscardUndoTheEdits)
{
    struct Case {
        const char* button;
        bool closes;
    };
    const Case cases[] = {{"SBRestaurar", false}, {"SBCancelar", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        imageGcnf[3] = 600;
        imageGcnf[17] = 0;
        // Cleared so that a mark found after the undo belongs to this case and not to the one
        // before.
        pendingGcnf[3] = pendingGcnf[17] = 0;
        Gbx* f = openGbx();
        ASSERT_NE(f, nullptr);
        // The snapshot has to follow the stored words and precede the typing: it is the state, 600
        // and 0, that both buttons go back to.
        f->Config->TakeSnapshot(); // as a read from the controller leaves it
        typeInto(f->EditOf(3)->widget(), "401");
        typeInto(f->EditOf(17)->widget(), "12.5");
        ASSERT_EQ(imageGcnf[3], 401);
        ASSERT_EQ(imageGcnf[17], 125);
        QTest::mouseClick(f->findChild<ui::Button*>(c.button), Qt::LeftButton);
        EXPECT_EQ(imageGcnf[3], 600);
        EXPECT_EQ(imageGcnf[17], 0);
        EXPECT_EQ(pendingGcnf[3], 1) << "the controller gets the word back";
        EXPECT_EQ(f->isVisible(), !c.closes);
        // Cancel has closed the form, so it is opened again to read the boxes; after a discard the
        // same form is still showing.
        if (c.closes)
            f = openGbx();
        EXPECT_DOUBLE_EQ(shown(f, 3), 600.0);
        EXPECT_DOUBLE_EQ(shown(f, 17), 0.0);
        f->SBAceptar->Click();
    }
}

} // namespace
