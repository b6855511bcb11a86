// While both units refuse edits, a key on any control of any form that a person edits
// with one key is put back at once: the control shows what it showed just before the
// key (a form may show something other than the image's raw value), and the key
// reached the form's one edit guard.  So is a number typed into a table's cell, and
// nothing of it goes to the unit.
#include <set>

#include "tests/forms/common/KeyEdits.h"

namespace {

class RefusedKeys : public LockedUnits {};

TEST_F(RefusedKeys, EveryControlShowsAtOnceWhatItShowedBefore)
{
    lockBoth();
    int checked = 0;
    std::set<std::string> typedCells;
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
        // Then each column's first cell of the tables edited by typing.
        for (ui::Grid* g : keyedits::typedTables(*f))
            for (int col = g->FixedCols(); col < g->ColCount(); ++col) {
                const int row = g->FixedRows();
                const std::string cell =
                    keyedits::nameOf(f, g) + "[" + std::to_string(col) + "," + std::to_string(row) + "]";
                const QString before = g->Cell(col, row);
                const int refusals = f->HooksRun().refusals;
                keyedits::typeIntoCell(*g, col, row, before == "7" ? "8" : "7");
                if (g->Cell(col, row) != before)
                    failures += cell + " shows \"" + g->Cell(col, row).toStdString() + "\", before \"" +
                                before.toStdString() + "\"\n";
                if (f->HooksRun().refusals == refusals)
                    failures += cell + ": the typed cell did not reach the edit guard\n";
                if (anyPending())
                    failures += cell + ": something is to be sent\n";
                typedCells.insert(cell);
            }
        f->Config->RevertChanges();
        f->hide();
    }
    EXPECT_EQ(failures, "");
    EXPECT_GT(checked, 200) << "the forms' controls were reached";
    // Voltage and temperature of the coolant's and the air's table.
    EXPECT_EQ(typedCells, (std::set<std::string>{"FConfiguracionSensorTemperaturaA.SG_T_VS_V[0,1]",
                                                 "FConfiguracionSensorTemperaturaA.SG_T_VS_V[1,1]",
                                                 "FConfiguracionSensorTemperaturaG.SG_T_VS_V[0,1]",
                                                 "FConfiguracionSensorTemperaturaG.SG_T_VS_V[1,1]"}));
}

} // namespace
