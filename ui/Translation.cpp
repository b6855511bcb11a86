/*
 * Reads gettext catalogues into memory and puts their translations into the texts of live Qt
 * objects. A lookup goes from the translator to a per-domain cache, which loads its catalogue on
 * first use, and falls back to the text it was given when nothing is found. Walking a form stores
 * each original and the last text shown as dynamic properties on the object itself, so a later
 * walk starts from the original. Changing the language only drops cached catalogues; forms change
 * when they are next walked.
 */
#include "ui/Translation.h"

#include <cstring>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

#include "ui/Controls.h"

namespace ui {

namespace {

// Copies the bytes because the offset may be unaligned. There is no bounds check here: the caller
// ensures that at + 4 lies within the data.
uint32_t readWord(const std::string& b, size_t at, bool swap)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    if (swap)
        v = ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
    return v;
}

constexpr const char* kNoTranslate = "vkNoTranslate";

// Each kind of text has its own pair of properties, so a window's title and its tool tip
// (vkOrig_windowTitle, vkOrig_toolTip) don't overwrite each other.
QString origKey(const char* key) { return QStringLiteral("vkOrig_") + key; }
QString lastKey(const char* key) { return QStringLiteral("vkLast_") + key; }

} // namespace

// ---- MoCatalog

bool MoCatalog::Load(const QString& path)
{
    entries_.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    return Parse(std::string(data.constData(), size_t(data.size())));
}

bool MoCatalog::Parse(const std::string& b)
{
    // Cleared first and refilled only at the very end, so every failure in between leaves an empty
    // catalogue, not a partial one.
    entries_.clear();
    // With 28 bytes present, the header words read below, the last at offset 16, need no further
    // checks.
    if (b.size() < 28)
        return false;
    bool swap;
    uint32_t magic;
    std::memcpy(&magic, b.data(), 4);
    // The magic number read in host order shows whether the file has the other byte order; if so,
    // every later word is swapped.
    if (magic == 0x950412deu)
        swap = false;
    else if (magic == 0xde120495u)
        swap = true;
    else
        return false;
    const uint32_t count = readWord(b, 8, swap);
    const uint32_t origTable = readWord(b, 12, swap);
    const uint32_t transTable = readWord(b, 16, swap);
    // The sum is 64-bit because a 32-bit one could wrap: table 0xFFFFFFF8 with one 8-byte entry
    // would give 0 and appear to fit.
    auto tableFits = [&](uint32_t table) { return uint64_t(table) + uint64_t(count) * 8 <= b.size(); };
    if (!tableFits(origTable) || !tableFits(transTable))
        return false;
    // Plural forms: the singular is the key, the first form the translation, so each
    // string is read up to its first zero.
    auto stringAt = [&](uint32_t table, uint32_t i, std::string& out) {
        // A table entry is a length followed by an offset. For "file", a zero byte and "files",
        // the length is 10 but only "file" is kept.
        const uint32_t len = readWord(b, table + i * 8, swap);
        const uint32_t off = readWord(b, table + i * 8 + 4, swap);
        if (uint64_t(off) + len > b.size())
            return false;
        const char* start = b.data() + off;
        const void* zero = std::memchr(start, 0, len);
        out.assign(start, zero ? static_cast<const char*>(zero) - start : len);
        return true;
    };
    // Entries may point at one string many times over; the copies kept are bounded by a
    // few times the catalogue's size, which a real catalogue never comes near.
    const uint64_t keptLimit = 4 * uint64_t(b.size());
    uint64_t kept = 0;
    std::map<std::string, std::string> entries;
    for (uint32_t i = 0; i < count; ++i) {
        std::string orig, trans;
        if (!stringAt(origTable, i, orig) || !stringAt(transTable, i, trans))
            return false;
        if (orig.empty())
            continue; // the header
        // An untranslated entry is left out, so Find returns null and the caller shows the
        // original instead of a blank.
        if (trans.empty())
            continue;
        // Counted before insertion, so repeated keys use up the limit too, although emplace keeps
        // only the first of them. A 1000-byte file may reach 4000 bytes.
        kept += orig.size() + trans.size();
        if (kept > keptLimit)
            return false;
        entries.emplace(std::move(orig), std::move(trans));
    }
    entries_ = std::move(entries);
    return true;
}

// The pointer refers into the map and is valid only until the catalogue is next loaded, parsed or
// cleared.
const std::string* MoCatalog::Find(const std::string& msgid) const
{
    auto it = entries_.find(msgid);
    return it == entries_.end() ? nullptr : &it->second;
}

// ---- Translator

void Translator::SetLocaleFolder(const QString& folder)
{
    // File bindings survive, but their catalogues are dropped too and read again on the next
    // lookup.
    folder_ = folder;
    catalogues_.clear();
    loaded_.clear();
}

QStringList Translator::GetListOfLanguages(const QString& domain) const
{
    QStringList codes;
    const QDir dir(folder_);
    // Only the presence of the file is tested; a listed language may still have a catalogue that
    // fails to parse.
    for (const QString& code : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFile::exists(dir.filePath(code + "/LC_MESSAGES/" + domain + ".mo")))
            codes << code;
    return codes;
}

void Translator::BindTextDomainToFile(const QString& domain, const QString& path)
{
    boundFiles_[domain] = path;
    catalogues_.erase(domain);
    loaded_.erase(domain);
}

void Translator::UseLanguage(const QString& code)
{
    language_ = code;
    // Catalogues bound to a file stay; the others follow the language.
    for (auto it = catalogues_.begin(); it != catalogues_.end();) {
        if (boundFiles_.count(it->first)) {
            ++it;
            continue;
        }
        // Must come before the erase below, which destroys the key that the iterator refers to.
        loaded_.erase(it->first);
        it = catalogues_.erase(it);
    }
}

const MoCatalog* Translator::catalogue(const QString& domain) const
{
    if (!loaded_.count(domain)) {
        // Marked before loading, so a missing or invalid file is tried once and then stays cached
        // as an empty catalogue until the language, folder or binding changes.
        loaded_.insert(domain);
        MoCatalog& c = catalogues_[domain];
        auto bound = boundFiles_.find(domain);
        if (bound != boundFiles_.end())
            c.Load(bound->second);
        else if (!language_.isEmpty())
            c.Load(QDir(folder_).filePath(language_ + "/LC_MESSAGES/" + domain + ".mo"));
    }
    auto it = catalogues_.find(domain);
    return it == catalogues_.end() ? nullptr : &it->second;
}

QString Translator::translated(const QString& domain, const QString& msgid) const
{
    // An empty text needs no lookup, and asking for one doesn't load a catalogue.
    if (msgid.isEmpty())
        return msgid;
    const MoCatalog* c = catalogue(domain);
    if (!c)
        return msgid;
    const std::string* t = c->Find(msgid.toStdString());
    return t ? QString::fromStdString(*t) : msgid;
}

QString Translator::gettext(const QString& msgid) const { return translated(QStringLiteral("default"), msgid); }

QString Translator::dgettext(const QString& domain, const QString& msgid) const { return translated(domain, msgid); }

void Translator::DoNotTranslate(QObject* object) { object->setProperty(kNoTranslate, true); }

void Translator::TranslateComponent(QObject* root, const QString& domain)
{
    if (root)
        translateObject(root, domain);
}

void Translator::translateObject(QObject* o, const QString& domain)
{
    // Returning here skips the whole subtree. The class name must match exactly, as the
    // meta-object reports it, so ignoring a base class doesn't cover subclasses that have their
    // own meta-object.
    if (o->property(kNoTranslate).toBool() || ignoredClasses_.count(QString::fromLatin1(o->metaObject()->className())))
        return;

    // One text: its original is kept on the object; a text that code changed since
    // the last translation becomes the new original.
    auto text = [&](const char* key, const QString& current, auto&& set) {
        const QByteArray ok = origKey(key).toLatin1(), lk = lastKey(key).toLatin1();
        QVariant orig = o->property(ok.constData());
        // Example: "Open" is shown as "Öffnen", which becomes the last text. On the next walk the
        // current text equals it, so "Open" is translated again. Had code set "Close" meanwhile,
        // the two would differ and "Close" would become the original.
        if (!orig.isValid() || o->property(lk.constData()).toString() != current)
            orig = current;
        const QString t = translated(domain, orig.toString());
        o->setProperty(ok.constData(), orig);
        o->setProperty(lk.constData(), t);
        // Setting only a differing text avoids needless updates and change signals.
        if (t != current)
            set(t);
    };
    auto list = [&](const char* key, const QStringList& current, auto&& setItem) {
        const QByteArray ok = origKey(key).toLatin1(), lk = lastKey(key).toLatin1();
        QVariant orig = o->property(ok.constData());
        // The list is compared as a whole: one changed item, or a different count, makes all the
        // current items the new originals.
        if (!orig.isValid() || o->property(lk.constData()).toStringList() != current)
            orig = current;
        QStringList out;
        for (const QString& s : orig.toStringList())
            out << translated(domain, s);
        o->setProperty(ok.constData(), orig);
        o->setProperty(lk.constData(), out);
        for (int i = 0; i < out.size() && i < current.size(); ++i)
            if (out[i] != current[i])
                setItem(i, out[i]);
    };

    // No return here: a widget goes on to the branches below, so a button gets both its tool tip
    // and its caption translated.
    if (auto* w = qobject_cast<QWidget*>(o)) {
        if (w->isWindow())
            text("windowTitle", w->windowTitle(), [w](const QString& t) { w->setWindowTitle(t); });
        if (!w->toolTip().isEmpty())
            text("toolTip", w->toolTip(), [w](const QString& t) { w->setToolTip(t); });
    }
    if (auto* rg = qobject_cast<RadioGroup*>(o)) {
        text("title", rg->title(), [rg](const QString& t) { rg->setTitle(t); });
        list("items", rg->Items(), [rg](int i, const QString& t) { rg->SetItemText(i, t); });
        return; // its buttons are its items
    }
    // Returns before the child loop, so the combo box's internal view and editor are not walked.
    if (auto* cb = qobject_cast<QComboBox*>(o)) {
        QStringList items;
        for (int i = 0; i < cb->count(); ++i)
            items << cb->itemText(i);
        list("items", items, [cb](int i, const QString& t) { cb->setItemText(i, t); });
        return;
    }
    if (auto* l = qobject_cast<QLabel*>(o))
        text("text", l->text(), [l](const QString& t) { l->setText(t); });
    else if (auto* b = qobject_cast<QAbstractButton*>(o))
        text("text", b->text(), [b](const QString& t) { b->setText(t); });
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        text("title", g->title(), [g](const QString& t) { g->setTitle(t); });
    else if (auto* a = qobject_cast<QAction*>(o)) {
        if (!a->isSeparator())
            text("text", a->text(), [a](const QString& t) { a->setText(t); });
    } else if (auto* tb = qobject_cast<QTabBar*>(o)) {
        QStringList tabs;
        for (int i = 0; i < tb->count(); ++i)
            tabs << tb->tabText(i);
        list("tabs", tabs, [tb](int i, const QString& t) { tb->setTabText(i, t); });
    }
    // Follows QObject ownership, so an action is reached through its parent, not through the menus
    // or toolbars that display it.
    for (QObject* child : o->children())
        translateObject(child, domain);
}

Translator& translator()
{
    // Created on the first call and shared from then on. Even const lookups fill its caches
    // without a lock, so calls should stay on one thread.
    static Translator t;
    return t;
}

} // namespace ui
