#pragma once
// Form logic without a main window or devices: a fresh configuration image with the
// program's defaults, as the units of the whole-window world start, a host of the test's
// own that keeps what forms ask of it, and a link on which the engine unit and the
// throttle module are on line and downloaded.  Nothing runs on its own: a test fires a
// form's timer itself, so a test takes milliseconds.  What needs the device round trip
// (sending, a refusal while a unit is read, live values) stays with FormFixture.
//
//   class MyForm : public LightFixture {};
//   TEST_F(MyForm, AStoredValueIsShown) {
//       storeVcnf(5, 12);
//       auto f = show<TFMyForm>();
//       EXPECT_EQ(f->SE_X->Value(), 12);
//   }

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "tests/common/FormFixture.h"
#include "tests/common/KeptImage.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

namespace formtest {

// The stations' link states as a test sets them (0 none, 1 absent, 2 on line, 3 boot
// loader), no live words, and the commands forms send, kept.
class LightLink : public FormLink {
public:
    int state[4] = {2, 0, 2, 0};
    std::vector<std::pair<int, std::array<uint8_t, 8>>> sent;

    int GetLinkState(int station) override { return station >= 0 && station < 4 ? state[station] : 0; }
    void SendNew(int station, const uint8_t* command) override
    {
        std::array<uint8_t, 8> c{};
        std::memcpy(c.data(), command, c.size());
        sent.emplace_back(station, c);
    }
    void SendFixedAdvance(int station, uint8_t value) override { fixedAdvance.emplace_back(station, value); }
    void SendCmpSelect(int station, uint8_t id) override { cmpSelect.emplace_back(station, id); }
    int GetSupervisionState(int) override { return 0; }
    int GetQxConnectVersion() override { return 0; }
    uint32_t GetTime() override { return 0; }
    void SetTime(uint32_t) override {}
    void GetRegisterStatus(uint8_t*) override {}
    int ReadRegisters(uint8_t*, int) override { return 0; }
    void EraseRegisters() override {}
    uint16_t BlockWord(int, livewords::Block, int) override { return 0; }

    std::vector<std::pair<int, uint8_t>> fixedAdvance, cmpSelect;
};

// A host of a test's own instead of the main window: what a form asks of it is kept.
class RecordingHost : public FormHost {
public:
    int ShowError(const QString& caption, const QString& text) override
    {
        errors.push_back(caption + "\n" + text);
        return ui::mrOk;
    }
    void FormKeyDown(QObject*, int& key, ui::ShiftState) override { keys.push_back(key); }
    void ShowForm(const QString& global) override { shownForms.push_back(global); }
    void SendAccessCode(int station, int code) override { accessCodes.emplace_back(station, code); }
    void SendStop() override { ++stops; }
    void ApplyDefaultFiringOrder(int, Configuration&) override {}

    std::vector<int> keys;
    std::vector<QString> errors, shownForms;
    std::vector<std::pair<int, int>> accessCodes;
    int stops = 0;
};

// Puts the host before back, also when a test fails half way.
struct HostSwap {
    explicit HostSwap(FormHost* h) : before(Host) { Host = h; }
    ~HostSwap() { Host = before; }
    HostSwap(const HostSwap&) = delete;
    HostSwap& operator=(const HostSwap&) = delete;
    FormHost* before;
};

} // namespace formtest

// The form fixture's input and picture helpers without its world: its set-up builds no
// main window, and what reads the devices is not there to call.  In a test program that
// also keeps the whole-window world, that world's image, host and dialogs are put back
// after each test.
class LightFixture : public FormFixture {
protected:
    void SetUp() override
    {
        formtest::ensureApp();
        // The windows of a whole-window world built earlier step aside: a real mouse event
        // goes to the window the pointer is over, which must be the test's own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                w->hide();
                steppedAside.emplace_back(w);
            }
        dialogsBefore = &ui::dialogs();
        lightDialogs.emplace();
        dialogs = &*lightDialogs;
        host.DeviceLink = &link;
        // The units the simulator starts: engine unit firmware 8.20, model 48; throttle
        // module 1.25, model 44.
        host.StationInfo[0].Platform = 48;
        host.StationInfo[0].FirmwareVersion = 8 << 8 | 20;
        host.StationInfo[2].Platform = 44;
        host.StationInfo[2].FirmwareVersion = 1 << 8 | 25;
        hostSwap.emplace(&host);
        configurationResetForTests();
        config.emplace(); // the first context writes the program's defaults
        stationImageValid0 = stationImageValid2 = true;
        other.emplace(QStringLiteral("FOther"));
    }
    void TearDown() override
    {
        ownForms.clear();
        other.reset();
        config.reset();
        hostSwap.reset();
        lightDialogs.reset();
        ui::setDialogs(dialogsBefore);
        for (const QPointer<QWidget>& w : steppedAside)
            if (w)
                w->show();
        steppedAside.clear();
    }

    // Shows a form of its own as its menu item does (an activation, so one load).
    template <class T, class... Args>
    std::unique_ptr<T> show(Args&&... args)
    {
        auto f = std::make_unique<T>(std::forward<Args>(args)...);
        f->Show();
        return f;
    }

    // The test's own form of a kind, made on first use and shown as its menu item shows it
    // (an activation, so one load); the same form again on each later call, as the menu
    // item shows its one form (made of `args`).  It is gone before the host is put back.
    template <class T, class... Args>
    T* open(Args&&... args)
    {
        std::unique_ptr<ui::Form>& slot = ownForms[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<T>(std::forward<Args>(args)...);
        slot->Show();
        return static_cast<T*>(slot.get());
    }
    // The same, then the form's ticks until it has seen its station on line, as the whole
    // window's clock runs them after a showing.
    template <class T>
    T* openOnLine()
    {
        T* f = open<T>();
        for (int tick = 0; tick < 3 && !f->StationOnLine; ++tick)
            f->Timer1.Fire();
        EXPECT_TRUE(f->StationOnLine);
        return f;
    }

    // Another window in front, as a click on it does.
    void deactivate() { other->Activate(); }

    // ---- the image: a value as a download leaves it (saved, not pending), and every edit
    // context flagged for refresh
    void storeVcnf(int i, int16_t v) { store(imageVcnf[i], savedVcnf[i], v); }
    void storeVcnf2(int i, int16_t v) { store(imageVcnf2[i], savedVcnf2[i], v); }
    void storeEcnf(int i, int16_t v) { store(imageEcnf[i], savedEcnf[i], v); }
    void storeMapCell(int slot, int row, int col, uint8_t v)
    {
        const int at = slotStorageIndex(slot);
        store(imageMaps[at][row * 16 + col], savedMaps[at][row * 16 + col], v);
    }
    void storeEtcMapCell(int row, int col, uint8_t v)
    {
        store(imageEtcMap[row * 16 + col], savedEtcMap[row * 16 + col], v);
    }

    // Not in this world.
    bool settle(int = 0) = delete;
    bool runUntil(const std::function<bool()>&, int = 0) = delete;
    int16_t deviceVcnf(int) const = delete;
    int16_t deviceVcnf2(int) const = delete;
    int16_t deviceEcnf(int) const = delete;

    KeptImage kept; // before the test's image, back after it
    formtest::LightLink link;
    formtest::RecordingHost host;
    std::optional<Configuration> config; // the image, as the main window's context sees it

private:
    template <class T>
    static void store(T& image, T& saved, int v)
    {
        image = saved = T(v);
        notifyConfigurations();
    }

    std::vector<QPointer<QWidget>> steppedAside;
    ui::Dialogs* dialogsBefore = nullptr;
    std::optional<ui::ScriptedDialogs> lightDialogs;
    std::optional<formtest::HostSwap> hostSwap;
    std::optional<ui::Form> other;
    std::map<std::type_index, std::unique_ptr<ui::Form>> ownForms;
};

// A file's fixture written once for both worlds: `World` is FormFixture or LightFixture.
//
//   template <class World> class MyWorld : public BothWorlds<World> { ... };
//   using MyForm = MyWorld<FormFixture>;   // what reaches the devices
//   using MyLogic = MyWorld<LightFixture>; // what the form shows and stores
template <class World>
class BothWorlds : public World {
protected:
    static constexpr bool light = std::is_base_of_v<LightFixture, World>;

    // The image as the main context sees it.
    Configuration& image()
    {
        if constexpr (light)
            return *this->config;
        else
            return *this->main->Config;
    }
    // What the forms have as their host: the test's own, or the main window.
    FormHost& formHost()
    {
        if constexpr (light)
            return this->host;
        else
            return *this->main;
    }

    // The form as its menu item shows it (no item: as the main window shows a form by its
    // global), once it has seen its station on line: the whole window's one form, which
    // then runs `thenMs` more, or the test's own.
    template <class T>
    T* openFromMenu(const char* menuItem, const QString& global, int thenMs = 0)
    {
        if constexpr (light) {
            return this->template openOnLine<T>();
        } else {
            T* f = nullptr;
            if (menuItem) {
                this->clickMenu(menuItem);
                f = dynamic_cast<T*>(formInstance(global));
            } else {
                f = this->template open<T>(global);
            }
            if (f) {
                EXPECT_TRUE(f->isVisible());
                EXPECT_TRUE(this->runUntil([f] { return f->StationOnLine; }));
                if (thenMs)
                    this->run(thenMs);
            }
            return f;
        }
    }
    // The form as its menu item shows it, for a form the program keeps in a global: the
    // whole window's one, or the test's own.
    template <class T>
    T* openShown(const char* menuItem, T* const& global)
    {
        T* f = nullptr;
        if constexpr (light) {
            f = this->template open<T>();
        } else {
            this->clickMenu(menuItem);
            f = global;
        }
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(f && f->isVisible());
        return f;
    }
};
