// Every pair of forms that edit one register word or one checksummed record, found by
// pressing each control of each form and by the fields the controls are bound to: the
// first form edits and stays open, the second edits its own field there (the first's
// where it has no other) and is confirmed, then the first is cancelled.  The image must
// end as it started but for the second form's edit, and every check byte that held must
// hold again.  A second round cancels the first form once before the second's edit and
// reopens it after the OK, so its later Cancel must not return to what it saw first.
// Both run on the demonstration as shipped (most records fail their check and read as
// their defaults) and with every record written once.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "config/Crc.h"
#include "config/Records.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/Forms.h"
#include "tests/forms/common/KeyEdits.h"
#include "tests/forms/common/LightWorld.h"

namespace {

// ---- the image as one row of units: register words and map cells

struct Segment {
    const char* name;
    int count;
    uint16_t (*get)(int);
    void (*set)(int, uint16_t);
};

constexpr int kEtcCells = kMapCells;

const std::vector<Segment>& segments()
{
    static const std::vector<Segment> s = [] {
        std::vector<Segment> v = {
            {"VCNF", kBank1Words, [](int i) { return uint16_t(imageVcnf[i]); },
             [](int i, uint16_t x) { imageVcnf[i] = savedVcnf[i] = int16_t(x); }},
            {"VCNF2", kBank2Words, [](int i) { return uint16_t(imageVcnf2[i]); },
             [](int i, uint16_t x) { imageVcnf2[i] = savedVcnf2[i] = int16_t(x); }},
            {"ECNF", kBank1Words, [](int i) { return uint16_t(imageEcnf[i]); },
             [](int i, uint16_t x) { imageEcnf[i] = savedEcnf[i] = int16_t(x); }},
            {"GCNF", kBank1Words, [](int i) { return uint16_t(imageGcnf[i]); },
             [](int i, uint16_t x) { imageGcnf[i] = int16_t(x); }},
            {"throttle map", kEtcCells, [](int i) { return uint16_t(imageEtcMap[i]); },
             [](int i, uint16_t x) { imageEtcMap[i] = savedEtcMap[i] = uint8_t(x); }},
            {"maps", kEngineMapCount * kMapCells,
             [](int i) { return uint16_t(imageMaps[i / kMapCells][i % kMapCells]); },
             [](int i, uint16_t x) {
                 imageMaps[i / kMapCells][i % kMapCells] = savedMaps[i / kMapCells][i % kMapCells] = uint8_t(x);
             }},
        };
        return v;
    }();
    return s;
}

int segmentStart(const char* name)
{
    int at = 0;
    for (const Segment& s : segments()) {
        if (std::strcmp(s.name, name) == 0)
            return at;
        at += s.count;
    }
    return -1;
}

using Image = std::vector<uint16_t>;

Image imageNow()
{
    Image out;
    for (const Segment& s : segments())
        for (int i = 0; i < s.count; ++i)
            out.push_back(s.get(i));
    return out;
}

// Back to `img` as a download leaves it: saved, nothing pending, every context's snapshot
// retaken.
void restore(const Image& img)
{
    size_t at = 0;
    for (const Segment& s : segments())
        for (int i = 0; i < s.count; ++i)
            s.set(i, img[at++]);
    std::memset(pendingVcnf, 0, sizeof pendingVcnf);
    std::memset(pendingVcnf2, 0, sizeof pendingVcnf2);
    std::memset(pendingEcnf, 0, sizeof pendingEcnf);
    std::memset(pendingMaps, 0, sizeof pendingMaps);
    std::memset(pendingEtcMap, 0, sizeof pendingEtcMap);
    markImageSaved();
    notifyConfigurations();
}

std::string unitName(int unit)
{
    for (const Segment& s : segments()) {
        if (unit < s.count) {
            std::ostringstream o;
            if (std::strcmp(s.name, "maps") == 0) {
                int at = unit / kMapCells, slot = at < 9 ? at : at + 1;
                o << "slot " << slot << " row " << unit % kMapCells / 16 << " col " << unit % 16;
            } else if (std::strcmp(s.name, "throttle map") == 0) {
                o << "throttle map row " << unit / 16 << " col " << unit % 16;
            } else {
                o << s.name << " word " << unit;
            }
            return o.str();
        }
        unit -= s.count;
    }
    return "?";
}

// ---- the checksummed records, as units: each byte's unit, and the bits of it it holds

struct RecordByte {
    int unit;
    int shift; // 0 or 8 (the high byte of a register word)
};

std::vector<RecordByte> recordBytes(const RecordDescriptor& d)
{
    std::vector<RecordByte> out;
    switch (d.storage) {
    case RecordStorage::EngineMap: {
        const int at = slotStorageIndex(d.slot);
        for (int k = 0; k < d.length; ++k)
            out.push_back({segmentStart("maps") + at * kMapCells + d.firstRow * 16 + k, 0});
        break;
    }
    case RecordStorage::EtcMap:
        for (int k = 0; k < d.length; ++k)
            out.push_back({segmentStart("throttle map") + d.firstRow * 16 + k, 0});
        break;
    case RecordStorage::Registers:
        for (int w = 0; w < d.length / 2; ++w) {
            const int unit = segmentStart(d.words[w].bank == 1 ? "VCNF" : "VCNF2") + d.words[w].index;
            out.push_back({unit, 0});
            out.push_back({unit, 8});
        }
        break;
    }
    return out;
}

bool checkHolds(const Image& img, const RecordDescriptor& d)
{
    std::vector<uint8_t> bytes;
    for (const RecordByte& b : recordBytes(d))
        bytes.push_back(uint8_t(img[size_t(b.unit)] >> b.shift));
    return crc8J1850(bytes.data(), bytes.size() - 1) == bytes.back();
}

// What a pair shares: a record (negative, -1 - its number) or a unit outside every record.
using Key = int;

std::string keyName(Key k)
{
    if (k >= 0)
        return unitName(k);
    const RecordDescriptor& d = *allRecords()[size_t(-1 - k)];
    std::ostringstream o;
    o << "the record at " << unitName(recordBytes(d).front().unit) << " (" << d.length << " bytes)";
    return o.str();
}

// ---- the controls, edited as a person does

QWidget* widgetOf(const forms::Binding& b)
{
    return std::visit([](auto* w) -> QWidget* { return w; }, b.control);
}

struct Editor {
    forms::ConfigForm* form;
    QWidget* control;
    std::string name;
    std::vector<QWidget*> enabledBy; // presses that make it reachable from the start
    std::set<Key> keys; // what a key on it changed, from the start
    std::map<int, uint16_t> bits; // the fields it changed, unit by unit
    // A bound control no key reaches from the start (greyed until another form switches
    // its setting on): stepped through its own setter, whose change its binding writes.
    const forms::Binding* byCode = nullptr;
};

// The bound control one step on, set by code.
void stepByCode(const forms::Binding& b)
{
    std::visit(
        [](auto* w) {
            using W = std::remove_pointer_t<decltype(w)>;
            if constexpr (std::is_base_of_v<QAbstractSpinBox, W>) {
                w->stepBy(w->value() < w->maximum() ? 1 : -1);
            } else if constexpr (std::is_base_of_v<QSlider, W>) {
                w->setValue(w->value() < w->maximum() ? w->value() + 1 : w->value() - 1);
            } else if constexpr (std::is_base_of_v<QComboBox, W>) {
                if (w->count() > 1)
                    w->setCurrentIndex(w->currentIndex() < w->count() - 1 ? w->currentIndex() + 1 : 0);
            } else if constexpr (std::is_same_v<W, ui::RadioGroup>) {
                for (QRadioButton* r : w->template findChildren<QRadioButton*>())
                    if (!r->isChecked()) {
                        r->setChecked(true);
                        break;
                    }
            } else if constexpr (std::is_same_v<W, ui::RadioButton>) {
                w->setChecked(true);
            } else {
                w->setChecked(!w->isChecked());
            }
        },
        b.control);
}

class SharedFieldPairs : public LightFixture {
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        createRegisteredForms();
        ASSERT_TRUE(config->LoadSettingsFile(VELKORAN_DEMO_SETTINGS));
        stationImageValid0 = stationImageValid2 = true;
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f)) {
                // A form without OK and Cancel keeps what it writes: nothing of it to cancel.
                if (cf->SBAceptar && cf->SBCancelar)
                    forms.push_back(cf);
                else
                    withoutCancel.push_back(cf->objectName().toStdString());
            }
        start = imageNow();
        restore(start);
        for (size_t r = 0; r < allRecords().size(); ++r)
            for (const RecordByte& b : recordBytes(*allRecords()[r]))
                recordOf.emplace(b.unit, Key(-1 - int(r)));
        for (const RecordDescriptor* d : allRecords()) {
            const RecordByte c = recordBytes(*d).back();
            checkBits[c.unit] |= uint16_t(0xFF << c.shift);
        }
        for (forms::ConfigForm* f : forms)
            for (const forms::Binding& b : f->Bindings())
                boundKeys.push_back({f, &b, declare(b.field)});
    }
    void TearDown() override
    {
        destroyRegisteredForms();
        LightFixture::TearDown();
    }

    Key keyOf(int unit) const
    {
        auto it = recordOf.find(unit);
        return it == recordOf.end() ? Key(unit) : it->second;
    }

    // A bound field's bits, unit by unit: where it lives is what a change of it through a
    // context of its own changes.
    std::set<Key> declare(const fields::NamedField& f)
    {
        const Image before = imageNow();
        const int now = f.Get(*config);
        const int lo = f.limited ? f.min : f.isSigned ? -(1 << (f.bits - 1)) : 0;
        const int hi = f.limited ? f.max : f.isSigned ? (1 << (f.bits - 1)) - 1 : (1 << std::min(f.bits, 30)) - 1;
        for (int v : {now + 1, now - 1, lo, hi}) {
            if (v == now || v < lo || v > hi)
                continue;
            f.Set(*config, v);
            const Image after = imageNow();
            restore(before);
            if (after == before)
                continue;
            std::set<Key> keys;
            for (size_t u = 0; u < after.size(); ++u)
                if (after[u] != before[u])
                    keys.insert(keyOf(int(u)));
            const uint32_t bits = uint32_t(((uint64_t(1) << f.bits) - 1) << f.shift);
            if (f.bank != fields::Bank::Record) {
                const char* bank = f.bank == fields::Bank::Vcnf    ? "VCNF"
                                   : f.bank == fields::Bank::Vcnf2 ? "VCNF2"
                                   : f.bank == fields::Bank::Ecnf  ? "ECNF"
                                                                   : "GCNF";
                fieldBits[segmentStart(bank) + f.index] |= uint16_t(bits);
                fieldMasks[segmentStart(bank) + f.index].insert(uint16_t(bits));
                return keys;
            }
            // A member of each record the write changed (a record may have a copy).
            std::set<Key> records;
            for (size_t u = 0; u < after.size(); ++u)
                if (after[u] != before[u] && keyOf(int(u)) < 0)
                    records.insert(keyOf(int(u)));
            for (Key k : records) {
                const std::vector<RecordByte> bytes = recordBytes(*allRecords()[size_t(-1 - k)]);
                for (int i = 0; i < f.bytes && f.index + i < int(bytes.size()); ++i) {
                    const RecordByte& b = bytes[size_t(f.index + i)];
                    fieldBits[b.unit] |= uint16_t(((bits >> (8 * i)) & 0xFF) << b.shift);
                    recordUnits.insert(b.unit);
                }
            }
            return keys;
        }
        return {};
    }

    // The bits an edit owns: the declared fields its changed bits fall in (a record's:
    // whole bytes, a register word's: those fields alone), and a changed bit outside them
    // alone (a map cell's: the cell).
    uint16_t owned(int unit, uint16_t changed) const
    {
        if (!changed)
            return 0;
        uint16_t own = 0;
        if (auto it = fieldBits.find(unit); it != fieldBits.end())
            own = changed & it->second;
        const uint16_t rest = changed & ~own;
        if (own && !recordUnits.count(unit)) {
            uint16_t fields = 0;
            for (uint16_t m : fieldMasks.at(unit))
                if (m & own)
                    fields |= m;
            own = fields;
        } else if (own) {
            // Whole fields: the declared masks are unions, so spread over the bytes touched.
            const uint16_t declared = fieldBits.at(unit);
            for (int shift : {0, 8})
                if (own & (0xFF << shift))
                    own |= declared & (0xFF << shift);
        }
        // A cell is one value; a word's undeclared bits are each their own.
        return own | (rest && unit >= segmentStart("throttle map") ? uint16_t(0xFF) : rest);
    }

    // The form shown as its menu item shows it, the active window, the curve's point or
    // table cell chosen as a person does before editing.
    static bool open(forms::ConfigForm* f)
    {
        f->Show();
        if (!f->isActiveWindow() && !FormFixture::activate(f))
            return false;
        // The first ticks on line: the form's controls as the units' state sets them.
        f->Timer1.Fire();
        f->Timer1.Fire();
        keyedits::chooseWhatToEdit(*f);
        return true;
    }

    // The tab the control's page hangs on clicked, where it is not the current one.
    static void showPageOf(QWidget* w)
    {
        for (ui::TabControl* tc : w->window()->findChildren<ui::TabControl*>())
            for (int i = 0; i < tc->tabBar()->count(); ++i)
                if (tc->Page(i) && tc->Page(i)->isAncestorOf(w) && tc->TabIndex() != i)
                    QTest::mouseClick(tc->tabBar(), Qt::LeftButton, {}, tc->tabBar()->tabRect(i).center());
    }
    // A person reaches it, on its own tab.
    static bool reachable(QWidget* w)
    {
        showPageOf(w);
        return keyedits::reachable(w);
    }

    // One key to the control, a question answered Yes; the image before.
    Image press(QWidget* w)
    {
        const Image before = imageNow();
        if (!reachable(w))
            return before;
        for (int i = 0; i < 4; ++i)
            dialogs->answer(ui::mrYes);
        keyedits::pressKey(w, keyedits::changingKey(w));
        dialogs->answers.clear();
        // The person looks before the next key: the form's ticks show what the edit opened.
        auto* f = dynamic_cast<forms::ConfigForm*>(w->window());
        if (f) {
            f->Timer1.Fire();
            f->Timer1.Fire();
        }
        return before;
    }
    bool changedIn(const Image& before, Key key) const
    {
        const Image after = imageNow();
        for (size_t u = 0; u < after.size(); ++u)
            if (after[u] != before[u] && keyOf(int(u)) == key)
                return true;
        return false;
    }

    // The editor's control pressed, after the presses that made it reachable where it is
    // not yet; the image before.
    Image edit(const Editor& e)
    {
        const Image before = imageNow();
        if (e.byCode) {
            for (int i = 0; i < 4; ++i)
                dialogs->answer(ui::mrYes);
            stepByCode(*e.byCode);
            dialogs->answers.clear();
            e.form->Timer1.Fire();
            return before;
        }
        for (QWidget* w : e.enabledBy)
            if (!reachable(e.control))
                press(w);
        press(e.control);
        return before;
    }

    // Every control of every form a key edits, what its key changed and the presses that
    // made it reachable: each form's controls pressed in turn without a Cancel between, so
    // a setting switched on opens the controls it greys; then again from the start for
    // those a press switched off.
    std::vector<Editor> findEditors()
    {
        std::vector<Editor> out;
        for (forms::ConfigForm* f : forms) {
            const std::vector<QWidget*> controls = keyedits::keyEditable(*f, keyedits::notRefusable());
            std::set<QWidget*> visited;
            for (bool progress = true; progress;) {
                progress = false;
                restore(start);
                if (!open(f))
                    break;
                std::map<QWidget*, std::vector<QWidget*>> enabledBy;
                for (bool more = true; more;) {
                    more = false;
                    for (QWidget* w : controls) {
                        if (visited.count(w) || !reachable(w))
                            continue;
                        visited.insert(w);
                        progress = more = true;
                        std::set<QWidget*> reachableBefore;
                        for (QWidget* c : controls)
                            if (reachable(c))
                                reachableBefore.insert(c);
                        const Image before = press(w);
                        const Image after = imageNow();
                        Editor e{f, w, keyedits::nameOf(f, w), enabledBy[w], {}, {}};
                        for (size_t u = 0; u < after.size(); ++u)
                            if (after[u] != before[u]) {
                                e.keys.insert(keyOf(int(u)));
                                e.bits[int(u)] = owned(int(u), after[u] ^ before[u]);
                            }
                        if (!e.keys.empty())
                            out.push_back(e);
                        for (QWidget* c : controls)
                            if (!visited.count(c) && !reachableBefore.count(c) && !enabledBy.count(c) &&
                                reachable(c)) {
                                enabledBy[c] = enabledBy[w];
                                enabledBy[c].push_back(w);
                            }
                    }
                }
                f->SBCancelar->Click();
            }
        }
        restore(start);
        return out;
    }

    // Bound fields no key of their form reaches but another form edits too, on controls
    // the form shows (a control it always keeps hidden is no person's).
    void addEditorsByCode(std::vector<Editor>& editors)
    {
        std::set<std::pair<forms::ConfigForm*, Key>> reached;
        for (const Editor& e : editors)
            for (Key k : e.keys)
                reached.insert({e.form, k});
        for (forms::ConfigForm* f : forms) {
            restore(start);
            open(f);
            for (const BoundKeys& b : boundKeys) {
                if (b.form != f)
                    continue;
                showPageOf(widgetOf(*b.binding));
                if (!widgetOf(*b.binding)->isVisibleTo(f))
                    continue;
                Editor e{f, widgetOf(*b.binding), keyedits::nameOf(f, widgetOf(*b.binding)) + " (set by code)",
                         {}, {}, {}, b.binding};
                for (Key k : b.keys)
                    if (!reached.count({f, k}))
                        e.keys.insert(k);
                if (!e.keys.empty())
                    editors.push_back(e);
            }
            f->SBCancelar->Click();
        }
        restore(start);
    }

    // Forms whose Cancel only closes, keeping what was edited: nothing of theirs to cancel.
    std::set<forms::ConfigForm*> keepingOnCancel(const std::vector<Editor>& editors)
    {
        std::set<forms::ConfigForm*> keep;
        for (const Editor& e : editors) {
            if (keep.count(e.form))
                continue;
            restore(start);
            open(e.form);
            const Image before = edit(e);
            const bool edited = imageNow() != before;
            e.form->SBCancelar->Click();
            if (edited && imageNow() != start)
                keep.insert(e.form);
        }
        restore(start);
        return keep;
    }

    // One case: A edits `key` and stays open (or, `reopened`, is cancelled and opened and
    // edited again after B's OK), B edits it and is confirmed, A is cancelled.  False when
    // no control of one of them edits `key` from there.
    bool meet(forms::ConfigForm* a, forms::ConfigForm* b, Key key, const std::vector<const Editor*>& editors,
              bool reopened)
    {
        restore(start);
        EXPECT_TRUE(open(a));
        const Editor* editedA = nullptr;
        for (const Editor* e : editors)
            if (!editedA && e->form == a && changedIn(edit(*e), key))
                editedA = e;
        if (!editedA) {
            a->SBCancelar->Click();
            return false;
        }
        const Image afterA = imageNow();
        if (reopened)
            a->SBCancelar->Click();
        EXPECT_TRUE(open(b));
        const Image beforeB = imageNow();
        // Another field of the word or record first; A's own where B edits no other.
        auto overlapsA = [&](const Editor& e) {
            for (const auto& [unit, bits] : e.bits)
                if (auto it = editedA->bits.find(unit); it != editedA->bits.end() && (it->second & bits))
                    return true;
            return false;
        };
        const Editor* editedB = nullptr;
        for (const bool other : {true, false})
            for (const Editor* e : editors)
                if (!editedB && e->form == b && overlapsA(*e) != other && changedIn(edit(*e), key))
                    editedB = e;
        if (!editedB) {
            b->SBCancelar->Click();
            a->SBCancelar->Click();
            return false;
        }
        b->SBAceptar->Click();
        const Image afterB = imageNow();
        if (reopened) {
            EXPECT_TRUE(open(a));
            EXPECT_TRUE(changedIn(edit(*editedA), key)) << editedA->name << " edits nothing the second time";
        }
        a->SBCancelar->Click();
        for (const Editor* e : {editedA, editedB})
            if (e->byCode)
                setByCode.insert(e->name);

        // The start, but for the fields B's edit changed; check bytes aside, every one that
        // held at the start holding.
        const Image end = imageNow();
        for (size_t u = 0; u < end.size(); ++u) {
            const uint16_t byB = owned(int(u), beforeB[u] ^ afterB[u]);
            const uint16_t want = uint16_t((start[u] & ~byB) | (afterB[u] & byB));
            const auto check = checkBits.find(int(u));
            const uint16_t compared = check == checkBits.end() ? 0xFFFF : uint16_t(~check->second);
            EXPECT_EQ(end[u] & compared, want & compared)
                << unitName(int(u)) << ": start " << start[u] << ", A's " << afterA[u] << ", B's " << afterB[u]
                << "; " << editedA->name << " then " << editedB->name;
        }
        for (const RecordDescriptor* d : allRecords())
            if (checkHolds(start, *d)) {
                EXPECT_TRUE(checkHolds(end, *d)) << keyName(keyOf(recordBytes(*d).front().unit));
            }
        return true;
    }

    // Every pair the controls find from `start`, both ways round, in both orders.
    void sweep()
    {
        const auto began = std::chrono::steady_clock::now();
        std::vector<Editor> editors = findEditors();
        addEditorsByCode(editors);
        const std::set<forms::ConfigForm*> keep = keepingOnCancel(editors);
        std::map<Key, std::vector<const Editor*>> byKey;
        for (const Editor& e : editors)
            for (Key k : e.keys)
                byKey[k].push_back(&e);

        int shared = 0, pairs = 0, run = 0;
        std::vector<std::string> notDriven;
        for (const auto& [key, keyEditors] : byKey) {
            // A map's own cells are the map editors' (each hands its map on in its own layout).
            if (key >= segmentStart("throttle map"))
                continue;
            std::vector<forms::ConfigForm*> owners;
            for (const Editor* e : keyEditors)
                if (std::find(owners.begin(), owners.end(), e->form) == owners.end())
                    owners.push_back(e->form);
            shared += owners.size() > 1;
            for (forms::ConfigForm* a : owners)
                for (forms::ConfigForm* b : owners) {
                    if (a == b || keep.count(a))
                        continue;
                    ++pairs;
                    for (const bool reopened : {false, true}) {
                        const std::string name = a->objectName().toStdString() + " open, " +
                                                 b->objectName().toStdString() + " OK, on " + keyName(key) +
                                                 (reopened ? ", A reopened" : "");
                        SCOPED_TRACE(name);
                        if (meet(a, b, key, keyEditors, reopened))
                            ++run;
                        else
                            notDriven.push_back(name);
                    }
                }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::cout << "[ pairs ] " << editors.size() << " controls that edit, " << shared
                  << " words or records edited by two forms or more, " << pairs << " ordered pairs of forms, " << run
                  << " cases run, " << notDriven.size() << " not driven, " << seconds << " s\n";
        for (forms::ConfigForm* f : keep)
            std::cout << "  Cancel keeps the edits: " << f->objectName().toStdString() << "\n";
        for (const std::string& s : withoutCancel)
            std::cout << "  without OK and Cancel: " << s << "\n";
        for (const std::string& s : notDriven)
            std::cout << "  not driven: " << s << "\n";
        for (const std::string& s : setByCode)
            std::cout << "  edited by code: " << s << "\n";
        EXPECT_GT(run, 0);
    }

    // The start with every record whose check fails written once as its read gives it
    // (its defaults), as a unit holds it after any form stored the record.
    void writeEveryRecord()
    {
        Image img = imageNow();
        for (const RecordDescriptor* d : allRecords()) {
            if (checkHolds(img, *d))
                continue;
            std::vector<uint8_t> bytes(size_t(d->length));
            readRecord(*config, *d, bytes.data());
            bytes.back() = crc8J1850(bytes.data(), bytes.size() - 1);
            const std::vector<RecordByte> at = recordBytes(*d);
            for (size_t k = 0; k < at.size(); ++k)
                img[size_t(at[k].unit)] = uint16_t((img[size_t(at[k].unit)] & ~(0xFF << at[k].shift)) |
                                                   bytes[k] << at[k].shift);
        }
        restore(img);
        start = img;
    }

    std::vector<forms::ConfigForm*> forms;
    std::vector<std::string> withoutCancel;
    std::set<std::string> setByCode; // the editors of the cases that set a value by code
    Image start;
    std::map<int, Key> recordOf;
    std::map<int, uint16_t> checkBits, fieldBits;
    std::map<int, std::set<uint16_t>> fieldMasks;
    std::set<int> recordUnits;
    struct BoundKeys {
        forms::ConfigForm* form;
        const forms::Binding* binding;
        std::set<Key> keys;
    };
    std::vector<BoundKeys> boundKeys;
};

TEST_F(SharedFieldPairs, OnTheDemonstrationCancelKeepsTheOtherFormsEditAndEveryCheck)
{
    sweep();
}

TEST_F(SharedFieldPairs, WithEveryRecordWrittenCancelKeepsTheOtherFormsEditAndEveryCheck)
{
    writeEveryRecord();
    sweep();
}

} // namespace
