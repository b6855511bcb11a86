// A number typed a key at a time, as a person does, into forms that load their boxes
// again on their tick and after every write: what the unit ends with is what was typed.

#include <functional>

#include "tests/common/FormFixture.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracion.h"
#include "forms/engine/Uconfiguracionafr.h"
#include "forms/engine/Uconfiguracionafrlearning.h"

namespace {

class TypedSlowly : public FormFixture {};

TEST_F(TypedSlowly, TheStoredValueIsWhatWasTyped)
{
    struct Case {
        const char* form;
        std::function<void()> setup;
        std::function<QWidget*(forms::ConfigForm*)> box;
        const char* typed;
        std::function<int()> stored; // once the unit has taken it
        int expected;
    };
    auto learning = [this] {
        afr_learning_config_t r{};
        main->Config->GetAfrLearning(&r);
        return r;
    };
    const Case cases[] = {
        // Four injectors on no chosen outputs: rail 1 in use, so its flow box is enabled.
        {"FConfiguracion",
         [this] {
             storeVcnf(9, 0x0004);
             storeVcnf(19, 0);
         },
         [](forms::ConfigForm* f) { return static_cast<TFConfiguracion*>(f)->SE_VCNF_INJECTOR_FLOW_1; }, "345",
         [this] { return int(deviceVcnf(7)); }, 345},
        {"FConfiguracionAFR", [this] { storeVcnf(53, 200); }, // a PID term, so the loop's boxes are open
         [](forms::ConfigForm* f) { return static_cast<TFConfiguracionAFR*>(f)->SE_VCNF_INJECTION_PID_P; }, "321",
         [this] { return int(deviceVcnf(53)); }, 321},
        // Tens of ms: "2" alone stores 0, which a reload would show under the caret.
        {"FConfiguracionAFRLearning",
         [&] {
             afr_learning_config_t r = learning();
             reinterpret_cast<uint8_t*>(&r)[0] |= 0x04; // learning on, so the box is enabled
             main->Config->SetAfrLearning(&r);
         },
         [](forms::ConfigForm* f) { return static_cast<TFConfiguracionAFRLearning*>(f)->SE_afr_correction_update_time; },
         "250", [&] { return int(learning().updateTime); }, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        c.setup();
        ASSERT_TRUE(settle());
        TFMain::ShowFormNamed(c.form);
        auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(c.form));
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
        ASSERT_TRUE(activate(f));
        QWidget* box = c.box(f);
        ASSERT_TRUE(box->isEnabled());
        typeSlowly(box, c.typed);
        ASSERT_TRUE(settle());
        EXPECT_EQ(c.stored(), c.expected);
        f->SBAceptar->Click();
    }
}

} // namespace
