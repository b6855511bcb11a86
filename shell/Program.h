#pragma once
// The program entry: one copy at a time, the process-wide strings, every form in its
// order, the message loop, and after it the installer of an accepted update.

#include <functional>

#include <QIcon>
#include <QString>
#include <QStringList>

struct ProgramHooks {
    // Folder of the single-instance lock and socket; empty: the user's runtime folder.
    QString instanceFolder;
    // Runs once the forms exist, before the message loop.
    std::function<void()> started;
    // Starts the installer; the default starts it as a new process without a shell.
    std::function<bool(const QString& path)> launch;
};

// Runs the program inside an existing QApplication.  `arguments` are the command
// line after the program name.  Returns 0.
int programMain(const QStringList& arguments, const ProgramHooks& hooks = {});

// The folder of the program's own files (demonstration, pictures, translations), with
// its trailing separator: <prefix>/share/velkoran beside an installed program's bin
// folder, else the program's own folder (the build tree).
QString programFilesFolder(const QString& programDir);
// Whether the program in `programDir` runs installed (its files in <prefix>/share/velkoran)
// rather than from its build folder.
bool programInstalled(const QString& programDir);

// The program's icon, drawn at each size a desktop asks for.
QIcon programIcon();
// Whether the running program took its files from beside it (its build folder), as
// ProgramFolder was chosen; programInstalled asks the same of a given folder.
bool runsFromBuildFolder();

// Whether the installer named by InstallerToRun is to be started.
bool installerAccepted(const QString& installer);

// The whole program: application, entry, exit.
int runProgram(int argc, char** argv);
