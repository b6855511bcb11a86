// The File menu and the settings file named on the command line.
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>

#include "E2eFixture.h"
#include "forms/common/Opcionesavanzadas.h"
#include "tests/common/FileFaults.h"

namespace {

using Files = E2e;

// Guardar2Click takes two paths here: with no file name yet it opens the file dialog, and once
// that save has set FileName it writes without asking. The request count staying at 1 is the
// proof. The last part goes through Save As onto the same path and refuses the replacement.
TEST_F(Files, SaveWithoutAFileIsSaveAsAndThenSavesInPlace)
{
    sim->unplugInterface();
    start();
    run(200);
    const QString path = dir.filePath("motor uno.vkran");
    // Adding 1 to the word's present value guarantees a difference whatever it holds, so the later
    // check that the image is unmodified proves the save cleared the state.
    main->Config->SetVcnf(5, int16_t(imageVcnf[5] + 1));
    // File choices and button answers are queued before the click, because the handler runs its
    // dialogs to the end before it returns.
    dialogs->chooseFile(path);
    main->Guardar2Click(nullptr);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs->fileRequests[0].save);
    EXPECT_EQ(dialogs->fileRequests[0].fileName, "") << "no configuration name, no proposal";
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(main->FileName, path);
    EXPECT_EQ(main->Options->PathEntrada(), dir.path());
    EXPECT_FALSE(isImageModified());
    // The next save asks nothing.
    main->Guardar2Click(nullptr);
    EXPECT_EQ(dialogs->fileRequests.size(), 1u);

    // Save As onto an existing file needs a Yes.
    Configuration::SetSettingsFilePath("");
    dialogs->chooseFile(path);
    dialogs->answer(ui::mrNo);
    // The image has not changed since the last save, so rewriting the file would give the same
    // content. The modification time is what can show that No left it alone.
    const auto before = QFileInfo(path).lastModified();
    main->GuardarComo2Click(nullptr);
    // The list of shown boxes is not cleared in this test, so a count of 1 also says that the two
    // plain saves asked nothing.
    EXPECT_EQ(boxes(main->TitleText), 1);
    EXPECT_EQ(dialogs->shown.back().text, "Selected file already exist, replace?");
    EXPECT_EQ(QFileInfo(path).lastModified(), before);
}

// A save that fails names the file and the system's reason, and leaves the old file.
TEST_F(Files, AFailedSaveNamesTheFileAndTheReasonAndKeepsTheOldFile)
{
    enum Fault { FullDisk, ReadOnlyFolder };
    struct Case {
        Fault fault;
        bool saveAs;
        // The errno whose text must end the message: writing past a file size limit gives EFBIG,
        // and creating a file in a folder without write permission gives EACCES.
        int error;
    } cases[] = {
        {FullDisk, false, EFBIG}, {FullDisk, true, EFBIG}, {ReadOnlyFolder, false, EACCES}, {ReadOnlyFolder, true, EACCES},
    };
    sim->unplugInterface();
    start();
    run(200);
    const QString folder = dir.filePath("ajustes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/motor.vkran";
    // The cases share one folder and one file. Each pass therefore first writes a good file
    // holding 71, then edits the word to 72 and makes the save of that edit fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fault == FullDisk ? "full disk" : "read-only folder")
                                        << (c.saveAs ? ", Save As" : ", Save"));
        main->Config->SetVcnf(7, 71);
        // The plain Save cases script no file choice, so Guardar2Click has to reuse the path given
        // here.
        ASSERT_TRUE(main->SaveFileAs(path));
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        const QByteArray before = old.readAll();
        old.close();
        main->Config->SetVcnf(7, 72);
        dialogs->shown.clear();
        // Save As needs two answers, the path and a Yes to the replace question. Scripting them
        // for the plain Save would leave them queued for a later dialog.
        if (c.saveAs) {
            dialogs->chooseFile(path);
            dialogs->answer(ui::mrYes);
        }
        {
            // Each case fills just one of the two. Both end with this block, so the fault no
            // longer applies when the file is read back and the next case saves again.
            std::optional<FileSizeLimit> limit;
            std::optional<ThreadWithoutOverride> asAnyone;
            if (c.fault == FullDisk) {
                // Half the old size lets the write begin and fail partway: a 4000 byte file would
                // get a limit of 2000. The new text is about as long, since 71 merely becomes 72.
                limit.emplace(before.size() / 2);
            } else {
                // Without the folder's write bit no file can be created or renamed in it, although
                // motor.vkran keeps its own permissions.
                ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
                // Permission bits do not stop a process running as root, so the mode change alone
                // would not guarantee EACCES.
                asAnyone.emplace();
            }
            if (c.saveAs)
                main->GuardarComo2Click(nullptr);
            else
                main->Guardar2Click(nullptr);
        }
        // This comes before the assertions, which may leave the test early: a folder left
        // read-only would break the next save and the removal of the temporary directory.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->shown.back().text.toStdString(),
                  ("Can not save selected file !!\n" + path + ": " + QString::fromLocal8Bit(std::strerror(c.error)))
                      .toStdString());
        EXPECT_EQ(dialogs->shown.back().type, ui::mtError);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), before) << "the old file is unchanged";
        old.close();
        // Hidden entries are listed too, so a partly written temporary file with a leading dot
        // would also fail the comparison.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"motor.vkran"});
        EXPECT_TRUE(isImageModified());
        EXPECT_EQ(dialogs->unscripted, 0);
    }
}

// The Open dialog lists only settings files: a name typed without extension gets one.
TEST_F(Files, SaveAsAddsTheExtensionOnlyToANameWithout)
{
    sim->unplugInterface();
    start();
    run(200);
    struct Case {
        const char* typed;
        // An extension counts only in the last part of the path: motor.v2 keeps its own, while
        // motor.viejo/motor has its dot in the folder name and still gets .vkran.
        const char* written;
    } cases[] = {
        {"motor", "motor.vkran"},
        {"motor.vkran", "motor.vkran"},
        {"motor.v2", "motor.v2"},
        {"motor.viejo/motor", "motor.viejo/motor.vkran"},
    };
    ASSERT_TRUE(QDir(dir.path()).mkpath("motor.viejo"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString written = dir.filePath(c.written);
        // The first two cases write the same motor.vkran. Removing it avoids a replace question
        // that has no scripted answer, and makes the file's existence proof of this case's save.
        QFile::remove(written);
        Configuration::SetSettingsFilePath("");
        dialogs->chooseFile(dir.filePath(c.typed));
        main->GuardarComo2Click(nullptr);
        EXPECT_TRUE(QFileInfo(written).isFile());
        EXPECT_EQ(main->FileName, written);
        if (QString(c.typed) != c.written) {
            EXPECT_FALSE(QFileInfo(dir.filePath(c.typed)).isFile());
        }
    }
    // The replace question asks about the file that would be written.
    Configuration::SetSettingsFilePath("");
    // The loop left motor.vkran behind but no plain motor. The question can therefore appear only
    // if the extension is added before the check for an existing file.
    dialogs->chooseFile(dir.filePath("motor"));
    dialogs->answer(ui::mrNo);
    main->GuardarComo2Click(nullptr);
    EXPECT_EQ(boxes(main->TitleText), 1);
}

// The close question's save names the file as Save As does.
TEST_F(Files, TheCloseQuestionsSaveAddsTheExtensionToo)
{
    sim->unplugInterface();
    start();
    run(200);
    main->Config->SetVcnf(5, int16_t(imageVcnf[5] + 1));
    // The answers follow the order of the dialogs: Yes to the unsaved changes, then the name for
    // the save that Yes leads to.
    dialogs->answer(ui::mrYes);
    dialogs->chooseFile(dir.filePath("salida"));
    EXPECT_FALSE(main->Close()) << "saving keeps the window open";
    EXPECT_TRUE(QFileInfo(dir.filePath("salida.vkran")).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("salida")));
    // No answer is queued for this second Close; the save has cleared the unsaved change, so
    // nothing needs asking.
    EXPECT_TRUE(main->Close());
}

// Three openings in a row: one cancelled, one that loads, one that fails. The word is 77 in the
// good file and 5 in the image, so its value tells whether the file was loaded.
TEST_F(Files, OpenLoadsAndAFailedOpenKeepsTheImage)
{
    sim->unplugInterface();
    start();
    run(200);
    const QString good = dir.filePath("bueno.vkran");
    main->Config->SetVcnf(7, 77);
    ASSERT_TRUE(main->SaveFileAs(good));
    main->Config->SetVcnf(7, 5);

    const QString folder = main->Options->PathEntrada();
    dialogs->answer(ui::mrNo); // the unsaved change is discarded
    dialogs->cancelFile();
    main->Abrir1Click(nullptr);
    EXPECT_EQ(main->Options->PathEntrada(), folder) << "cancel leaves the folder";

    // The cancelled opening left the edit unsaved, so the question returns and needs its own No.
    dialogs->answer(ui::mrNo);
    dialogs->chooseFile(good);
    main->Abrir1Click(nullptr);
    EXPECT_EQ(dialogs->fileRequests.back().title, "Abrir Archivo de Configuración");
    EXPECT_EQ(imageVcnf[7], 77);
    EXPECT_EQ(main->FileName, good);

    QDir().mkpath(dir.filePath("otra"));
    const QString bad = dir.filePath("otra/roto.vkran");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[VCNF]\r\n{\r\nnada");
    f.close();
    // No button answer is queued, since the image has just been loaded and holds no unsaved
    // change.
    dialogs->chooseFile(bad);
    main->Abrir1Click(nullptr);
    // The two questions about unsaved changes and this error make three.
    EXPECT_EQ(boxes(main->TitleText), 3);
    EXPECT_EQ(dialogs->shown.back().text.toStdString(),
              "Can not open selected file!!\n" + bad.toStdString() + ": \"VCNF\" fuera de toda sección (línea 1)");
    EXPECT_EQ(imageVcnf[7], 77);
    EXPECT_EQ(main->Options->PathEntrada(), dir.filePath("otra")) << "the folder is kept even so";
}

// Open with unsaved changes asks as the close question does.
struct OpenAnswer {
    // Also used as the suffix of the generated test name, so it may hold only characters that
    // GoogleTest accepts there: letters and digits.
    const char* name;
    int answer;
    bool opened;     // the chosen file is loaded
    bool savedFirst; // the edit went to a file of the user's first
};

class OpenWithUnsavedChanges : public E2e, public ::testing::WithParamInterface<OpenAnswer> {};

// The file on disk holds 77 and the edited image 5, so the word read afterwards shows whether the
// opening went ahead. The front box must be the question, asked before any file is loaded.
TEST_P(OpenWithUnsavedChanges, AsksFirst)
{
    const OpenAnswer& a = GetParam();
    sim->unplugInterface();
    start();
    run(200);
    const QString other = dir.filePath("otro.vkran");
    main->Config->SetVcnf(7, 77);
    ASSERT_TRUE(main->SaveFileAs(other));
    main->Config->SetVcnf(7, 5);
    ASSERT_TRUE(isImageModified());

    const QString kept = dir.filePath("guardado.vkran");
    dialogs->answer(a.answer);
    // Yes brings up two file dialogs, first for saving the edit and then for opening, so the two
    // paths are queued in that order.
    if (a.savedFirst)
        dialogs->chooseFile(kept);
    dialogs->chooseFile(other);
    main->Abrir1Click(nullptr);
    ASSERT_GE(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown.front().text, "Cambios en la configuración no guardados. ¿Desea Guardarlos?");
    EXPECT_EQ(dialogs->shown.front().buttons, ui::mbYes | ui::mbNo | ui::mbCancel);
    EXPECT_EQ(imageVcnf[7], a.opened ? 77 : 5);
    // After Cancel the name is still empty: the direct SaveFileAs call above does not set
    // FileName.
    EXPECT_EQ(main->FileName, a.opened ? other : QString());
    EXPECT_EQ(QFile::exists(kept), a.savedFirst);
    if (a.savedFirst) {
        // The image is shared between Configuration objects. Resetting it makes sure the 5 checked
        // below comes from the saved file, and it has to wait until the checks on the opened image
        // are done.
        configurationResetForTests();
        Configuration reader;
        ASSERT_TRUE(reader.LoadSettingsFile(kept.toUtf8().constData()));
        EXPECT_EQ(imageVcnf[7], 5);
    }
    EXPECT_EQ(dialogs->unscripted, 0);
}

const OpenAnswer kOpenAnswers[] = {
    {"Yes", ui::mrYes, true, true},
    {"No", ui::mrNo, true, false},
    {"Cancel", ui::mrCancel, false, false},
};

INSTANTIATE_TEST_SUITE_P(Files, OpenWithUnsavedChanges, ::testing::ValuesIn(kOpenAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, TheCommandLineIsOneFileNameWithoutItsQuotes)
{
    EXPECT_EQ(TFMain::StripQuotes("\"/home/u/mis ajustes/a.vkran\""), "/home/u/mis ajustes/a.vkran");
    // An opening quote without its partner, followed by 2100 characters: the quote goes and the
    // result is cut to 1999.
    const QString longLine = "\"" + QString(2100, 'x');
    EXPECT_EQ(TFMain::StripQuotes(longLine).size(), 1999);

    sim->unplugInterface();
    {
        configurationResetForTests();
        Configuration c;
        c.SetVcnf(8, 88);
        ASSERT_TRUE(c.SaveSettingsFileAs(dir.filePath("con blancos.vkran").toUtf8().constData()));
    }
    // Resetting again drops the 88 just set in memory, so the value seen after start() can only
    // have come from the file.
    configurationResetForTests();
    // Has to be set before start(), which is when the command line is used.
    CommandLineText = "\"" + dir.filePath("con blancos.vkran") + "\"";
    start();
    EXPECT_EQ(imageVcnf[8], 88);
    EXPECT_EQ(main->FileName, dir.filePath("con blancos.vkran"));
    EXPECT_TRUE(dialogs->shown.empty());
}

// The failure must show exactly one box at startup, with the full path and the system's text for a
// file that does not exist.
TEST_F(Files, ACommandLineFileThatDoesNotOpenNamesItself)
{
    sim->unplugInterface();
    CommandLineText = dir.filePath("no existe.vkran");
    start();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text.toStdString(),
              "Can not open selected file!!\n" + dir.filePath("no existe.vkran").toStdString() +
                  ": No such file or directory");
}

} // namespace
