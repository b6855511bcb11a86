#pragma once
// The world every form test runs in: the main window against a simulator of its own,
// with the engine unit and the throttle module on line and downloaded, every
// registered form created, and scripted dialogs.
//
// Connecting and downloading takes seconds of real time, so the world is built once
// per test program and kept; each test starts from the image and devices as they were
// downloaded (what earlier tests changed is written back and sent), with every frame
// form hidden and its edit context's snapshot retaken.
//
//   class MyForm : public FormFixture {};
//   TEST_F(MyForm, EditReachesTheDevice) {
//       auto* f = open<TFMyForm>("FMyForm");
//       f->SE_X->SetValue(12);
//       ASSERT_TRUE(settle());
//       EXPECT_EQ(deviceVcnf(5), 12);
//       screenshot(*f, "my_form");
//   }

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "tests/common/FormWorld.h"
#include "tests/common/TestOutput.h"
#include "ui/Menus.h"

namespace formtest {

inline World*& worldSlot()
{
    static World* w = nullptr;
    return w;
}

// Ends the world after the last test, while the application still runs.
class WorldEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete worldSlot();
        worldSlot() = nullptr;
    }
};
inline ::testing::Environment* const worldEnvironment = ::testing::AddGlobalTestEnvironment(new WorldEnvironment);

} // namespace formtest

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        formtest::World*& w = formtest::worldSlot();
        if (!w) {
            w = new formtest::World;
            w->build();
        }
        world = w;
        ASSERT_TRUE(world->ready) << "the simulated engine unit and throttle module did not come on line";
        main = world->main.get();
        sim = world->sim.get();
        dialogs = world->dialogs.get();
        sim->clearFaults();
        sim->unlock(0);
        sim->unlock(2);
        sim->resetLiveWords();
        // A test that locked a unit may have left a connection sequence running, and the
        // warning that follows a connection.
        ASSERT_TRUE(runUntil(
            [this] {
                return main->Sessions()->StationLinkState(0) == 2 && main->Sessions()->StationLinkState(2) == 2 && !main->Handshaking &&
                       editAllowedStation0 && editAllowedStation2 && connectionWarningPassed();
            },
            20000))
            << "the units are not back on line";
        // That warning hands every unit its access code again, and the link passes it on
        // between its ticks: a test counting what a unit got starts once it has.  At most
        // two ticks run before a command posted by now, the third after it.
        const uint64_t ticks = main->Comm->GetTicksProcessed();
        ASSERT_TRUE(runUntil([this, ticks] { return main->Comm->GetTicksProcessed() >= ticks + 3; }))
            << "the link did not pass on the commands sent so far";
        // (A running simulated engine moves them on every read.)
        if (!sim->liveEngine()) {
            ASSERT_TRUE(runUntil([this] { return linkHoldsTheLiveWords(); })) << "the link kept earlier live words";
        }
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f)) {
                cf->Timer1.SetEnabled(false);
                if (cf->isVisible())
                    cf->hide();
            }
        restoreBaseline();
        ASSERT_TRUE(settle()) << "the devices did not take the start values back";
        // The image now holds what the devices hold, which is what a download leaves (a
        // lock that dropped pending changes cleared these).
        stationImageValid0 = stationImageValid2 = true;
        (void)Configuration::TakeEditRefused();
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f)) {
                cf->Config->TakeSnapshot();
                cf->StationOnLine = false;
            }
        dialogs->answers.clear();
        dialogs->shown.clear();
        dialogs->unscripted = 0;
    }

    void TearDown() override
    {
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f))
                cf->Timer1.SetEnabled(false);
        main->Handshaking = 0;
    }

    // ---- time
    bool runUntil(const std::function<bool()>& done, int ms = 5000) { return world->loop.waitWhilePumping(done, ms); }
    void run(int ms) { world->loop.waitWhilePumping([] { return false; }, ms); }
    // Runs the main window's Timer1 `n` times (and whatever else falls due meanwhile).
    void mainTicks(int n) { run(n * main->Timer1.Interval() + 5); }

    // Runs until nothing is pending and the devices hold what the image holds.  It returns
    // as soon as they do; the bound only leaves room for a machine loaded by tests beside it.
    bool settle(int ms = 20000)
    {
        return runUntil([this] { return !anyPending() && devicesMatchImage(); }, ms);
    }

    static bool anyPending()
    {
        auto any = [](const int32_t* p, int n) { return std::any_of(p, p + n, [](int32_t v) { return v != 0; }); };
        return any(pendingVcnf, kBank1Words) || any(pendingVcnf2, kBank2Words) || any(pendingEcnf, kBank1Words) ||
               any(&pendingMaps[0][0], kEngineMapCount * kMapCells) || any(pendingEtcMap, kMapCells);
    }

    bool devicesMatchImage() const
    {
        const sim::Bank1 v1 = sim->configuration1(0);
        const sim::Bank2 v2 = sim->configuration2(0);
        const sim::Bank1 e1 = sim->configuration1(2);
        if (!std::equal(v1.begin(), v1.end(), imageVcnf) || !std::equal(v2.begin(), v2.end(), imageVcnf2) ||
            !std::equal(e1.begin(), e1.end(), imageEcnf))
            return false;
        for (int slot = 0; slot < kEngineSlots; ++slot) {
            const int at = slotStorageIndex(slot);
            if (at < 0)
                continue;
            const sim::Map m = sim->map(0, slot);
            if (!std::equal(m.begin(), m.end(), imageMaps[at]))
                return false;
        }
        const sim::Map etc = sim->map(2, 0);
        return std::equal(etc.begin(), etc.end(), imageEtcMap);
    }

    // ---- a station's cable pulled and put back
    // Each returns once the main window has seen it: the station let go, or connected and
    // downloaded again with the warning that follows a connection shown, so neither the
    // rest of the test nor the next one meets a connection still under way.
    bool unplugStation(int station)
    {
        sim->unplugStation(station);
        return runUntil([this, station] { return main->Sessions()->StationLinkState(station) < 2; }, 10000);
    }
    bool plugStation(int station)
    {
        sim->plugStation(station);
        return runUntil(
            [this, station] {
                const bool downloaded = station == 0 ? stationImageValid0 : stationImageValid2;
                return main->Sessions()->StationLinkState(station) == 2 && !main->Handshaking && downloaded &&
                       connectionWarningPassed();
            },
            30000);
    }

    // ---- forms
    // Shows a form as its menu item does and returns it.
    template <typename T>
    T* open(const QString& global)
    {
        TFMain::ShowFormNamed(global);
        return dynamic_cast<T*>(formInstance(global));
    }

    // Clicks a main-window menu item as the user would.
    void clickMenu(ui::MenuItem* item)
    {
        ASSERT_NE(item, nullptr);
        item->Click();
    }
    // The same by the item's name ("MIColdCorrection").
    void clickMenu(const char* name)
    {
        ui::MenuItem* item = main->Named(name);
        ASSERT_NE(item, nullptr) << "the main window has no item " << name;
        item->Click();
    }

    // Makes a window the active one, as a person's click on it does.  Another window
    // takes the activation first: the offscreen platform may still count the window
    // active from an earlier showing and would ignore the request.
    static bool activate(QWidget* window)
    {
        QWidget other;
        other.show();
        other.activateWindow();
        if (!QTest::qWaitForWindowActive(&other))
            return false;
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) && window->isActiveWindow();
    }

    // A key pressed on a control of its active window while the engine unit refuses
    // edits; false when the control did not take the focus.
    static bool keyWhileRefused(QWidget* window, QWidget* control, Qt::Key key)
    {
        if (!activate(window))
            return false;
        control->setFocus();
        if (QApplication::focusWidget() != control)
            return false;
        editAllowedStation0 = false;
        QTest::keyClick(control, key);
        editAllowedStation0 = true;
        (void)Configuration::TakeEditRefused();
        return true;
    }

    // Types into a box as a person does: a click into its text, all of it selected, the
    // keys, then Enter, each to the control that took the focus.
    static void typeInto(QWidget* box, const QString& text)
    {
        ASSERT_TRUE(activate(box->window()));
        typeIntoActive(box, text);
    }
    // The same in a window that is already the active one (no waiting for the window
    // system, so it can run inside a wait of the program's).
    static void typeIntoActive(QWidget* box, const QString& text)
    {
        QWidget* target = box->findChild<QLineEdit*>();
        QTest::mouseClick(target ? target : box, Qt::LeftButton);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused == box || focused == target) << box->objectName().toStdString() << " took no focus";
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused, text);
        QTest::keyClick(focused, Qt::Key_Return);
    }

    // Types into a box of the active window as a person who takes their time: a click
    // into its text, all of it selected, a key every `gapMs` while the program runs its
    // ticks, then `end` (Tab or Enter; Key_unknown: none, the test ends the typing) to the
    // control that holds the focus.  `betweenKeys` runs in every pause, the last included.
    void typeSlowly(QWidget* box, const QString& text, Qt::Key end = Qt::Key_Tab, int gapMs = 150,
                    const std::function<void()>& betweenKeys = {})
    {
        QWidget* target = box->findChild<QLineEdit*>();
        QTest::mouseClick(target ? target : box, Qt::LeftButton);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused == box || focused == target) << box->objectName().toStdString() << " took no focus";
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        for (QChar ch : text) {
            run(gapMs);
            if (betweenKeys)
                betweenKeys();
            ASSERT_EQ(QApplication::focusWidget(), focused) << "the focus left the box while typing";
            QTest::keyClicks(focused, QString(ch));
        }
        run(gapMs);
        if (betweenKeys)
            betweenKeys();
        if (end != Qt::Key_unknown)
            QTest::keyClick(focused, end);
    }

    // Where a slider's handle stands on the screen: a click there takes hold of it
    // without moving it.
    static QPoint sliderHandleCentre(QSlider* sl)
    {
        QStyleOptionSlider o;
        o.initFrom(sl);
        o.orientation = sl->orientation();
        o.minimum = sl->minimum();
        o.maximum = sl->maximum();
        o.sliderPosition = o.sliderValue = sl->value();
        o.singleStep = sl->singleStep();
        o.pageStep = sl->pageStep();
        o.subControls = QStyle::SC_SliderHandle;
        return sl->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, sl).center();
    }

    // An offscreen picture of the form in the test output folder; its path.
    QString screenshot(QWidget& form, const QString& name)
    {
        const QString file = name + ".png";
        EXPECT_TRUE(testoutput::writeImage(file, form.grab().toImage())) << testoutput::path(file).toStdString();
        return testoutput::path(file);
    }

    // ---- the simulated devices
    int16_t deviceVcnf(int i) const { return sim->configuration1(0)[size_t(i)]; }
    int16_t deviceVcnf2(int i) const { return sim->configuration2(0)[size_t(i)]; }
    int16_t deviceEcnf(int i) const { return sim->configuration1(2)[size_t(i)]; }
    uint8_t deviceMapCell(int slot, int row, int col) const { return sim->map(0, slot)[size_t(row * 16 + col)]; }
    uint8_t deviceEtcMapCell(int row, int col) const { return sim->map(2, 0)[size_t(row * 16 + col)]; }

    // Puts a value on the device and into the image as a download would (saved, not
    // pending), and flags every edit context for refresh.
    void storeVcnf(int i, int16_t v)
    {
        sim::Bank1 b = sim->configuration1(0);
        b[size_t(i)] = v;
        sim->setConfiguration1(0, b);
        imageVcnf[i] = savedVcnf[i] = v;
        notifyConfigurations();
    }
    void storeVcnf2(int i, int16_t v)
    {
        sim::Bank2 b = sim->configuration2(0);
        b[size_t(i)] = v;
        sim->setConfiguration2(0, b);
        imageVcnf2[i] = savedVcnf2[i] = v;
        notifyConfigurations();
    }
    void storeEcnf(int i, int16_t v)
    {
        sim::Bank1 b = sim->configuration1(2);
        b[size_t(i)] = v;
        sim->setConfiguration1(2, b);
        imageEcnf[i] = savedEcnf[i] = v;
        notifyConfigurations();
    }
    void storeMapCell(int slot, int row, int col, uint8_t v)
    {
        sim::Map m = sim->map(0, slot);
        m[size_t(row * 16 + col)] = v;
        sim->setMap(0, slot, m);
        const int at = slotStorageIndex(slot);
        imageMaps[at][row * 16 + col] = savedMaps[at][row * 16 + col] = v;
        notifyConfigurations();
    }
    void storeEtcMapCell(int row, int col, uint8_t v)
    {
        sim::Map m = sim->map(2, 0);
        m[size_t(row * 16 + col)] = v;
        sim->setMap(2, 0, m);
        imageEtcMap[row * 16 + col] = savedEtcMap[row * 16 + col] = v;
        notifyConfigurations();
    }
    // Live words the station reports.
    void setLive(int station, int index, uint16_t v) { sim->setSystemVar(station, index, v); }
    void setLive2(int station, int index, uint16_t v) { sim->setSystemVar2(station, index, v); }

    formtest::World* world = nullptr;
    TFMain* main = nullptr;
    sim::Simulator* sim = nullptr;
    ui::ScriptedDialogs* dialogs = nullptr;

private:
    bool connectionWarningPassed() const
    {
        return main->Sessions()->WarningCountdown() == 0 && !main->Sessions()->EngineRunningWarningDue();
    }

    bool linkHoldsTheLiveWords() const
    {
        for (int station : {0, 2}) {
            for (int i = 0; i < kSystemVarsWords; ++i)
                if (main->Comm->GetStationSystemVar(station, i) != sim->systemVar(station, i))
                    return false;
            for (int i = 0; i < kSystemVars2Words; ++i)
                if (main->Comm->GetStationSystemVar2(station, i) != sim->systemVar2(station, i))
                    return false;
        }
        return true;
    }

    // What earlier tests changed goes back into the image as edits, so it is sent.
    void restoreBaseline()
    {
        const formtest::Baseline& b = world->baseline;
        Configuration* c = main->Config;
        for (int i = 0; i < kBank1Words; ++i)
            c->SetVcnf(i, b.vcnf[i]);
        for (int i = 0; i < kBank2Words; ++i)
            c->SetVcnf2(i, b.vcnf2[i]);
        for (int i = 0; i < kBank1Words; ++i)
            c->SetEcnf(i, b.ecnf[i]);
        for (int slot = 0; slot < kEngineSlots; ++slot) {
            const int at = slotStorageIndex(slot);
            if (at >= 0)
                for (int k = 0; k < kMapCells; ++k)
                    c->SetMapCell(slot, k / 16, k % 16, b.maps[at][k]);
        }
        for (int k = 0; k < kMapCells; ++k)
            c->SetEtcMapCell(k / 16, k % 16, b.etcMap[k]);
    }
};
