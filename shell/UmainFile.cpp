// The File menu: open, save and save as of complete settings files through the main
// window's edit context, and the settings file named on the command line.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "config/Configuration.h"
#include "config/Image.h"
#include "config/Settings.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/ProgramStrings.h"
#include "shell/Umain.h"

namespace {

constexpr int kCommandLineMaxChars = 2000;

std::string localPath(const QString& path) { return path.toUtf8().toStdString(); }

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The refusal of a settings file that did not load: which file and why.
QString openErrorFor(const FormHost& host, const QString& file)
{
    const SettingsReadFault& fault = settingsReadFault();
    return host.OpenErrorFor(file, fault.error, QString::fromStdString(fault.what));
}

// After a load by the rules for files of other versions: what the file did not give.
void tellWhatWasNotLoaded(FormHost& host, const QString& file)
{
    const std::string notes = settingsLoadNotes(localPath(QDir::toNativeSeparators(file)));
    if (!notes.empty())
        host.Message.MessageDlg2(QString::fromStdString(notes), host.TitleText, ui::mtWarning, ui::mbOK);
}

} // namespace

QString TFMain::WithSettingsExtension(const QString& path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + ".vkran" : path;
}

QString TFMain::StripQuotes(const QString& commandLine)
{
    QString name = commandLine.left(kCommandLineMaxChars);
    name.remove(QLatin1Char('"'));
    return name;
}

void TFMain::ShowReviewWarning()
{
    Message.MessageDlg2("Es posible que esta configuración provenga de una versión sin las últimas prestaciones.\nSe "
                        "recomienda revisar las siguientes configuraciones:\n\n - Inyección -> Arranque\n - Inyección "
                        "-> Compensaciones\n - Inyección -> Compensación Complementaria\n - Encendido -> Tiempo de "
                        "Carga",
                        "Es necesario revisar la configuración", ui::mtWarning, ui::mbOK);
}

bool TFMain::SaveFileAs(const QString& path) { return Config->SaveSettingsFileAs(localPath(path).c_str()); }

bool TFMain::MayReplaceUnsavedChanges()
{
    // A file opened over unsaved changes replaces them: ask as the close question does.
    if (!isImageModified())
        return true;
    const int answer = Message.MessageDlg2(SaveQuestionText, TitleText, ui::mtWarning, ui::mbYes | ui::mbNo | ui::mbCancel);
    if (answer == ui::mrYes)
        return SaveWholeConfiguration();
    return answer == ui::mrNo;
}

void TFMain::Abrir1Click(QObject*)
{
    if (!MayReplaceUnsavedChanges())
        return;
    DAbrir.ReportView = true;
    DAbrir.InitialDir = TOpcionesAvanzadas::DialogFolder(Options->PathEntrada());
    DAbrir.Title = OpenTitle;
    if (!DAbrir.Execute())
        return;
    const QString chosen = DAbrir.FileName;
    Options->SetPathEntrada(folderOf(chosen));
    OpenChosenSettingsFile(chosen);
}

void TFMain::OpenChosenSettingsFile(const QString& chosen)
{
    if (!Config->LoadSettingsFile(localPath(chosen).c_str())) {
        ShowError(TitleText, openErrorFor(*this, chosen));
        return;
    }
    SetFileName(chosen);
    tellWhatWasNotLoaded(*this, chosen);
    if (Config->RepairCorrectionCurves())
        ShowReviewWarning();
}

void TFMain::OpenHandedOverFile(const QString& file)
{
    // The request arrives from the event loop, which also runs under a box waiting for an
    // answer and while a unit is read: a load then would cut into what is under way.
    QString busy;
    if (QApplication::activeModalWidget())
        busy = QString::fromUtf8("hay una ventana esperando respuesta");
    else if (Handshaking)
        busy = QString::fromUtf8("se está leyendo un equipo");
    if (!busy.isEmpty()) {
        ShowError(TitleText, "No se abrió el archivo " + QDir::toNativeSeparators(file) + ": " + busy + ".");
        return;
    }
    if (!MayReplaceUnsavedChanges())
        return;
    Options->SetPathEntrada(folderOf(file));
    OpenChosenSettingsFile(file);
}

void TFMain::Guardar2Click(QObject* sender)
{
    if (Configuration::SettingsFilePath().size() < 2) {
        GuardarComo2Click(sender);
        return;
    }
    if (!Config->SaveSettingsFile())
        ShowError(TitleText, SaveErrorFor(QString::fromStdString(Configuration::SettingsFilePath()),
                                          settingsWriteError()));
}

void TFMain::GuardarComo2Click(QObject*)
{
    QString proposed = QString::fromStdString(Configuration::SettingsFilePath());
    if (proposed.isEmpty()) {
        proposed = QString::fromStdString(Config->GetConfigurationName());
        if (!proposed.isEmpty())
            proposed += ".vkran";
    }
    DGuardar.ReportView = true;
    DGuardar.InitialDir = TOpcionesAvanzadas::DialogFolder(Options->PathEntrada());
    DGuardar.FileName = proposed;
    if (!DGuardar.Execute())
        return;
    const QString chosen = WithSettingsExtension(DGuardar.FileName);
    Options->SetPathEntrada(folderOf(chosen));
    if (QFileInfo::exists(chosen) &&
        Message.MessageDlg2(ReplaceQuestion, TitleText, ui::mtWarning, ui::mbYes | ui::mbNo) != ui::mrYes)
        return;
    if (SaveFileAs(chosen))
        SetFileName(chosen);
    else
        ShowError(TitleText, SaveErrorFor(chosen, settingsWriteError()));
}

void TFMain::OpenCommandLineFile()
{
    // The whole command line is one file name, quoted or not.
    OpenChosenSettingsFile(StripQuotes(CommandLineText));
}
