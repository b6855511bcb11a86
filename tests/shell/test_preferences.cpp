// Preferences in the settings store: defaults on the first run, every change writes
// all eight values, and a value that is missing or unreadable takes its default alone.
#include <functional>
#include <optional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include "ShellFixture.h"
#include "forms/common/Opcionesavanzadas.h"
#include "shell/Upreferencias.h"

namespace {

// Checks the preferences object against the settings store from both ends: values put in the store
// are read through a new TOpcionesAvanzadas, and values set on the object are read back through
// store(). The object reads the store when it is constructed, so a test seeds or empties the store
// first and builds the object after. The fixture points HOME at an empty folder, which makes the
// default paths predictable. The eight names here are the keys that loops look for to prove that a
// save wrote the complete set.
const char* const kNames[] = {"PathEntrada", "PathFirmware", "PathConfs", "LangCode",
                              "InsUrl",      "UsaAFR",       "UsaLOG",    "BYTE_EGT_EGP_WGP"};

// Each test in a home folder of its own, its data and documents where a first run
// finds them.
class Preferences : public ShellFixture {
protected:
    // The base goes first because home is made inside its dir. The old values are recorded before
    // anything changes. With both XDG variables unset, the data folder follows HOME, so it becomes
    // home/.local/share and not a folder of the user running the tests.
    void SetUp() override
    {
        ShellFixture::SetUp();
        home = dir.filePath("home");
        QDir().mkpath(home);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", home.toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
    // Puts the environment back before the base ends, so later tests in this process don't inherit
    // a home folder that belonged to this one.
    void TearDown() override
    {
        for (const Saved& v : saved)
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        ShellFixture::TearDown();
    }
    // Spelled out by hand and not taken from DataFolder(), so that the comparison in the first
    // test has an independent side.
    QString dataFolder() const { return home + "/.local/share/VELKORAN/VELKORAN Tunning Tool"; }

    QString home;
    struct Saved {
        const char* name;
        QByteArray value;
        // Tells a variable set to empty text from one that was not set at all: TearDown sets the
        // first again and unsets the second.
        bool set;
    };
    std::vector<Saved> saved;

    // Fills the store with values that differ from the defaults, so a fallback can be seen: "de"
    // against "", 1 against false, 2 against 0.
    void writeAll()
    {
        auto s = store();
        s->setValue("PathEntrada", "/data/files");
        s->setValue("PathFirmware", "/data/fw");
        s->setValue("PathConfs", "/data/ref");
        s->setValue("LangCode", "de");
        s->setValue("InsUrl", kDownloadPrefix + "other.txt");
        s->setValue("UsaAFR", 1);
        s->setValue("UsaLOG", 1);
        s->setValue("BYTE_EGT_EGP_WGP", 2);
    }
};

TEST_F(Preferences, FirstRunWritesTheDefaults)
{
    TOpcionesAvanzadas o;
    // The user's documents; the program's own folders in its data folder, not made yet.
    EXPECT_EQ(o.PathEntrada(), home + "/Documents");
    EXPECT_EQ(TOpcionesAvanzadas::DataFolder(), dataFolder());
    EXPECT_EQ(o.PathFirmware(), dataFolder() + "/Firmware");
    EXPECT_EQ(o.PathConfs(), dataFolder() + "/Reference");
    EXPECT_FALSE(QFileInfo::exists(dataFolder()));
    EXPECT_EQ(o.LangCode(), "");
    EXPECT_EQ(o.InsUrl(), kDefaultInsUrl);
    EXPECT_FALSE(o.GetUsaAFR());
    EXPECT_FALSE(o.GetUsaLOG());
    EXPECT_EQ(o.GetByteEgtEgpWgp(), 0);
    // Looks in the store itself, since the getters would give the same defaults even if the
    // constructor had saved nothing.
    auto s = store();
    for (const char* name : kNames)
        EXPECT_TRUE(s->contains(name)) << name;
    EXPECT_EQ(s->value("PathFirmware").toString(), dataFolder() + "/Firmware");
    EXPECT_EQ(s->value("UsaLOG").toInt(), 0);
}

TEST_F(Preferences, StoredValuesAreReadBack)
{
    writeAll();
    TOpcionesAvanzadas o;
    EXPECT_EQ(o.PathEntrada(), "/data/files");
    EXPECT_EQ(o.PathFirmware(), "/data/fw");
    EXPECT_EQ(o.PathConfs(), "/data/ref");
    EXPECT_EQ(o.LangCode(), "de");
    EXPECT_TRUE(o.GetUsaAFR());
    EXPECT_TRUE(o.GetUsaLOG());
    EXPECT_EQ(o.GetByteEgtEgpWgp(), 2);
}

// Each turn starts from the full set and spoils one key, so one default is expected among seven
// stored values. With UsaAFR stored as 300, for example, GetUsaAFR() gives false while LangCode
// stays "de" and the last value stays 2.
TEST_F(Preferences, EachMissingOrUnreadableValueTakesItsDefaultAlone)
{
    struct Case {
        const char* name;
        QVariant stored; // invalid: removed
    } cases[] = {
        {"LangCode", QVariant()},
        {"PathEntrada", QString(600, 'x')},
        {"UsaAFR", "abc"},
        {"UsaAFR", 300},
        {"BYTE_EGT_EGP_WGP", -1},
        {"BYTE_EGT_EGP_WGP", QVariant()},
    };
    for (const Case& c : cases) {
        writeAll();
        {
            // The inner block ends the life of this store handle before the object below reads the
            // store.
            auto s = store();
            if (c.stored.isValid())
                s->setValue(c.name, c.stored);
            else
                s->remove(c.name);
        }
        TOpcionesAvanzadas o;
        // A std::string makes the comparisons below compare text; two const char pointers would
        // compare addresses.
        const std::string n = c.name;
        EXPECT_EQ(o.PathEntrada(), n == "PathEntrada" ? home + "/Documents" : "/data/files") << n;
        EXPECT_EQ(o.LangCode(), n == "LangCode" ? "" : "de") << n;
        EXPECT_EQ(o.InsUrl(), kDownloadPrefix + "other.txt") << n;
        EXPECT_EQ(o.PathFirmware(), "/data/fw") << n;
        EXPECT_EQ(o.PathConfs(), "/data/ref") << n;
        // The stored 1 reads as true except in the two turns that spoil this key, where neither
        // "abc" nor 300 is accepted as a choice.
        EXPECT_EQ(o.GetUsaAFR(), n != "UsaAFR") << n;
        EXPECT_TRUE(o.GetUsaLOG()) << n;
        EXPECT_EQ(o.GetByteEgtEgpWgp(), n == "BYTE_EGT_EGP_WGP" ? 0 : 2) << n;
        store()->remove("");
    }
}

// Where a file dialog starts: never the working directory.
TEST_F(Preferences, DialogsStartInAFolderThatExists)
{
    // Makes motores as well as viejos, but not borrado. The second case therefore climbs from otro
    // past borrado and stops at motores.
    QDir().mkpath(home + "/motores/viejos");
    struct Case {
        QString path, starts;
        // True where the call itself has to create the folder; the other cases must get a folder
        // that was there before.
        bool made;
    };
    const Case cases[] = {
        {home + "/motores/viejos", home + "/motores/viejos", false},
        {home + "/motores/borrado/otro", home + "/motores", false}, // the nearest that exists
        {home + "/Documents", home, false},                         // no documents folder yet
        {"motores", home, false},                                   // not read against the working directory
        {QString(), home, false},
        {dataFolder() + "/Firmware", dataFolder() + "/Firmware", true}, // the program's own, made
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(TOpcionesAvanzadas::DialogFolder(c.path).toStdString(), c.starts.toStdString());
        EXPECT_TRUE(QFileInfo(c.starts).isDir());
        if (c.made) {
            EXPECT_TRUE(QFileInfo(c.path).isDir());
        }
    }
    // Has to come after the loop: the third case has by then asked for this folder and been given
    // home in its place.
    EXPECT_FALSE(QFileInfo::exists(home + "/Documents")) << "the user's folders are not made";
}

TEST_F(Preferences, AnOlderKeyIsNotRewrittenButAnAddressOutsideThePrefixIs)
{
    writeAll();
    store()->remove("BYTE_EGT_EGP_WGP");
    { TOpcionesAvanzadas o; }
    // The missing value took its default in memory only; building an object over an otherwise good
    // store did not save.
    EXPECT_FALSE(store()->contains("BYTE_EGT_EGP_WGP"));

    store()->setValue("InsUrl", "https://example.org/info.txt");
    TOpcionesAvanzadas o;
    EXPECT_EQ(o.InsUrl(), "https://example.org/info.txt");
    // The key removed above is back, and only a save by the constructor can have written it. The
    // address outside the prefix causes that save, yet is itself kept as it was.
    EXPECT_TRUE(store()->contains("BYTE_EGT_EGP_WGP"));
    EXPECT_EQ(store()->value("InsUrl").toString(), "https://example.org/info.txt");
}

TEST_F(Preferences, EverySetterWritesAllEightAndTextsAreCut)
{
    TOpcionesAvanzadas o;
    struct Case {
        const char* what;
        std::function<void()> set;
    } cases[] = {
        {"PathEntrada", [&] { o.SetPathEntrada(QString(600, 'p')); }},
        {"PathFirmware", [&] { o.SetPathFirmware("/fw"); }},
        {"LangCode", [&] { o.SetLangCode("fr"); }},
        {"UsaAFR", [&] { o.SetUsaAFR(true); }},
        {"UsaLOG", [&] { o.SetUsaLOG(true); }},
        {"BYTE_EGT_EGP_WGP", [&] { o.SetByteEgtEgpWgp(7); }},
    };
    for (const Case& c : cases) {
        // Emptied before each setter, so the keys found afterwards can only come from that
        // setter's own save.
        store()->remove("");
        c.set();
        auto s = store();
        for (const char* name : kNames)
            EXPECT_TRUE(s->contains(name)) << c.what << " " << name;
    }
    EXPECT_EQ(o.PathEntrada().size(), TOpcionesAvanzadas::kMaxTextChars);
    EXPECT_EQ(store()->value("PathEntrada").toString().size(), TOpcionesAvanzadas::kMaxTextChars);
    EXPECT_EQ(store()->value("BYTE_EGT_EGP_WGP").toInt(), 7);
    // "/fw" was set in the second case and the store has been emptied four times since. Finding it
    // here shows that a save fills missing keys from the object's own values, not just the one
    // that changed.
    TOpcionesAvanzadas again;
    EXPECT_EQ(again.PathFirmware(), "/fw");
    EXPECT_EQ(again.LangCode(), "fr");
    EXPECT_EQ(again.GetByteEgtEgpWgp(), 7);
}

// Two copies of the program on one store, each changing its own choice: the second's
// save keeps what the first stored after the second had read the store.
TEST_F(Preferences, TwoCopiesEachChangingItsOwnValueKeepBoth)
{
    using Set = std::function<void(TOpcionesAvanzadas&)>;
    struct Case {
        const char* first;
        Set setFirst;
        const char* second;
        Set setSecond;
        // Compared as text below, so that the number 1 matches whether the store hands it back as
        // a number or as a string.
        QVariant firstValue, secondValue;
    } cases[] = {
        {"PathEntrada", [](TOpcionesAvanzadas& o) { o.SetPathEntrada("/A"); }, "UsaAFR",
         [](TOpcionesAvanzadas& o) { o.SetUsaAFR(true); }, "/A", 1},
        {"LangCode", [](TOpcionesAvanzadas& o) { o.SetLangCode("it"); }, "PathFirmware",
         [](TOpcionesAvanzadas& o) { o.SetPathFirmware("/fw2"); }, "it", "/fw2"},
        {"BYTE_EGT_EGP_WGP", [](TOpcionesAvanzadas& o) { o.SetByteEgtEgpWgp(1); }, "UsaLOG",
         [](TOpcionesAvanzadas& o) { o.SetUsaLOG(true); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        store()->remove("");
        TOpcionesAvanzadas one;
        // Both objects read the store before either changes it. The second therefore still holds
        // the old value of the first one's key, and a save that wrote its eight values blindly
        // would undo, say, "/A".
        TOpcionesAvanzadas two;
        c.setFirst(one);
        c.setSecond(two);
        auto s = store();
        EXPECT_EQ(s->value(c.first).toString(), c.firstValue.toString());
        EXPECT_EQ(s->value(c.second).toString(), c.secondValue.toString());
        for (const char* name : kNames)
            EXPECT_TRUE(s->contains(name)) << name;
    }
    // The store is emptied only at the start of a turn, so this reads what the last case left: 1
    // from one copy and true from the other.
    TOpcionesAvanzadas next;
    EXPECT_EQ(next.GetByteEgtEgpWgp(), 1);
    EXPECT_TRUE(next.GetUsaLOG());
}

// A write killed before its rename leaves the store's temporary beside the intact file;
// the next start or write removes it, never the temporary of a writer still at work.
TEST_F(Preferences, TheTemporaryOfAKilledWriteGoesAtTheNextStartOrWrite)
{
    TOpcionesAvanzadas running;
    running.SetPathEntrada("/kept");
    const QString file = store()->fileName();
    const QString lockFile = file + ".lock";
    // Yields the id of a process that has surely ended. The child leaves by _exit so it runs none
    // of the test program's exit handlers, and waitpid reaps it, because an unreaped child still
    // counts as an existing process.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);

    // The middle state needs no set-up of its own below: a temporary without a lock file is all
    // that such a write leaves.
    enum Writer { KilledWithItsLock, KilledItsLockGoneSince, StillWriting };
    struct Case {
        const char* name;
        Writer writer;
        bool atStart; // else at the next write
        bool removed;
    } cases[] = {
        {"killed, its lock left; next start", KilledWithItsLock, true, true},
        {"killed, its lock left; next write", KilledWithItsLock, false, true},
        {"killed, its lock taken and freed since; next start", KilledItsLockGoneSince, true, true},
        {"killed, its lock taken and freed since; next write", KilledItsLockGoneSince, false, true},
        // (A write would wait for it: the store's own writes take the same lock.)
        {"still writing; next start", StillWriting, true, false},
    };
    const QString temporary = file + ".Xk3q9Z";
    // Near misses that must survive each turn: an ending of three characters, one of seven where
    // the temporary has six, and the right ending on another file's name.
    const std::vector<QString> others = {file + ".tmp", file + ".Xk3q9Z1",
                                         QFileInfo(file).absolutePath() + "/otro.conf.Xk3q9Z"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto leave = [](const QString& name) {
            QFile f(name);
            return f.open(QIODevice::WriteOnly) && f.write("[OpcionesAvanzadasW]\nPathEntrada=/ha") > 0;
        };
        ASSERT_TRUE(leave(temporary));
        for (const QString& name : others)
            ASSERT_TRUE(leave(name));
        std::optional<QLockFile> writing;
        if (c.writer == KilledWithItsLock) {
            QFile lock(lockFile);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            // The lines QLockFile reads: process id, program name, host name. The id is that of
            // the ended child on this host, so the lock counts as stale and is not waited for.
            lock.write(QByteArray::number(gone) + "\nvelkoran\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        } else if (c.writer == StillWriting) {
            writing.emplace(lockFile);
            // Held by this live process, so the lock is not stale and the start below cannot take
            // it.
            ASSERT_TRUE(writing->tryLock(0));
        }
        if (c.atStart) {
            TOpcionesAvanzadas started;
        } else {
            // Flipping the value gives a real change to save in each turn.
            running.SetUsaLOG(!running.GetUsaLOG());
        }
        EXPECT_EQ(QFile::exists(temporary), !c.removed);
        for (const QString& name : others)
            EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
        // The leftover holds a path cut off at "/ha"; reading "/kept" shows that it never took the
        // place of the real file.
        EXPECT_EQ(store()->value("PathEntrada").toString(), "/kept");
        // Lets go of the lock before the next check, as QLockFile deletes its file on unlocking.
        // In the other cases this does nothing.
        writing.reset();
        EXPECT_FALSE(QFile::exists(lockFile));
        // The writer still at work keeps its temporary, so that one has to be cleared by hand.
        QFile::remove(temporary);
    }
}

TEST_F(Preferences, FormShowsTheStoredChoicesAndStoresAClickAtOnce)
{
    TOpcionesAvanzadas o;
    o.SetByteEgtEgpWgp(2);
    o.SetUsaAFR(true);
    TFPreferencias form(&o);
    // Called directly because the form is never shown here; the choices have to be loaded before
    // the groups are read.
    form.FormActivate(&form);
    EXPECT_EQ(form.RG_EGT_OR_WGATE->ItemIndex(), 2);
    EXPECT_EQ(form.RG_EGT_OR_WGATE->Items()[2], "Presión en la Wastegate");
    EXPECT_EQ(form.RG_UsaAFR->ItemIndex(), 1);
    EXPECT_EQ(form.RG_UsaLOG->ItemIndex(), 0);

    // With the store empty, the keys found below prove that the click saved at once, with no
    // closing or confirming step.
    store()->remove("");
    form.RG_UsaLOG->button(1)->click(); // "Logarítmico"
    EXPECT_TRUE(o.GetUsaLOG());
    auto s = store();
    for (const char* name : kNames)
        EXPECT_TRUE(s->contains(name)) << name;
    EXPECT_EQ(s->value("UsaLOG").toInt(), 1);
}

} // namespace
