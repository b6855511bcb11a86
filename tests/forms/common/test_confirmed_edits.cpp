// Edits confirmed by any close that keeps them stay on the device when the form is
// opened again and cancelled: forms of both closing styles, with their OK button, the
// Enter key, the caption's close and the map editor's switch to simple mode.
#include <QTest>

#include "tests/common/FormFixture.h"
#include "config/Image.h"
#include "forms/engine/Uconfiguracion.h"
#include "forms/strategies/Uconfiguracionavanzadafiltros.h"
#include "forms/strategies/Uconfiguracionseguridad.h"
#include "forms/strategies/Uconfiguracionvvt.h"
#include "maps/Umapeo.h"

namespace {

// Everything the engine unit and the throttle module keep.
struct DeviceState {
    sim::Bank1 vcnf, ecnf;
    sim::Bank2 vcnf2;
    std::vector<sim::Map> maps;
    sim::Map etcMap;
    bool operator==(const DeviceState&) const = default;
};

enum class Closing { OkButton, EnterKey, Caption, SimpleMode };

const char* closingName(Closing c)
{
    switch (c) {
    case Closing::OkButton: return "OK";
    case Closing::EnterKey: return "Enter";
    case Closing::Caption: return "caption";
    case Closing::SimpleMode: return "simple mode";
    }
    return "";
}

class ConfirmedEdits : public FormFixture {
protected:
    DeviceState device() const
    {
        DeviceState d{sim->configuration1(0), sim->configuration1(2), sim->configuration2(0), {}, sim->map(2, 0)};
        for (int slot = 0; slot < kEngineSlots; ++slot)
            if (slotStorageIndex(slot) >= 0)
                d.maps.push_back(sim->map(0, slot));
        return d;
    }
    forms::ConfigForm* show(const char* global)
    {
        TFMain::ShowFormNamed(global);
        auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(global));
        EXPECT_TRUE(f && f->isVisible()) << global;
        // The map editor takes its snapshot on its first on-line tick; let every form
        // reach it, as a user's first look does.
        EXPECT_TRUE(f && runUntil([f] { return f->StationOnLine; })) << global;
        return f;
    }
    static void press(QWidget* w, Qt::Key key)
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        QTest::keyClick(w, key);
    }
};

TEST_F(ConfirmedEdits, ALaterCancelKeepsWhatAnEarlierCloseConfirmed)
{
    struct Case {
        const char* global;
        Closing closing;
        std::function<void(forms::ConfigForm*)> edit;
    };
    const Case cases[] = {
        // Direct closing.
        {"FConfiguracionSeguridad", Closing::OkButton,
         [](forms::ConfigForm* f) { press(static_cast<TFConfiguracionSeguridad*>(f)->SS_VBATMAX, Qt::Key_Left); }},
        {"FConfiguracionAvanzadaFiltros", Closing::OkButton,
         [](forms::ConfigForm* f) { press(static_cast<TFConfiguracionAvanzadaFiltros*>(f)->SE_map, Qt::Key_Down); }},
        {"FConfiguracionAvanzadaFiltros", Closing::Caption,
         [](forms::ConfigForm* f) { press(static_cast<TFConfiguracionAvanzadaFiltros*>(f)->SE_map, Qt::Key_Up); }},
        {"FConfiguracionVVT", Closing::OkButton,
         [](forms::ConfigForm* f) { press(static_cast<TFConfiguracionVVT*>(f)->CB_VVTCONTROL1_output, Qt::Key_Down); }},
        // Closing by the modal result.
        {"FConfiguracion", Closing::OkButton,
         [](forms::ConfigForm* f) {
             press(static_cast<TFConfiguracion*>(f)->SS_VCNF_ENGINE_DISPLACEMENT, Qt::Key_Up);
         }},
        {"FConfiguracion", Closing::EnterKey,
         [](forms::ConfigForm* f) {
             press(static_cast<TFConfiguracion*>(f)->SS_VCNF_ENGINE_DISPLACEMENT, Qt::Key_Down);
         }},
        {"FConfiguracion", Closing::Caption,
         [](forms::ConfigForm* f) {
             press(static_cast<TFConfiguracion*>(f)->SS_VCNF_ENGINE_DISPLACEMENT, Qt::Key_Up);
         }},
        // The map editor: a step on one cell, then its own closes.
        {"FMapeo", Closing::OkButton,
         [](forms::ConfigForm* f) {
             auto* m = static_cast<TFMapeo*>(f);
             m->SGMapeo->SetSelection({3, 2, 3, 2});
             m->SBMapeoMas1->Click();
         }},
        {"FMapeo", Closing::EnterKey,
         [](forms::ConfigForm* f) {
             auto* m = static_cast<TFMapeo*>(f);
             m->SGMapeo->SetSelection({5, 4, 6, 4});
             m->SBMapeoMas5->Click();
         }},
        {"FMapeo", Closing::SimpleMode, [](forms::ConfigForm*) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.global) + ", closed by " + closingName(c.closing));
        // Every map in table mode, so the map editor can switch.
        storeVcnf(3, 0);
        const DeviceState start = device();
        forms::ConfigForm* f = show(c.global);
        ASSERT_NE(f, nullptr);
        c.edit(f);
        switch (c.closing) {
        case Closing::OkButton: f->SBAceptar->Click(); break;
        case Closing::EnterKey: QTest::keyClick(f, Qt::Key_Return); break;
        case Closing::Caption: f->close(); break;
        case Closing::SimpleMode:
            dialogs->answer(ui::mrYes); // the table may be one the curves do not hold
            static_cast<TFMapeo*>(f)->SB_MODE->Click();
            break;
        }
        EXPECT_FALSE(f->isVisible());
        ASSERT_TRUE(settle());
        const DeviceState confirmed = device();
        ASSERT_FALSE(confirmed == start) << "the edit reached the device";

        // Opened again, nothing touched, Cancel.
        f = show(c.global);
        f->SBCancelar->Click();
        EXPECT_FALSE(f->isVisible());
        ASSERT_TRUE(settle());
        EXPECT_TRUE(device() == confirmed) << "the confirmed edit was undone";
        // The forms the switch opened go away with the case.
        for (ui::Form* other : ui::Form::allForms())
            if (other != main && other->isVisible())
                other->hide();
    }
}

} // namespace
