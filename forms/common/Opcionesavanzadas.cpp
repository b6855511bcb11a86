#include "forms/common/Opcionesavanzadas.h"

#include <cstring>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

QStringList keyParts() { return kPreferencesKeyPath.split('\\'); }

QString cut(const QString& text) { return text.left(TOpcionesAvanzadas::kMaxTextChars); }

// A stored text, or the default when it is missing, not a text or too long.
QString readText(QSettings& s, const char* name, const QString& fallback)
{
    const QVariant v = s.value(name);
    if (!v.isValid() || !v.canConvert<QString>())
        return fallback;
    const QString text = v.toString();
    if (text.size() > TOpcionesAvanzadas::kMaxTextChars)
        return fallback;
    return text;
}

// A stored byte, or the default when it is missing or not a number 0..255.
uint8_t readByte(QSettings& s, const char* name, uint8_t fallback)
{
    const QVariant v = s.value(name);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 255)
        return fallback;
    return uint8_t(n);
}

// The store writes its file through a temporary "<file>.XXXXXX", renamed over it once
// complete, and holds "<file>.lock" meanwhile.  A temporary found while this process
// holds that lock was left by a writer that ended before its rename (killed): the lock
// of a process that is gone is taken over, that of one still running is not.
void removeStaleTemporaries(const QSettings& s)
{
    const QFileInfo store(s.fileName());
    QLockFile lock(store.filePath() + ".lock");
    // Only a writer that is gone gives its lock up, however long it has held it.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return;
    const QRegularExpression temporary("^" + QRegularExpression::escape(store.fileName()) + "\\.[A-Za-z0-9]{6}$");
    for (const QFileInfo& f : store.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!f.isSymLink() && temporary.match(f.fileName()).hasMatch())
            QFile::remove(f.filePath());
}

} // namespace

QString TOpcionesAvanzadas::organisationName() { return keyParts().value(1); }
QString TOpcionesAvanzadas::applicationName() { return keyParts().value(2); }
QString TOpcionesAvanzadas::groupName() { return keyParts().last(); }

QString TOpcionesAvanzadas::DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" + organisationName() + "/" +
           applicationName();
}

QString TOpcionesAvanzadas::DialogFolder(const QString& path)
{
    // A relative path would be read against the working directory.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return QDir::homePath();
    const QString clean = QDir::cleanPath(path);
    if (clean.startsWith(DataFolder() + "/"))
        QDir().mkpath(clean);
    QFileInfo at(clean);
    while (!at.isDir()) {
        if (at.isRoot())
            return QDir::homePath();
        at.setFile(at.absolutePath());
    }
    return at.absoluteFilePath();
}

TOpcionesAvanzadas::TOpcionesAvanzadas() { Load(); }

void TOpcionesAvanzadas::Load()
{
    // First run: settings files and datalogs in the user's documents, the program's own
    // folders in its data folder.
    pathEntrada_ = cut(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    pathFirmware_ = cut(DataFolder() + "/Firmware");
    pathConfs_ = cut(DataFolder() + "/Reference");
    langCode_.clear();
    insUrl_ = kDefaultInsUrl;
    usaAFR_ = usaLOG_ = byteEgtEgpWgp_ = 0;

    QSettings s(organisationName(), applicationName());
    removeStaleTemporaries(s);
    const bool existed = s.childGroups().contains(groupName());
    s.beginGroup(groupName());
    if (!existed) {
        WriteValues(s);
        s.endGroup();
        s.sync();
    } else {
        ReadValues(s);
        s.endGroup();
    }
    if (InsUrlLacksPrefix())
        Save();
}

void TOpcionesAvanzadas::ReadValues(QSettings& s)
{
    // Each value that is missing or unreadable takes its default on its own.
    pathEntrada_ = readText(s, "PathEntrada", pathEntrada_);
    langCode_ = readText(s, "LangCode", langCode_);
    insUrl_ = readText(s, "InsUrl", insUrl_);
    pathFirmware_ = readText(s, "PathFirmware", pathFirmware_);
    pathConfs_ = readText(s, "PathConfs", pathConfs_);
    usaAFR_ = readByte(s, "UsaAFR", usaAFR_);
    usaLOG_ = readByte(s, "UsaLOG", usaLOG_);
    byteEgtEgpWgp_ = readByte(s, "BYTE_EGT_EGP_WGP", byteEgtEgpWgp_);
}

void TOpcionesAvanzadas::WriteValues(QSettings& s, const char* changed)
{
    const std::pair<const char*, QVariant> values[] = {
        {"PathEntrada", pathEntrada_}, {"PathFirmware", pathFirmware_}, {"PathConfs", pathConfs_},
        {"LangCode", langCode_},       {"InsUrl", insUrl_},             {"UsaAFR", int(usaAFR_)},
        {"UsaLOG", int(usaLOG_)},      {"BYTE_EGT_EGP_WGP", int(byteEgtEgpWgp_)},
    };
    for (const auto& [name, value] : values)
        if (!changed || std::strcmp(name, changed) == 0 || !s.contains(name))
            s.setValue(name, value);
}

void TOpcionesAvanzadas::Save() { SaveChanged(nullptr); }

// Another copy of the program may have stored its own choices since this one read the
// store: only the value changed here replaces what the store holds now.
void TOpcionesAvanzadas::SaveChanged(const char* name)
{
    QSettings s(organisationName(), applicationName());
    removeStaleTemporaries(s);
    s.beginGroup(groupName());
    WriteValues(s, name);
    s.endGroup();
    s.sync();
}

bool TOpcionesAvanzadas::InsUrlLacksPrefix() const { return !insUrl_.startsWith(kDownloadPrefix, Qt::CaseSensitive); }

void TOpcionesAvanzadas::SetPathEntrada(const QString& path)
{
    pathEntrada_ = cut(path);
    SaveChanged("PathEntrada");
}

void TOpcionesAvanzadas::SetPathFirmware(const QString& path)
{
    pathFirmware_ = cut(path);
    SaveChanged("PathFirmware");
}

void TOpcionesAvanzadas::SetLangCode(const QString& code)
{
    langCode_ = cut(code);
    SaveChanged("LangCode");
}

void TOpcionesAvanzadas::SetUsaAFR(bool on)
{
    usaAFR_ = on ? 1 : 0;
    SaveChanged("UsaAFR");
}

void TOpcionesAvanzadas::SetUsaLOG(bool on)
{
    usaLOG_ = on ? 1 : 0;
    SaveChanged("UsaLOG");
}

void TOpcionesAvanzadas::SetByteEgtEgpWgp(uint8_t value)
{
    byteEgtEgpWgp_ = value;
    SaveChanged("BYTE_EGT_EGP_WGP");
}
