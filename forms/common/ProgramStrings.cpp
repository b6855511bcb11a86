/*
 * Holds the program's shared strings, empty until something fills them, and chooses between the
 * version text of the build and a fixed one.
 */
#include "forms/common/ProgramStrings.h"

QString ProgramFolder;
QString StartFolder;
QString ProgramVersion;
QString CommandLineText;
QString InstallerToRun;

QString versionTextOr(const char* buildVersion)
{
    if (!buildVersion || !*buildVersion)
        return QStringLiteral("1.4.47.0");
    return QString::fromUtf8(buildVersion);
}

QString fileVersionText()
{
#ifdef VELKORAN_VERSION
    return versionTextOr(VELKORAN_VERSION);
#else
    return versionTextOr(nullptr);
#endif
}
