#include "appearance/Scaling.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace {

int gPpi = 96;

const char* const kScaled = "vdScaledAt";
const char* const kMin = "vdDesignMin";
const char* const kMax = "vdDesignMax";
const char* const kIcon = "vdDesignIcon";
const char* const kFont = "vdDesignFont";
const char* const kPos = "vdDesignGeometry";
const char* const kSection = "vdDesignSection";
const char* const kFontAt = "vdFontScaledAt";
const char* const kFitFrom = "vdFitFrom";

int scaleLength(int length, double f) {
    if (length >= QWIDGETSIZE_MAX)
        return length;
    return static_cast<int>(std::lround(length * f));
}

QSize scaleSize(const QSize& size, double f) {
    return QSize(scaleLength(size.width(), f), scaleLength(size.height(), f));
}

template <class T> T design(QWidget* w, const char* key, const T& now) {
    QVariant v = w->property(key);
    if (!v.isValid()) {
        w->setProperty(key, QVariant::fromValue(now));
        return now;
    }
    return v.value<T>();
}

void undoFit(QWidget* w);
bool placedByPosition(const QWidget* w);
void placeAtScale(QWidget* w, const QRect& design, double f);

// A font of the widget's own (a window's or a control's) at the scale; others follow their
// parent or the skin.
void scaleFont(QWidget* w, double f) {
    if (!w->testAttribute(Qt::WA_SetFont) || w->property(kFontAt).toInt() == gPpi)
        return;
    const bool first = !w->property(kFontAt).isValid();
    w->setProperty(kFontAt, gPpi);
    QFont font = design(w, kFont, w->font());
    if (first && gPpi == 96)
        return;
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, scaleLength(font.pixelSize(), f)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * f);
    w->setFont(font);
    // under an application style sheet Qt restores the font a widget had before the sheet
    // came whenever the sheet changes; that font is the scaled one from now on
    if (w->property("_q_styleSheetWidgetFont").isValid())
        w->setProperty("_q_styleSheetWidgetFont", font);
    // under a style sheet a control does not follow a change of its parent's font: the
    // controls that follow this one get the scaled font (and its design) as their own
    if (qApp->styleSheet().isEmpty())
        return;
    const QFont designFont = design(w, kFont, font);
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (child->testAttribute(Qt::WA_SetFont) || child->isWindow())
            continue;
        bool followsW = true;
        for (QWidget* p = child->parentWidget(); p != w; p = p->parentWidget())
            followsW = followsW && !p->testAttribute(Qt::WA_SetFont) && !p->isWindow();
        if (!followsW)
            continue;
        child->setProperty(kFont, designFont);
        child->setProperty(kFontAt, gPpi);
        child->setFont(font);
        if (child->property("_q_styleSheetWidgetFont").isValid())
            child->setProperty("_q_styleSheetWidgetFont", font);
    }
}

void scaleWidget(QWidget* w, double f) {
    if (w->property(kScaled).toInt() == gPpi)
        return;
    // scaling starts from what the design gave, not from what the last skin needed
    undoFit(w);
    const bool first = !w->property(kScaled).isValid();
    const int before = first ? 96 : w->property(kScaled).toInt();
    if (first && gPpi == 96) {
        // nothing to undo yet; remember that the design values are current
        w->setProperty(kScaled, gPpi);
        scaleFont(w, f);
        return;
    }
    w->setProperty(kScaled, gPpi);

    const QSize minimum = design(w, kMin, w->minimumSize());
    const QSize maximum = design(w, kMax, w->maximumSize());
    w->setMinimumSize(scaleSize(minimum, f));
    w->setMaximumSize(scaleSize(maximum, f));
    // a window keeps its size relative to the scale, shown or not (a pop-up kept for the whole
    // run, a window made after the change); a maximised one keeps the screen
    if (w->isWindow() && !w->isMaximized())
        w->resize(
            scaleSize(w->size(), static_cast<double>(gPpi) / before).expandedTo(w->minimumSize()));

    scaleFont(w, f);
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setIconSize(scaleSize(design(w, kIcon, button->iconSize()), f));
    else if (auto* tabs = qobject_cast<QTabWidget*>(w))
        tabs->setIconSize(scaleSize(design(w, kIcon, tabs->iconSize()), f));
    if (auto* header = qobject_cast<QHeaderView*>(w);
        header != nullptr && header->orientation() == Qt::Vertical)
        header->setDefaultSectionSize(
            scaleLength(design(w, kSection, header->defaultSectionSize()), f));

    // a control placed by position, not by a layout, keeps its place and size relative to the
    // design
    if (placedByPosition(w))
        placeAtScale(w, design(w, kPos, w->geometry()), f);
}

void placeAtScale(QWidget* w, const QRect& g, double f) {
    w->setGeometry(scaleLength(g.x(), f), scaleLength(g.y(), f), scaleLength(g.width(), f),
                   scaleLength(g.height(), f));
}

bool placedByPosition(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    return !w->isWindow() && parent != nullptr && parent->layout() == nullptr &&
           qobject_cast<const QAbstractItemView*>(parent) == nullptr &&
           qobject_cast<const QAbstractItemView*>(parent->parentWidget()) == nullptr;
}

bool fitsToStyle(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr ||
           (qobject_cast<const QLineEdit*>(w) != nullptr &&
            qobject_cast<const QComboBox*>(w->parentWidget()) == nullptr);
}

// A button or box is designed at 96 pixels per inch for a plain face; a skin's font, padding and
// borders (each rounded up on its own when scaled) can need more height than N/96 of the design.
// Such a control grows downwards to the height its style needs, keeping its place, and a panel
// that holds controls by position grows with them, so that none is cut at the panel's edge.
// What a control had before it grew is kept on it, so that the next fit (another skin) or a
// rescale starts from the unfitted heights.
void undoFit(QWidget* w) {
    const QVariant from = w->property(kFitFrom);
    if (!from.isValid())
        return;
    const QRect before = from.toRect(); // x: minimum, y: maximum, width: height
    w->setProperty(kFitFrom, QVariant());
    w->setMinimumHeight(before.x());
    w->setMaximumHeight(before.y());
    if (placedByPosition(w))
        w->resize(w->width(), before.width());
}

void fitHeight(QWidget* w) {
    if (!fitsToStyle(w))
        return;
    undoFit(w);
    const int need = w->sizeHint().height();
    const bool placed = placedByPosition(w);
    if (w->maximumHeight() >= need && (!placed || w->height() >= need))
        return;
    w->setProperty(kFitFrom, QRect(w->minimumHeight(), w->maximumHeight(), w->height(), 0));
    if (w->maximumHeight() < need) {
        if (w->minimumHeight() == w->maximumHeight())
            w->setMinimumHeight(need);
        w->setMaximumHeight(need);
    }
    if (placed && w->height() < need)
        w->resize(w->width(), need);
}

// A panel of controls placed by position is at least as high as the controls it holds. A window
// keeps the size its own code gives it.
void fitPanel(QWidget* panel) {
    if (panel->isWindow() || panel->layout() != nullptr ||
        qobject_cast<QAbstractItemView*>(panel) != nullptr)
        return;
    undoFit(panel);
    int bottom = 0;
    for (const QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && fitsToStyle(child))
            bottom = std::max(bottom, child->geometry().bottom() + 1);
    }
    if (bottom <= panel->height() && bottom <= panel->maximumHeight())
        return;
    panel->setProperty(kFitFrom,
                       QRect(panel->minimumHeight(), panel->maximumHeight(), panel->height(), 0));
    panel->setMinimumHeight(std::max(panel->minimumHeight(), bottom));
    panel->setMaximumHeight(std::max(panel->maximumHeight(), bottom));
    if (panel->height() < bottom)
        panel->resize(panel->width(), bottom);
}

void scaleTreeOnly(QWidget* root) {
    if (root == nullptr)
        return;
    const double f = Scaling::factor();
    scaleWidget(root, f);
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children)
        scaleWidget(child, f);
}

// The design values of a widget are taken when it is first polished: after its window's code
// made it, before a style sheet's minimum sizes (already at the scale in effect) or a scaling
// changed it. Its own font is scaled then too, so that the controls polished after it (a
// window's) take the scaled font from it.
void rememberDesign(QWidget* w) {
    design(w, kMin, w->minimumSize());
    design(w, kMax, w->maximumSize());
    if (placedByPosition(w))
        design(w, kPos, w->geometry());
    scaleFont(w, Scaling::factor());
}

class ScaleOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            rememberDesign(static_cast<QWidget*>(watched));
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // a window, or a frame of the main window's content area (a TCustomInfoFrame: the
            // frames sit above this folder, so the class is named, not included)
            if (w->isWindow() || w->inherits("TCustomInfoFrame"))
                Scaling::scaleTree(w);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace Scaling {

double factor() {
    return gPpi / 96.0;
}

int pixelsPerInch() {
    return gPpi;
}

int scaled(int designLength) {
    return scaleLength(designLength, factor());
}

ScaleNotifier* notifier() {
    static ScaleNotifier* instance = new ScaleNotifier;
    return instance;
}

int screenPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

void scaleTree(QWidget* root) {
    scaleTreeOnly(root);
    fitToStyle(root);
}

void fitToStyle(QWidget* root) {
    if (root == nullptr)
        return;
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    QList<QWidget*> panels;
    for (QWidget* child : children) {
        fitHeight(child);
        if (placedByPosition(child) && fitsToStyle(child) &&
            !panels.contains(child->parentWidget()))
            panels.append(child->parentWidget());
    }
    for (QWidget* panel : panels)
        fitPanel(panel);
}

void settleAfterRescale() {
    const double f = factor();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const QVariant g = w->property(kPos);
            if (!g.isValid() || !placedByPosition(w) || w->property(kScaled).toInt() != gPpi)
                continue;
            undoFit(w);
            placeAtScale(w, g.toRect(), f);
        }
        fitToStyle(window);
    }
}

void fitEveryWindowToStyle() {
    for (QWidget* window : QApplication::topLevelWidgets())
        fitToStyle(window);
}

void setPixelsPerInch(int ppi) {
    if (ppi <= 0 || ppi == gPpi)
        return;
    gPpi = ppi;
    // the heights the skin needs are fitted once the skin is drawn at the new scale
    for (QWidget* window : QApplication::topLevelWidgets())
        scaleTreeOnly(window);
    emit notifier()->changed();
}

void installOnShow() {
    QCoreApplication* app = QCoreApplication::instance();
    // found by name: without a meta-object of its own, a look-up by type would take any child
    // of the application for it
    const QString name = QStringLiteral("vdScaleOnShow");
    if (app == nullptr || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    auto* filter = new ScaleOnShow(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

} // namespace Scaling
