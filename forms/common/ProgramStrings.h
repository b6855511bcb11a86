#pragma once
// Process-wide strings of the program entry.

#include <QString>

extern QString ProgramFolder;   // folder of the program's own files (programFilesFolder), with its trailing separator
extern QString StartFolder;     // current folder at start; later the PathEntrada preference
extern QString ProgramVersion;  // the program's version text
extern QString CommandLineText; // the command line after the program name
extern QString InstallerToRun;  // installer of an accepted program update ("" = none)

// The version compiled into the program; "1.4.47.0" when the build gave none.
QString fileVersionText();
// The rule behind it: an empty or missing build version falls back to "1.4.47.0".
QString versionTextOr(const char* buildVersion);

// Title of the main window without what its caption appends.
inline const QString kProgramTitle = QStringLiteral("Herramienta de Calibración - Velkoran Tunning Tool");
