// The dashboard once the engine unit is on line: the live words it shows, and the
// program's own simulation, which starts with a running four-cylinder engine.
#include <QCoreApplication>
#include <QImage>

#include "E2eFixture.h"
#include "shell/Dashboard.h"
#include "tests/common/DashboardTree.h"
#include "tests/common/TestOutput.h"

namespace {

using Dashboard = E2e;

// The simulator's own blank devices (the program's defaults: no injectors, no coils,
// no closed loop), with live words of a warm engine at 3000 RPM.
TEST_F(Dashboard, AnEngineUnitOnLineShowsItsLiveWords)
{
    sim->unplugStation(2);
    // Pairs of word index and raw value. The words are whole numbers and the dashboard scales
    // them: 88 shows as 88 degrees, 235 as 23.50 per cent of throttle, and 3000 puts the needle at
    // 3 and the display at 3000.
    struct Word {
        int index;
        int16_t value;
    } words[] = {{0, 255}, {1, 4200}, {7, 4100}, {8, 3000}, {9, 650}, {10, 31}, {11, 88},
                 {12, 420}, {13, 410}, {14, 235}, {15, 42}, {16, 987}, {17, 1010}, {22, 31}};
    // The words are in place before start(), so the first values read from the unit are already
    // these. The cast keeps the bits of the signed value.
    for (const Word& w : words)
        sim->setSystemVar(0, w.index, uint16_t(w.value));
    // This word is set through a separate call from those above. 13900 comes out as 13.90 volts on
    // the battery gauge.
    sim->setSystemVar2(0, 30, 13900);
    start();
    ASSERT_TRUE(ecuOnLine());
    // The unit can count as on line while its sequence is still running, so the end of that is
    // waited for separately.
    ASSERT_TRUE(runUntil([&] { return !main->Handshaking; }, 20000));
    // Until the upload progress has gone.
    TDashboard* d = dashboardOf(*main);
    ASSERT_TRUE(runUntil([&] { return d->SGPROGRESS->isHidden(); }, 20000));
    run(200);
    // One line for each control: its name, whether it is shown, whether it is enabled, then its
    // text in quotes or its position after @. Displays with nothing to show have empty quotes. A
    // control added, renamed or moved in the dashboard's order changes this text, so the list has
    // to be updated with it.
    const QString expected = R"(AGRPM visible enabled @3
GERPM2 visible enabled '3000'
SGAVANCE visible enabled @0
GEAVANCE visible enabled ''
LAvance visible enabled '[°] Grados'
LTMPRED2 visible enabled 'Temperatura del Refrigerante [°C]'
SGTMPRED2 visible enabled @88
GETMPRED2 visible enabled '88'
LTMPGAS2 visible enabled 'Temperatura en la Admisión [°C]'
SGTMPGAS2 visible enabled @31
GETMPGAS2 visible enabled '31'
LEGT visible enabled 'Temperatura de Escape [°C]'
SGEGT visible enabled @0
GEEGT visible enabled '0'
LPRSEGT hidden enabled 'Presión Escape [BAR]'
SGPRSEGT hidden enabled @0
GEPRSEGT hidden enabled ''
LPRSWGATE hidden enabled 'Wastegate [BAR]'
SGPRSWGATE hidden enabled @0
GEPRSWGATE hidden enabled ''
LPRSMAP visible enabled 'MAP [BAR]'
SGPRSMAP visible enabled @-0.35
GEPRSMAP visible enabled '-0.35'
L_POSICION_TPS visible enabled 'TPS [%]'
SG_POSICION_TPS visible enabled @23.5
GE_POSICION_TPS visible enabled '23.50'
L_OILPRESSURE visible enabled 'Presión Aceite [PSI]'
SG_OILPRESSURE visible enabled @4.2
GE_OILPRESSURE visible enabled '4.20'
L_FUELPRESSURE visible enabled 'Presión Combustible [BAR]'
SG_FUELPRESSURE visible enabled @3.1
GE_FUELPRESSURE visible enabled '3.10'
L_VBAT visible enabled 'BAT [V]'
SG_VBAT visible enabled @13.9
GE_VBAT visible enabled '13.90'
GB_INJECTOR_GROUP_1 visible enabled 'Grupo 1 de Inyectores'
LTIME visible enabled 'Tiempo de  Inyección [ms]'
SG_VCID_ENGINE_APPLIED_INJECTION_TIME visible enabled @0
GE_VCID_ENGINE_APPLIED_INJECTION_TIME visible enabled ''
LDUTY visible enabled 'Capacidad Inyección [%]'
SG_VCID_INJECTION_TIME_PERCENTAGE visible enabled @0
GE_VCID_INJECTION_TIME_PERCENTAGE visible enabled ''
GB_INJECTOR_GROUP_2 visible enabled 'Grupo 2 de Inyectores'
LTIME_2 visible enabled 'Tiempo de  Inyección [ms]'
SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2 visible enabled @0
GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2 visible enabled ''
LDUTY_2 visible enabled 'Capacidad Inyección [%]'
SG_VCID_INJECTION_TIME_PERCENTAGE_2 visible enabled @0
GE_VCID_INJECTION_TIME_PERCENTAGE_2 visible enabled ''
GB_AFR visible enabled 'Lazo cerrado'
LLambda1 visible enabled 'Lambda 1'
GELAMBDA1 visible enabled '0.98'
GEELAMBDA1 hidden enabled 'E'
SGLAMBDA1 visible enabled @533
LLambda2 hidden enabled 'Sonda 2'
GELAMBDA2 hidden enabled ''
GEELAMBDA2 hidden enabled 'E'
SGLAMBDA2 hidden enabled @-1
LTIN visible enabled 'AFR Error [%]'
GETIN visible enabled ''
SGTIN visible enabled @-1
imLC hidden enabled (empty)
imLA hidden enabled (empty)
imNoLA visible enabled (empty)
L_SHIFT visible enabled 'Gear Shift'
GE_SHIFT visible enabled '0'
GB_DATALOGGER visible enabled 'Datalogger'
LDATALOGGER visible enabled 'Usado [%]'
SG_DATALOGGER visible enabled @0
BT_DATALOGGER_ON_OFF visible enabled 'ON/OFF'
imMAPRangeRed hidden enabled (empty)
imMAPRangeRedOff visible enabled (empty)
SGPROGRESS hidden enabled @100
IMLogoVelkoran visible enabled (empty)
)";
    // The tree is written out before the comparison, so a failing run leaves the full text to
    // compare or to copy from.
    const QString actual = dashboardTree(d);
    testoutput::write("dashboard_tree_on_line.txt", actual.toUtf8());
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
}

// What `scripts/run` starts: the shipped settings file in the simulated engine unit.
TEST_F(Dashboard, TheDemonstrationEngineFillsEveryGaugeAndDisplay)
{
    // The devices are filled before the window starts, so the program downloads this configuration
    // as it would from a real unit. The checks that follow prove the settings file itself, so that
    // an empty gauge later on can't be blamed on a missing injector, coil or map.
    ASSERT_TRUE(seedDevicesFromSettingsFile(*sim, VELKORAN_DEMO_SETTINGS));
    const sim::Bank1 bank = sim->configuration1(0);
    EXPECT_EQ(bank[6], 4) << "cylinders";
    // Only the low byte is looked at, here and for the coils, so a word with bits set in its high
    // byte alone does not pass.
    EXPECT_NE(bank[9] & 0xFF, 0) << "injectors";
    EXPECT_NE(bank[10] & 0xFF, 0) << "ignition coils";
    EXPECT_NE(bank[58], 0) << "closed loop";
    EXPECT_EQ(bank[34], 48) << "the model the outputs were chosen for";
    EXPECT_NE(bank[17], 0);
    EXPECT_NE(bank[18], 0);
    // The maps are whole tables, not empty ones.
    for (int slot : {0, 3, 6}) {
        // If the smallest cell is above 0, then every cell is, so one comparison covers the whole
        // table.
        const sim::Map m = sim->map(0, slot);
        EXPECT_GT(*std::min_element(m.begin(), m.end()), 0) << slot;
    }
    sim->unplugStation(2);
    sim->setLiveEngine(true);
    start();
    ASSERT_TRUE(ecuOnLine());
    ASSERT_TRUE(runUntil([&] { return !main->Handshaking; }, 20000));
    run(1000);
    TDashboard* d = dashboardOf(*main);
    // isHidden() tells whether the control itself was hidden, not whether it is on the screen.
    // That is why this works before the window is shown at the end of the test. Hidden displays
    // are skipped, as they may rightly be empty.
    for (TGEditBase* e : d->findChildren<TGEditBase*>()) {
        if (e->isHidden())
            continue;
        // A controller-status display shows only while the controller reports one.
        if (e->objectName().startsWith("GEELAMBDA"))
            continue;
        EXPECT_FALSE(e->Text().trimmed().isEmpty()) << e->objectName().toStdString();
    }
    // A meter without a value stands at -1, as the tree in the test above shows, so a position
    // over 1 means that a reading arrived.
    for (const char* name : {"SGLAMBDA1", "SGLAMBDA2", "SGTIN"}) {
        auto* m = d->findChild<TGVumetro*>(name);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->isHidden()) << name;
        EXPECT_GT(m->Position, 1) << name;
    }
    // These gauges rest at 0 when nothing feeds them, so each must have moved off it. The null
    // check comes first because a renamed control would otherwise crash the test instead of
    // failing it.
    for (const char* name : {"AGRPM", "SGAVANCE", "SGTMPRED2", "SGTMPGAS2", "SGEGT", "SG_POSICION_TPS",
                             "SG_VCID_ENGINE_APPLIED_INJECTION_TIME", "SG_VCID_INJECTION_TIME_PERCENTAGE",
                             "SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2", "SG_VCID_INJECTION_TIME_PERCENTAGE_2"}) {
        auto* g = d->findChild<ui::GaugeBase*>(name);
        ASSERT_NE(g, nullptr) << name;
        EXPECT_GT(g->Position(), 0) << name;
    }
    // Plausible for an idling engine.
    const double rpm = d->findChild<ui::GaugeBase*>("AGRPM")->Position() * 1000;
    // The needle counts thousands, so these limits stand for positions between 0.6 and 1.2.
    EXPECT_GT(rpm, 600);
    EXPECT_LT(rpm, 1200);
    const double duty = d->findChild<ui::GaugeBase*>("SG_VCID_INJECTION_TIME_PERCENTAGE")->Position();
    EXPECT_LT(duty, 10.0) << "an idling engine's injectors are open a few per cent of the cycle";
    // The window is shown only for the picture, as none of the checks above need it on the screen.
    main->show();
    testoutput::writeImage("main_window_demonstration.png", main->grab().toImage());
}

} // namespace
