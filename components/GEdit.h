#pragma once
// Value displays: a single-line edit that owns one TGVar and shows it formatted by its
// kind; typed or pasted text is parsed back into the value, checked against a range and
// reported through three events.  TspSkinGEdit is the skinned one the forms place;
// TGEdit its twin on the plain edit (it compares texts in the 8-bit code page).

#include "platform/Gvar.h"
#include "ui/FloatFormat.h"
#include "ui/Graphics.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QLineEdit>

#include <array>
#include <cstdint>

class TGEditBase : public QLineEdit, public TObject {
public:
    void SetVariable(const TGVar& v);
    void SetVariable(char v);
    void SetVariable(short v);
    void SetVariable(int v);
    void SetVariable(float v);
    void SetVariable(double v);
    void SetVariable(const wchar_t* v);

    void ActualizarTexto();
    bool ValidarContenido();

    void SetPrecision(int p);
    void SetDigitos(int d);
    void SetFormato(TFloatFormat f);
    void SetMax(double v);
    void SetMin(double v);
    void SetCheqRango(bool on);
    void Assign(TObject* source);

    // What the edit shows.  A read-only display keeps it apart from the
    // line edit's own text (see showText), so read it here, not by text().
    QString Text() const { return painted_ ? shown_ : text(); }
    // Every real change of the shown text reaches Change before this returns.
    void SetText(const QString& t) { showText(t); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }

    // The edit's own key and focus handling, reachable directly by tests.
    virtual void KeyPress(char& key);
    virtual void Change();
    virtual void DoExit();

    TGVar Variable;
    TFloatFormat Formato = ffGeneral;
    int Precision = 10;
    int Digitos = 10;
    TNotifyEvent OnFormatError;
    TNotifyEvent OnOutOfRange;
    TNotifyEvent OnExitInRange;
    TNotifyEvent OnChange;
    TNotifyEvent OnExit;
    double Maximo = 2147483647.0;
    double Minimo = -2147483648.0;
    bool CheqRango = false;
    bool EnRango = true;

    // A text as laid out in the display's font: its glyphs, width and ascent.
    struct ShapedText {
        QList<QGlyphRun> runs;
        qreal naturalWidth = 0;
        qreal ascent = 0;
    };

protected:
    explicit TGEditBase(bool compareNarrow, QWidget* parent);
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool reject(const TNotifyEvent& event);
    // The live values change many read-only displays on every tick; the line edit's own
    // text layout, signals and repaint cost several times drawing the text, so such a
    // display draws what it shows itself, as the line edit draws it.  Pressed or keyed (to
    // select or copy) or made editable, it hands the text to the line edit until it loses focus.
    void showText(const QString& t);
    void toLineEdit();
    void holdByUser();
    bool painted_ = false;
    bool userHolds_ = false;
    struct PanelKey {
        QSize size;
        qreal ratio = 0;
        int state = 0;
        qint64 palette = 0;
        const void* style = nullptr;
        bool operator==(const PanelKey&) const = default;
    };
    PanelKey panelKey_;
    QImage panelImage_;
    int lineHeight(const QFontMetrics& fm);
    QFont inkFont_;
    std::array<int8_t, 256> inkInside_{};
    QString shown_;
    bool compareNarrow_;
    const ShapedText& shapedText();
    QFont shapeFont_;
    QSize shapeDpi_;
    QString shapeKey_;
    class GlyphRow;
    static GlyphRow& glyphRowFor(const QString& fontKey);
    GlyphRow* glyphRow_ = nullptr;
    ShapedText composed_;
    // The last number's text and what it was made from: a live value that stands still
    // is not formatted again.
    struct FloatText {
        uint64_t bits = 0;
        TFloatFormat format = ffGeneral;
        int precision = -1, digits = -1;
        TFormatSettings separators;
        QString text;
    } floatText_;
};

class TspSkinGEdit : public TGEditBase {
public:
    explicit TspSkinGEdit(QWidget* parent = nullptr) : TGEditBase(false, parent) {}
};

class TGEdit : public TGEditBase {
public:
    explicit TGEdit(QWidget* parent = nullptr) : TGEditBase(true, parent) {}
};
