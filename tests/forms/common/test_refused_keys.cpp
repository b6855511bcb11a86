// While both units refuse edits, a key on any control of any form that a person edits
// with one key is put back at once: the control shows what it showed just before the
// key (a form may show something other than the image's raw value), and the key
// reached the form's one edit guard.
#include <set>

#include "tests/forms/common/KeyEdits.h"

namespace {

class RefusedKeys : public LockedUnits {};

TEST_F(RefusedKeys, EveryControlShowsAtOnceWhatItShowedBefore)
{
    lockBoth();
    int checked = 0;
    std::string failures;
    for (const QString& name : registeredFormNames()) {
        auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(name));
        if (!f)
            continue;
        f->Show();
        ASSERT_TRUE(activate(f)) << name.toStdString();
        // Then the value boxes of curves and tables, which take keys once a point or a
        // cell is chosen.
        std::set<QWidget*> done;
        for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            keyedits::chooseWhatToEdit(*f);
        for (QWidget* w : keyedits::keyEditable(*f, keyedits::notRefusable())) {
            if (!keyedits::reachable(w) || !done.insert(w).second)
                continue;
            const std::string control = keyedits::nameOf(f, w);
            const QString before = keyedits::shown(w);
            const int refusals = f->HooksRun().refusals;
            if (!keyedits::pressKey(w, keyedits::changingKey(w))) {
                failures += control + " took no focus\n";
                continue;
            }
            const QString after = keyedits::shown(w);
            if (after != before)
                failures += control + " shows \"" + after.toStdString() + "\", before \"" + before.toStdString() +
                            "\"\n";
            if (f->HooksRun().refusals == refusals)
                failures += control + ": the key did not reach the edit guard\n";
            ++checked;
        }
        }
        f->Config->RevertChanges();
        f->hide();
    }
    EXPECT_EQ(failures, "");
    EXPECT_GT(checked, 200) << "the forms' controls were reached";
}

} // namespace
