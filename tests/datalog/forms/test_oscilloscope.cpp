// The oscilloscope against the simulated engine unit: channel values, the time base
// and the run state.

#include <QTimer>

#include "../../common/FormFixture.h"
#include "components/GEdit.h"
#include "datalog/forms/Uoscilloscope.h"
#include "forms/common/Opcionesavanzadas.h"

class Oscilloscope : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        if (HasFatalFailure())
            return;
        f = open<TFOscilloscope>("FOscilloscope");
        ASSERT_NE(f, nullptr);
        // The tests tick the form themselves, from empty paused plots (the form keeps
        // its traces and run state from one showing to the next).
        f->Timer1.SetEnabled(false);
        f->SBPausa->Click();
        f->SBPlotReset->Click();
        afrBefore = main->Options->GetUsaAFR();
    }
    void TearDown() override
    {
        if (f) {
            f->InitChannels(); // the default channels, paused
            f->Close();
        }
        main->Options->SetUsaAFR(afrBefore);
        FormFixture::TearDown();
    }

    // A live word of station 0 as the link sees it.
    void live(int block, int index, uint16_t raw)
    {
        if (block == 1)
            setLive(0, index, raw);
        else
            setLive2(0, index, raw);
        ASSERT_TRUE(runUntil([&] {
            return (block == 1 ? main->Comm->GetSystemVar(index) : main->Comm->GetSystemVar2(index)) == raw;
        }));
    }

    int points(int n) const { return f->Plot[n]->GetChannel(0)->Count(); }
    double lastX(int n) const { return f->Plot[n]->GetChannel(0)->X(points(n) - 1); }

    TFOscilloscope* f = nullptr;
    bool afrBefore = false;
};

TEST_F(Oscilloscope, ChannelValuesFollowTheirRows)
{
    struct Case {
        int row;
        int block, index;
        uint16_t raw;
        bool afr;
        double value;
        int firmware = 0x820;
    };
    const Case cases[] = {
        {2, 1, 9, 1000, false, 0.0},
        {2, 1, 9, 0, false, -1.0},
        {2, 1, 9, 5000, false, 4.0},
        {5, 1, 16, 1000, true, 14.7},
        {5, 1, 16, 1000, false, 1.0},
        {6, 1, 17, 1000, true, 14.7},
        {6, 1, 17, 1000, false, 1.0},
        {4, 1, 0, 65535, false, -0.1},         // signed words read signed, as on the dashboard
        {28, 2, 66, 65535, false, -0.1},
        {29, 2, 67, 65535, false, -0.1},
        {20, 2, 102, 0xF0A5, false, 2.0},      // bits 4-11, whatever the others
        {20, 2, 102, 0xF0A5, false, 3.0, 0x884}, // in the steps of the unit's firmware, as the VVT form
        {20, 2, 102, 0x0FF0, false, 0.0},      // all ones: no reading
        {21, 2, 103, 0xFF37, false, 102.0},    // the high byte
        {0, 1, 8, 4000, false, 0.0},           // no channel
        {1, 1, 8, 4000, false, 4000.0},
    };
    const int firmware = main->StationInfo[0].FirmwareVersion;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        live(c.block, c.index, c.raw);
        main->Options->SetUsaAFR(c.afr);
        main->StationInfo[0].FirmwareVersion = c.firmware;
        EXPECT_NEAR(f->ChannelValue(c.row), c.value, 1e-9);
    }
    main->StationInfo[0].FirmwareVersion = firmware;
}

// Every computed row reads its own word of the second block: the words around it
// hold other values, so a row that reads a neighbour shows the wrong number.
TEST_F(Oscilloscope, ComputedRowsReadTheirOwnWords)
{
    const struct {
        int index;
        uint16_t raw;
    } words[] = {
        {102, 0x0AF0}, {103, 0xFF37}, {104, 0x0640}, {105, 0x4B00}, {106, 0x0FE0},
        {107, 0x7D12}, {108, 0x0960}, {109, 0xC800}, {110, 0x1234}, {66, 0xFF38}, {67, 0x01F4},
    };
    for (const auto& w : words)
        live(2, w.index, w.raw);
    const struct {
        int row;
        double value;
    } cases[] = {
        {20, 35.0},  // bits 4-11 of word 102 (0xAF) x 0.2, the simulated unit's firmware
        {21, 102.0}, // high byte of word 103 x 0.4
        {22, 20.0},  // bits 4-11 of word 104
        {23, 30.0},  // high byte of word 105
        {24, 50.8},  // bits 4-11 of word 106
        {25, 50.0},  // high byte of word 107
        {26, 30.0},  // bits 4-11 of word 108
        {27, 80.0},  // high byte of word 109
        {28, -20.0}, // word 66 signed x 0.1
        {29, 50.0},  // word 67 signed x 0.1
    };
    f->SBPlay->Click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        f->CBGrafico[0]->SetItemIndex(c.row);
        f->Timer1Timer(nullptr);
        ASSERT_EQ(points(0), 1);
        EXPECT_NEAR(f->Plot[0]->GetChannel(0)->Y(0), c.value, 1e-9);
    }
}

TEST_F(Oscilloscope, TimeBaseCountsSampledTicksOnly)
{
    // Starts paused: a tick adds nothing.
    EXPECT_FALSE(f->Running);
    EXPECT_FALSE(f->SBPausa->isEnabled());
    f->Timer1Timer(nullptr);
    EXPECT_EQ(points(0), 0);

    f->SBPlay->Click();
    f->Timer1Timer(nullptr);
    for (int n = 0; n < kOscPlots; ++n) {
        ASSERT_EQ(points(n), 1);
        EXPECT_DOUBLE_EQ(lastX(n), 0.05); // the time advances before the point
    }
    EXPECT_FALSE(f->GEPlot[0]->Text().isEmpty());

    // A pause and a handshake leave no gap.
    f->SBPausa->Click();
    for (int i = 0; i < 5; ++i)
        f->Timer1Timer(nullptr);
    f->SBPlay->Click();
    main->Handshaking = 1;
    f->Timer1Timer(nullptr);
    main->Handshaking = 0;
    f->Timer1Timer(nullptr);
    EXPECT_EQ(points(0), 2);
    EXPECT_DOUBLE_EQ(lastX(0), 0.10);

    // Restart keeps the run state; a choice empties all five and keeps their channels.
    f->SBPlotReset->Click();
    EXPECT_TRUE(f->Running);
    EXPECT_EQ(points(0), 0);
    EXPECT_TRUE(f->GEPlot[0]->Text().isEmpty());
    f->Timer1Timer(nullptr);
    EXPECT_DOUBLE_EQ(lastX(0), 0.05);
    f->CBGrafico[2]->SetItemIndex(4);
    for (int n = 0; n < kOscPlots; ++n) {
        EXPECT_EQ(points(n), 0);
        EXPECT_DOUBLE_EQ(f->PlotTime[n], 0);
    }
    EXPECT_EQ(f->PlotChannel[2], 4);
    EXPECT_EQ(f->PlotChannel[0], 1);
    EXPECT_EQ(f->PlotChannel[4], 7);
    EXPECT_EQ(f->Plot[2]->GetYAxis(0)->Title(), "Avance   ");
    EXPECT_DOUBLE_EQ(f->Plot[2]->GetYAxis(0)->Span(), 50);
    f->Timer1Timer(nullptr);
    EXPECT_DOUBLE_EQ(lastX(2), 0.05);
}

TEST_F(Oscilloscope, AfrAxisChangesOnlyAtTheNextSetUp)
{
    main->Options->SetUsaAFR(false);
    f->CBGrafico[3]->SetItemIndex(5);
    ui::TiPlotAxis* y = f->Plot[3]->GetYAxis(0);
    EXPECT_DOUBLE_EQ(y->Min(), 0.5);
    EXPECT_DOUBLE_EQ(y->Span(), 1.0);
    EXPECT_DOUBLE_EQ(y->DesiredIncrement(), 0.25);
    live(1, 16, 1000);
    f->SBPlay->Click();
    main->Options->SetUsaAFR(true);
    f->Timer1Timer(nullptr);
    EXPECT_NEAR(f->Plot[3]->GetChannel(0)->Y(0), 14.7, 1e-9);
    EXPECT_DOUBLE_EQ(y->Min(), 0.5);
    f->CBGrafico[3]->SetItemIndex(5);
    EXPECT_DOUBLE_EQ(y->Min(), 6);
    EXPECT_DOUBLE_EQ(y->Span(), 12);
    EXPECT_DOUBLE_EQ(y->DesiredIncrement(), 2);
}

TEST_F(Oscilloscope, DisplaysAreBlankedOncePerLossOfTheEngineUnit)
{
    f->SBPlay->Click();
    f->Timer1Timer(nullptr);
    ASSERT_FALSE(f->GEPlot[1]->Text().isEmpty());
    TFConfigKeyInput* dlg = FConfigKeyInput;
    ASSERT_TRUE(unplugStation(0));
    f->Timer1Timer(nullptr);
    EXPECT_TRUE(f->GEPlot[1]->Text().isEmpty());
    EXPECT_EQ(points(1), 1);
    f->GEPlot[1]->SetText("77");
    f->Timer1Timer(nullptr);
    EXPECT_EQ(f->GEPlot[1]->Text(), "77");
    (void)dlg;
    ASSERT_TRUE(plugStation(0));
    f->Timer1Timer(nullptr);
    EXPECT_EQ(points(1), 2);
    EXPECT_DOUBLE_EQ(lastX(1), 0.10);
}

TEST_F(Oscilloscope, OpensFromItsMenuItemPausedWithFiveDefaultChannels)
{
    // Channels and run state last across closing and reopening.
    f->CBGrafico[3]->SetItemIndex(12);
    f->SBPlay->Click();
    f->Close();
    clickMenu("Osciloscopio1");
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->Timer1.Enabled());
    f->Timer1.SetEnabled(false);
    EXPECT_EQ(f->PlotChannel[3], 12);
    EXPECT_TRUE(f->Running);
    // As at creation: five default channels, paused.
    f->InitChannels();
    EXPECT_FALSE(f->Running);
    EXPECT_TRUE(f->SBPlay->isEnabled());
    const int rows[] = {1, 2, 3, 5, 7};
    for (int n = 0; n < kOscPlots; ++n) {
        EXPECT_EQ(f->CBGrafico[n]->Count(), kOscChannels);
        EXPECT_EQ(f->CBGrafico[n]->ItemIndex(), rows[n]);
        EXPECT_EQ(f->PlotChannel[n], rows[n]);
    }
    live(1, 8, 3000);
    f->SBPlay->Click();
    for (int i = 0; i < 60; ++i)
        f->Timer1Timer(nullptr);
    EXPECT_EQ(f->GEPlot[0]->Text(), "3000.00");
    run(200);
    screenshot(*f, "oscilloscope");
}
