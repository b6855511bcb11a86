#include "components/GEdit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QImage>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <map>
#include <bit>

#include <cmath>
#include <string>
#include <vector>

namespace {
// The 8-bit code page of the displays: Latin-1; characters it lacks become '?'.
QString throughCodePage(const QString& s) { return QString::fromLatin1(s.toLatin1()); }

QString wide(const wchar_t* t) { return QString::fromWCharArray(t); }

bool blank(const QString& s) { return s.trimmed().isEmpty(); }
}  // namespace

TGEditBase::TGEditBase(bool compareNarrow, QWidget* parent) : QLineEdit(parent), compareNarrow_(compareNarrow) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString&) { Change(); });
    Variable = 'E';
    ActualizarTexto();
}

void TGEditBase::SetVariable(const TGVar& v) {
    // A value that is not a number has no text that reads back to it.
    if (v.GetTipo() == 2 && !std::isfinite(v.GetDouble())) return;
    Variable = v;
    ActualizarTexto();
}

void TGEditBase::SetVariable(char v) {
    Variable = v;
    ActualizarTexto();
}

void TGEditBase::SetVariable(short v) {
    Variable = int(v);
    ActualizarTexto();
}

void TGEditBase::SetVariable(int v) {
    Variable = v;
    ActualizarTexto();
}

void TGEditBase::SetVariable(float v) { SetVariable(double(v)); }

void TGEditBase::SetVariable(double v) {
    if (!std::isfinite(v)) return;
    Variable = v;
    ActualizarTexto();
}

void TGEditBase::SetVariable(const wchar_t* v) {
    Variable = v;
    ActualizarTexto();
}

void TGEditBase::ActualizarTexto() {
    QString t;
    switch (Variable.GetTipo()) {
        case 0: {
            const char c = Variable.GetChar();
            t = QString::fromLatin1(&c, 1);
            break;
        }
        case 1: t = QString::number(Variable.GetInt()); break;
        case 2: {
            const double v = Variable.GetDouble();
            const uint64_t bits = std::bit_cast<uint64_t>(v);
            FloatText& f = floatText_;
            const TFormatSettings& fs = DefaultFormatSettings();
            if (f.precision < 0 || f.bits != bits || f.format != Formato || f.precision != Precision ||
                f.digits != Digitos || f.separators.DecimalSeparator != fs.DecimalSeparator ||
                f.separators.ThousandSeparator != fs.ThousandSeparator)
                f = {bits, Formato, Precision, Digitos, fs, FloatToStrF(v, Formato, Precision, Digitos, fs)};
            t = f.text;
            break;
        }
        case 3: t = throughCodePage(wide(Variable.GetTexto())); break;
        case 4: {
            TGVar cal;
            int32_t s = Variable.GetSegundos();
            if (Precision == 1) {
                t = QString::asprintf("%2.2d", cal.ObtenerSegundos(s));
            } else if (Precision == 2) {
                const int m = cal.ObtenerMinutos(s);
                t = QString::asprintf("%2.2d:%2.2d", m, cal.ObtenerSegundos(s));
            } else if (Precision == 3) {
                const int h = cal.ObtenerHoras(s);
                const int m = cal.ObtenerMinutos(s);
                t = QString::asprintf("%2.2d:%2.2d:%2.2d", h, m, cal.ObtenerSegundos(s));
            } else {
                const int d = cal.ObtenerDias(s);
                const int h = cal.ObtenerHoras(s);
                const int m = cal.ObtenerMinutos(s);
                t = QString::asprintf("%2.2d - %2.2d:%2.2d:%2.2d", d, h, m, cal.ObtenerSegundos(s));
            }
            break;
        }
        default: break;
    }
    // Live displays are refreshed with the same value many times a second: an unchanged
    // text is left alone, which also keeps the cursor of a user editing it.
    showText(t);
}

void TGEditBase::showText(const QString& t) {
    if (!isReadOnly() || userHolds_) {
        toLineEdit();
        if (t != text()) setText(t);
        return;
    }
    if (!painted_) {
        shown_ = text();
        painted_ = true;
    }
    if (t == shown_) return;
    shown_ = t;
    update();
    Change();
}

void TGEditBase::toLineEdit() {
    if (!painted_) return;
    painted_ = false;
    // The same text as shown: no change to report.
    const QSignalBlocker quiet(this);
    setText(shown_);
    update();
}

// Focus alone (a window giving it to its first control) changes nothing shown; a press
// or a key may select or copy, which the line edit does on its own text.
void TGEditBase::holdByUser() {
    userHolds_ = true;
    toLineEdit();
}

void TGEditBase::mousePressEvent(QMouseEvent* e) {
    holdByUser();
    QLineEdit::mousePressEvent(e);
}

void TGEditBase::contextMenuEvent(QContextMenuEvent* e) {
    holdByUser();
    QLineEdit::contextMenuEvent(e);
}

void TGEditBase::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ReadOnlyChange && !isReadOnly()) toLineEdit();
    QLineEdit::changeEvent(e);
}

// The line's height as the line edit takes it: the text's ink height, at least the font's
// height.  Measuring the ink shapes the text once more, so where every character's ink lies
// well inside the font's height (digits, signs, most Latin-1) the font's height is taken.
int TGEditBase::lineHeight(const QFontMetrics& fm) {
    if (font() != inkFont_) {
        inkFont_ = font();
        inkInside_.fill(-1);
    }
    for (const QChar c : shown_) {
        if (c.unicode() > 0xFF) return std::max(fm.boundingRect(shown_).height(), fm.height());
        int8_t& inside = inkInside_[c.unicode()];
        if (inside < 0) {
            const QRect ink = fm.boundingRect(c);
            inside = ink.isEmpty() || (ink.top() > -fm.ascent() && ink.top() + ink.height() < fm.descent()) ? 1 : 0;
        }
        if (!inside) return std::max(fm.boundingRect(shown_).height(), fm.height());
    }
    return fm.height();
}

namespace {
// A live value at rest shows the same few hundred texts again and again: their glyphs and
// places are kept, for all displays of one font, so a repaint only draws them.
QHash<QString, TGEditBase::ShapedText>& shapedTexts() {
    static QHash<QString, TGEditBase::ShapedText> kept;
    return kept;
}
constexpr qsizetype kShapedTextsKept = 4096;

TGEditBase::ShapedText layOut(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    return {layout.glyphRuns(), l.naturalTextWidth(), l.ascent()};
}

}  // namespace

// Most live texts are new (an injection time, a clock), but made of a few characters:
// digits, signs, separators.  Laid out alone, each Latin-1 character of a font is one
// glyph; two laid out together are often just those two glyphs one after the other (no
// kerning, ligature or fallback font between them).  A text whose every neighbouring pair
// is of that kind is laid out by putting the glyphs side by side, with no shaping.
class TGEditBase::GlyphRow {
public:
    bool compose(const QString& text, const QFont& font, QPaintDevice* device, TGEditBase::ShapedText& out) {
        if (text.size() < 2) return false;
        // The font's own glyphs, not a fallback's, are the row's.
        if (!hasRaw_ && !lone(u'0', font, device)) return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            // Controls (a tab's width depends on where it stands) and the soft hyphen are
            // never put side by side.
            if (c > 0xFF || c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || !lone(c, font, device)) return false;
            if (i > 0 && !pairs(text[i - 1].unicode(), c, font, device)) return false;
        }
        QList<quint32> indexes(text.size());
        QList<QPointF> positions(text.size());
        qreal x = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const Glyph& g = glyphs_[text[i].unicode()];
            indexes[i] = g.index;
            positions[i] = QPointF(x + g.offset.x(), g.offset.y());
            x += g.advance;
        }
        QGlyphRun run;
        run.setRawFont(raw_);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        out.runs = {run};
        out.naturalWidth = x;
        out.ascent = ascent_;
        return true;
    }

private:
    struct Glyph {
        quint32 index = 0;
        QPointF offset;
        qreal advance = 0;
        int8_t fits = -1;  // not yet laid out
    };

    bool lone(char16_t c, const QFont& font, QPaintDevice* device) {
        Glyph& g = glyphs_[c];
        if (g.fits >= 0) return g.fits;
        g.fits = 0;
        const TGEditBase::ShapedText s = layOut(QString(QChar(c)), font, device);
        if (s.runs.size() != 1 || s.runs[0].glyphIndexes().size() != 1) return false;
        const QGlyphRun& run = s.runs[0];
        if (!hasRaw_) {
            raw_ = run.rawFont();
            ascent_ = s.ascent;
            hasRaw_ = true;
        } else if (!(run.rawFont() == raw_) || s.ascent != ascent_) {
            return false;
        }
        g = Glyph{run.glyphIndexes()[0], run.positions()[0], s.naturalWidth, 1};
        return true;
    }

    bool pairs(char16_t a, char16_t b, const QFont& font, QPaintDevice* device) {
        if (pairs_.empty()) pairs_.assign(256 * 256, -1);
        int8_t& fits = pairs_[a * 256 + b];
        if (fits >= 0) return fits;
        const Glyph &ga = glyphs_[a], &gb = glyphs_[b];
        const TGEditBase::ShapedText s = layOut(QString(QChar(a)) + QChar(b), font, device);
        fits = s.runs.size() == 1 && s.runs[0].rawFont() == raw_ && s.ascent == ascent_ &&
               s.runs[0].glyphIndexes() == QList<quint32>{ga.index, gb.index} &&
               s.runs[0].positions() == QList<QPointF>{ga.offset, QPointF(ga.advance + gb.offset.x(), gb.offset.y())} &&
               s.naturalWidth == ga.advance + gb.advance;
        return fits;
    }

    QRawFont raw_;
    bool hasRaw_ = false;
    qreal ascent_ = 0;
    std::array<Glyph, 256> glyphs_;
    std::vector<int8_t> pairs_;
};

// One row per font and screen resolution the displays use: a handful.
TGEditBase::GlyphRow& TGEditBase::glyphRowFor(const QString& fontKey) {
    static std::map<QString, GlyphRow> rows;  // displays keep pointers: a node map never moves them
    return rows[fontKey];
}

const TGEditBase::ShapedText& TGEditBase::shapedText() {
    if (font() != shapeFont_ || logicalDpiX() != shapeDpi_.width() || logicalDpiY() != shapeDpi_.height()) {
        shapeFont_ = font();
        shapeDpi_ = QSize(logicalDpiX(), logicalDpiY());
        shapeKey_ = shapeFont_.key() + QChar(0x1f) + QString::number(shapeDpi_.width()) + QChar('x') +
                    QString::number(shapeDpi_.height()) + QChar(0x1f);
        glyphRow_ = &glyphRowFor(shapeKey_);
    }
    if (glyphRow_->compose(shown_, shapeFont_, this, composed_)) return composed_;
    const QString key = shapeKey_ + shown_;
    QHash<QString, ShapedText>& kept = shapedTexts();
    if (auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    if (kept.size() >= kShapedTextsKept) kept.clear();
    return *kept.insert(key, layOut(shown_, font(), this));
}

// Laid out as the line edit lays out a line that is not being edited: its contents rect
// less the margins, the line centred, the text aligned in it or, when too long, its end shown.
void TGEditBase::paintEvent(QPaintEvent* e) {
    if (!painted_) {
        QLineEdit::paintEvent(e);
        return;
    }
    constexpr int kHorizontalMargin = 2, kVerticalMargin = 1;
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    // The frame changes only with the size, state, palette and style; drawing it is most
    // of a display's repaint.
    const PanelKey key{size(), devicePixelRatioF(), int(panel.state), palette().cacheKey(), style()};
    if (!(key == panelKey_) || panelImage_.isNull()) {
        panelKey_ = key;
        panelImage_ = QImage(size() * key.ratio, QImage::Format_ARGB32_Premultiplied);
        panelImage_.setDevicePixelRatio(key.ratio);
        panelImage_.fill(Qt::transparent);
        QPainter fp(&panelImage_);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &fp, this);
    }
    QPainter p(this);
    p.drawImage(0, 0, panelImage_);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    p.setClipRect(r);
    const QFontMetrics fm = fontMetrics();
    const int height = lineHeight(fm);
    const Qt::Alignment va = QStyle::visualAlignment(layoutDirection(), alignment());
    int top;
    switch (va & Qt::AlignVertical_Mask) {
        case Qt::AlignBottom: top = r.y() + r.height() - height - kVerticalMargin; break;
        case Qt::AlignTop: top = r.y() + kVerticalMargin; break;
        default: top = r.y() + (r.height() - height + 1) / 2; break;
    }
    const QRect line(r.x() + kHorizontalMargin, top, r.width() - 2 * kHorizontalMargin, height);
    const ShapedText& shaped = shapedText();
    const int natural = qRound(shaped.naturalWidth);
    const int used = natural + 1;
    int scroll = 0;
    if (used <= line.width()) {
        switch (va & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask)) {
            case Qt::AlignRight: scroll = used - line.width() + 1; break;
            case Qt::AlignHCenter: scroll = (used - line.width()) / 2; break;
            default: break;
        }
    } else {
        scroll = natural - line.width() + 1;  // the cursor at the end, as after setText
    }
    p.setPen(palette().text().color());
    const QPointF at(line.left() - scroll, line.top() - (qRound(shaped.ascent) - fm.ascent()));
    for (const QGlyphRun& run : shaped.runs) p.drawGlyphRun(at, run);
}

bool TGEditBase::reject(const TNotifyEvent& event) {
    if (event) event(this);
    ActualizarTexto();
    EnRango = false;
    return false;
}

bool TGEditBase::ValidarContenido() {
    const QString shown = Text();
    switch (Variable.GetTipo()) {
        case 1: {
            int32_t n = 0;
            if (!blank(shown) && !TryStrToInt(shown, n)) return reject(OnFormatError);
            if (n == Variable.GetInt()) break;
            if (CheqRango && (double(n) > Maximo || double(n) < Minimo)) return reject(OnOutOfRange);
            Variable = int(n);
            break;
        }
        case 2: {
            double v = 0.0;
            if (!blank(shown) && !TryStrToFloat(shown, v)) return reject(OnFormatError);
            if (v == Variable.GetDouble()) break;
            if (CheqRango && (v > Maximo || v < Minimo)) return reject(OnOutOfRange);
            Variable = v;
            break;
        }
        case 3: {
            const QString stored = wide(Variable.GetTexto());
            const bool differs = compareNarrow_ ? shown.toLatin1() != stored.toLatin1() : shown != stored;
            if (differs) {
                const std::wstring w = shown.toStdWString();
                Variable = w.c_str();
            }
            break;
        }
        default: break;
    }
    EnRango = true;
    return true;
}

void TGEditBase::SetPrecision(int p) {
    if (p == Precision || p < 1 || p > 9) return;
    Precision = p;
    if (Variable.GetTipo() == 2 || Variable.GetTipo() == 4) ActualizarTexto();
}

void TGEditBase::SetDigitos(int d) {
    if (d == Digitos || d < 1 || d > 9) return;
    Digitos = d;
    if (Variable.GetTipo() == 2) ActualizarTexto();
}

void TGEditBase::SetFormato(TFloatFormat f) {
    if (f == Formato) return;
    Formato = f;
    if (Variable.GetTipo() == 2) ActualizarTexto();
}

void TGEditBase::SetMax(double v) {
    if (!(v > Minimo)) return;
    Maximo = v;
    if (Variable.GetTipo() == 2 && Variable.GetDouble() > v) Variable = v;
    if (Variable.GetTipo() == 1 && Variable.GetInt() > TruncToInt(v)) Variable = TruncToInt(v);
}

void TGEditBase::SetMin(double v) {
    if (!(v < Maximo)) return;
    Minimo = v;
    if (Variable.GetTipo() == 2 && Variable.GetDouble() < v) Variable = v;
    if (Variable.GetTipo() == 1 && Variable.GetInt() < TruncToInt(v)) Variable = TruncToInt(v);
}

void TGEditBase::SetCheqRango(bool on) {
    if (on == CheqRango) return;
    CheqRango = on;
    if (on) {
        SetMin(Minimo);
        SetMax(Maximo);
    }
}

void TGEditBase::Assign(TObject* source) {
    // Only a display of the same class (or one derived from it) is a source.
    auto* s = dynamic_cast<TGEditBase*>(source);
    if (!s) return;
    const bool skinned = dynamic_cast<TspSkinGEdit*>(this) != nullptr;
    if (skinned != (dynamic_cast<TspSkinGEdit*>(source) != nullptr)) return;
    SetVariable(s->Variable);
}

void TGEditBase::KeyPress(char& key) {
    if (Variable.GetTipo() == 2) {
        if (key == '.' || key == ',') key = DefaultFormatSettings().DecimalSeparator;
    } else if (Variable.GetTipo() == 0 && static_cast<unsigned char>(key) >= 32) {
        setText(QString());
        Variable = key;
    }
}

void TGEditBase::Change() {
    if (OnChange) OnChange(this);
    ValidarContenido();
}

void TGEditBase::DoExit() {
    if (ValidarContenido() && CheqRango && OnExitInRange) OnExitInRange(this);
    if (OnExit) OnExit(this);
}

void TGEditBase::keyPressEvent(QKeyEvent* e) {
    holdByUser();
    const QString t = e->text();
    if (t.size() == 1 && t[0].unicode() < 256) {
        char key = char(t[0].unicode());
        const char before = key;
        KeyPress(key);
        if (key != before) {
            if (!isReadOnly()) insert(QString::fromLatin1(&key, 1));
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TGEditBase::focusOutEvent(QFocusEvent* e) {
    userHolds_ = false;
    QLineEdit::focusOutEvent(e);
    DoExit();
}
