// The options dialog over Qt: its controls built from the model's table, the dialog font, and
// the close, which runs the model's commit.
#include "ui/form2.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPixmap>
#include <QShowEvent>
#include <QStringList>

#include "forms/form1.h"
#include "ui/widget_support.h"

namespace raravoz::ui {

using forms::Control;
using forms::ControlKind;

const QString Form2::kCaption = QString::fromStdString(forms::Form2Window().caption);

std::vector<QFont> Form2::dialogFontChoices() {
    // The longest one-line captions ("images on each row", the About line) need a narrow
    // font; each of these fits every caption.
    std::vector<QFont> choices;
    auto add = [&choices](const char* family, int pixels) {
        QFont font{QString::fromLatin1(family)};
        font.setPixelSize(pixels);
        choices.push_back(font);
    };
    add("DejaVu Sans Condensed", 10);
    add("DejaVu Sans", 9);
    add("Arial", 10);
    return choices;
}

QFont Form2::dialogFont() {
    const std::vector<QFont> choices = dialogFontChoices();
    const QStringList installed = QFontDatabase::families();
    for (const QFont& font : choices) {
        if (installed.contains(font.family())) return font;
    }
    return choices.back();  // the system gives its nearest font in its place
}

Form2::Form2(PageOptions& options, Platform& platform, QWidget* parent)
    : QDialog(parent), model_(options, platform, *this) {
    const forms::WindowLayout& window = model_.Window();
    setWindowTitle(kCaption);
    // A fixed single border with the window menu and close box, but no minimise or maximise.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (window.minimiseBox) flags |= Qt::WindowMinimizeButtonHint;
    if (window.maximiseBox) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setWindowIcon(ProgramIcon());  // the main window's icon
    setFont(dialogFont());
    setFixedSize(QSizeFromTwips(window.clientWidth, window.clientHeight));
    setSizeGripEnabled(false);

    buildControls();
    connectControls();
    setUpTabOrder();
    model_.Form_Load();
}

// Every control of the build's table, named by its name, in its frame, at its place.
void Form2::buildControls() {
    const std::span<const forms::ControlRow> rows = model_.Controls();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const forms::ControlRow& row = rows[i];
        QWidget* parent =
            row.frame == forms::kOnWindow ? static_cast<QWidget*>(this) : Frame1(row.frame);
        const QString design = QString::fromStdString(row.design);
        QWidget* widget = nullptr;
        switch (row.kind) {
            case ControlKind::Frame:
                widget = new QGroupBox(design, parent);
                break;
            case ControlKind::CheckBox: {
                auto* box = new QCheckBox(design, parent);
                box->setChecked(row.ticked);
                widget = box;
                break;
            }
            case ControlKind::TextBox:
                widget = new QLineEdit(WideText(row.design), parent);
                break;
            case ControlKind::Label: {
                // Labels show their caption as plain text, wrapped within their box from the top.
                auto* label = new QLabel(parent);
                label->setTextFormat(Qt::PlainText);
                label->setText(design);
                label->setWordWrap(true);
                label->setAlignment((row.centred ? Qt::AlignHCenter : Qt::AlignLeft) |
                                    Qt::AlignTop);
                widget = label;
                break;
            }
            case ControlKind::PushButton: {
                // Push buttons are never the dialog's default: Enter must not press them.
                auto* button = new QPushButton(design, parent);
                button->setAutoDefault(false);
                button->setDefault(false);
                widget = button;
                break;
            }
            case ControlKind::Picture: {
                // The program icon at its own size.
                auto* picture = new QLabel(parent);
                picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                picture->setPixmap(RenderSvg(ArtResource(forms::kIconFile),
                                             QSize(forms::kIconPixels, forms::kIconPixels),
                                             devicePixelRatioF()));
                widget = picture;
                break;
            }
        }
        widget->setObjectName(QString::fromLatin1(row.name));
        // Assistive technology names a control by its caption, or a text box by its frame's;
        // a control whose caption does not say what it sets is given its own name.
        if (row.spoken != nullptr) widget->setAccessibleName(QString::fromUtf8(row.spoken));
        widget->setEnabled(row.enabled);
        widget->setGeometry(QRectFromTwips(row.place));
        controls_[i] = widget;
    }
}

// The user's changes go to the model, which runs the enabling rules; the changes the model
// asks for come back here too and are no change to it.
void Form2::connectControls() {
    for (std::size_t i = 0; i < model_.Controls().size(); ++i) {
        const auto id = static_cast<Control>(i);
        if (auto* box = qobject_cast<QCheckBox*>(controls_[i])) {
            connect(box, &QCheckBox::toggled, this,
                    [this, id](bool ticked) { model_.TickChanged(id, ticked); });
        } else if (auto* text = qobject_cast<QLineEdit*>(controls_[i])) {
            connect(text, &QLineEdit::textChanged, this,
                    [this, id](const QString& now) { model_.TextChanged(id, NarrowText(now)); });
        }
    }
    connect(Command2(kBackColor), &QPushButton::clicked, this,
            [this] { Command2_Click(kBackColor); });
    connect(Command2(kTextColor), &QPushButton::clicked, this,
            [this] { Command2_Click(kTextColor); });
    connect(Command1(), &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Form2::setUpTabOrder() {
    const std::span<const Control> order = model_.TabOrder();
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(control(order[i - 1]), control(order[i]));
}

void Form2::CentreOnScreen() {
    ui::CentreOnScreen(*this);
}

void Form2::SetText(Control c, const std::string& text) {
    QWidget* widget = control(c);
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        box->setText(WideText(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(QString::fromStdString(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(QString::fromStdString(text));
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        frame->setTitle(QString::fromStdString(text));
    }
}

void Form2::SetTicked(Control box, bool ticked) {
    as<QCheckBox>(box)->setChecked(ticked);
}

void Form2::SetEnabled(Control c, bool enabled) {
    control(c)->setEnabled(enabled);
}

// As if the user had tabbed to it.
void Form2::Focus(Control c) {
    control(c)->setFocus(Qt::TabFocusReason);
}

void Form2::FocusAndSelectAll(Control box) {
    QLineEdit* text = as<QLineEdit>(box);
    text->setFocus(Qt::OtherFocusReason);
    text->selectAll();
}

void Form2::SetDescription(Control c, const std::string& description) {
    control(c)->setAccessibleDescription(QString::fromStdString(description));
}

void Form2::closeEvent(QCloseEvent* event) {
    if (!model_.Form_QueryUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    // Ends a running exec() and hides the dialog; the owner then destroys it.
    QDialog::done(QDialog::Accepted);
}

void Form2::done(int /*result*/) {
    close();
}

void Form2::reject() {}

// The focus set at opening shows its frame, as after a Tab. Showing a window clears the mark
// of a keyboard focus change, so it is set once the dialog is shown.
void Form2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void Form2::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape close nothing here; every other key goes its usual way.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace raravoz::ui
