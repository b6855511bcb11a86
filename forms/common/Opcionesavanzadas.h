#pragma once
// The program's own preferences: three folders, the language, the address of the
// update information and three display choices.  Kept in the settings store of the
// user (QSettings: organisation and application from the original key path, its
// last element as the group), read once when built; a change writes its own value and
// any value the store lacks, so the choices another copy stored meanwhile stay.  A
// temporary file that a killed write left beside the store goes at the next start or
// write.

#include <cstdint>

#include <QString>

class QSettings;

// The key path the store names its organisation, application and group after.
inline const QString kPreferencesKeyPath = QStringLiteral("Software\\VELKORAN\\VELKORAN Tunning Tool\\OpcionesAvanzadasW");
// Built-in address of the program-update information and the prefix every address
// of the download server starts with.
inline const QString kDownloadPrefix = QStringLiteral("https://www.velkoran.com/descargas/upn/");
inline const QString kDefaultInsUrl = kDownloadPrefix + QStringLiteral("VelkoranTTUpdateInfo.txt");

class TOpcionesAvanzadas {
public:
    static constexpr int kMaxTextChars = 511;

    TOpcionesAvanzadas(); // runs Load
    TOpcionesAvanzadas(const TOpcionesAvanzadas&) = delete;
    TOpcionesAvanzadas& operator=(const TOpcionesAvanzadas&) = delete;

    const QString& PathEntrada() const { return pathEntrada_; }
    const QString& PathFirmware() const { return pathFirmware_; }
    const QString& PathConfs() const { return pathConfs_; }
    const QString& LangCode() const { return langCode_; }
    const QString& InsUrl() const { return insUrl_; }
    bool GetUsaAFR() const { return usaAFR_ != 0; }
    bool GetUsaLOG() const { return usaLOG_ != 0; }
    uint8_t GetByteEgtEgpWgp() const { return byteEgtEgpWgp_; }

    // Each stores its value and writes it at once, with every value the store lacks.
    // Texts keep at most 511 characters.
    void SetPathEntrada(const QString& path);
    void SetPathFirmware(const QString& path);
    void SetLangCode(const QString& code);
    void SetUsaAFR(bool on);
    void SetUsaLOG(bool on);
    void SetByteEgtEgpWgp(uint8_t value);

    void Load();
    // Writes all eight values.
    void Save();
    bool InsUrlLacksPrefix() const;

    // Names the store's organisation, application and group are taken from.
    static QString organisationName();
    static QString applicationName();
    static QString groupName();

    // The program's own folders (firmware, reference settings, downloads) live under
    // the user's data folder, never in the working directory.
    static QString DataFolder();
    // Where a file dialog over `path` starts: the folder itself, one of the program's
    // own made when first needed, else the nearest folder above it that exists, else
    // the home folder.
    static QString DialogFolder(const QString& path);

private:
    // All eight values, or only `changed` and those the store lacks.
    void WriteValues(QSettings& s, const char* changed = nullptr);
    void SaveChanged(const char* name);
    void ReadValues(QSettings& s);

    QString pathEntrada_, pathFirmware_, pathConfs_, langCode_, insUrl_;
    uint8_t usaAFR_ = 0, usaLOG_ = 0, byteEgtEgpWgp_ = 0;
};
