// SPDX-License-Identifier: MIT
// Modal dialogs built from a dialog template, and their numbered controls.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <algorithm>
#include <map>

#include "platform/qt/qt_backend.hpp"

namespace quorvel::platform {
namespace qt_backend {

namespace {

using resources::ControlKind;
using resources::ControlTemplate;
using resources::DialogTemplate;

const char kMarkName[] = "mark";

// The template's font, or the application's when this system has no font of
// that name (there is no "System" font outside the platform it names).
QFont DialogFont(const DialogTemplate& tmpl) {
    if (!tmpl.font.empty()) {
        QFont font(FromBytes(tmpl.font), tmpl.point_size);
        if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) == 0) return font;
    }
    return QApplication::font();
}

// Dialog units: a quarter of the font's average character width across, an
// eighth of its height down.
struct BaseUnits {
    int cx = 1;
    int cy = 1;
};

BaseUnits UnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int extent =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {std::max(1, (extent / 26 + 1) / 2), std::max(1, metrics.height())};
}

int Scale(int value, int unit, int divisor) {
    const long long product = static_cast<long long>(value) * unit;
    return static_cast<int>(product >= 0 ? (product + divisor / 2) / divisor : (product - divisor / 2) / divisor);
}

QRect PixelRect(const BaseUnits& units, int x, int y, int width, int height) {
    return {Scale(x, units.cx, 4), Scale(y, units.cy, 8), Scale(width, units.cx, 4), Scale(height, units.cy, 8)};
}

// The width a line edit shows its text in: its contents less the frame, the
// text margins, Qt's own margin of 2 pixels each side and the cursor.
int VisibleTextWidth(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    area = area.marginsRemoved(edit->textMargins());
    const int cursor = edit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, edit);
    return area.width() - 2 * 2 - std::max(1, cursor);
}

// A field takes only as much text as it shows: a field that scrolled would
// hide the start of what was typed.
class FitsTheField : public QValidator {
public:
    explicit FitsTheField(QLineEdit* edit) : QValidator(edit), edit_(edit) {
        // The line edit holds the new text while it is validated: the width of
        // the one before is kept here.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { last_width_ = Width(text); });
    }

    // A text put there by the program may be wider: it can still be shortened.
    State validate(QString& input, int& /*pos*/) const override {
        const int width = Width(input);
        return width <= VisibleTextWidth(edit_) || width <= last_width_ ? Acceptable : Invalid;
    }

private:
    int Width(const QString& text) const { return QFontMetrics(edit_->font()).horizontalAdvance(text); }

    QLineEdit* edit_;
    int last_width_ = 0;
};

QWidget* MakeControl(const ControlTemplate& ctl, QWidget* parent) {
    const QString text = FromBytes(ctl.text);
    switch (ctl.kind) {
        case ControlKind::kEdit: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(true);
            edit->setValidator(new FitsTheField(edit));
            edit->setText(text);
            return edit;
        }
        case ControlKind::kStatic: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::kAutoCheckBox: return new QCheckBox(text, parent);
        case ControlKind::kPushButton: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);
            button->setDefault(false);
            return button;
        }
        case ControlKind::kGrayFrame: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            frame->setLineWidth(1);
            QPalette palette = frame->palette();
            palette.setColor(QPalette::WindowText, Qt::gray);
            frame->setPalette(palette);
            // Only a line around other controls: clicks go through to them.
            frame->setAttribute(Qt::WA_TransparentForMouseEvents);
            return frame;
        }
    }
    return nullptr;
}

QPoint OwnerOrigin(QWidget* owner) {
    if (auto* main = dynamic_cast<MainWindow*>(owner)) return main->centralWidget()->mapToGlobal(QPoint(0, 0));
    return owner->mapToGlobal(QPoint(0, 0));
}

}  // namespace

TemplateDialog::TemplateDialog(QWidget* owner, const DialogTemplate& tmpl, DialogProc dialog_proc)
    : QDialog(owner), proc(dialog_proc) {
    setObjectName(FromBytes(tmpl.name));
    setWindowTitle(FromBytes(tmpl.caption));
    setFont(DialogFont(tmpl));
    const BaseUnits units = UnitsOf(font());
    setFixedSize(PixelRect(units, 0, 0, tmpl.width, tmpl.height).size());

    QWidget* previous_tab_stop = nullptr;
    for (const ControlTemplate& ctl : tmpl.controls) {
        QWidget* widget = MakeControl(ctl, this);
        if (widget == nullptr) continue;
        widget->setGeometry(PixelRect(units, ctl.x, ctl.y, ctl.width, ctl.height));
        // The template was sized for a narrower font: a label or check box
        // grows to the right rather than cut its text ("Range Chec").
        if ((ctl.kind == ControlKind::kStatic || ctl.kind == ControlKind::kAutoCheckBox) && !ctl.text.empty() &&
            widget->sizeHint().width() > widget->width()) {
            widget->resize(widget->sizeHint().width(), widget->height());
        }
        if (ctl.id != -1) {
            widget->setObjectName(QStringLiteral("ctl%1").arg(ctl.id));
            controls[ctl.id] = widget;
        }
        const bool takes_focus = ctl.kind == ControlKind::kEdit || ctl.kind == ControlKind::kPushButton ||
                                 ctl.kind == ControlKind::kAutoCheckBox;
        if (!takes_focus) {
            widget->setFocusPolicy(Qt::NoFocus);
        } else if (ctl.style & resources::kTabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (previous_tab_stop != nullptr) {
                QWidget::setTabOrder(previous_tab_stop, widget);
            } else {
                first_tab_stop_ = widget;
            }
            previous_tab_stop = widget;
        } else {
            widget->setFocusPolicy(Qt::ClickFocus);
        }
        if (ctl.kind == ControlKind::kGrayFrame) widget->lower();
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::textChanged, this, [this, edit] { RemoveMarks(edit); });
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && ctl.id != -1) {
            const int id = ctl.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id); });
        }
    }

    // The template places the dialog relative to its owner's client area.
    if (owner != nullptr) {
        QPoint pos = OwnerOrigin(owner) + PixelRect(units, tmpl.x, tmpl.y, 0, 0).topLeft();
        if (const QScreen* screen = owner->screen()) {
            const QRect avail = screen->availableGeometry();
            pos.setX(std::clamp(pos.x(), avail.left(), std::max(avail.left(), avail.right() - width())));
            pos.setY(std::clamp(pos.y(), avail.top(), std::max(avail.top(), avail.bottom() - height())));
        }
        move(pos);
        // Blocks the owner (and so its menu), not our help window.
        setWindowModality(Qt::WindowModal);
    } else {
        setWindowModality(Qt::ApplicationModal);
    }
}

QWidget* TemplateDialog::Control(int id) const {
    const auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

void TemplateDialog::Command(int id) {
    if (!ended) Deliver(proc, handle, Msg::kCommand, static_cast<std::uintptr_t>(id));
}

void TemplateDialog::FocusFirstTabStop() {
    if (first_tab_stop_ != nullptr) first_tab_stop_->setFocus(Qt::OtherFocusReason);
}

void TemplateDialog::RemoveMarks(QWidget* control) {
    for (QLabel* mark : control->findChildren<QLabel*>(kMarkName, Qt::FindDirectChildrenOnly)) {
        mark->hide();
        mark->deleteLater();
    }
}

bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    // Alt with a letter is a menu's mnemonic, never text for a field (Qt's
    // line edit would type the letter). AltGr comes with Control, or as its
    // own modifier, and still types.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) != nullptr) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty()) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Command(kIdOk); return;
        case Qt::Key_Escape: Command(kIdCancel); return;
        default: QDialog::keyPressEvent(event); return;
    }
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
    // The procedure ends the dialog (or not); one that leaves the close
    // message alone gets the Cancel command instead.
    event->ignore();
    if (ended) return;
    if (Deliver(proc, handle, Msg::kClose) == 0) Command(kIdCancel);
}

void TemplateDialog::reject() { Command(kIdCancel); }

TemplateDialog* DialogOf(Window handle) { return dynamic_cast<TemplateDialog*>(WidgetOf(handle)); }

}  // namespace qt_backend

using namespace qt_backend;

DialogProcInstance MakeDialogProcInstance(DialogProc proc) { return BindDialogProc(proc); }
void FreeDialogProcInstance(DialogProcInstance instance) { UnbindDialogProc(instance); }

int DialogBoxParam(const std::string& template_name, Window owner, DialogProcInstance proc, std::intptr_t param) {
    const resources::DialogTemplate* tmpl = resources::FindDialog(template_name);
    const DialogProc bound = BoundDialogProc(proc);
    if (tmpl == nullptr || bound == nullptr) return -1;

    TemplateDialog dialog(WidgetOf(owner), *tmpl, bound);
    dialog.handle = AddHandle(&dialog);
    // A procedure that answers 0 has put the focus where it wants it.
    if (dialog.proc(dialog.handle, Msg::kInitDialog, 0, param) != 0 && !dialog.ended) dialog.FocusFirstTabStop();
    if (!dialog.ended) dialog.exec();
    RemoveHandle(dialog.handle);
    return dialog.result;
}

void EndDialog(Window dialog, int result) {
    TemplateDialog* d = DialogOf(dialog);
    if (d == nullptr || d->ended) return;
    d->ended = true;
    d->result = result;
    d->done(result);
}

std::string GetDlgItemText(Window dialog, int id, std::size_t max_chars) {
    const TemplateDialog* d = DialogOf(dialog);
    QWidget* control = d != nullptr ? d->Control(id) : nullptr;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        text = edit->text();
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        text = button->text();
    }
    // Characters outside Latin-1 (typed by the user) come back as '?'.
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), max_chars));
}

void SetDlgItemText(Window dialog, int id, std::string_view text) {
    TemplateDialog* d = DialogOf(dialog);
    QWidget* control = d != nullptr ? d->Control(id) : nullptr;
    if (control == nullptr) return;
    d->RemoveMarks(control);  // the control is drawn anew, even with the same text
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(FromBytes(text));
        edit->setCursorPosition(0);  // a text too long for the field shows its start
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(FromBytes(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(FromBytes(text));
    }
}

void CheckDlgButton(Window dialog, int id, bool checked) {
    TemplateDialog* d = DialogOf(dialog);
    if (auto* button = qobject_cast<QAbstractButton*>(d != nullptr ? d->Control(id) : nullptr)) {
        button->setChecked(checked);
    }
}

bool IsDlgButtonChecked(Window dialog, int id) {
    const TemplateDialog* d = DialogOf(dialog);
    const auto* button = qobject_cast<QAbstractButton*>(d != nullptr ? d->Control(id) : nullptr);
    return button != nullptr && button->isChecked();
}

void SetFocusToItem(Window dialog, int id) {
    const TemplateDialog* d = DialogOf(dialog);
    if (QWidget* control = d != nullptr ? d->Control(id) : nullptr) control->setFocus(Qt::OtherFocusReason);
}

void SetWindowText(Window window, std::string_view text) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr) return;
    // Qt reads "[*]" in a title as a placeholder; doubled it stands for itself.
    widget->setWindowTitle(FromDisplayText(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void DrawTextOverItem(Window dialog, int id, int x, int y, std::string_view text) {
    TemplateDialog* d = DialogOf(dialog);
    QWidget* control = d != nullptr ? d->Control(id) : nullptr;
    if (control == nullptr) return;
    // The control's client area lies inside its frame.
    int inset = 0;
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit != nullptr && edit->hasFrame()) {
        inset = control->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
    }
    const QPoint at(inset + x, inset + y);
    for (QLabel* old : control->findChildren<QLabel*>(kMarkName, Qt::FindDirectChildrenOnly)) {
        if (old->pos() == at) {
            old->hide();
            old->deleteLater();
        }
    }
    // A label over the control, as a default text output: black on opaque white.
    auto* mark = new QLabel(control);
    mark->setObjectName(kMarkName);
    mark->setTextFormat(Qt::PlainText);
    mark->setText(FromBytes(text));
    mark->setFont(d->font());
    QPalette palette = mark->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    mark->setPalette(palette);
    mark->setAutoFillBackground(true);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->adjustSize();
    mark->move(at);
    mark->show();
    mark->raise();
}

}  // namespace quorvel::platform
