// Every registered form opened on the demonstration, as the program's simulation starts
// it, and closed again.

#include <QTest>

#include "DemoFixture.h"
#include "components/GEdit.h"
#include "config/SyncGroups.h"

namespace {

struct ImageCopy {
    std::vector<int16_t> words;
    std::vector<uint8_t> cells;
    static ImageCopy take()
    {
        ImageCopy c;
        c.words.insert(c.words.end(), imageVcnf, imageVcnf + kBank1Words);
        c.words.insert(c.words.end(), imageVcnf2, imageVcnf2 + kBank2Words);
        c.words.insert(c.words.end(), imageEcnf, imageEcnf + kBank1Words);
        c.words.insert(c.words.end(), imageEcnf2, imageEcnf2 + kBank2Words);
        c.words.insert(c.words.end(), imageGcnf, imageGcnf + kBank1Words);
        c.cells.insert(c.cells.end(), &imageMaps[0][0], &imageMaps[0][0] + kEngineMapCount * kMapCells);
        c.cells.insert(c.cells.end(), imageEtcMap, imageEtcMap + kMapCells);
        return c;
    }
    bool operator==(const ImageCopy&) const = default;
};

// Writes to the devices: register banks, maps and station commands other than the main
// window's own claim of the active host.
std::string writesSent(const sim::Simulator& s)
{
    std::string sent;
    for (const sim::TransferRecord& r : s.transferLog()) {
        if (r.kind != sim::TransferRecord::Kind::Control)
            continue;
        for (uint8_t base : {COMM_WRITE_CONFIGURATION_1, COMM_WRITE_CONFIGURATION_2, COMM_WRITE_MAP})
            if (r.request >= base && r.request < base + kStationCount)
                sent += "request " + std::to_string(r.request) + "; ";
    }
    for (int k = 0; k < kStationCount; ++k)
        for (const StationCommand& c : s.commands(k))
            if (c[0] != NFH_SET_ACTIVE_HOST)
                sent += "station " + std::to_string(k) + " command " + std::to_string(c[0]) + "; ";
    return sent;
}

class EveryForm : public DemoFixture {
protected:
    // Cancel where the form has one, else its OK, else the window's own close.
    static void closeAsTheUserDoes(ui::Form& f)
    {
        for (const char* name : {"SBCancelar", "SBAceptar"})
            if (auto* b = f.findChild<ui::Button*>(name); b && b->isVisible() && b->isEnabled()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        f.Close();
    }
};

TEST_F(EveryForm, OpeningAndCancellingChangesNothingAndSendsNothing)
{
    ASSERT_FALSE(imageModified());
    // The main window's own sends after the connection are not the forms'.
    run(2500);
    int opened = 0;
    for (const QString& name : formCreationOrder()) {
        ui::Form* f = formInstance(name);
        if (name == "FMain" || !f)
            continue;
        SCOPED_TRACE(name.toStdString());
        ++opened;
        const ImageCopy before = ImageCopy::take();
        sim->clearTransferLog();
        for (int k = 0; k < kStationCount; ++k)
            sim->clearCommands(k);
        TFMain::ShowFormNamed(name);
        EXPECT_TRUE(f->isVisible());
        // Long enough for its timer to load it and show the devices' values.
        run(700);
        closeAsTheUserDoes(*f);
        mainTicks(3);
        EXPECT_FALSE(f->isVisible());
        EXPECT_TRUE(ImageCopy::take() == before) << "the image changed";
        EXPECT_FALSE(anyPending());
        EXPECT_FALSE(imageModified()) << "the configuration reads as unsaved";
        EXPECT_EQ(writesSent(*sim), "");
        ASSERT_TRUE(settle());
    }
    EXPECT_GE(opened, 60);
}

} // namespace
