// The throttle module's diagnosis window against the simulated module: word scaling,
// the state texts, and the not-connected display once per loss.
#include "tests/common/FormFixture.h"

#include "components/GEdit.h"
#include "forms/diagnosis/Uetcdiagnosis.h"

namespace {

class EtcDiagnosis : public FormFixture {
protected:
    TFETCDiagnosis* openForm()
    {
        clickMenu("Diagnostico1");
        auto* f = dynamic_cast<TFETCDiagnosis*>(formInstance("FETCDiagnosis"));
        if (f)
            f->Activate();
        return f;
    }
    bool seen(int index, uint16_t v, bool second = false)
    {
        return runUntil([&] {
            return (second ? main->Comm->GetStationSystemVar2(2, index) : main->Comm->GetStationSystemVar(2, index)) == v;
        });
    }
};

TEST_F(EtcDiagnosis, WordsShowScaledWithTheirBars)
{
    struct Case {
        int row, word;
        int16_t value;
        const char* text;
        double bar;
    };
    const Case cases[] = {
        {1, 23, -1, "-0.1", 0},           // the bar holds at its minimum
        {5, 8, 12000, "12000", 10000},    // the bar at the top of its range
        {6, 13, 250, "25.0", 25},         // a rest percentage on its 0..100 bar
        {8, 15, 20, "2.0", 2},            // 2.0 % fills a fiftieth of it
        {11, 28, 1200, "120.0", 1200},    // the raw tenths of a second: half of 0..2400
        {3, 24, -500, "-50.0", -50},      // scaled on its -100..100 bar
        {0, 11, 85, "85", 85},
        {7, 27, 45, "4.5", 4.5},
        {2, 22, 615, "61.5", 61.5},
        {4, 25, -250, "-25.0", -25},
        // The other rest bars show the percentage too, so a tenth counted raw lands off its bar.
        {9, 14, 120, "12.0", 12},
        {10, 33, 330, "33.0", 33},
        {12, 16, 75, "7.5", 7.5},
        {13, 17, 1000, "100.0", 100},
    };
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases)
        setLive(2, c.word, uint16_t(c.value));
    setLive2(2, 18, 4567);
    setLive2(2, 28, 12340);
    setLive2(2, 26, 41);
    for (const Case& c : cases)
        ASSERT_TRUE(seen(c.word, uint16_t(c.value)));
    ASSERT_TRUE(seen(18, 4567, true) && seen(28, 12340, true) && seen(26, 41, true));
    mainTicks(2);
    ASSERT_TRUE(f->LiveValuesShown());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(f->Rows[c.row].display->Text(), c.text);
        EXPECT_DOUBLE_EQ(f->Rows[c.row].bar->Position(), c.bar);
    }
    EXPECT_EQ(f->SecondBlock[5]->Text(), "4.567");
    EXPECT_EQ(f->SecondBlock[0]->Text(), "12.34");
    EXPECT_EQ(f->SecondBlock[7]->Text(), "41");
    setLive(2, 29, 1);
    setLive(2, 31, 0);
    ASSERT_TRUE(seen(29, 1) && seen(31, 0));
    mainTicks(2);
    screenshot(*f, "etc_diagnosis");
    f->SBAceptar->Click();
    EXPECT_FALSE(f->Timer1.Enabled());
}

TEST_F(EtcDiagnosis, StateTextFollowsStateAndError)
{
    struct Case {
        int state, error;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Sistema desconectado:\nError desconocido (0)"},
        {0, 12, "Sistema desconectado:\nError desconocido (12)"},
        {0, -3, "Sistema desconectado:\nError desconocido (-3)"},
        {0, 8, "Sistema desconectado:\nTPS Desconectado.\nRevisar Conexiones o Reparar el conjunto."},
        {1, 3, "Sistema conectado. Sin problemas."},
        {1, 7,
         "Sistema Conectado:\nInconsistencia en la lectura del Pedal Acelerador\nRevisar Conexiones o Reparar el "
         "conjunto."},
        {3, 9, "Autocalibración en Progreso"},
        {5, 0, ""},
        {-1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(etcDiagnosisStateText(c.state, c.error), QString::fromUtf8(c.text)) << c.state << "/" << c.error;

    // Through the live words as well.
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    setLive(2, 29, 0);
    setLive(2, 31, uint16_t(-3));
    ASSERT_TRUE(seen(29, 0) && seen(31, uint16_t(-3)));
    mainTicks(2);
    EXPECT_EQ(f->L_EVID_ETC_STATE->Caption(), "Sistema desconectado:\nError desconocido (-3)");
    f->SBAceptar->Click();
}

TEST_F(EtcDiagnosis, LossBlanksOnceAndActivationWaitsForTheLink)
{
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    // Activation shows the not-connected display until the first live tick.
    EXPECT_EQ(f->L_EVID_ETC_STATE->Caption(), "No Conectado con el RAN-180");
    EXPECT_EQ(f->Rows[1].display->Text(), " ");
    setLive(2, 24, uint16_t(300));
    ASSERT_TRUE(seen(24, 300));
    ASSERT_TRUE(runUntil([&] { return f->LiveValuesShown(); }));
    mainTicks(1);
    EXPECT_EQ(f->Rows[3].display->Text(), "30.0");

    ASSERT_TRUE(unplugStation(2));
    ASSERT_TRUE(runUntil([&] { return !f->LiveValuesShown(); }, 10000));
    EXPECT_EQ(f->L_EVID_ETC_STATE->Caption(), "No Conectado con el RAN-180");
    EXPECT_EQ(f->Rows[3].display->Text(), " ");
    EXPECT_DOUBLE_EQ(f->Rows[3].bar->Position(), -100);
    EXPECT_EQ(f->SecondBlock[2]->Text(), " ");
    // Written once: later ticks off line leave what is shown.
    f->L_EVID_ETC_STATE->SetCaption("x");
    mainTicks(3);
    EXPECT_EQ(f->L_EVID_ETC_STATE->Caption(), "x");
    ASSERT_TRUE(plugStation(2));
    ASSERT_TRUE(runUntil([&] { return f->LiveValuesShown(); }));
    f->SBAceptar->Click();
}

} // namespace
