// The gearbox diagnosis form against a simulated gearbox controller: the live words
// it shows, the boxes it sets without sending, and the manual test commands.

#include <array>
#include <vector>

#include <QTest>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "forms/diagnosis/Ugbxdiagnosis.h"

namespace {

using Gbx = TFGBXDiagnosis;
using Bytes = std::array<uint8_t, 8>;
constexpr int kStation = 3;

class GbxDiagnosis : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        sim->plugStation(kStation);
    }
    void TearDown() override
    {
        sim->unplugStation(kStation);
        FormFixture::TearDown();
    }
    Gbx* openGbx()
    {
        clickMenu("MGBOX_Diagnosis");
        auto* f = dynamic_cast<Gbx*>(formInstance("FGBXDiagnosis"));
        if (f) {
            EXPECT_TRUE(runUntil([f] { return f->LiveValuesShown(); }, 8000)) << "the gearbox controller is not on line";
            sim->clearCommands(kStation);
        }
        return f;
    }
    // Puts live words on the controller and waits until the form has shown them.
    void live(std::initializer_list<std::pair<int, int>> words, std::initializer_list<std::pair<int, int>> words2 = {})
    {
        for (auto [i, v] : words)
            setLive(kStation, i, uint16_t(v));
        for (auto [i, v] : words2)
            setLive2(kStation, i, uint16_t(v));
        EXPECT_TRUE(runUntil([&] {
            for (auto [i, v] : words)
                if (main->Comm->GetStationSystemVar(kStation, i) != uint16_t(v))
                    return false;
            for (auto [i, v] : words2)
                if (main->Comm->GetStationSystemVar2(kStation, i) != uint16_t(v))
                    return false;
            return true;
        }));
        run(120);
    }
    std::vector<Bytes> received(size_t n)
    {
        std::vector<Bytes> out;
        auto collect = [&] {
            out.clear();
            for (const auto& c : sim->commands(kStation))
                if (c[0] == 159 || c[0] == 170)
                    out.push_back(Bytes{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
            return out.size() >= n;
        };
        EXPECT_TRUE(runUntil(collect, 3000)) << "expected " << n;
        run(100);
        collect();
        sim->clearCommands(kStation);
        return out;
    }
    static std::vector<bool> outputBoxes(Gbx* f)
    {
        std::vector<bool> v;
        for (ui::CheckBox* b : {f->CB_POS, f->CB_PRS, f->CB_WK, f->CB_EC, f->CB_EE, f->CB_FB, f->CB_ED, f->CB_FA,
                                f->CB_GC8, f->CB_NB8})
            v.push_back(b->Checked());
        return v;
    }
};

TEST_F(GbxDiagnosis, LiveWordsSetCaptionsBoxesAndDisplaysWithoutSending)
{
    Gbx* f = openGbx();
    ASSERT_NE(f, nullptr);
    live({{0, 6}, {3, 0x0105}, {2, 3}, {8, 455}}, {{28, 12340}, {20, 4567}});
    EXPECT_EQ(f->L_EVID_ETC_STATE->Caption(), "Manual");
    EXPECT_TRUE(f->CB_M->Checked());
    EXPECT_FALSE(f->CB_P->Checked());
    EXPECT_EQ(f->L_Outputs->Caption(), "261");
    EXPECT_EQ(outputBoxes(f), (std::vector<bool>{true, false, true, false, false, false, false, false, true, false}));
    EXPECT_EQ(f->L_Gear->Caption(), "3");
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(f->CB_GEAR[n - 1]->Checked(), n == 3) << n;
    EXPECT_EQ(f->GE_EVID2_V_TPS_MOTOR_POWER->Text(), "12.34");
    EXPECT_EQ(f->GE_GA3->Text(), "4.567");
    EXPECT_EQ(f->GE_GVID_PWM_POS->Text(), "45.5");
    screenshot(*f, "gbx_diagnosis");

    live({{0, 9}, {3, -1}, {2, 0}});
    EXPECT_EQ(f->L_EVID_ETC_STATE->Caption(), "");
    EXPECT_TRUE(f->CB_M->Checked()) << "an unlisted selector leaves the boxes";
    EXPECT_EQ(f->L_Outputs->Caption(), "-1");
    EXPECT_EQ(outputBoxes(f), std::vector<bool>(10, true));
    EXPECT_EQ(f->L_Gear->Caption(), "0");
    for (int n = 1; n <= 8; ++n)
        EXPECT_FALSE(f->CB_GEAR[n - 1]->Checked()) << n;
    EXPECT_TRUE(received(0).empty()) << "setting boxes sends nothing";

    // Losing the controller blanks the displays once.
    sim->unplugStation(kStation);
    EXPECT_TRUE(runUntil([f] { return !f->LiveValuesShown(); }, 8000));
    EXPECT_EQ(f->L_EVID_ETC_STATE->Caption(), "No Conectado con el RAN-190");
    EXPECT_EQ(f->GE_GA3->Text(), " ");
    f->SBAceptar->Click();
}

// A lost controller leaves nothing that reads as live: every display is blank and the
// gear, position and outputs show "--"; back on line with the same words, they show
// them again.
TEST_F(GbxDiagnosis, LosingTheControllerBlanksEveryLiveValue)
{
    Gbx* f = openGbx();
    ASSERT_NE(f, nullptr);
    live({{0, 4}, {1, 2}, {3, 0x0105}, {2, 3}, {7, 2900}, {8, 455}, {15, 120}});
    ASSERT_EQ(f->L_Gear->Caption(), "3");
    ASSERT_EQ(f->GE_GVID_PWM_FA->Text(), "12.0");
    sim->unplugStation(kStation);
    EXPECT_TRUE(runUntil([f] { return !f->LiveValuesShown(); }, 8000));
    std::string live;
    for (TspSkinGEdit* d : f->findChildren<TspSkinGEdit*>())
        if (d->isVisibleTo(f) && !d->Text().trimmed().isEmpty())
            live += d->objectName().toStdString() + " '" + d->Text().toStdString() + "'; ";
    EXPECT_EQ(live, "");
    for (ui::Label* l : {f->L_Gear, f->L_pos, f->L_Outputs, f->L_GVID_SHIFT_STATE})
        EXPECT_EQ(l->Caption(), "--") << l->objectName().toStdString();

    sim->plugStation(kStation);
    EXPECT_TRUE(runUntil([f] { return f->LiveValuesShown(); }, 8000));
    // The words come with the link's next read of the controller, later on a busy machine.
    EXPECT_TRUE(runUntil([f] { return f->L_Gear->Caption() == "3"; }, 8000));
    EXPECT_EQ(f->L_Gear->Caption(), "3");
    EXPECT_EQ(f->L_Outputs->Caption(), "261");
    EXPECT_EQ(f->L_pos->Caption(), "2");
    EXPECT_EQ(f->GE_GVID_PWM_FA->Text(), "12.0");
    f->SBAceptar->Click();
}

// A click where a person clicks a box: on its tick.
void clickBox(ui::CheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

TEST_F(GbxDiagnosis, ManualTestCommands)
{
    Gbx* f = openGbx();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Diagnóstico GBOX");
    // POS, WK and FA on: the outputs command carries them beside the clicked ED.
    live({{0, 0}, {2, 0}, {3, 0x85}});
    sim->clearCommands(kStation);
    clickBox(f->CB_ED);
    EXPECT_EQ(received(2), (std::vector<Bytes>(2, Bytes{159, 5, 0, 0, 192, 0, 0, 0})));
    live({{3, 0x100}});
    clickBox(f->CB_GC8);
    EXPECT_EQ(received(2), (std::vector<Bytes>(2, Bytes{159, 0, 0, 0, 0, 0, 0, 0})));

    clickBox(f->CB_D);
    EXPECT_EQ(received(2), (std::vector<Bytes>(2, Bytes{170, 4, 1, 0, 0, 0, 0, 0})));
    clickBox(f->CB_GEAR[4]);
    EXPECT_EQ(received(2), (std::vector<Bytes>(2, Bytes{170, 6, 5, 0, 0, 0, 0, 0})));
    QTest::mouseClick(f->spSkinButton3, Qt::LeftButton);
    EXPECT_EQ(received(1), (std::vector<Bytes>{{170, 6, 0, 2, 0, 0, 0, 0}}));
    QTest::mouseClick(f->spSkinButton1, Qt::LeftButton);
    EXPECT_EQ(received(2), (std::vector<Bytes>(2, Bytes{159, 0, 0, 0, 0, 0, 0, 0})));
    f->SBAceptar->Click();
}

// A clicked box sends its command and then shows what the controller reports: a
// controller that stays in Parking, keeps its outputs or its gear unticks the click.
TEST_F(GbxDiagnosis, ClickedBoxesShowWhatTheControllerReports)
{
    Gbx* f = openGbx();
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* what;
        ui::CheckBox* clicked;
        ui::CheckBox* reported;
    };
    const Case cases[] = {
        {"D while in Parking", f->CB_D, f->CB_P},
        {"WK while the outputs word says 2", f->CB_WK, f->CB_PRS},
        {"gear 5 in third", f->CB_GEAR[4], f->CB_GEAR[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        live({{0, 1}, {3, 2}, {2, 3}});
        ASSERT_TRUE(c.reported->Checked());
        ASSERT_FALSE(c.clicked->Checked());
        clickBox(c.clicked);
        EXPECT_EQ(received(2).size(), 2u) << "the command went";
        EXPECT_FALSE(c.clicked->Checked());
        EXPECT_TRUE(c.reported->Checked());
    }
    // The controller's answer shows as it comes.
    live({{0, 4}, {3, 6}});
    EXPECT_TRUE(f->CB_D->Checked());
    EXPECT_FALSE(f->CB_P->Checked());
    EXPECT_TRUE(f->CB_WK->Checked());
    EXPECT_TRUE(received(0).empty()) << "showing the report sends nothing";
    f->SBAceptar->Click();
}

} // namespace
