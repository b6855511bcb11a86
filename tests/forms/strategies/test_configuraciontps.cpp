// The TPS end-stop dialog against the simulated engine unit: what it learns of the
// live TPS voltage, when OK is available, the word it packs, and that only OK writes.
#include <QTimer>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguraciontps.h"

namespace {

using TF = TFConfiguracionTPS;

class Tps : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        f = FConfiguracionTPS;
        ASSERT_NE(f, nullptr);
        waits.clear();
        f->BlockingWait = [this](int ms) { waits.push_back(ms); };
    }
    // Shown as its button does it, but without a modal loop; the test runs the ticks,
    // so no tick reads a word the link held before.
    void openForm()
    {
        f->Show();
        f->Activate();
        ASSERT_TRUE(f->isVisible());
        ASSERT_TRUE(f->Timer1.Enabled());
        f->Timer1.SetEnabled(false);
    }
    void read(int16_t mv)
    {
        setLive2(0, 15, uint16_t(mv));
        ASSERT_TRUE(runUntil([&] { return int16_t(main->Comm->GetSystemVar2(15)) == mv; }));
        f->Timer1Timer(nullptr);
    }
    TF* f = nullptr;
    std::vector<int> waits;
};

TEST_F(Tps, LearnsTheEndStopsAndOkPacksThem)
{
    struct Case {
        std::vector<int16_t> readings;
        bool invert;
        bool okAvailable;
        QString released, full;
        uint16_t word;
    };
    const Case cases[] = {
        {{480, 4520}, false, true, "0.48", "4.52", 0xE119},
        {{480, 4520}, true, true, "4.52", "0.48", 0x17E3},
        {{1000, 1500}, false, false, "1.00", "1.50", 0},
        {{1000, 1501}, false, true, "1.00", "1.50", uint16_t((1000 / 20 + 1) | (1501 / 20 - 1) << 8)},
        {{10, 4900, 2000}, false, true, "0.03", "4.75", 0xEC02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const int16_t stored = imageVcnf[4];
        openForm();
        EXPECT_FALSE(f->SBAceptar->Enabled());
        for (int16_t mv : c.readings)
            read(mv);
        if (c.invert)
            f->SB_Invertir->Click();
        EXPECT_EQ(f->GE_VCNF_TPS_RANGES_LOWER_LIMIT->Text(), c.released);
        EXPECT_EQ(f->GE_VCNF_TPS_RANGES_UPPER_LIMIT->Text(), c.full);
        EXPECT_EQ(f->SBAceptar->Enabled(), c.okAvailable);
        // Nothing is written before OK.
        EXPECT_EQ(imageVcnf[4], stored);
        if (!c.okAvailable) {
            f->SBCancelar->Click();
            continue;
        }
        f->SBAceptar->Click();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->ModalResult(), ui::mrOk);
        EXPECT_EQ(uint16_t(imageVcnf[4]), c.word);
        ASSERT_TRUE(settle());
        EXPECT_EQ(uint16_t(deviceVcnf(4)), c.word);
    }
    EXPECT_EQ(waits, std::vector<int>(4, 250));
}

TEST_F(Tps, ReadingsAreClampedBeforeTheyAreLearnedAndTheBarShowsThemRaw)
{
    openForm();
    read(10);
    EXPECT_DOUBLE_EQ(f->SG_VCID2_V_TPS->Position(), 0.01);
    EXPECT_EQ(f->lowestMv, 25);
    read(4900);
    EXPECT_DOUBLE_EQ(f->SG_VCID2_V_TPS->Position(), 4.9);
    EXPECT_EQ(f->highestMv, 4750);
    screenshot(*f, "configuracion_tps");
    // Inverting before any reading shows the starting values the other way round.
    f->ResetLearning();
    f->SB_Invertir->Click();
    EXPECT_EQ(f->GE_VCNF_TPS_RANGES_LOWER_LIMIT->Text(), "0.00");
    EXPECT_EQ(f->GE_VCNF_TPS_RANGES_UPPER_LIMIT->Text(), "5.00");
    f->SBCancelar->Click();
}

TEST_F(Tps, ALostLinkThrowsAwayWhatWasLearned)
{
    openForm();
    read(400);
    read(3000);
    EXPECT_TRUE(f->SBAceptar->Enabled());
    ASSERT_TRUE(unplugStation(0));
    f->Timer1Timer(nullptr);
    EXPECT_FALSE(f->online);
    EXPECT_FALSE(f->SBAceptar->Enabled());
    EXPECT_EQ(f->GE_VCNF_TPS_RANGES_LOWER_LIMIT->Text(), "");
    EXPECT_EQ(f->GE_VCNF_TPS_RANGES_UPPER_LIMIT->Text(), "");
    EXPECT_EQ(f->highestMv, 0);
    EXPECT_EQ(f->lowestMv, 5000);
    f->SBCancelar->Click();
    ASSERT_TRUE(plugStation(0));
}

TEST_F(Tps, ShownModallyOnlyOkWrites)
{
    // As the additional-settings form's button shows it.
    ASSERT_EQ(formInstance("FConfiguracionTPS"), f);
    const int16_t stored = imageVcnf[4];
    // Cancel, and the frame's close, end the dialog without writing.
    QTimer::singleShot(0, f, [this] { f->SBCancelar->Click(); });
    EXPECT_EQ(f->ShowModal(), ui::mrCancel);
    QTimer::singleShot(0, f, [this] { f->Close(); });
    EXPECT_EQ(f->ShowModal(), ui::mrCancel);
    EXPECT_FALSE(f->Timer1.Enabled());
    EXPECT_EQ(imageVcnf[4], stored);
    EXPECT_TRUE(waits.empty());
    EXPECT_FALSE(anyPending());

    // OK after a span was learned writes the word, waits, then ends the dialog.
    QTimer::singleShot(0, f, [this] {
        f->lowestMv = 480;
        f->highestMv = 4520;
        f->SBAceptar->SetEnabled(true);
        f->SBAceptar->Click();
    });
    EXPECT_EQ(f->ShowModal(), ui::mrOk);
    EXPECT_EQ(uint16_t(imageVcnf[4]), 0xE119);
    EXPECT_EQ(waits, std::vector<int>{250});
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(4)), 0xE119);
}

} // namespace
