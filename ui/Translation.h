#pragma once
// Run-time translation from gettext catalogues (.mo files) in the program's locale
// folder (<folder>/<code>/LC_MESSAGES/<domain>.mo), and a translator that walks a
// form's widgets, keeping each original text so that a form can be translated again
// into another language.

#include <map>
#include <set>
#include <string>

#include <QString>
#include <QStringList>

class QObject;

namespace ui {

// One .mo catalogue.
class MoCatalog {
public:
    // False (and an empty catalogue) when the file is missing or not a valid catalogue.
    bool Load(const QString& path);
    // Parses catalogue bytes; false when they are not a valid catalogue.
    bool Parse(const std::string& bytes);
    // The translation, or null when the catalogue has none.
    const std::string* Find(const std::string& msgid) const;
    size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::map<std::string, std::string> entries_;
};

class Translator {
public:
    void SetLocaleFolder(const QString& folder);
    QString LocaleFolder() const { return folder_; }

    // Codes of the languages that have a catalogue of `domain`, sorted.
    QStringList GetListOfLanguages(const QString& domain = QStringLiteral("default")) const;
    // A domain read from one file whatever the language (the language names).
    void BindTextDomainToFile(const QString& domain, const QString& path);
    // Switches to a language; an empty code or one without catalogue shows the texts
    // as written.
    void UseLanguage(const QString& code);
    QString CurrentLanguage() const { return language_; }

    QString gettext(const QString& msgid) const;
    QString dgettext(const QString& domain, const QString& msgid) const;

    // Translates every text of `root` and its children (captions, titles, items,
    // menu items, tab texts, tool tips).  The first call keeps each original; later
    // calls translate the originals again, so a form can switch languages.  A text
    // that code replaced since the last translation is taken as its new original.
    void TranslateComponent(QObject* root, const QString& domain = QStringLiteral("default"));
    void RetranslateComponent(QObject* root, const QString& domain = QStringLiteral("default"))
    {
        TranslateComponent(root, domain);
    }

    // Leaves an object and its children untranslated.
    static void DoNotTranslate(QObject* object);
    // Leaves every object of a class (by its class name) untranslated.
    void IgnoreClass(const QString& className) { ignoredClasses_.insert(className); }

private:
    const MoCatalog* catalogue(const QString& domain) const;
    void translateObject(QObject* o, const QString& domain);
    QString translated(const QString& domain, const QString& msgid) const;

    QString folder_;
    QString language_;
    std::map<QString, QString> boundFiles_;
    mutable std::map<QString, MoCatalog> catalogues_; // by domain, for the current language
    mutable std::set<QString> loaded_;
    std::set<QString> ignoredClasses_;
};

// The program's translator.
Translator& translator();

} // namespace ui
