// The dashboard inside the main window: what the user sees right after start-up with
// no device attached.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "ShellFixture.h"
#include "components/GEdit.h"
#include "components/GVumetro.h"
#include "config/Image.h"
#include "forms/common/ProgramStrings.h"
#include "platform/MainLoop.h"
#include "shell/Dashboard.h"
#include "shell/Umain.h"
#include "tests/common/DashboardTree.h"
#include "tests/common/TestOutput.h"
#include "ui/Dialogs.h"
#include "ui/Translation.h"

namespace {

// Runs the main window against a private world under a temporary folder: settings, program folder,
// pictures and start folder all lie inside it. SetUp puts the globals, the configuration, the main
// loop and the scripted dialogs in place before it builds the window, because the window is
// created against them. The test then ticks the window by hand, turns the whole dashboard into
// text and compares that with one expected listing. TearDown takes things down in the opposite
// order.
class DashboardWindow : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once and the test body is skipped, but TearDown still
    // runs. That works with a half-built fixture because resetting an empty unique_ptr does
    // nothing.
    void SetUp() override
    {
        ensureShellTestApp();
        ASSERT_TRUE(dir.isValid());
        // setPath affects only QSettings objects made after it and works per format, so both
        // formats are redirected before the window exists.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        // The closing slash matters: the code below appends "custom" directly, and without the
        // slash the pictures would land in a sibling folder named "programcustom". StartFolder
        // carries no slash.
        ProgramFolder = dir.filePath("program") + "/";
        StartFolder = dir.filePath("start");
        ProgramVersion = "1.4.47.0";
        CommandLineText.clear();
        InstallerToRun.clear();
        // The installation's pictures.
        ASSERT_TRUE(QDir().mkpath(ProgramFolder + "custom"));
        const QString pictures = QString(VELKORAN_TEST_DATA) + "/../../../shell/custom/";
        // QFile::copy does not overwrite and returns false when the target exists. The target
        // folder is new for each test, so a failure here points to a missing source picture, and
        // the message names it.
        for (const char* f : {"ACR.png", "ACROff.png", "imLC.png", "imLA.png", "imNoLA.png"})
            ASSERT_TRUE(QFile::copy(pictures + f, ProgramFolder + "custom/" + f)) << f;
        configurationResetForTests();
        ui::translator().UseLanguage(QString());
        // The loop is advanced by hand, so the number of timer ticks before the comparison does
        // not depend on how fast the machine is.
        platform::setMainLoop(&loop);
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        main = std::make_unique<TFMain>();
    }
    void TearDown() override
    {
        // The window goes first, while its dialogs and main loop are still in place. The
        // configuration is reset last, so the next test does not inherit values from this one.
        main.reset();
        dialogs.reset();
        platform::setMainLoop(nullptr);
        configurationResetForTests();
    }

    // Declared first and so destroyed last: the folder is removed only after the loop, the dialogs
    // and the window are gone.
    QTemporaryDir dir;
    platform::ManualLoop loop;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::unique_ptr<TFMain> main;
};

TEST_F(DashboardWindow, StartUpWithoutADeviceShowsABlankDashboard)
{
    TDashboard* d = dashboardOf(*main);
    ASSERT_NE(d, nullptr);
    // The window's progress bar is the dashboard's own gauge, not a second one. It appears near
    // the end of the listing as hidden and at 0.
    EXPECT_EQ(main->ProgressBar(), d->SGPROGRESS);
    // A few ticks with nothing attached: the image's default sensors name the pressure
    // units, and the default configuration has no second probe.
    for (int i = 0; i < 5; ++i)
        main->Timer1Timer(nullptr);
    // One line per control: its name, visible or hidden, enabled or disabled, then its content.
    // Gauges show "@" and their position, as in "SG_VBAT visible enabled @4"; labels and displays
    // show their text in quotes; images show whether they hold a picture. The comparison is exact,
    // so the order of the controls, the double space in "Tiempo de  Inyección", the difference
    // between '' and ' ', and the line break after the last entry all count. The rows of the
    // second probe are expected as hidden, not as absent.
    const QString expected = R"(AGRPM visible enabled @0
GERPM2 visible enabled ''
SGAVANCE visible enabled @0
GEAVANCE visible enabled ''
LAvance visible enabled '[°] Grados'
LTMPRED2 visible enabled 'Temperatura del Refrigerante [°C]'
SGTMPRED2 visible enabled @0
GETMPRED2 visible enabled ''
LTMPGAS2 visible enabled 'Temperatura en la Admisión [°C]'
SGTMPGAS2 visible enabled @0
GETMPGAS2 visible enabled ''
LEGT visible enabled 'Temperatura de Escape [°C]'
SGEGT visible enabled @0
GEEGT visible enabled ''
LPRSEGT hidden enabled 'Presión Escape [BAR]'
SGPRSEGT hidden enabled @0
GEPRSEGT hidden enabled ''
LPRSWGATE hidden enabled 'Wastegate [BAR]'
SGPRSWGATE hidden enabled @0
GEPRSWGATE hidden enabled ''
LPRSMAP visible enabled 'MAP [BAR]'
SGPRSMAP visible enabled @-1
GEPRSMAP visible enabled ''
L_POSICION_TPS visible enabled 'TPS [%]'
SG_POSICION_TPS visible enabled @0
GE_POSICION_TPS visible enabled ''
L_OILPRESSURE visible enabled 'Presión Aceite [PSI]'
SG_OILPRESSURE visible enabled @0
GE_OILPRESSURE visible enabled ' '
L_FUELPRESSURE visible enabled 'Presión Combustible [BAR]'
SG_FUELPRESSURE visible enabled @0
GE_FUELPRESSURE visible enabled ' '
L_VBAT visible enabled 'BAT [V]'
SG_VBAT visible enabled @4
GE_VBAT visible enabled ' '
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
LLambda1 visible enabled 'Sonda 1'
GELAMBDA1 visible enabled ''
GEELAMBDA1 hidden enabled 'E'
SGLAMBDA1 visible enabled @-1
LLambda2 hidden enabled 'Sonda 2'
GELAMBDA2 hidden enabled ''
GEELAMBDA2 hidden enabled 'E'
SGLAMBDA2 hidden enabled @-1
LTIN visible enabled 'AFR Error [%]'
GETIN visible enabled ''
SGTIN visible enabled @-1
imLC hidden enabled (picture)
imLA hidden enabled (picture)
imNoLA visible enabled (picture)
L_SHIFT visible enabled 'Gear Shift'
GE_SHIFT visible enabled ' '
GB_DATALOGGER visible enabled 'Datalogger'
LDATALOGGER visible enabled 'Usado [%]'
SG_DATALOGGER visible enabled @0
BT_DATALOGGER_ON_OFF visible disabled 'ON/OFF'
imMAPRangeRed hidden enabled (picture)
imMAPRangeRedOff visible enabled (picture)
SGPROGRESS hidden enabled @0
IMLogoVelkoran visible enabled (empty)
)";
    const QString actual = dashboardTree(d);
    // Kept in the test output folder, so a difference is easy to read.
    testoutput::write("dashboard_tree.txt", actual.toUtf8());
    // Compared as UTF-8 standard strings, which the test framework prints readably, line by line,
    // when they differ.
    EXPECT_EQ(actual.toStdString(), expected.toStdString());

    // The stored skin reached the gauges and the displays.
    EXPECT_EQ(d->AGRPM->BackGroundColor(), main->spSkinData1->SkinColors.cBtnFace);
    // The listing carries neither colours nor fonts, so these are read from the controls
    // themselves.
    EXPECT_EQ(d->GERPM2->font().pointSize(), 22);
}

} // namespace
