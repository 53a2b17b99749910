/*
 * Works out how a control's text is laid into its rectangle and which font draws it, for the
 * painter and for text-fit queries alike. ControlFont lays the paint manager's font entry, scaled,
 * over a base font. PlanText then pads the rectangle and tries, in order: one line, a smaller font
 * down to the control's minimum, word wrapping, and finally eliding. Text controls skip the shrink
 * step: they wrap from the top and, when too tall, are cut by a binary search on the prefix
 * length. TextFitOf and TextExtentOf start from the same base font the widget paints with.
 */
#include "ui/qt/TextFit.h"

#include "ui/Controls.h"
#include "ui/PaintManager.h"
#include "ui/qt/Peer.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>

namespace quorix {

namespace {

// The measuring rectangle is this tall so that only its width limits the wrap and the returned
// height is the text's own.
constexpr int kTallHeight = 1 << 20;

// Without a paint manager, values are used unscaled.
int Scaled(const CControlUI* c, int v) { return c->GetManager() ? c->GetManager()->Scale(v) : v; }

QRect WrappedBounds(const QFont& font, int width, int flags, const QString& text) {
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, kTallHeight), flags, text);
}

bool WrapFits(const QFont& font, const QRect& area, int flags, const QString& text) {
    const QRect r = WrappedBounds(font, area.width(), flags, text);
    return r.width() <= area.width() && r.height() <= area.height();
}

// The longest start of text that, with "…", still wraps into area.
QString ElideWrapped(const QFont& font, const QRect& area, int flags, const QString& text) {
    const QString ellipsis(QChar(0x2026));
    int lo = 0, hi = static_cast<int>(text.size());
    while (lo < hi) {
        // Taking the upper middle makes lo = mid always move forward; with (lo + hi) / 2 the loop
        // would stall at hi = lo + 1. For a 10-character text, the first try is 5 characters plus
        // the ellipsis.
        const int mid = (lo + hi + 1) / 2;
        if (WrapFits(font, area, flags, text.left(mid) + ellipsis)) lo = mid;
        else hi = mid - 1;
    }
    // If not even the ellipsis alone fits, lo stays 0 and only "…" is returned.
    return text.left(lo) + ellipsis;
}

}  // namespace

QFont ControlFont(const CControlUI* c, const QFont& base) {
    QFont font = base;
    CPaintManagerUI* m = c->GetManager();
    if (!m) return font;
    // An unknown font id leaves the base font untouched.
    if (const TFontInfo* info = m->GetFont(c->FontId())) {
        if (!info->face.empty()) font.setFamily(QString::fromStdString(info->face));
        // Kept at least 1 pixel so a size that scales to 0 still gives a usable font.
        font.setPixelSize(std::max(1, m->Scale(info->size)));
        font.setBold(info->bold);
        font.setUnderline(info->underline);
        font.setItalic(info->italic);
    }
    return font;
}

TextPlan PlanText(const CControlUI* c, const QFont& base, const QRect& rect) {
    TextPlan plan;
    plan.full = QString::fromStdString(c->GetText());
    plan.font = ControlFont(c, base);
    plan.shown = plan.full;
    const UiRect& pad = c->TextPadding();
    // Padding is scaled and moves each side inward; a negative result is clamped to an empty area
    // below.
    plan.area = rect.adjusted(Scaled(c, pad.left), Scaled(c, pad.top), -Scaled(c, pad.right), -Scaled(c, pad.bottom));
    if (plan.area.width() < 0) plan.area.setWidth(0);
    if (plan.area.height() < 0) plan.area.setHeight(0);
    // TextAlign 1 centres, 2 right-aligns, and any other value left-aligns.
    const int align = c->TextAlign() == 1 ? Qt::AlignHCenter : c->TextAlign() == 2 ? Qt::AlignRight : Qt::AlignLeft;
    // Empty text returns with fit None and nothing to draw.
    if (plan.full.isEmpty()) {
        plan.flags = align | Qt::AlignVCenter;
        return plan;
    }
    const int width = plan.area.width();

    if (dynamic_cast<const CTextUI*>(c)) {
        // A text wraps from the top; what does not fit is cut after its last whole word.
        plan.flags = align | Qt::AlignTop | Qt::TextWordWrap;
        if (WrapFits(plan.font, plan.area, plan.flags, plan.full)) {
            // The text fits the area, but it counts as one line only when its whole width fits the
            // area's width.
            const bool oneLine = QFontMetrics(plan.font).horizontalAdvance(plan.full) <= width;
            plan.fit = oneLine ? UiTextFit::OneLine : UiTextFit::Wrapped;
        } else {
            plan.shown = ElideWrapped(plan.font, plan.area, plan.flags, plan.full);
            plan.fit = UiTextFit::Elided;
        }
        return plan;
    }

    plan.flags = align | Qt::AlignVCenter;
    // A line break forces the multi-line path even when the text is narrow.
    if (QFontMetrics(plan.font).horizontalAdvance(plan.full) <= width && !plan.full.contains('\n')) {
        plan.fit = UiTextFit::OneLine;
        return plan;
    }
    // Smaller, down to the control's minimum (key legends).
    if (c->MinFontSize() > 0) {
        const int floor = std::max(1, Scaled(c, c->MinFontSize()));
        QFont smaller = plan.font;
        // Steps down one pixel at a time, and the first size whose single line fits wins. For a 14
        // px font with a floor of 10, it tries 13, 12, 11 and 10.
        for (int size = plan.font.pixelSize() - 1; size >= floor; --size) {
            smaller.setPixelSize(size);
            if (QFontMetrics(smaller).horizontalAdvance(plan.full) <= width) {
                plan.font = smaller;
                plan.fit = UiTextFit::Shrunk;
                return plan;
            }
        }
    }
    // Over two or more lines when the control is high enough.
    const int wrapFlags = align | Qt::AlignVCenter | Qt::TextWordWrap;
    // The wrap test uses the original font size, because no smaller size fitted on one line.
    if (WrapFits(plan.font, plan.area, wrapFlags, plan.full)) {
        plan.flags = wrapFlags;
        plan.fit = UiTextFit::Wrapped;
        return plan;
    }
    // Elided text uses the minimum size when one is set, so that more of the text shows. Line
    // breaks become spaces so elidedText works on a single line.
    if (c->MinFontSize() > 0) plan.font.setPixelSize(std::max(1, Scaled(c, c->MinFontSize())));
    plan.shown = QFontMetrics(plan.font).elidedText(QString(plan.full).replace('\n', ' '), Qt::ElideRight, width);
    plan.fit = UiTextFit::Elided;
    return plan;
}

namespace {
QFont BaseFontOf(const CControlUI* c) {
    const QWidget* w = c->Peer() ? c->Peer()->widget.data() : nullptr;
    // The widget's own font is the base when the widget exists, so measuring matches painting;
    // otherwise the application font is used.
    return w ? w->font() : QApplication::font();
}

TextPlan PlanNow(const CControlUI* c) {
    const QWidget* w = c->Peer() ? c->Peer()->widget.data() : nullptr;
    const UiRect pos = c->GetPos();
    // Before the widget exists, the control's layout position gives the size.
    const QRect rect = w ? w->rect() : QRect(0, 0, pos.Width(), pos.Height());
    return PlanText(c, BaseFontOf(c), rect);
}
}  // namespace

// A null control gives None.
UiTextFit TextFitOf(const CControlUI* c) { return c ? PlanNow(c).fit : UiTextFit::None; }

UiSize TextExtentOf(const CControlUI* c) {
    if (!c) return {};
    const QFontMetrics fm(ControlFont(c, BaseFontOf(c)));
    // Gives the width of the text on one unwrapped line and the font's line height, ignoring
    // padding and the control's rectangle.
    return {fm.horizontalAdvance(QString::fromStdString(c->GetText())), fm.height()};
}

}  // namespace quorix
